#pragma once

#include <QAbstractButton>
#include <string>

namespace mirel::widgets {
class WorkspaceInspectorHoverState;
}

namespace mirel::workspace {

// One focus target choice of the focus blur section: a symbol and a one-line title on a rounded
// tile (radius 8) at least 34 high that shares its row equally with its neighbour. Selected: the
// accent at 16 % outlined in the selection colour at 72 %; hovered: the control colour at 92 %
// outlined by the separator at 72 %; otherwise the control colour at 58 % with the separator at
// 36 %. Disabled it is drawn at 42 % and never shows the hover look. Its help is `helpKey`.
class CameraFocusTargetButton final : public QAbstractButton {
    Q_OBJECT
public:
    CameraFocusTargetButton(std::string titleKey, std::string helpKey, std::string symbolName,
                            QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovering() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbolName_;
    bool isSelected_ = false;
    widgets::WorkspaceInspectorHoverState* hover_;
};

}  // namespace mirel::workspace
