#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace mirel::widgets {
class SwitchToggle;
}

namespace mirel::workspace {

// Reads and writes the typography a popover edits; every write is one whole typography.
struct WorkspaceLabelTypographyBinding {
    std::function<scene::SceneDirectionalLabelTypography()> get;
    std::function<void(const scene::SceneDirectionalLabelTypography&)> set;
};

// One number of a label popover: a 60-pixel field (locale's number format, 0 to 2 decimals, a
// typed value written as typed when the edit ends, unparsable text put back), a stepper kept to
// `range` moving by `step`, and the unit. Title beside the controls, or above them when narrow.
class WorkspaceLabelMetricRow final : public QWidget {
    Q_OBJECT
public:
    WorkspaceLabelMetricRow(std::string titleKey, std::function<double()> value,
                            std::function<void(double)> write, double lower, double upper,
                            double step, std::string suffixKey, QWidget* parent = nullptr);

    void refresh();
    QLineEdit& field() const { return *field_; }
    // The stepper: one step up or down, kept within the range.
    void stepBy(int steps);
    bool isStacked() const { return stacked_; }
    static QString formatted(double value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void commitField();
    void layOut(bool stacked);

    std::function<double()> value_;
    std::function<void(double)> write_;
    double lower_;
    double upper_;
    double step_;
    QLabel* title_;
    // The field, the stepper and the unit: a layout, not a container a reader would stop on.
    QHBoxLayout* controls_;
    QLineEdit* field_;
    QToolButton* down_;
    QToolButton* up_;
    bool stacked_ = false;
};

// The paragraph popover: line height multiple, minimum and maximum line height, line spacing and
// the spacing before and after paragraphs.
class WorkspaceLabelParagraphPopover final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceLabelParagraphPopover(WorkspaceLabelTypographyBinding typography,
                                            QWidget* parent = nullptr);
    void refresh();
    const std::vector<WorkspaceLabelMetricRow*>& rows() const { return rows_; }

private:
    WorkspaceLabelTypographyBinding typography_;
    std::vector<WorkspaceLabelMetricRow*> rows_;
};

// The shadow popover: the shadow switch as its title, then opacity, blur, offset and angle
// (disabled, keeping their values, while the shadow is off).
class WorkspaceLabelShadowPopover final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceLabelShadowPopover(WorkspaceLabelTypographyBinding typography,
                                         QWidget* parent = nullptr);
    void refresh();
    widgets::SwitchToggle& toggle() const { return *toggle_; }
    const std::vector<WorkspaceLabelMetricRow*>& rows() const { return rows_; }
    QWidget& rowsGroup() const { return *group_; }

private:
    WorkspaceLabelTypographyBinding typography_;
    widgets::SwitchToggle* toggle_;
    QWidget* group_;
    std::vector<WorkspaceLabelMetricRow*> rows_;
};

}  // namespace mirel::workspace
