/*
 * Builds the two popover panels that edit a typography, and the numeric row both are made of. A
 * row keeps no number of its own: it reads through one function and writes through another, and
 * the popovers tie that pair to a single member of the typography. An edit therefore goes from a
 * field or stepper into a fresh copy of the whole typography, then to the binding, and the row
 * shows whatever the binding returns next. Changes made elsewhere show once refresh is called,
 * which each popover passes on to its rows.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelTextPopovers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/LineEditText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"

namespace mirel::workspace {

using scene::SceneDirectionalLabelTypography;
using widgets::localized;
using widgets::Palette;

namespace {

QLabel* headerLabel(const char* key, QWidget* parent) {
    auto* label = new QLabel(parent);
    widgets::markAccessibleHeading(label);
    label->setText(localized(key));
    label->setFont(widgets::Typography::inspectorGroupTitle());
    label->setAccessibleName(localized(key));
    return label;
}

// Title, a flexible gap of at least this width, controls, with the row's spacing around the gap.
constexpr int kMetricRowMinimumTitleGap = 8;
// Shared by layOut, which applies it, and resizeEvent, which adds it up, so that a changed value
// also moves the width at which a row stacks.
constexpr int kMetricRowSpacing = 8;

QToolButton* stepButton(const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(widgets::Icons::icon(symbol, Palette::textSecondary()));
    button->setFixedSize(28, 28);
    return button;
}

}  // namespace

// MARK: - Metric row

WorkspaceLabelMetricRow::WorkspaceLabelMetricRow(std::string titleKey,
                                                 std::function<double()> value,
                                                 std::function<void(double)> write, double lower,
                                                 double upper, double step, std::string suffixKey,
                                                 QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      write_(std::move(write)),
      lower_(lower),
      upper_(upper),
      step_(step) {
    // Set on the row itself, as child widgets take over their parent's font.
    setFont(widgets::Typography::metadata());
    title_ = new QLabel(this);
    // Has no parent until layOut puts it into the row's layout. The widgets in it are children of
    // the row, so they outlive any layout that arranges them.
    controls_ = new QHBoxLayout;
    controls_->setContentsMargins(0, 0, 0, 0);
    controls_->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setFixedWidth(60);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    down_ = stepButton("chevron.down", this);
    up_ = stepButton("chevron.up", this);
    auto* suffix = new QLabel(this);
    suffix->setFixedWidth(38);
    QPalette palette = suffix->palette();
    palette.setColor(QPalette::WindowText, Palette::textSecondary());
    suffix->setPalette(palette);
    controls_->addWidget(field_);
    controls_->addWidget(down_);
    controls_->addWidget(up_);
    controls_->addWidget(suffix);
    // The callback owns both keys, because it looks the texts up again long after the
    // constructor's arguments are gone.
    widgets::Localization::shared().track(
        this, [this, suffix, titleKey = std::move(titleKey), suffixKey = std::move(suffixKey)] {
            const QString title = localized(titleKey);
            title_->setText(title);
            suffix->setText(localized(suffixKey));
            // The row holds its controls for a reader: it is named by its title, as is its
            // field; the stepper's buttons say which way they go.
            setAccessibleName(title);
            field_->setAccessibleName(title);
            down_->setAccessibleName(localized("workspace.labels.stepDown", {{"name", title}}));
            up_->setAccessibleName(localized("workspace.labels.stepUp", {{"name", title}}));
        });
    connect(field_, &QLineEdit::editingFinished, this, &WorkspaceLabelMetricRow::commitField);
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    // Starts side by side; the first resizeEvent stacks the row if it turns out too narrow.
    layOut(false);
    refresh();
}

// Always asks for two decimals and then trims: 1.50 becomes 1.5, 0.25 stays, and 0.004 is rounded
// to 0.00 and ends as 0.
QString WorkspaceLabelMetricRow::formatted(double value) {
    QString text = QLocale().toString(value, 'f', 2);
    // At most two decimals, none for a whole number.
    const QString point = QLocale().decimalPoint();
    if (text.contains(point)) {
        // The decimal point stops the loop, so zeros of the whole part survive: 100.00 is cut to
        // "100." here and to "100" below.
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// Shows the current value and sets which way the stepper can go. Text is held back only while the
// field has focus and has been edited; a focused but untouched field still follows the steps.
void WorkspaceLabelMetricRow::refresh() {
    // Typing is never overwritten; a committed value shows what the project holds.
    if (!field_->hasFocus() || !field_->isModified())
        widgets::showTextKeepingSelection(*field_, formatted(value_()));
    const double current = value_();
    // A typed value may lie outside the limits. With 600 held and an upper limit of 512, up is
    // disabled and down stays enabled, leading back into the range.
    down_->setEnabled(current > lower_);
    up_->setEnabled(current < upper_);
}

// Reads the value afresh, so a step starts from what is held now and not from the text in the
// field. In doubles 1.1 + 0.1 gives 1.2000000000000002, which the rounding turns back into 1.2.
// The clamp comes last: a step down from 600 with an upper limit of 512 gives 599 and then 512. At
// a limit nothing changes and nothing is written.
void WorkspaceLabelMetricRow::stepBy(int steps) {
    const double current = value_();
    // Exactly the value plus the steps; rounding to ten decimals keeps 0.1-steps from drifting.
    double next = current + steps * step_;
    next = std::round(next * 1e10) / 1e10;
    next = std::clamp(next, lower_, upper_);
    if (next != current)
        write_(next);
    refresh();
}

// Takes the typed text when the edit ends, without clamping it to the stepper's limits. The finite
// check is needed beside the parse, since text for infinity or NaN can parse as a number. An
// unchanged value is not written, so ending an edit twice, by Return and then by losing focus,
// does not write twice.
void WorkspaceLabelMetricRow::commitField() {
    bool ok = false;
    const double parsed = QLocale().toDouble(field_->text().trimmed(), &ok);
    if (ok && std::isfinite(parsed) && parsed != value_())
        write_(parsed);
    // Replaces the text even while the field has focus, where refresh would leave it alone.
    // setText also clears the modified mark, so later refreshes can update the field again.
    field_->setText(formatted(value_()));
    refresh();
}

// Swaps the row's layout for the other arrangement. A widget holds one layout at a time, so the
// previous one must be deleted before its successor is created on the row. Deleting it drops the
// spacer and the layout's items, but not the title, which belongs to the row.
void WorkspaceLabelMetricRow::layOut(bool stacked) {
    stacked_ = stacked;
    // The controls' layout goes on into the new one; the old one goes with nothing else.
    if (QLayout* previous = layout()) {
        previous->removeItem(controls_);
        // Without a parent the controls' layout is not deleted along with the old one, and
        // addLayout below can adopt it.
        controls_->setParent(nullptr);
        delete previous;
    }
    if (stacked) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(title_);
        layout->addLayout(controls_);
        controls_->setAlignment(Qt::AlignLeft);
    } else {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kMetricRowSpacing);
        layout->addWidget(title_);
        layout->addSpacerItem(new QSpacerItem(kMetricRowMinimumTitleGap, 0, QSizePolicy::Expanding,
                                              QSizePolicy::Minimum));
        layout->addLayout(controls_);
        // Clears the left alignment of a former stacked state, because the same layout object is
        // used in both arrangements.
        controls_->setAlignment(Qt::Alignment());
    }
}

// Compares the new width with what the side by side form needs. The controls take 60 + 28 + 28 +
// 38 and three gaps of 8, which is 178; a title 100 wide then needs 100 + 16 + 8 + 178 = 302, and
// a row of 301 is stacked. The sum does not depend on the present arrangement, so the row cannot
// flip back and forth at one width, and layouts are rebuilt only when the answer changes.
void WorkspaceLabelMetricRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int sideBySide = title_->sizeHint().width() + 2 * kMetricRowSpacing +
                           kMetricRowMinimumTitleGap + controls_->sizeHint().width();
    const bool stacked = event->size().width() < sideBySide;
    if (stacked != stacked_)
        layOut(stacked);
}

// MARK: - Popovers

namespace {

using Field = double SceneDirectionalLabelTypography::*;
using ShadowField = double scene::SceneDirectionalLabelShadow::*;

}  // namespace

// Makes one row for each table entry, using pointers to members so that the same two lambdas serve
// all of them. The binding must be in place before the rows are made, as a row reads its value in
// its own constructor; for that reason no refresh is needed at the end.
WorkspaceLabelParagraphPopover::WorkspaceLabelParagraphPopover(
    WorkspaceLabelTypographyBinding typography, QWidget* parent)
    : QWidget(parent), typography_(std::move(typography)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(headerLabel("workspace.labels.paragraph", this));
    auto* group = new widgets::WorkspaceInspectorChildGroup(this);
    group->contentLayout()->setSpacing(12);
    widgets::Localization::shared().track(this, [this, group] {
        setAccessibleName(localized("workspace.labels.paragraph"));
        group->setAccessibleName(localized("workspace.labels.lineAndParagraphSpacing"));
    });
    struct Row {
        const char* title;
        Field field;
        double lower, upper, step;
        const char* suffix;
    };
    // Lower limit, upper limit and step follow the member. Line spacing alone may go below zero.
    const Row table[] = {
        {"workspace.labels.lineHeightMultiple",
         &SceneDirectionalLabelTypography::lineHeightMultiple, 0.5, 4, 0.1,
         "workspace.labels.times"},
        {"workspace.labels.minimumLineHeight", &SceneDirectionalLabelTypography::minimumLineHeight,
         0, 512, 1, "workspace.labels.points"},
        {"workspace.labels.maximumLineHeight", &SceneDirectionalLabelTypography::maximumLineHeight,
         0, 512, 1, "workspace.labels.points"},
        {"workspace.labels.lineSpacing", &SceneDirectionalLabelTypography::lineSpacing, -512, 512,
         1, "workspace.labels.points"},
        {"workspace.labels.paragraphSpacingBefore",
         &SceneDirectionalLabelTypography::paragraphSpacingBefore, 0, 512, 1,
         "workspace.labels.points"},
        {"workspace.labels.paragraphSpacingAfter",
         &SceneDirectionalLabelTypography::paragraphSpacingAfter, 0, 512, 1,
         "workspace.labels.points"},
    };
    for (const Row& row : table) {
        // Copied for the lambdas, which live on in the row after the table is gone.
        const Field field = row.field;
        auto* metric = new WorkspaceLabelMetricRow(
            row.title, [this, field] { return typography_.get().*field; },
            [this, field](double value) {
                // Read at the moment of writing, so the other members keep their latest values
                // instead of those from when the popover opened.
                SceneDirectionalLabelTypography copy = typography_.get();
                copy.*field = value;
                typography_.set(copy);
            },
            row.lower, row.upper, row.step, row.suffix, group);
        group->addWidget(metric);
        // Kept for refresh and rows() only; the group is the rows' parent and owns them.
        rows_.push_back(metric);
    }
    layout->addWidget(group);
}

void WorkspaceLabelParagraphPopover::refresh() {
    for (auto* row : rows_)
        row->refresh();
}

// Puts a switch in place of the heading and below it a group of rows that is enabled only while
// the shadow is on.
WorkspaceLabelShadowPopover::WorkspaceLabelShadowPopover(WorkspaceLabelTypographyBinding typography,
                                                         QWidget* parent)
    : QWidget(parent), typography_(std::move(typography)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    toggle_ = new widgets::SwitchToggle(localized("workspace.labels.shadow"), this);
    toggle_->setFont(widgets::Typography::inspectorGroupTitle());
    // Listens to clicked, which setChecked does not emit, so refresh can set the switch without
    // writing the typography again.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool checked) {
        SceneDirectionalLabelTypography copy = typography_.get();
        copy.shadow.isEnabled = checked;
        typography_.set(copy);
        refresh();
    });
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    auto* group = new widgets::WorkspaceInspectorChildGroup(this);
    group_ = group;
    group->contentLayout()->setSpacing(12);
    widgets::Localization::shared().track(this, [this, group] {
        setAccessibleName(localized("workspace.labels.shadow"));
        group->setAccessibleName(localized("workspace.labels.shadowSettings"));
    });
    struct Row {
        const char* title;
        ShadowField field;
        double lower, upper, step;
        const char* suffix;
    };
    // The angle stops at its limits and does not wrap: a step up from 359 gives 360, is clamped to
    // 359 and writes nothing. An opacity step of 0.01 is the smallest change that formatted can
    // still show.
    const Row table[] = {
        {"workspace.labels.shadowOpacity", &scene::SceneDirectionalLabelShadow::opacity, 0, 1, 0.01,
         "workspace.labels.percent"},
        {"workspace.labels.shadowBlur", &scene::SceneDirectionalLabelShadow::blurRadius, 0, 100, 1,
         "workspace.labels.points"},
        {"workspace.labels.shadowOffset", &scene::SceneDirectionalLabelShadow::offset, 0, 100, 1,
         "workspace.labels.points"},
        {"workspace.labels.shadowAngle", &scene::SceneDirectionalLabelShadow::angleDegrees, 0, 359,
         1, "workspace.labels.degrees"},
    };
    // Works as in the paragraph popover, but the member lies one level deeper: the whole
    // typography is copied and one value of its shadow replaced.
    for (const Row& row : table) {
        const ShadowField field = row.field;
        auto* metric = new WorkspaceLabelMetricRow(
            row.title, [this, field] { return typography_.get().shadow.*field; },
            [this, field](double value) {
                SceneDirectionalLabelTypography copy = typography_.get();
                copy.shadow.*field = value;
                typography_.set(copy);
            },
            row.lower, row.upper, row.step, row.suffix, group);
        group->addWidget(metric);
        rows_.push_back(metric);
    }
    layout->addWidget(group);
    // The rows have already read their values; this sets the switch and the group's enabled state.
    refresh();
}

void WorkspaceLabelShadowPopover::refresh() {
    const bool enabled = typography_.get().shadow.isEnabled;
    // Must come before setChecked, which has no effect on a button that is not checkable.
    toggle_->setCheckable(true);
    toggle_->setChecked(enabled);
    // Disabling the group disables the rows in it. A stepper button that a row has disabled at its
    // limit stays disabled when the group is enabled again.
    group_->setEnabled(enabled);
    for (auto* row : rows_)
        row->refresh();
}

}  // namespace mirel::workspace
