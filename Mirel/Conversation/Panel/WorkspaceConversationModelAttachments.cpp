/*
 * Turns a picked file into a draft attachment of the conversation and takes drafts out again.
 * Choosing only opens the chooser; its callback checks the same conditions once more, then hands
 * registration and preview decoding to a background task, whose outcome comes back to the model.
 * Each addition has its own stop source, which serves both to cancel it and to tell its outcome
 * from that of a later addition. A draft joins the list once it has both a stored reference and a
 * preview, and removing one also releases its reference.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <QFileDialog>

#include <algorithm>

#include "Mirel/Conversation/Panel/WorkspaceConversationModelParts.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;

using conversation_model::makeRequestID;

namespace {

// Carries the stored reference together with its decoded preview, so the background task hands
// both over as one outcome.
struct RegisteredAttachment {
    ProjectConversationAttachmentReference reference;
    QImage preview;
};

// Registers the chosen file and decodes its preview; a file without a preview is released and
// refused.
RegisteredAttachment registeredAttachment(const ProjectConversationUseCases& useCases,
                                          const std::string& projectID,
                                          ProjectConversationAttachmentKind kind,
                                          const std::filesystem::path& file, std::stop_token stop,
                                          const WorkspaceConversationModel::PreviewLoader& loader) {
    // A stop requested before the task got to run ends it here, while there is no reference yet
    // that would have to be released.
    support::throwIfCancelled(stop);
    const auto reference = useCases.attachmentReferences->registerAttachment(
        {projectID, makeRequestID(), kind, file}, stop);
    // Without a loader the preview stays null, so the file is refused just like one that cannot be
    // decoded.
    QImage preview = loader ? loader(file, kind) : QImage();
    if (preview.isNull()) {
        // Released before the throw: the caller receives only the exception and would have no
        // reference ID to release.
        useCases.attachmentReferences->releaseAttachment(projectID, reference.id);
        throw ProjectConversationFailure(Code::invalidAttachment,
                                         "The selected attachment could not be used.", false, true,
                                         "Choose another image or video and retry.");
    }
    return {reference, preview};
}

}  // namespace

// ---- draft attachments ----

void WorkspaceConversationModel::chooseAttachment(ProjectConversationAttachmentKind kind) {
    // The limit is four drafts: with three present the check passes and a fourth may be added,
    // with four it returns. An addition still running also blocks the next one, so the count
    // cannot be overtaken by a file on its way.
    if (!canOpenConversation() || isTurnActive() || isAddingAttachment_ ||
        draftAttachments_.size() > 3) {
        return;
    }
    // While an attachment dialog is visible, a further request is dropped rather than opening a
    // second one.
    if (!fileChooser_ || (attachmentDialog_ && attachmentDialog_->isVisible())) {
        return;
    }
    fileChooser_(
        kind, [this, kind](const std::filesystem::path& file) { addChosenAttachment(kind, file); });
}

void WorkspaceConversationModel::addChosenAttachment(ProjectConversationAttachmentKind kind,
                                                     const std::filesystem::path& file) {
    // The state may have changed while the chooser showed.
    if (!canOpenConversation() || isTurnActive() || isAddingAttachment_ ||
        draftAttachments_.size() > 3) {
        return;
    }
    if (attachmentStop_) {
        attachmentStop_->request_stop();
    }
    // A fresh source for each addition. The outcome handler below compares this pointer with the
    // one it captured to learn whether it still belongs to the current addition.
    attachmentStop_ = std::make_shared<std::stop_source>();
    isAddingAttachment_ = true;
    attachmentRunning_ = true;
    failure_.reset();
    emitChanged();
    const auto stop = attachmentStop_;
    // The task works on these copies, so the background work does not read the model's members.
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    const auto loader = previewLoader_;
    support::runInBackground(
        this,
        [useCases, projectID, kind, file, stop, loader] {
            return registeredAttachment(useCases, projectID, kind, file, stop->get_token(), loader);
        },
        [this, stop](support::Outcome<RegisteredAttachment> outcome) {
            // An outcome that arrives after a newer addition took over must leave the flags alone,
            // or the newer one would look finished while it still runs.
            if (stop == attachmentStop_) {
                isAddingAttachment_ = false;
                attachmentRunning_ = false;
            }
            // Reading the outcome sits inside the try because a refusal thrown by the task
            // surfaces there.
            try {
                const RegisteredAttachment& registered = outcome.get();
                if (stop->stop_requested()) {
                    useCases_.attachmentReferences->releaseAttachment(projectID_,
                                                                      registered.reference.id);
                } else {
                    draftAttachments_.push_back({registered.reference, registered.preview});
                }
            } catch (...) {
                // A stopped addition ends quietly; a failure is shown only when nobody asked for
                // the stop.
                if (!stop->stop_requested()) {
                    present(std::current_exception());
                }
            }
            emitChanged();
        });
}

// Drops the draft from the list at once and releases its reference in the background. The result
// of the release is ignored, so a failure there is not shown. During a turn, or for an unknown ID,
// nothing happens.
void WorkspaceConversationModel::removeDraftAttachment(const std::string& id) {
    if (isTurnActive()) {
        return;
    }
    const auto found = std::find_if(draftAttachments_.begin(), draftAttachments_.end(),
                                    [&](const auto& a) { return a.reference.id == id; });
    if (found == draftAttachments_.end()) {
        return;
    }
    // Copied before the erase, which invalidates the iterator the ID is read through.
    const std::string released = found->reference.id;
    draftAttachments_.erase(found);
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    support::runInBackground(
        this,
        [useCases, projectID, released] {
            useCases.attachmentReferences->releaseAttachment(projectID, released);
        },
        [](support::Outcome<void>) {});
    emitChanged();
}

// Only formats this system decodes: HEIC has no reader here, so it is not offered. The dialog
// reads the patterns inside the last parentheses of the localised name.
QString WorkspaceConversationModel::attachmentNameFilter(ProjectConversationAttachmentKind kind) {
    return kind == ProjectConversationAttachmentKind::image
               ? widgets::localized(
                     "workspace.conversation.attachment.images",
                     {{"patterns",
                       QStringLiteral("*.png *.jpg *.jpeg *.webp *.gif *.tif *.tiff *.bmp")}})
               : widgets::localized(
                     "workspace.conversation.attachment.videos",
                     {{"patterns", QStringLiteral("*.mp4 *.mov *.m4v *.webm *.mkv *.avi")}});
}

}  // namespace mirel::conversation
