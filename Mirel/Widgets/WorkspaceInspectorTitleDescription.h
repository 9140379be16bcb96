#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <string>

class QLabel;

namespace mirel::widgets {

// The two-line header of every inspector row and section: a title (optionally after a symbol)
// and a smaller, dimmer description (11 pixels, secondary text at 74 %) that wraps to as many
// lines as it needs and never widens the row. Inside a WorkspaceInspectorChildGroup the title is
// drawn in the child title font (13, regular) whatever `titleFont` says, in the same colour.
// Texts are keys, re-read when the interface language changes; assistive technologies read the
// title and the description as one element.
class WorkspaceInspectorTitleDescription final : public QWidget {
    Q_OBJECT
public:
    WorkspaceInspectorTitleDescription(std::string titleKey, std::string descriptionKey,
                                       std::string symbolName, const QFont& titleFont,
                                       const QColor& titleColor, QWidget* parent = nullptr);

    void setTexts(std::string titleKey, std::string descriptionKey, std::string symbolName);

    // The font the title is drawn in now (depends on the hierarchy level).
    QFont effectiveTitleFont() const;
    const QLabel& titleLabel() const { return *title_; }
    const QLabel& descriptionLabel() const { return *description_; }
    bool showsSymbol() const;

protected:
    bool event(QEvent* event) override;

private:
    void updateTexts();
    void updateLevel();

    std::string titleKey_;
    std::string descriptionKey_;
    std::string symbolName_;
    QFont titleFont_;
    QColor titleColor_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

}  // namespace mirel::widgets
