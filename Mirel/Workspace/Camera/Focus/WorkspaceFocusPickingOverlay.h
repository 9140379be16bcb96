#pragma once

#include <QPointer>
#include <QWidget>
#include <any>
#include <optional>

class QAbstractButton;
class QLabel;

namespace mirel::widgets {
class SwitchToggle;
class WorkspaceInspectorIconButton;
class WorkspaceInspectorSlider;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceCameraModel;
class WorkspaceFocusPickingState;

// The click-to-focus layer of the canvas. Make it a child of the canvas view: it covers its
// parent and stays transparent except for what it shows. While picking is presented it shows a
// green banner 20 pixels below the top edge (the text "click the canvas to focus", a focus blur
// switch and a close button) and, while focus blur is also on, the focus control at the picked
// point: an 82-pixel reticle centred on the point with a 112-pixel aperture slider below it (or
// above it near the bottom edge). The slider maps the f-number 0.001 … 5.6 logarithmically and
// edits the camera in one inspector edit session per drag or key step. Clicks on the reticle and
// the empty parts, and on the slider while the focus cannot be adjusted, reach the canvas below.
class WorkspaceFocusPickingOverlay final : public QWidget {
    Q_OBJECT
public:
    WorkspaceFocusPickingOverlay(WorkspaceFocusPickingState& state, WorkspaceCameraModel& model,
                                 QWidget* canvas);
    ~WorkspaceFocusPickingOverlay() override;

    // Whether the slider takes pointer input: the camera can be edited now and is not saving.
    void setCanAdjustFocus(bool canAdjust);
    bool canAdjustFocus() const { return canAdjustFocus_; }

    bool showsBanner() const;
    bool showsControl() const;
    QWidget& banner() const { return *banner_; }
    QWidget& control() const { return *control_; }
    widgets::WorkspaceInspectorSlider& slider() const { return *slider_; }
    widgets::SwitchToggle& focusBlurSwitch() const { return *switch_; }
    QAbstractButton& closeButton() const;
    bool hasSliderSession() const { return sliderSession_.has_value(); }

    // The slider's writes and editing flag, as the slider reports them.
    void sliderWrote(double position);
    void sliderEditingChanged(bool editing);

    // Geometry and mapping of the focus control.
    static bool isFlipped(double canvasHeight, double y);
    // The control's centre for a picked point (in canvas pixels).
    static QPointF controlCentre(QPointF point, double canvasHeight);
    // f-number ↔ slider position (0 … 1).
    static double sliderPosition(double focus);
    static double focusForSliderPosition(double position);
    static QString formattedFocus(double focus);

    static constexpr int kReticleSide = 82;
    static constexpr int kControlWidth = 112;
    static constexpr int kSliderHeight = 60;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutContent();

    QPointer<WorkspaceFocusPickingState> state_;
    QPointer<WorkspaceCameraModel> model_;
    bool canAdjustFocus_ = true;
    std::optional<std::any> sliderSession_;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    widgets::SwitchToggle* switch_ = nullptr;
    widgets::WorkspaceInspectorIconButton* close_ = nullptr;
    QWidget* control_ = nullptr;
    QWidget* reticle_ = nullptr;
    widgets::WorkspaceInspectorSlider* slider_ = nullptr;
};

}  // namespace mirel::workspace
