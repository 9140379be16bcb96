#pragma once

#include <QAbstractButton>

namespace mirel::widgets {

class WorkspaceInspectorHoverState;

// The reset button beside an inspector slider: either a text pill ("workspace.inspector.reset",
// 13 medium, padding 12, at least 34 high, on the control colour at 72 %) or a 34-pixel icon
// button with the counter-clockwise arrow, both on the kit's hover surface and dimmed to 72 %
// while pressed. While disabled its content is the disabled text colour at 52 %. Its help and
// accessible name are the reset text.
class WorkspaceInspectorResetButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceInspectorResetButton(bool usesTextLabel, QWidget* parent = nullptr);

    bool usesTextLabel() const { return usesTextLabel_; }
    QColor contentColour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kSide = 34;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    bool usesTextLabel_;
    WorkspaceInspectorHoverState* hover_;
};

}  // namespace mirel::widgets
