#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

namespace mirel::conversation {

struct RegisterProjectConversationAttachmentRequest {
    std::string projectID;
    std::string requestID;
    ProjectConversationAttachmentKind kind = ProjectConversationAttachmentKind::image;
    std::filesystem::path sourceURL;  // the chosen file
};

// The panel's side of the attachment registry: register a chosen file, release it again.
class ProjectConversationAttachmentReferenceRegistering {
public:
    virtual ~ProjectConversationAttachmentReferenceRegistering() = default;
    // Throws ProjectConversationFailure (`invalid_attachment`, `unsupported_attachment`, ...).
    virtual ProjectConversationAttachmentReference registerAttachment(
        const RegisterProjectConversationAttachmentRequest& request, std::stop_token stop = {}) = 0;
    // Forgets the attachment when it is registered for that project; never fails.
    virtual void releaseAttachment(const std::string& projectID,
                                   const std::string& referenceID) = 0;
};

// The service's side: the images a turn sends for its attachment references.
class ProjectConversationAttachmentPreparing {
public:
    virtual ~ProjectConversationAttachmentPreparing() = default;
    // Throws ProjectConversationFailure, or support::OperationCancelled when `stop` fires.
    virtual std::vector<agent::RuntimeConversationImageInput> prepareAttachments(
        const std::string& projectID,
        const std::vector<ProjectConversationAttachmentReference>& references,
        std::stop_token stop = {}) = 0;
};

}  // namespace mirel::conversation
