/*
 * Turns an artifact record into a path in two stages: the branch for the record's source type
 * builds or looks up a candidate, then validatedFile decides whether that candidate may be handed
 * out. The folders come from the static roots function and stay constant for the life of the
 * resolver. Each branch pairs its candidate with the root and size limit that belong to its source
 * type. A refusal at any step, or an exception thrown inside the try block, ends as an empty
 * optional, so callers have one failure result to handle.
 */
#include "Mirel/Conversation/Panel/MirelProjectConversationArtifactResolver.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"
#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogProviding.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"

namespace mirel::conversation {

namespace fs = std::filesystem;
namespace Bounds = agent::ProjectConversationBounds;
using ArtifactKind = agent::ProjectConversationArtifactKind;

namespace {
constexpr std::uintmax_t k64MiB = 67108864;
constexpr std::uintmax_t k4GiB = 4294967296;
constexpr const char* kDefaultLibrary = "managed-default";
}  // namespace

MirelProjectConversationArtifactResolver::Roots MirelProjectConversationArtifactResolver::roots(
    const std::string& libraryID, const fs::path& caches, const fs::path& applicationSupport,
    const fs::path& bundledResources) {
    Roots roots;
    roots.previewRoot = (caches / "Mirel" / "AgentPreviews" / libraryID).lexically_normal();
    roots.renderRoot = caches / "Mirel" / "RenderOutputs";
    roots.renderJobsRoot = applicationSupport / "Mirel" / "RenderJobs";
    // The default library keeps its render folders directly under the shared names, while its
    // previews still get a library folder: "managed-default" gives RenderOutputs and
    // AgentPreviews/managed-default, but a library "abc" gives RenderOutputs/abc.
    if (libraryID != kDefaultLibrary) {
        roots.renderRoot /= libraryID;
        roots.renderJobsRoot /= libraryID;
    }
    roots.renderRoot = roots.renderRoot.lexically_normal();
    roots.renderJobsRoot = roots.renderJobsRoot.lexically_normal();
    // An empty path stays empty here, which the audio branch later reads as having no shipped
    // resources.
    roots.bundledResources = bundledResources.lexically_normal();
    return roots;
}

MirelProjectConversationArtifactResolver::MirelProjectConversationArtifactResolver(
    Roots roots, std::shared_ptr<scene::BackgroundAudioDescriptorProviding> audio)
    : roots_(std::move(roots)), audio_(std::move(audio)) {}

std::optional<fs::path> MirelProjectConversationArtifactResolver::validatedFile(
    const fs::path& candidate, const fs::path& root, std::uintmax_t maximumBytes) {
    if (root.empty()) {
        return std::nullopt;
    }
    const fs::path standardized = candidate.lexically_normal();
    std::error_code error;
    // Both sides are resolved so that a root reached through a linked folder still matches its
    // files. The weak form accepts a missing tail, so a file that does not exist gets as far as
    // lstat and is refused there.
    const fs::path resolvedRoot = fs::weakly_canonical(root, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path resolved = fs::weakly_canonical(standardized, error);
    if (error) {
        return std::nullopt;
    }
    // The trailing slash makes this a match on whole folder names: with the root /a/Out, /a/Out/x
    // passes, while /a/Outer/x and /a/Out itself do not.
    const std::string rootText = resolvedRoot.string() + "/";
    if (resolved.string().rfind(rootText, 0) != 0) {
        return std::nullopt;
    }
    struct stat status {};
    // lstat looks at the unresolved path, so a link in the last position is seen as a link and not
    // as its target. Sizes of zero or less are refused before the cast to unsigned, and a file of
    // exactly the maximum size passes.
    if (::lstat(standardized.c_str(), &status) != 0 || S_ISLNK(status.st_mode) ||
        !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uintmax_t>(status.st_size) > maximumBytes) {
        return std::nullopt;
    }
    return standardized;
}

std::optional<fs::path> MirelProjectConversationArtifactResolver::resolveConversationArtifact(
    const agent::ProjectConversationArtifact& artifact, const std::string& projectID) {
    std::lock_guard lock(mutex_);
    try {
        // Nothing is read back from the validators, so a bad ID stops the call by throwing into
        // the catch below, before the ID is used as a folder name.
        Bounds::validateProjectID(projectID);
        if (const auto* frame = std::get_if<agent::ArtifactPreviewFrameSource>(&artifact.source)) {
            Bounds::validateRequestID(frame->requestID);
            // The index counts from zero and file names from one: 0 gives frame-001.png and 7, the
            // last accepted, gives frame-008.png.
            if (artifact.kind != ArtifactKind::image || frame->index < 0 || frame->index > 7) {
                return std::nullopt;
            }
            char name[32];
            std::snprintf(name, sizeof name, "frame-%03d.png", static_cast<int>(frame->index) + 1);
            return validatedFile(roots_.previewRoot / projectID / frame->requestID / name,
                                 roots_.previewRoot, k64MiB);
        }
        if (const auto* output = std::get_if<agent::ArtifactRenderOutputSource>(&artifact.source)) {
            const bool movie = output->kind == "movie";
            const bool still = output->kind == "still_image";
            if ((!movie && !still) || (movie && artifact.kind != ArtifactKind::video) ||
                (still && artifact.kind != ArtifactKind::image)) {
                return std::nullopt;
            }
            render::FileRenderOutputJobStore store(roots_.renderJobsRoot);
            const auto record = store.load(output->jobID);
            // The path comes from the stored job, not from the artifact, so the job must belong to
            // the asking project and have finished with a result.
            if (!record || record->status.projectID != projectID ||
                record->status.state != render::RenderOutputJobStateV2::succeeded ||
                !record->status.artifact) {
                return std::nullopt;
            }
            const QUrl url(QString::fromStdString(record->status.artifact->outputURI));
            // A plain path without the file scheme does not count as a local file URL and is
            // refused.
            if (!url.isValid() || !url.isLocalFile()) {
                return std::nullopt;
            }
            const auto file =
                validatedFile(url.toLocalFile().toStdString(), roots_.renderRoot, k4GiB);
            if (!file) {
                return std::nullopt;
            }
            // The delivered file must be what the artifact says: a movie, or a still image (an
            // image sequence is a folder and a web animation JSON, so neither passes).
            const QMimeType type =
                QMimeDatabase().mimeTypeForFile(QString::fromStdString(file->string()));
            const QString prefix = movie ? QStringLiteral("video/") : QStringLiteral("image/");
            // Parent types count too, so a format whose own name lacks the prefix still passes
            // when it derives from one that has it.
            const QStringList ancestors = type.allAncestors();
            const bool matches =
                type.name().startsWith(prefix) ||
                std::any_of(ancestors.begin(), ancestors.end(),
                            [&](const QString& ancestor) { return ancestor.startsWith(prefix); });
            return matches ? file : std::nullopt;
        }
        if (const auto* audio = std::get_if<agent::ArtifactBundledAudioSource>(&artifact.source)) {
            if (artifact.kind != ArtifactKind::audio || !audio_ ||
                roots_.bundledResources.empty()) {
                return std::nullopt;
            }
            const auto descriptor = audio_->loadDescriptor(audio->audioID, {});
            if (!descriptor || descriptor->sourceURL.empty()) {
                return std::nullopt;
            }
            return validatedFile(descriptor->sourceURL, roots_.bundledResources, k64MiB);
        }
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace mirel::conversation
