#pragma once

#include <QWidget>
#include <any>
#include <optional>
#include <string>

#include "Mirel/Widgets/WorkspaceInspectorEditSessionCallbacks.h"

namespace mirel::widgets {

class WorkspaceInspectorSlider;
class WorkspaceInspectorTitleDescription;

// A labelled slider row: a title and description above a WorkspaceInspectorSlider that edits one
// parameter of the owner in sessions (one per drag, one per key step, one per reset). The slider
// maps the range linearly, or logarithmically when asked and the lower bound is above 0; values
// snap to `sliderStep` counted from the lower bound (halves away from zero); the bubble shows
// the owner's value with the given fraction digits in the current locale. With a reset value a
// reset button is offered, disabled while the value already equals it (within 1e-6 relative).
class WorkspaceInspectorSliderValueField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::string labelKey;
        std::string helpKey;
        std::optional<std::string> descriptionKey;  // the help key is shown when absent
        double lower = 0;
        double upper = 1;
        double sliderStep = 0;  // no snapping unless positive and finite
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 2;
        bool usesLogarithmicScale = false;
        std::optional<double> resetValue;
    };

    WorkspaceInspectorSliderValueField(Options options,
                                       WorkspaceInspectorEditSessionCallbacks callbacks,
                                       QWidget* parent = nullptr);
    ~WorkspaceInspectorSliderValueField() override;

    double value() const { return value_; }
    void setValue(double value);

    bool usesLogarithmicMapping() const;
    // Parameter value → slider position (logarithmic mapping) and back.
    double sliderPosition(double value) const;
    double valueForSliderPosition(double position) const;
    double snapped(double value) const;
    bool isResetDisabled() const;
    QString formattedValue() const;
    bool hasOpenSession() const { return session_.has_value(); }

    // The slider writing `sliderValue` (a parameter value, or a position in the logarithmic
    // mapping), as a drag or step of the slider does.
    void sliderWrote(double sliderValue);
    void sliderEditingChanged(bool editing);
    void reset();

    WorkspaceInspectorSlider& slider() const { return *slider_; }
    WorkspaceInspectorTitleDescription& header() const { return *header_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void finishSliderEdit();
    void updateSlider();

    Options options_;
    WorkspaceInspectorEditSessionCallbacks callbacks_;
    double value_ = 0;
    std::optional<std::any> session_;
    WorkspaceInspectorTitleDescription* header_ = nullptr;
    WorkspaceInspectorSlider* slider_ = nullptr;
};

}  // namespace mirel::widgets
