/*
 * Keeps a register of image and video files chosen for a project and turns them into JPEG data
 * URLs for an agent turn. Registration checks the file and stores its resolved path under a new
 * identifier; preparation accepts only references still registered for the same project, checks
 * the files again and hands them to the encoder. An image yields one input and a video two still
 * frames. The register is shared between threads and guarded by `mutex_`, which is held only for
 * lookups and changes, not during file or image work.
 */
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QTransform>
#include <cmath>

#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::conversation {

namespace fs = std::filesystem;
using Code = ProjectConversationFailure::Code;
namespace Bounds = agent::ProjectConversationBounds;

namespace {

ProjectConversationFailure invalidAttachment() {
    return {Code::invalidAttachment, "The selected attachment could not be used.", false, true,
            "Choose another image or video and retry."};
}
ProjectConversationFailure unsupportedAttachment() {
    return {Code::unsupportedAttachment,
            "Mirel only accepts images and videos as conversation context.", false, true,
            "Choose an image or video file."};
}

// Looks at the type's own name, then at the types it derives from, so a specialised format whose
// own name lacks the prefix is still accepted through its parent.
bool conformsTo(const QMimeType& type, const QString& prefix) {
    if (type.name().startsWith(prefix)) {
        return true;
    }
    for (const QString& ancestor : type.allAncestors()) {
        if (ancestor.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// Runs the body and turns unexpected exceptions, such as those of a decoder, into the
// invalid-attachment failure. Failures that already carry a code keep it, and a cancellation stays
// a cancellation instead of looking like a bad file.
template <typename Body>
auto mappedToInvalid(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const ProjectConversationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        throw invalidAttachment();
    }
}

// Shrinks so that the longer side meets the limit and the proportions stay. Smaller images are
// returned as they are, not enlarged.
QImage limited(QImage image) {
    const int longer = std::max(image.width(), image.height());
    if (longer > ProjectConversationAttachmentEncoder::kMaximumPixelSize) {
        image = image.scaled(ProjectConversationAttachmentEncoder::kMaximumPixelSize,
                             ProjectConversationAttachmentEncoder::kMaximumPixelSize,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

fs::path FileProjectConversationAttachmentStore::validatedSourceURL(
    const fs::path& location, ProjectConversationAttachmentKind kind) {
    if (location.empty() || !location.is_absolute()) {
        throw invalidAttachment();
    }
    // Folds "." and ".." in the text of the path alone, without reading the disk.
    const fs::path standardized = location.lexically_normal();
    struct stat status {};
    // `lstat` does not follow a link in the last path component, so a chosen symbolic link is
    // rejected itself. Links among the parent directories pass here and are resolved by
    // `canonical` below.
    if (::lstat(standardized.c_str(), &status) != 0 || S_ISLNK(status.st_mode) ||
        !S_ISREG(status.st_mode)) {
        throw invalidAttachment();
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(standardized, error);
    if (error) {
        throw invalidAttachment();
    }
    // Reads the status again, now of the resolved path, and the size test below uses this reading.
    if (::stat(resolved.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw invalidAttachment();
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    const std::uintmax_t limit =
        kind == ProjectConversationAttachmentKind::image ? kMaximumImageBytes : kMaximumVideoBytes;
    // An empty file is rejected; a file of exactly the limit is accepted.
    if (size < 1 || size > limit) {
        throw invalidAttachment();
    }
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(resolved.string()));
    // Qt's default type stands for "not recognised", which is reported as an unusable file. A
    // recognised type of the wrong kind, such as a video offered as an image, gets the unsupported
    // failure further down.
    if (!type.isValid() || type.isDefault()) {
        throw invalidAttachment();
    }
    const bool accepted = kind == ProjectConversationAttachmentKind::image
                              ? conformsTo(type, "image/")
                              : conformsTo(type, "video/");
    if (!accepted) {
        throw unsupportedAttachment();
    }
    return resolved;
}

ProjectConversationAttachmentReference FileProjectConversationAttachmentStore::registerAttachment(
    const RegisterProjectConversationAttachmentRequest& request, std::stop_token stop) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    support::throwIfCancelled(stop);
    // The file is examined before the lock is taken, so a slow disk does not hold up other users
    // of the register.
    const fs::path resolved =
        mappedToInvalid([&] { return validatedSourceURL(request.sourceURL, request.kind); });
    ProjectConversationAttachmentReference reference;
    reference.id = makeConversationAttachmentID();
    reference.kind = request.kind;
    // The name is shortened by characters, so a long file name is cut instead of refused.
    reference.displayName =
        agent::prefixCharacters(resolved.filename().string(), kMaximumDisplayNameCharacters);
    Bounds::validateAttachmentReferences({{reference.id, reference.displayName}});
    std::lock_guard lock(mutex_);
    records_[reference.id] = Record{reference, request.projectID, resolved};
    return reference;
}

void FileProjectConversationAttachmentStore::releaseAttachment(const std::string& projectID,
                                                               const std::string& referenceID) {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(referenceID);
    // An unknown identifier, or one registered for another project, is ignored without an error.
    // The file on disk is not touched.
    if (found != records_.end() && found->second.projectID == projectID) {
        records_.erase(found);
    }
}

std::size_t FileProjectConversationAttachmentStore::recordCount() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::vector<agent::RuntimeConversationImageInput>
FileProjectConversationAttachmentStore::prepareAttachments(
    const std::string& projectID,
    const std::vector<ProjectConversationAttachmentReference>& references, std::stop_token stop) {
    Bounds::validateProjectID(projectID);
    Bounds::validateAttachmentReferences(Bounds::boundsReferences(references));
    if (references.empty()) {
        return {};
    }
    std::vector<ProjectConversationAttachmentEncoder::Source> sources;
    for (const auto& reference : references) {
        Record record;
        {
            std::lock_guard lock(mutex_);
            const auto found = records_.find(reference.id);
            // The whole reference must equal the stored one, so a changed kind or display name is
            // refused as well as an unknown identifier.
            if (found == records_.end() || found->second.projectID != projectID ||
                found->second.reference != reference) {
                throw invalidAttachment();
            }
            // Works on a copy, so a release of the attachment during the file checks cannot pull
            // the record away.
            record = found->second;
        }
        // The file may have been replaced, grown or removed since it was registered, so all checks
        // run again. Every source passes them before the first one is decoded.
        const fs::path location =
            mappedToInvalid([&] { return validatedSourceURL(record.sourceURL, reference.kind); });
        sources.push_back({reference.kind, location});
    }
    return mappedToInvalid(
        [&] { return ProjectConversationAttachmentEncoder::encode(sources, stop); });
}

namespace ProjectConversationAttachmentEncoder {

QImage decodeImage(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the format tells its size before decoding, the reader is asked for a reduced image
    // directly, which avoids holding the full one in memory. Otherwise `limited` reduces it after
    // the read.
    if (size.isValid()) {
        const int longer = std::max(size.width(), size.height());
        if (longer > kMaximumPixelSize) {
            reader.setScaledSize(
                size.scaled(kMaximumPixelSize, kMaximumPixelSize, Qt::KeepAspectRatio));
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw invalidAttachment();
    }
    return limited(std::move(image));
}

std::vector<QImage> decodeVideoFrames(const fs::path& file, std::stop_token stop) {
    canvas::VideoFrameDecoder decoder(file, file.parent_path(), stop);
    const auto range = decoder.sourceRange();
    // The finite test also catches NaN, for which the comparison with zero is false.
    if (!std::isfinite(range.durationSeconds) || range.durationSeconds <= 0) {
        throw invalidAttachment();
    }
    const auto& transform = decoder.sourceTransform();
    std::vector<QImage> frames;
    // Two moments stand for the whole video: with a start of 0 s and a length of 10 s they are 2 s
    // and 7 s.
    for (const double fraction : {0.2, 0.7}) {
        support::throwIfCancelled(stop);
        // Times are taken in steps of 1/600 s, as the frame generator of the media library does.
        const double time =
            std::round((range.startSeconds + fraction * range.durationSeconds) * 600.0) / 600.0;
        decoder.seek(time);
        const auto frame = decoder.next();
        // One missing or empty frame fails the whole video; a single frame is not returned in its
        // place.
        if (!frame || !frame->image || frame->image->width < 1 || frame->image->height < 1) {
            throw invalidAttachment();
        }
        // This constructor only borrows the decoder's pixels, four bytes each with no padding
        // between rows. The `copy` below gives the image its own memory, so it can outlive
        // `frame`.
        QImage image(frame->image->bytes.data(), frame->image->width, frame->image->height,
                     frame->image->width * 4, QImage::Format_RGBA8888);
        image = image.copy();
        // Only rotation, scale and shear are taken over, with the offset left at zero, since
        // `transformed` sizes the result to fit. A quarter turn makes a 1920 by 1080 frame 1080 by
        // 1920.
        const QTransform display(transform.a, transform.b, transform.c, transform.d, 0, 0);
        if (!display.isIdentity()) {
            image = image.transformed(display);
        }
        frames.push_back(limited(std::move(image)));
    }
    return frames;
}

agent::RuntimeConversationImageInput makeRuntimeInput(const QImage& image) {
    static constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
    // JPEG has no transparency, so the alpha channel is dropped before writing.
    const QImage opaque =
        image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB888) : image;
    // Tries the best quality first and returns the first result that fits. The byte array is new
    // in each round, so a rejected attempt leaves nothing behind.
    for (const int quality : {82, 68, 52}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(opaque)) {
            continue;
        }
        const QByteArray base64 = bytes.toBase64();
        // The limit applies to the finished URL, not to the JPEG: Base64 turns 3 bytes into 4
        // characters, so 300,000 bytes become 400,000, plus 23 for the prefix.
        if (kPrefix.size() + static_cast<std::size_t>(base64.size()) <=
            agent::ProjectConversationBounds::kMaximumImageDataURLBytes) {
            return {std::string(kPrefix) + base64.toStdString()};
        }
    }
    throw invalidAttachment();
}

std::vector<agent::RuntimeConversationImageInput> encode(const std::vector<Source>& sources,
                                                         std::stop_token stop) {
    std::vector<agent::RuntimeConversationImageInput> inputs;
    for (const auto& source : sources) {
        support::throwIfCancelled(stop);
        std::vector<QImage> images;
        if (source.kind == ProjectConversationAttachmentKind::image) {
            images.push_back(decodeImage(source.sourceURL));
        } else {
            images = decodeVideoFrames(source.sourceURL, stop);
        }
        for (const QImage& image : images) {
            support::throwIfCancelled(stop);
            // Counts images, not attachments: three videos and a photo need seven places. Going
            // over the limit fails the whole call instead of dropping the surplus.
            if (inputs.size() >= agent::ProjectConversationBounds::kMaximumImageInputs) {
                throw invalidAttachment();
            }
            inputs.push_back(makeRuntimeInput(image));
        }
    }
    // The finished list is checked once more as a whole against the bounds of a runtime turn.
    agent::ProjectConversationBounds::validateRuntimeTurnInput("", inputs);
    return inputs;
}

}  // namespace ProjectConversationAttachmentEncoder

}  // namespace mirel::conversation
