/*
 * Offers two ways to put media on one device's screen: choosing a file or pasting from the
 * clipboard. Both end in the model's importScreenMedia for the same instance ID, and a paste of
 * raw image data is first staged as a file in the background. The model's mutatingChanged signal
 * and the pointer's hover events both lead to refresh, which sets the enabled state and the help
 * bubbles together. The dialog and the staging finish later, so their handlers are written for
 * controls or a model that may be gone by then.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceScreenMediaControls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/MediaFileDialogFilters.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

WorkspaceDeviceScreenMediaControls::WorkspaceDeviceScreenMediaControls(WorkspaceDeviceModel& model,
                                                                       std::string instanceID,
                                                                       QWidget* parent)
    : QWidget(parent), model_(model), instanceID_(std::move(instanceID)) {
    // The width is the two 28 pixel button sizes plus the 8 pixel gap, 28 + 8 + 28 = 64, so a
    // change to one of these needs a change here.
    setFixedWidth(64);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    add_ = new widgets::WorkspaceInspectorIconButton(28, this);
    add_->setIcon(widgets::Icons::icon("photo.badge.plus", widgets::Palette::textPrimary()));
    add_->setIconSize(QSize(18, 18));
    paste_ = new widgets::WorkspaceInspectorIconButton(28, this);
    paste_->setIcon(widgets::Icons::icon("clipboard", widgets::Palette::textPrimary()));
    paste_->setIconSize(QSize(18, 18));
    layout->addWidget(add_);
    layout->addWidget(paste_);
    addHelp_ = new widgets::WorkspaceImmediateHelp(
        add_, {}, widgets::WorkspaceImmediateHelpPlacement::aboveTrailing);
    pasteHelp_ = new widgets::WorkspaceImmediateHelp(
        paste_, {}, widgets::WorkspaceImmediateHelpPlacement::aboveTrailing);
    // Hover is read from the buttons' own Enter and Leave events, which reach eventFilter only
    // through these two calls.
    add_->installEventFilter(this);
    paste_->installEventFilter(this);
    // The help bubbles are created with empty text and the buttons have only icons, so their
    // wording, for sighted users and screen readers alike, comes from this callback.
    widgets::Localization::shared().track(this, [this] {
        add_->setAccessibleName(widgets::localized("workspace.device.screen.addMedia"));
        add_->setAccessibleDescription(widgets::localized("workspace.device.screen.addMedia.help"));
        paste_->setAccessibleName(widgets::localized("workspace.device.screen.pasteImage"));
        paste_->setAccessibleDescription(
            widgets::localized("workspace.device.screen.pasteImage.help"));
        addHelp_->setHelpText(widgets::localized("workspace.device.screen.addMedia.help"));
        pasteHelp_->setHelpText(widgets::localized("workspace.device.screen.pasteImage"));
    });
    connect(&model_, &WorkspaceDeviceModel::mutatingChanged, this,
            &WorkspaceDeviceScreenMediaControls::refresh);
    connect(add_, &QAbstractButton::clicked, this,
            &WorkspaceDeviceScreenMediaControls::chooseMedia);
    connect(paste_, &QAbstractButton::clicked, this,
            &WorkspaceDeviceScreenMediaControls::pasteImage);
    // Sets the first enabled state, since the signal connected above reports only later changes.
    refresh();
}

void WorkspaceDeviceScreenMediaControls::refresh() {
    // Disabling this widget disables both child buttons with it, so neither needs its own check.
    setEnabled(model_.canImportScreenMedia(instanceID_));
    // A bubble shows while its button is hovered and no device change runs, so it comes back
    // under a pointer that stayed on the button once the change is done.
    addHelp_->setPresented(addHovered_ && !model_.isMutating());
    pasteHelp_->setPresented(pasteHovered_ && !model_.isMutating());
}

bool WorkspaceDeviceScreenMediaControls::eventFilter(QObject* watched, QEvent* event) {
    // Picks the flag that belongs to the watched button, or null for another object, whose events
    // then pass on untouched. The base call at the end leaves the buttons to handle their own
    // events as usual.
    bool* hovered = watched == add_ ? &addHovered_ : (watched == paste_ ? &pasteHovered_ : nullptr);
    if (hovered != nullptr && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        *hovered = event->type() == QEvent::Enter;
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

QStringList WorkspaceDeviceScreenMediaControls::screenMediaDialogNameFilters() {
    return widgets::mediaFileDialogNameFilters(
        {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
         QStringLiteral("image/webp"), QStringLiteral("video/mp4"),
         QStringLiteral("video/quicktime")});
}

void WorkspaceDeviceScreenMediaControls::chooseMedia() {
    if (widgets::shownGuardedDialog(*this) != nullptr)
        return;  // its dialog already shows
    // Opened without a nested event loop and owned by these controls: an outside write may remove
    // the row (the device gone) while it shows, and the dialog then closes with it.
    auto* dialog = new QFileDialog(this);
    // This mode yields a single existing file, which is why the handler below takes just the front
    // of the selection.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(screenMediaDialogNameFilters());
    dialog->setLabelText(QFileDialog::Accept,
                         widgets::localized("workspace.device.screen.addMedia"));
    widgets::openGuardedDialog(
        *this, *dialog,
        [this, dialog](int result) {
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                importChosenFile(dialog->selectedFiles().front());
        },
        [model = QPointer<WorkspaceDeviceModel>(&model_)] {
            if (model)
                model->setFailure(dialogClosedFailure());
        });
}

// The last argument is false here and for a copied file, since both are the user's own files. Only
// the image staged by pasteImage passes true.
void WorkspaceDeviceScreenMediaControls::importChosenFile(const QString& path) {
    if (path.isEmpty())
        return;
    model_.importScreenMedia(std::filesystem::path(path.toStdString()), instanceID_, false);
}

// The clipboard gives one of three outcomes: nothing usable, which is reported as a failure; a
// file, which is imported directly from its path; or image data, which has to be written to a file
// first.
void WorkspaceDeviceScreenMediaControls::pasteImage() {
    const auto payload = WorkspaceDeviceClipboardMedia::current();
    if (!payload) {
        model_.present(WorkspaceScreenMediaFile::missingClipboardImageFailure());
        return;
    }
    if (const auto* file = std::get_if<WorkspaceDeviceClipboardMedia::File>(&payload->payload)) {
        model_.importScreenMedia(file->path, instanceID_, false);
        return;
    }
    // File was ruled out above, so ImageData is what remains. If the payload gains another
    // alternative, it needs its own branch before this line, because std::get throws on a
    // mismatch.
    const auto& data = std::get<WorkspaceDeviceClipboardMedia::ImageData>(payload->payload);
    QPointer<WorkspaceDeviceModel> model(&model_);
    // The ID is copied because the completion handler does not capture `this`. A paste already
    // under way therefore still reaches the model if these controls are removed meanwhile.
    const std::string target = instanceID_;
    // The worker writes this slot and the completion handler reads it afterwards. Shared ownership
    // keeps it alive for both once this method has returned.
    auto staged = std::make_shared<std::optional<std::filesystem::path>>();
    // The application is the context: a file staged after the model went is still seen here and
    // removed, rather than left behind with its completion dropped.
    support::runInBackground(
        QCoreApplication::instance(),
        [data, staged] {
            *staged = WorkspaceDeviceClipboardMedia::stageImage(data.data, data.filenameExtension);
        },
        [model, target, staged](support::Outcome<void>) {
            // An empty slot means that staging produced no file. It is tested before the model
            // because there is then nothing to remove, and the user sees the same message as for a
            // clipboard without an image.
            if (!*staged) {
                if (model)
                    model->present(WorkspaceScreenMediaFile::missingClipboardImageFailure());
                return;
            }
            if (!model) {
                WorkspaceDeviceClipboardMedia::removeStagedImage(**staged);
                return;
            }
            model->importScreenMedia(**staged, target, true);
        });
}

}  // namespace mirel::workspace
