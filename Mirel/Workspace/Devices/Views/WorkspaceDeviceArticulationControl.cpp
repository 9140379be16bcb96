/*
 * Runs one labelled slider over a single articulation value, holding the value in hand as a draft
 * between the slider and the model. Slider edits go through `write`, which previews them, and the
 * end of editing goes through `handleEditing` to `commit`, which saves. The edit session says what
 * a save will write, so it is captured when editing begins and used until it ends. `refresh`
 * brings model changes back to the widgets, but leaves the draft alone while a session is open or
 * the model is mutating.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceArticulationControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"

namespace mirel::workspace {

WorkspaceDeviceArticulationControl::WorkspaceDeviceArticulationControl(
    WorkspaceDeviceModel& model, WorkspaceDeviceTimelineControlling* timeline,
    catalog::DeviceArticulationSummary definition, QWidget* parent)
    : QWidget(parent), model_(model), timeline_(timeline), definition_(std::move(definition)) {
    // Draft and presented value start equal, so a refresh before the model's value changes leaves
    // the draft as it is.
    presentedValue_ = model_.articulationEditPresentation(definition_).value;
    draft_ = presentedValue_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    name_ = new QLabel(this);
    name_->setFont(widgets::Typography::inspectorFieldLabel());
    // Monospaced digits: the value keeps its width while the slider is dragged.
    value_ = new widgets::TabularDigitsLabel(this);
    value_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    QPalette palette = value_->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    value_->setPalette(palette);
    row->addWidget(name_);
    row->addStretch(1);
    row->addWidget(value_);
    layout->addLayout(row);
    widgets::WorkspaceInspectorSlider::Options options;
    options.lower = definition_.minimum;
    options.upper = definition_.maximum;
    options.labelKey = definition_.id == "lid" ? "workspace.device.articulation.lid" : "";
    options.hasReset = true;
    slider_ = new widgets::WorkspaceInspectorSlider(options, this);
    slider_->setObjectName(QString::fromStdString("articulation." + definition_.id));
    layout->addWidget(slider_);
    connect(slider_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            &WorkspaceDeviceArticulationControl::write);
    connect(slider_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            &WorkspaceDeviceArticulationControl::handleEditing);
    connect(slider_, &widgets::WorkspaceInspectorSlider::resetRequested, this,
            &WorkspaceDeviceArticulationControl::reset);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

QString WorkspaceDeviceArticulationControl::displayName() const {
    if (definition_.id == "lid")
        return widgets::localized("workspace.device.articulation.lid");
    return QString::fromStdString(definition_.name);
}

// Slides show up to three decimals in the current locale with trailing zeros cut: 0.120 reads
// "0.12" and 2.000 reads "2". Other kinds are taken as radians and shown as whole degrees from the
// default.
QString WorkspaceDeviceArticulationControl::formattedValue(
    const catalog::DeviceArticulationSummary& definition, double value) {
    if (definition.kind == scene::DeviceArticulationKind::translationMeters) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        QString text = locale.toString(value, 'f', 3);
        const QChar point = locale.decimalPoint().at(0);
        // Zeros are cut only after a decimal point, since cutting them from a whole number would
        // change its value.
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point))
                text.chop(1);
        }
        return text;
    }
    // The angle from the articulation's default pose: the default reads "0°", a laptop lid
    // closed from its default 105° reads "-105°".
    const double degrees = (value - definition.defaultValue) * 180.0 / std::numbers::pi;
    // Rounding to an integer also keeps a tiny negative angle from reading "-0°". With a default
    // of 0.5 and a value of 1.0, the 28.65 degrees read "29°".
    const long long rounded = std::llround(degrees);
    return QString::number(rounded) + QChar(0x00B0);
}

QString WorkspaceDeviceArticulationControl::formattedValue() const {
    return formattedValue(definition_, draft_);
}

void WorkspaceDeviceArticulationControl::refresh() {
    const WorkspaceDeviceArticulationEditPresentation presentation =
        model_.articulationEditPresentation(definition_);
    // The comparison is with the last presented value, not the draft: a refresh for another reason
    // must not pull the draft back while the model still presents the old value.
    if (presentation.value != presentedValue_) {
        presentedValue_ = presentation.value;
        if (!model_.isMutating() && !editSession_)
            draft_ = presentation.value;
    }
    name_->setText(displayName());
    slider_->setAccessibleName(displayName());
    slider_->setValue(draft_);
    slider_->setFormattedValue(formattedValue());
    value_->setText(formattedValue());
    // The tolerance is in the articulation's own unit, and lets a value that differs from the
    // default only by floating-point rounding count as reset.
    slider_->setResetDisabled(std::abs(draft_ - definition_.defaultValue) < 0.000001);
    slider_->setEnabled(!model_.isMutating() && presentation.session.has_value());
}

void WorkspaceDeviceArticulationControl::pauseTimeline() {
    if (timeline_ != nullptr)
        timeline_->pause();
}

// The text follows the slider even when there is no session; only the preview needs one. An edit
// outside a drag has no captured session and takes the model's current one.
void WorkspaceDeviceArticulationControl::write(double value) {
    draft_ = value;
    slider_->setFormattedValue(formattedValue());
    value_->setText(formattedValue());
    const auto session =
        editSession_ ? editSession_ : model_.articulationEditPresentation(definition_).session;
    if (!session)
        return;
    model_.previewSelectedArticulation(definition_, value, *session);
}

void WorkspaceDeviceArticulationControl::handleEditing(bool editing) {
    if (editing) {
        // A repeated start keeps the first session, so the target of the save cannot change in the
        // middle of a drag.
        if (editSession_)
            return;
        pauseTimeline();
        editSession_ = model_.articulationEditPresentation(definition_).session;
        return;
    }
    // This is a copy, so it stays valid for `commit` after the member is cleared below.
    const auto session =
        editSession_ ? editSession_ : model_.articulationEditPresentation(definition_).session;
    if (!session)
        return;
    // Cleared before the commit, so that a refresh the commit may cause is not held off by a
    // finished edit.
    editSession_.reset();
    commit(draft_, *session);
}

void WorkspaceDeviceArticulationControl::reset() {
    const auto presentation = model_.articulationEditPresentation(definition_);
    if (!presentation.session)
        return;
    pauseTimeline();
    draft_ = definition_.defaultValue;
    commit(definition_.defaultValue, *presentation.session);
}

void WorkspaceDeviceArticulationControl::commit(
    double value, const WorkspaceDeviceArticulationEditSession& session) {
    // Both the preview and the save use the clamped value, so they agree: with a range of 0 to 2,
    // a draft of 2.3 is previewed and saved as 2.
    double clamped = value;
    if (clamped < definition_.minimum)
        clamped = definition_.minimum;
    if (clamped > definition_.maximum)
        clamped = definition_.maximum;
    model_.previewSelectedArticulation(definition_, clamped, session);
    if (session.isStaticValue()) {
        model_.commitStaticArticulation(definition_, clamped, session);
        return;
    }
    // A session that is not static must hold animation endpoints, or `std::get` throws. The list
    // is copied because the session is const, and each endpoint in it receives the same value.
    auto updates =
        std::get<WorkspaceDeviceArticulationEditSession::AnimationEndpoints>(session.target)
            .updates;
    for (auto& update : updates)
        update.value = clamped;
    model_.commitArticulationEndpoints(std::move(updates), session);
}

}  // namespace mirel::workspace
