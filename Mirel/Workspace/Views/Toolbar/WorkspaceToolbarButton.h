#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <string>

#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControlLabel.h"

#include <QMenu>

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::workspace {

// A square control of the workspace toolbar: a symbol and, by label style, a title, painted with
// the toolbar surface colours of its state. The dashboard, agents and editor presentation
// controls are these, and so are the controls other parts of the window add to the toolbar
// (export, conversation column). With a menu, a click opens the menu below the control.
class WorkspaceToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    // `titleKey` names the control in its label; `helpKey` gives its tooltip and accessible name.
    WorkspaceToolbarButton(std::string symbolName, std::string titleKey, std::string helpKey,
                           QWidget* parent = nullptr);
    ~WorkspaceToolbarButton() override;

    const WorkspaceToolbarControlLabel& label() const { return label_; }
    const std::string& symbolName() const { return symbolName_; }
    // Changing the symbol cross-fades from the old one.
    void setSymbolName(std::string symbolName);
    void setSymbolPixelSize(int pixelSize);
    void setProminent(bool prominent);
    // The label's height, side padding and corner radius (38, 12 and 8 unless set).
    void setLabelGeometry(double height, double horizontalPadding, double cornerRadius);
    void setSelected(bool selected);
    void setIdleForegroundColor(std::optional<QColor> colour);
    void setLabelStyle(std::optional<WorkspaceToolbarLabelStyle> style);
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    std::string symbolName_;
    std::string previousSymbolName_;
    std::string helpKey_;
    WorkspaceToolbarControlLabel label_;
    int symbolPixelSize_ = 17;
    QString title_;
    QPointer<QMenu> menu_;
    widgets::InteractionAnimation* hover_ = nullptr;
    widgets::InteractionAnimation* symbolChange_ = nullptr;
};

}  // namespace mirel::workspace
