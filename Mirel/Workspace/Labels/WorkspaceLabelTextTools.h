#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"

class QFrame;
class QMenu;
class QToolButton;

namespace mirel::widgets {
class WorkspaceInspectorIconButton;
}

namespace mirel::workspace {

class WorkspaceDeviceValueField;
class WorkspaceLabelFontPicker;
class WorkspaceLabelParagraphPopover;
class WorkspaceLabelShadowPopover;
class WorkspaceLabelsModel;
class WorkspaceNativeColorWell;

// A label colour from a colour given in any space: its sRGB components, unclamped, with no
// extension fields; none when the colour has no sRGB form.
std::optional<scene::SceneDirectionalLabelColor> labelColor(const QColor& color);

// The typography controls of one label slot: font, colour and size (live previews committed
// when the interaction ends), then bold and italic, underline and strikethrough menus, the three
// alignments and the paragraph and shadow popovers (each change one edit of the model).
class WorkspaceLabelTextTools final : public QWidget {
    Q_OBJECT
public:
    WorkspaceLabelTextTools(WorkspaceLabelsModel& model, scene::SceneDirectionalLabelSlot slot,
                            std::vector<std::string> availableFonts, QWidget* parent = nullptr);
    ~WorkspaceLabelTextTools() override;

    scene::SceneDirectionalLabelStyle slotStyle() const;
    // The installed face of the slot style's font; none when it is not installed.
    std::optional<WorkspaceLabelFontFace> currentFont() const;
    bool canToggle(WorkspaceLabelFontTrait trait) const;
    void toggle(WorkspaceLabelFontTrait trait);
    // The decoration buttons' click: none becomes single, anything else none.
    void toggleDecoration(bool underline);
    void setDecoration(bool underline, scene::SceneDirectionalLabelLineDecoration decoration);
    void setAlignment(scene::SceneDirectionalLabelTextAlignment alignment);
    void setTypography(const scene::SceneDirectionalLabelTypography& typography);

    WorkspaceLabelFontPicker& fontPicker() const { return *fontPicker_; }
    WorkspaceNativeColorWell& colorWell() const { return *colorWell_; }
    WorkspaceDeviceValueField& sizeField() const { return *sizeField_; }
    widgets::WorkspaceInspectorIconButton& boldButton() const { return *bold_; }
    widgets::WorkspaceInspectorIconButton& italicButton() const { return *italic_; }
    QToolButton& underlineButton() const { return *underline_; }
    QToolButton& strikethroughButton() const { return *strikethrough_; }
    widgets::WorkspaceInspectorIconButton& alignmentButton(
        scene::SceneDirectionalLabelTextAlignment alignment) const;
    widgets::WorkspaceInspectorIconButton& paragraphButton() const { return *paragraph_; }
    widgets::WorkspaceInspectorIconButton& shadowButton() const { return *shadow_; }

    bool presentsParagraph() const { return paragraphPopover_ != nullptr; }
    bool presentsShadow() const { return shadowPopover_ != nullptr; }
    void setPresentsParagraph(bool presents);
    void setPresentsShadow(bool presents);
    WorkspaceLabelParagraphPopover* paragraphPopover() const;
    WorkspaceLabelShadowPopover* shadowPopover() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void editStyle(const std::function<void(scene::SceneDirectionalLabelStyle&)>& change);
    QFrame* makePopover(QWidget* anchor, QWidget* content);
    QToolButton* decorationButton(bool underline);

    WorkspaceLabelsModel& model_;
    scene::SceneDirectionalLabelSlot slot_;
    WorkspaceLabelFontPicker* fontPicker_;
    WorkspaceNativeColorWell* colorWell_;
    WorkspaceDeviceValueField* sizeField_;
    widgets::WorkspaceInspectorIconButton* bold_;
    widgets::WorkspaceInspectorIconButton* italic_;
    QToolButton* underline_;
    QToolButton* strikethrough_;
    widgets::WorkspaceInspectorIconButton* alignLeading_;
    widgets::WorkspaceInspectorIconButton* alignCenter_;
    widgets::WorkspaceInspectorIconButton* alignTrailing_;
    widgets::WorkspaceInspectorIconButton* paragraph_;
    widgets::WorkspaceInspectorIconButton* shadow_;
    QPointer<QFrame> paragraphPopover_;
    QPointer<QFrame> shadowPopover_;
};

}  // namespace mirel::workspace
