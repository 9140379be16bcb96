/*
 * Works out which audio sources a scene's render needs: the background track first, then the sound
 * of videos shown on device screens. For each, resolve() checks where the file lies and its type,
 * hashes it against the document's record, and only then opens it as media to examine its tracks.
 * A source that cannot be heard is left out, while one that should be heard but has a missing or
 * altered file raises a failure. The plan keeps each file's expected size, hash and identity, and
 * validateSourceUnchanged() later hashes the files again to compare them with these.
 */
#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "Mirel/Render/Audio/SceneDeviceVideoAudioSegmentResolver.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/SystemVideoAudioTrackSelector.h"
#include "Mirel/Render/Media/SystemVideoTrackMetadataLoader.h"
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"
#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::render {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;

namespace {

// 1 << 20 is 1,048,576 bytes. Cancellation is checked after each read, so this also bounds how
// much is hashed before a stop request is noticed.
constexpr std::size_t kHashReadBytes = 1 << 20;

// What one pass of hashSource() saw. All three values come from the same open descriptor, and
// byteCount has been checked to equal the size inside identity.
struct SourceSnapshot {
    SceneAudioRenderPlan::SourceIdentity identity;
    std::int64_t byteCount = 0;
    std::string sha256;
};

// The facts about a screen video that hold wherever it is shown. It is shared between slots by
// record id, so nothing that belongs to one slot, such as volume, trim or playback, may be stored
// here.
struct ResolvedScreenAudioAsset {
    fs::path sourceURL;
    scene::SceneVideoPlaybackSourceRange sourceRange;
    MediaTimeRange audioTimeRange;
    SourceSnapshot snapshot;
};

// Selects both the folder under "Assets" and the set of types accepted in validatedSourceURL().
enum class MediaFolder { audio, backgrounds };

[[noreturn]] void failSource() {
    throw SceneAudioRenderPlan::sourceFailure();
}

// Each refused check ends in the same failure, so a caller cannot tell from it which condition did
// not hold.
void requireValidSource(bool condition) {
    if (!condition) {
        failSource();
    }
}

// The canonical form of a folder that must be a real directory, not a symbolic link.
fs::path canonicalRealDirectory(const fs::path& url) {
    // Normalising is purely textual and touches no disk. symlink_status() then describes a link
    // itself where status() would follow it, which is why this check has to come before
    // canonical() resolves links away.
    const fs::path standardized = url.lexically_normal();
    const fs::file_status status = fs::symlink_status(standardized);
    requireValidSource(fs::is_directory(status) && !fs::is_symlink(status));
    return fs::canonical(standardized);
}

// Device and inode reveal that another file has taken the path; size and the nanosecond
// modification time reveal a change to the same file.
SceneAudioRenderPlan::SourceIdentity sourceIdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Opens the file once and takes identity, size and hash from that descriptor, so they describe one
// file even if the path is replaced meanwhile. Throws if the file changes during the read.
SourceSnapshot hashSource(const fs::path& file, const std::stop_token& stop) {
    support::throwIfCancelled(stop);
    support::FileDescriptor descriptor;
    int opened;
    do {
        // O_NOFOLLOW makes the open fail if the last path component is a link. O_NONBLOCK keeps it
        // from waiting on a FIFO that has no writer; the S_ISREG check below then refuses such a
        // file.
        opened = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (opened < 0 && errno == EINTR);
    descriptor.reset(opened);
    requireValidSource(descriptor.isOpen());
    struct stat before {};
    // An empty file is refused here too, so a snapshot has a size of at least 1.
    requireValidSource(::fstat(descriptor.get(), &before) == 0 && S_ISREG(before.st_mode) &&
                       before.st_size >= 1);
    const SceneAudioRenderPlan::SourceIdentity identity = sourceIdentityOf(before);
    support::SHA256Hasher hasher;
    std::string buffer(kHashReadBytes, '\0');
    std::int64_t total = 0;
    while (true) {
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        requireValidSource(count >= 0);
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        support::throwIfCancelled(stop);
        // Compares against the maximum minus count because adding first could overflow a signed
        // integer, which is undefined behaviour.
        requireValidSource(total <= std::numeric_limits<std::int64_t>::max() - count);
        total += count;
    }
    // The second fstat catches a file written to while it was being read. The byte total must
    // match as well: a 3,000,000-byte file may arrive as 1,048,576 + 1,048,576 + 902,848, and any
    // other sum is refused.
    struct stat after {};
    requireValidSource(::fstat(descriptor.get(), &after) == 0 &&
                       sourceIdentityOf(after) == identity && total == identity.byteCount);
    // The "sha256:" prefix is part of the value, since callers compare the whole string with the
    // hash in the document's record.
    return {identity, total, "sha256:" + hasher.finalizeHex()};
}

// The canonical location of a media file of the package, which must lie directly in the media
// folder, be a regular file (not a link) of the recorded size and of an accepted type.
fs::path validatedSourceURL(const fs::path& projectURL, const std::string& relativePath,
                            std::int64_t byteCount, const std::string& contentType,
                            MediaFolder folder) {
    const fs::path package = canonicalRealDirectory(projectURL);
    const fs::path assets = canonicalRealDirectory(package / "Assets");
    const fs::path media =
        canonicalRealDirectory(assets / (folder == MediaFolder::audio ? "Audio" : "Backgrounds"));
    // Both sides are canonical, so this confirms on real locations that the media folder lies in
    // the assets folder and that one in the package.
    requireValidSource(assets.parent_path() == package && media.parent_path() == assets);

    const fs::path candidate = package / relativePath;
    const fs::file_status status = fs::symlink_status(candidate);
    // Checked on the candidate and not on its canonical form, where a link would already be
    // resolved and could no longer be seen.
    requireValidSource(fs::is_regular_file(status) && !fs::is_symlink(status));
    requireValidSource(static_cast<std::int64_t>(fs::file_size(candidate)) == byteCount);
    const fs::path canonical = fs::canonical(candidate);

    std::string extension = candidate.extension().string();
    // extension() includes the dot, so ".mov" becomes "mov" for the lookup. A name without an
    // extension stays empty and is left to the lookup to judge.
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // The recorded type and the file's extension must each be acceptable, but they are not
    // compared with each other: a record of one movie type whose file has another movie type's
    // extension passes.
    if (folder == MediaFolder::audio) {
        requireValidSource(
            repository::FileProjectAudioAssetFileValidator::isAudioType(contentType));
        requireValidSource(
            repository::FileProjectAudioAssetFileValidator::audioTypeForFilenameExtension(extension)
                .has_value());
    } else {
        const scene::MediaContentTypeTable types;
        requireValidSource(types.isKnownType(contentType) &&
                           types.conforms(contentType, scene::MediaContentFamily::movie));
        const std::optional<std::string> fileType = types.typeForFilenameExtension(extension);
        requireValidSource(fileType && types.conforms(*fileType, scene::MediaContentFamily::movie));
    }
    // The recorded path may contain ".." or be absolute, in which case "/" discards the package
    // part. Judging the resolved parent covers both: "Assets/Audio/../x.wav" resolves to a file
    // whose parent is "Assets", not "Audio", and is refused.
    requireValidSource(canonical.parent_path() == media);
    return canonical;
}

// An empty result means there is nothing to hear; a throw means the track should sound but its
// file cannot be used.
std::optional<SceneAudioRenderPlan::Source> backgroundAudioSource(
    const scene::SceneDocument& document, const fs::path& projectURL, const std::stop_token& stop) {
    const std::optional<scene::SceneAudioTrack> track =
        scene::SceneAudioProjection::track(document);
    if (!track) {
        return std::nullopt;
    }
    // A volume that is not a number cannot be judged silent: it is refused like one above 1.
    requireValidSource(std::isfinite(track->volume));
    // Returns before the file is looked at, so a muted or silent track whose file is missing does
    // not stop the render.
    if (track->muted || track->volume <= 0) {
        return std::nullopt;
    }
    requireValidSource(track->volume <= 1);
    const std::vector<scene::SceneAudioAssetRecord> records =
        scene::SceneAudioAssetProjection::validatedRecords(document);
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& candidate) {
        return candidate.id == track->assetID;
    });
    requireValidSource(record != records.end());
    const fs::path url = validatedSourceURL(projectURL, record->relativePath, record->byteCount,
                                            record->contentTypeIdentifier, MediaFolder::audio);
    const SourceSnapshot snapshot = hashSource(url, stop);
    // validatedSourceURL() compared the size by path; this compares what was actually read.
    requireValidSource(snapshot.byteCount == record->byteCount &&
                       snapshot.sha256 == record->sha256);

    const FFmpegMediaInput input(url.filename(), url.parent_path(), stop);
    requireValidSource(input.audioStreams().size() == 1);
    const std::optional<MediaTimeRange> range = input.streamTimeRange(input.audioStreams().front());
    // The range is only checked and not stored: a stream without a finite, positive length is
    // refused.
    requireValidSource(range && range->start.isNumeric() && range->duration.isNumeric() &&
                       std::isfinite(range->startSeconds()) &&
                       std::isfinite(range->durationSeconds()) && range->durationSeconds() > 0);
    return SceneAudioRenderPlan::Source{url,
                                        static_cast<float>(track->volume),
                                        SceneAudioRenderPlan::BackgroundMapping{track->loop},
                                        snapshot.byteCount,
                                        record->sha256,
                                        snapshot.identity};
}

// An empty result means the video has no playable audio track, which the caller treats as silence
// and not as a failure.
std::optional<ResolvedScreenAudioAsset> resolvedScreenAudioAsset(
    const scene::SceneBackgroundAssetRecord& record, const fs::path& projectURL,
    const std::stop_token& stop) {
    const fs::path url = validatedSourceURL(projectURL, record.relativePath, record.byteCount,
                                            record.contentTypeIdentifier, MediaFolder::backgrounds);
    const SourceSnapshot snapshot = hashSource(url, stop);
    requireValidSource(snapshot.byteCount == record.byteCount && snapshot.sha256 == record.sha256);
    const FFmpegMediaInput input(url.filename(), url.parent_path(), stop);
    const scene::SceneVideoPlaybackSourceRange sourceRange =
        SystemVideoTrackMetadataLoader::load(input).sourceRange;
    // These bounds feed the trim and loop arithmetic later, where a NaN or a zero length would
    // make the comparisons meaningless.
    requireValidSource(std::isfinite(sourceRange.startSeconds) &&
                       std::isfinite(sourceRange.durationSeconds) &&
                       sourceRange.durationSeconds > 0);
    const std::optional<SystemVideoAudioTrackSelection> selection =
        SystemVideoAudioTrackSelector::firstPlayableTrack(input, sourceRange, stop);
    if (!selection) {
        return std::nullopt;
    }
    return ResolvedScreenAudioAsset{url, sourceRange, selection->timeRange, snapshot};
}

// Whether any of the screen video's sound falls inside the canvas.
bool isAudible(const scene::SceneBackgroundVideoPlayback& playback, double available,
               double effectiveStart, double effectiveDuration, const MediaTimeRange& audio) {
    // The effective range is in the file's own time and available is the canvas time left after
    // the video starts. With effective start 2, duration 10, offset 4 and 15 s available, a
    // looping video first plays 6 to 12 and then, with 9 s remaining, 2 to 11.
    const double offset = playback.sourceTimeOffsetSeconds;
    if (playback.loops) {
        double position = 0;
        // A negative or non-finite offset leaves position at 0, so the loop is judged from the
        // start of the clip.
        if (std::isfinite(offset) && offset >= 0) {
            position =
                scene::SceneVideoPlaybackTimelineEvaluator::loopPosition(offset, effectiveDuration)
                    .sourceOffset;
        }
        const double firstPass = std::min(available, effectiveDuration - position);
        if (SceneDeviceVideoAudioSegmentResolver::intersection(effectiveStart + position, firstPass,
                                                               audio)) {
            return true;
        }
        const double remaining = available - firstPass;
        // One more range is enough for all later passes: each restarts at effectiveStart, so the
        // longest of them covers the others. It is capped at one full clip.
        return remaining > 0 && SceneDeviceVideoAudioSegmentResolver::intersection(
                                    effectiveStart, std::min(effectiveDuration, remaining), audio);
    }
    // Without looping, an offset at or past the end leaves nothing to play. The negated form also
    // turns away a NaN offset.
    if (!(offset < effectiveDuration)) {
        return false;
    }
    return SceneDeviceVideoAudioSegmentResolver::intersection(
               offset + effectiveStart, std::min(available, effectiveDuration - offset), audio)
        .has_value();
}

// Produces one source per audible screen slot. Slots that cannot sound are skipped, while a video
// file that fails its checks ends the whole search with an exception.
std::vector<SceneAudioRenderPlan::Source> deviceScreenAudioSources(
    const scene::SceneDocument& document, const fs::path& projectURL, double canvasDuration,
    const std::stop_token& stop) {
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    for (scene::SceneBackgroundAssetRecord& record :
         scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        records.emplace(record.id, std::move(record));
    }
    std::vector<scene::SceneDeviceInstance> devices =
        scene::SceneDeviceProjection::devices(document);
    // Sorting by id keeps the order of sources independent of the order in which the projection
    // lists the devices.
    std::sort(devices.begin(), devices.end(),
              [](const auto& lhs, const auto& rhs) { return lhs.id < rhs.id; });
    std::map<std::string, ResolvedScreenAudioAsset> resolved;
    std::vector<SceneAudioRenderPlan::Source> sources;
    for (const scene::SceneDeviceInstance& device : devices) {
        for (const auto& [slotID, presentation] : device.screenPresentations) {
            support::throwIfCancelled(stop);
            // Written as !(volume > 0) so that a NaN volume is skipped along with zero and
            // negative ones.
            if (!presentation.media ||
                presentation.media->reference.kind != scene::SceneBackgroundMediaKind::video ||
                !(presentation.videoAudioVolume > 0)) {
                continue;
            }
            const scene::SceneBackgroundMediaReference& reference = presentation.media->reference;
            const auto record = records.find(reference.assetID);
            // The record must agree with the slot's reference in destination, kind and origin;
            // otherwise the slot adds no sound and raises no failure here.
            if (record == records.end() ||
                record->second.destination != scene::SceneProjectMediaDestination::screen ||
                record->second.kind != scene::SceneBackgroundMediaKind::video ||
                record->second.origin != reference.origin) {
                continue;
            }
            // Hashing and opening a video is costly, so one with sound that appears on several
            // screens is resolved once. Each slot still adds its own source, with its own volume,
            // trim and playback.
            auto asset = resolved.find(record->first);
            if (asset == resolved.end()) {
                std::optional<ResolvedScreenAudioAsset> fresh;
                try {
                    fresh = resolvedScreenAudioAsset(record->second, projectURL, stop);
                } catch (const ProjectOperationFailure& failure) {
                    // The video's own copy is what is missing or changed, not an audio file.
                    if (failure.code != ProjectOperationFailure::Code::resourceIntegrityFailed) {
                        throw;
                    }
                    throw RenderProjectMediaVerification::screenMediaFailure();
                } catch (const fs::filesystem_error&) {
                    // Left to escape, this would reach the std::exception handler in resolve() and
                    // be reported as a project audio failure.
                    throw RenderProjectMediaVerification::screenMediaFailure();
                }
                if (!fresh) {
                    continue;
                }
                asset = resolved.emplace(record->first, std::move(*fresh)).first;
            }
            const ResolvedScreenAudioAsset& source = asset->second;

            std::optional<scene::SceneVideoTrimRange> trim;
            if (presentation.videoTrim) {
                trim = scene::SceneVideoTrimRangeValidator::normalized(
                    *presentation.videoTrim, source.sourceRange.durationSeconds);
            }
            // A slot without playback settings is taken to loop, with both times at 0.
            const scene::SceneBackgroundVideoPlayback playback =
                presentation.media->videoPlayback.value_or(
                    scene::SceneBackgroundVideoPlayback{true, 0, 0});
            // On a 10 s canvas, a video starting at 4 s has 6 s available; one starting at 10 s or
            // later has none and is skipped.
            const double available = canvasDuration - playback.timelineStartSeconds;
            if (!(available > 0)) {
                continue;
            }
            const double sourceDuration = source.sourceRange.durationSeconds;
            // d0 is the upper bound of the clamp below, and std::clamp requires it not to be less
            // than the lower bound, 0.
            const double d0 =
                sourceDuration > 0 && std::isfinite(sourceDuration) ? sourceDuration : 0;
            double trimStart = 0;
            double trimEnd = d0;
            if (trim) {
                trimStart = std::clamp(trim->sourceStartSeconds, 0.0, d0);
                trimEnd = std::max(trim->sourceEndSeconds, trimStart);
            }
            // For a 20 s source trimmed to 5 to 12 s this gives min(20, 12) - 5 = 7 s. Without a
            // trim it is the full d0.
            const double effectiveDuration = std::min(d0, trimEnd) - trimStart;
            if (!(effectiveDuration > 0)) {
                continue;
            }
            // Trim times count from the start of the video, but the audio range is in file time,
            // so the track's own start is added: a track starting at 0.5 s with a trim from 5 s
            // begins at 5.5 s. A negative start counts as 0.
            const double effectiveStart =
                std::max(source.sourceRange.startSeconds, 0.0) + trimStart;
            if (!isAudible(playback, available, effectiveStart, effectiveDuration,
                           source.audioTimeRange)) {
                continue;
            }
            // Size and hash come from the record and identity from the file just read, so a later
            // check covers both the document's expectation and this exact file.
            sources.push_back(
                {source.sourceURL, static_cast<float>(presentation.videoAudioVolume),
                 SceneAudioRenderPlan::DeviceScreenMapping{playback, trim, source.sourceRange},
                 record->second.byteCount, record->second.sha256, source.snapshot.identity});
        }
    }
    return sources;
}

}  // namespace

ProjectOperationFailure SceneAudioRenderPlan::sourceFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The project audio source is missing or changed.", false, true,
                                   std::nullopt, "Restore the project media or choose it again.");
}

// Returns no plan when nothing is audible, which is distinct from the exception thrown for an
// unusable source or canvas duration.
std::optional<SceneAudioRenderPlan> SceneAudioRenderPlan::resolve(
    const scene::SceneDocument& document, const fs::path& projectURL, std::stop_token stop) {
    const double duration = document.canvas.duration;
    requireValidSource(std::isfinite(duration) && duration > 0);
    SceneAudioRenderPlan plan;
    plan.canvasTime = MediaTime::fromSeconds(duration);
    // The duration is checked again after conversion, because a tiny positive value could become 0
    // as a MediaTime. The screen sources are then measured against the converted time, not the
    // original double.
    requireValidSource(plan.canvasTime.isNumeric() && plan.canvasTime.value > 0 &&
                       std::isfinite(plan.canvasTime.seconds()));
    try {
        if (std::optional<Source> background = backgroundAudioSource(document, projectURL, stop)) {
            plan.sources.push_back(std::move(*background));
        }
        for (Source& source :
             deviceScreenAudioSources(document, projectURL, plan.canvasTime.seconds(), stop)) {
            plan.sources.push_back(std::move(source));
        }
        // A stop requested while the last source was being handled still ends in cancellation and
        // not in a finished plan.
        support::throwIfCancelled(stop);
    } catch (const ProjectOperationFailure&) {
        // Handlers are tried in order, so specific failures and cancellation must come before the
        // std::exception handler, which reduces everything else, such as a filesystem error, to
        // the general source failure.
        throw;
    } catch (const scene::SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        failSource();
    }
    if (plan.sources.empty()) {
        return std::nullopt;
    }
    return plan;
}

// Reads every distinct file in full again, so its cost grows with the size of the media. It
// returns normally only if all of them still match.
void SceneAudioRenderPlan::validateSourceUnchanged(std::stop_token stop) const {
    std::set<fs::path> proved;
    for (const Source& source : sources) {
        support::throwIfCancelled(stop);
        // insert() reports false for a path already seen, as when one video plays on several
        // screens, and the file is not hashed twice.
        if (!proved.insert(source.sourceURL).second) {
            continue;
        }
        // Only decides which failure is raised, so that the user is told about screen media and
        // not about an audio file.
        const bool isScreenVideo = std::holds_alternative<DeviceScreenMapping>(source.mapping);
        SourceSnapshot snapshot;
        try {
            snapshot = hashSource(source.sourceURL, stop);
        } catch (const support::OperationCancelled&) {
            // Rethrown unchanged, so that a cancelled check is not reported as a damaged file.
            throw;
        } catch (const ProjectOperationFailure&) {
            if (isScreenVideo) {
                throw RenderProjectMediaVerification::screenMediaFailure();
            }
            throw;
        } catch (const std::exception&) {
            if (isScreenVideo) {
                throw RenderProjectMediaVerification::screenMediaFailure();
            }
            failSource();
        }
        // Stricter than comparing contents: a file replaced by an identical copy has the same hash
        // but a different inode, and is refused.
        if (!(snapshot.identity == source.sourceIdentity &&
              snapshot.byteCount == source.expectedByteCount &&
              snapshot.sha256 == source.expectedSHA256)) {
            throw isScreenVideo ? RenderProjectMediaVerification::screenMediaFailure()
                                : sourceFailure();
        }
    }
}

}  // namespace mirel::render
