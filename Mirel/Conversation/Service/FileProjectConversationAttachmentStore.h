#pragma once

#include <map>
#include <mutex>

#include "Mirel/Conversation/Service/ProjectConversationAttachmentPorts.h"

class QImage;

namespace mirel::conversation {

// The registry of the images and videos chosen for the next message: files are referenced where
// they are (never copied), checked when chosen and again when a turn sends them, and turned into
// JPEG data URLs only then. In memory only: empty after every launch. Thread-safe.
class FileProjectConversationAttachmentStore final
    : public ProjectConversationAttachmentReferenceRegistering,
      public ProjectConversationAttachmentPreparing {
public:
    static constexpr std::uintmax_t kMaximumImageBytes = 536870912;
    static constexpr std::uintmax_t kMaximumVideoBytes = 2147483648;
    static constexpr std::size_t kMaximumDisplayNameCharacters = 240;

    ProjectConversationAttachmentReference registerAttachment(
        const RegisterProjectConversationAttachmentRequest& request,
        std::stop_token stop = {}) override;
    void releaseAttachment(const std::string& projectID, const std::string& referenceID) override;
    std::vector<agent::RuntimeConversationImageInput> prepareAttachments(
        const std::string& projectID,
        const std::vector<ProjectConversationAttachmentReference>& references,
        std::stop_token stop = {}) override;

    std::size_t recordCount() const;

    // The resolved location of a file usable as `kind`; throws `invalid_attachment` or
    // `unsupported_attachment`.
    static std::filesystem::path validatedSourceURL(const std::filesystem::path& location,
                                                    ProjectConversationAttachmentKind kind);

private:
    struct Record {
        ProjectConversationAttachmentReference reference;
        std::string projectID;
        std::filesystem::path sourceURL;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// Decoding and JPEG encoding of attachment sources (used by the store only; public for tests).
namespace ProjectConversationAttachmentEncoder {

inline constexpr int kMaximumPixelSize = 1600;

struct Source {
    ProjectConversationAttachmentKind kind = ProjectConversationAttachmentKind::image;
    std::filesystem::path sourceURL;
};

// Every source's images as data URLs, in order: an image gives one, a video two frames (at 20 %
// and 70 % of its duration). Throws `invalid_attachment` or support::OperationCancelled.
std::vector<agent::RuntimeConversationImageInput> encode(const std::vector<Source>& sources,
                                                         std::stop_token stop = {});
QImage decodeImage(const std::filesystem::path& file);
std::vector<QImage> decodeVideoFrames(const std::filesystem::path& file, std::stop_token stop = {});
agent::RuntimeConversationImageInput makeRuntimeInput(const QImage& image);

}  // namespace ProjectConversationAttachmentEncoder

}  // namespace mirel::conversation
