/*
 * Brings an audio file into a project package in two phases. stage() copies the source to a
 * staging name, has FFmpeg decode its beginning and returns a description with size, hash and
 * duration; commitOrRecover() later moves that copy to its final name, or accepts it when it is
 * already there. Between the two, recoveryDescriptor() turns the description into package-relative
 * form for a recovery. Size and SHA-256 decide throughout whether a file is the expected copy,
 * including in the later checks and removal of committed copies.
 */
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <set>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using support::FileOperationFailure;
using support::FileOperationStep;

namespace {

constexpr std::string_view kAudioDirectory = "Assets/Audio/";

// The extension each audio type is stored under, and the FFmpeg demuxer that reads it. The
// demuxer is chosen from the type, never probed from the bytes.
struct AudioType {
    std::string_view type;
    std::string_view extension;
    std::string_view demuxer;
};
// The staged file gets the extension listed here, and validateDecodableAudio() finds the type
// again from that extension, so a new row also needs an extension that audioTypeForExtension()
// recognises. Types may share a demuxer, as Ogg and Opus do.
constexpr std::array<AudioType, 10> kAudioTypes{{
    {"public.mp3", "mp3", "mp3"},
    {"com.apple.m4a-audio", "m4a", "mov"},
    {"public.aac-audio", "aac", "aac"},
    {"com.microsoft.waveform-audio", "wav", "wav"},
    {"public.aiff-audio", "aiff", "aiff"},
    {"public.aifc-audio", "aifc", "aiff"},
    {"com.apple.coreaudio-format", "caf", "caf"},
    {"org.xiph.flac", "flac", "flac"},
    {"org.xiph.ogg-audio", "ogg", "ogg"},
    {"org.xiph.opus", "opus", "ogg"},
}};

const AudioType* audioTypeEntry(std::string_view type) {
    for (const AudioType& entry : kAudioTypes) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// Because lstat does not follow links, a dangling link counts as an existing entry and its name is
// not taken for free. Only a missing entry or a parent that is no folder means absent; other
// errors, such as a denied permission, throw instead of passing for absence.
bool entryExistsOrFail(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    throw FileOperationFailure(FileOperationStep::inspect, path, errno);
}

ProjectOperationFailure audioCopyFailure(ProjectOperationFailure::Code code, const char* message,
                                         bool retryable, const char* action) {
    return ProjectOperationFailure(code, message, retryable, true, std::nullopt, action);
}

// Owners of the FFmpeg objects of one decodability check.
struct FormatContext {
    // Closing also copes with a null context, which is what avformat_open_input leaves behind when
    // it fails, having freed the context itself.
    AVFormatContext* context = nullptr;
    ~FormatContext() { avformat_close_input(&context); }
};
struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};
struct Packet {
    // The allocation may fail and leave null; the user of this type has to check before the first
    // read.
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

// FFmpeg keeps a bare pointer to this state, so it must outlive the format context that uses it.
struct InterruptState {
    std::stop_token stop;
};
// A non-zero answer makes FFmpeg give up a blocking read with an error. That error looks like one
// from a bad file, so callers ask the stop token before they judge the result.
int interruptCallback(void* opaque) {
    return static_cast<InterruptState*>(opaque)->stop.stop_requested() ? 1 : 0;
}

}  // namespace

ProjectOperationFailure ProjectAudioFileCopier::unsupportedFileFailure() {
    return audioCopyFailure(ProjectOperationFailure::Code::unsupportedFormat,
                            "The selected audio file is unsupported or too large.", false,
                            "Choose a valid local audio file.");
}

ProjectOperationFailure ProjectAudioFileCopier::audioChangedFailure() {
    return audioCopyFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                            "The audio file changed during import.", true,
                            "Close other editors and import the audio again.");
}

ProjectOperationFailure ProjectAudioFileCopier::identityClashFailure() {
    return audioCopyFailure(ProjectOperationFailure::Code::destinationConflict,
                            "A project asset already uses this audio identity.", false,
                            "Replay the exact request or start a new import.");
}

std::optional<std::string> ProjectAudioFileCopier::audioTypeForExtension(
    std::string_view extension) {
    return FileProjectAudioAssetFileValidator::audioTypeForFilenameExtension(extension);
}

std::optional<std::string> ProjectAudioFileCopier::preferredExtension(
    std::string_view typeIdentifier) {
    if (const AudioType* entry = audioTypeEntry(typeIdentifier)) {
        return std::string(entry->extension);
    }
    return std::nullopt;
}

// MARK: staging

PreparedProjectAudioCopy ProjectAudioFileCopier::stage(const ProjectAudioFileCopyRequest& request,
                                                       std::stop_token stop) const {
    // Both identifiers are checked before anything else is done; the asset identifier becomes part
    // of a file name below.
    scene::ProjectRequestValidator::validateRequestID(request.operationID);
    scene::SceneAudioValidator::validateAssetID(request.assetID);

    const ProjectBackgroundMediaFileCopier files;
    const fs::path package = MediaFileAccess::standardized(request.projectPackageURL);
    files.validatePackage(package);

    const fs::path source = MediaFileAccess::standardized(request.sourceURL);
    struct stat status {};
    // The entry itself is inspected, so a symbolic link is refused as not being a regular file. An
    // empty file is refused too, while one of exactly kMaximumAudioBytes is accepted.
    if (::lstat(source.c_str(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, source, errno);
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 1 || status.st_size > kMaximumAudioBytes) {
        throw unsupportedFileFailure();
    }
    // The file system reports no content type here; the type comes from the name's extension.
    const std::optional<std::string> type =
        audioTypeForExtension(MediaFileAccess::lowercasedExtension(source));
    if (!type || !FileProjectAudioAssetFileValidator::isAudioType(*type)) {
        throw unsupportedFileFailure();
    }
    // The type decides the stored extension, so files of one type get the same ending whatever
    // spelling the source used: a "public.mp3" source is stored as "mp3".
    std::optional<std::string> extension = preferredExtension(*type);
    if (!extension) {
        extension = MediaFileAccess::lowercasedExtension(source);
    }
    extension = ProjectBackgroundMediaFileCopier::safeFilenameExtension(*extension);
    if (!extension) {
        throw unsupportedFileFailure();
    }

    // Asked before the clean-up, the staging folder and the journal, which are the first steps
    // here that may change the package.
    if (!ProjectLockManager::isPackageWritable(package)) {
        throw RepositoryFailures::projectReadOnly();
    }
    ProjectBackgroundMediaFileCopier cleaner;
    // Runs before this import has a staging file of its own, so only leftovers of earlier ones can
    // be met.
    cleaner.cleanupOrphanedStaging(package);
    const std::optional<fs::path> stagingFolder = files.stagingDirectory(package, true);
    if (!stagingFolder) {
        throw audioChangedFailure();
    }
    // The copy is recorded there before it is placed: an unusable journal refuses the import now.
    ProjectMediaCopyJournal(package).prepareFolder();
    // The final name depends on the asset identifier and extension alone, so a repeated request
    // arrives at the same destination and commitOrRecover() can recognise a copy that is already
    // there.
    const std::string finalName = request.assetID + "." + *extension;
    const fs::path destination = package / "Assets" / "Audio" / finalName;
    if (!scene::SceneMediaPackagePaths::isDescendant(destination, package)) {
        throw audioChangedFailure();
    }
    // A fresh UUID keeps two stagings of the same asset apart, while the prefix is the one that
    // the recovery validator defines for staging files.
    const fs::path staging =
        *stagingFolder / (std::string(SceneMutationMediaRecoveryValidator::kStagingFilePrefix) +
                          support::makeLowercaseUUIDString() + "." + *extension);

    ProjectBackgroundMediaFileCopier::SnapshotCopy snapshot;
    double duration = 0;
    // The check decodes the staged copy and not the source, so size, hash and duration describe
    // the same bytes even if the source changes meanwhile. Any failure, a requested stop included,
    // removes the staging file before it is passed on.
    try {
        snapshot = files.copySnapshot(source, staging, kMaximumAudioBytes, stop);
        duration = validateDecodableAudio(staging, stop);
    } catch (...) {
        ::unlink(staging.c_str());
        throw;
    }

    PreparedProjectAudioCopy copy;
    copy.projectRelativePath = std::string(kAudioDirectory) + finalName;
    copy.byteCount = snapshot.byteCount;
    copy.durationSeconds = duration;
    copy.sha256 = snapshot.sha256;
    copy.contentTypeIdentifier = *type;
    copy.stagingURL = staging;
    copy.destinationURL = destination;
    // The lease moves into the result, so the staging file's lock is held on for the caller after
    // this method returns.
    copy.stagingLease = std::move(snapshot.lease);
    return copy;
}

// Accepts a file when its demuxer opens it, it has exactly one audio stream, its duration is
// within the limits and the decoder delivers one block of samples. The rest of the file is not
// decoded. Returns the duration in seconds.
double ProjectAudioFileCopier::validateDecodableAudio(const fs::path& file,
                                                      std::stop_token stop) const {
    support::throwIfCancelled(stop);
    const std::optional<std::string> type =
        audioTypeForExtension(MediaFileAccess::lowercasedExtension(file));
    const AudioType* entry = type ? audioTypeEntry(*type) : nullptr;
    const AVInputFormat* demuxer =
        entry != nullptr ? av_find_input_format(std::string(entry->demuxer).c_str()) : nullptr;
    // Covers an unknown extension, a type without a table row and an FFmpeg library built without
    // the demuxer.
    if (demuxer == nullptr) {
        throw unsupportedFileFailure();
    }

    // Declared before the format context so that it is destroyed after it; closing the file may
    // still call the callback.
    InterruptState interrupt{stop};
    FormatContext format;
    format.context = avformat_alloc_context();
    if (format.context == nullptr) {
        throw unsupportedFileFailure();
    }
    // Set before opening, so that a stop can also interrupt the open itself.
    format.context->interrupt_callback = {interruptCallback, &interrupt};
    AVDictionary* options = nullptr;
    // Limits FFmpeg to the local file protocol, so a container that refers to other resources
    // cannot make it open a network connection.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format.context, file.c_str(), demuxer, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, which therefore has
    // to be freed on success and on failure.
    av_dict_free(&options);
    // An interrupted open also returns a negative value; asking first reports it as a cancellation
    // and not as an unsupported file.
    support::throwIfCancelled(stop);
    if (opened < 0 || avformat_find_stream_info(format.context, nullptr) < 0) {
        support::throwIfCancelled(stop);
        throw unsupportedFileFailure();
    }

    int audioStream = -1;
    int audioStreamCount = 0;
    for (unsigned index = 0; index < format.context->nb_streams; ++index) {
        // Only audio streams are counted. An MP3 with an embedded cover picture has one audio and
        // one video stream and passes; a file with two audio tracks is refused, since neither is
        // clearly the one meant.
        if (format.context->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStream = static_cast<int>(index);
            ++audioStreamCount;
        }
    }
    if (audioStreamCount != 1) {
        throw unsupportedFileFailure();
    }
    const AVStream* stream = format.context->streams[audioStream];
    // Stays NaN when neither the container nor the stream gives a duration, and the isfinite test
    // below then refuses the file.
    double duration = NAN;
    // The container's value counts in AV_TIME_BASE units of a microsecond: 2,500,000 gives 2.5
    // seconds. The stream's value counts in its own time base: 441,000 ticks of 1/44,100 give 10
    // seconds.
    if (format.context->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(format.context->duration) / AV_TIME_BASE;
    } else if (stream->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    if (!std::isfinite(duration) || duration < kMinimumDurationSeconds ||
        duration > kMaximumDurationSeconds) {
        throw unsupportedFileFailure();
    }

    // The stream's description must name a decoder, which must deliver a first block of samples.
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContext codec;
    // A missing decoder leaves the context null, so the test below handles it together with a
    // failed allocation. The stream's parameters must be copied in before the codec is opened,
    // because many decoders need their setup data at that point.
    codec.context = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec.context == nullptr ||
        avcodec_parameters_to_context(codec.context, stream->codecpar) < 0 ||
        avcodec_open2(codec.context, decoder, nullptr) < 0) {
        throw unsupportedFileFailure();
    }
    Packet packet;
    Frame frame;
    if (packet.packet == nullptr || frame.frame == nullptr) {
        throw unsupportedFileFailure();
    }
    bool decoded = false;
    constexpr int kMaximumPacketsRead = 256;
    // Packets of other streams use up attempts too, so the limit bounds the reading even when the
    // audio starts late or never. A packet that yields no samples yet just leads to the next
    // round.
    for (int attempt = 0; attempt < kMaximumPacketsRead && !decoded; ++attempt) {
        const int read = av_read_frame(format.context, packet.packet);
        support::throwIfCancelled(stop);
        if (read < 0) {
            // At the end of the file, or after a read error, a null packet tells the decoder to
            // hand out what it still holds. The receive below is then the last try, as the loop
            // ends when it brings nothing.
            avcodec_send_packet(codec.context, nullptr);
        } else if (packet.packet->stream_index != audioStream) {
            av_packet_unref(packet.packet);
            continue;
        } else {
            const int sent = avcodec_send_packet(codec.context, packet.packet);
            av_packet_unref(packet.packet);
            // EAGAIN means that the decoder wants its output fetched before it takes more input,
            // which the receive below does. The packet is already released and is not sent again;
            // one decoded block is enough here, so a gap does not matter.
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                break;
            }
        }
        const int received = avcodec_receive_frame(codec.context, frame.frame);
        // A frame without samples does not prove that the audio can be played.
        if (received == 0 && frame.frame->nb_samples > 0) {
            decoded = true;
        } else if (read < 0) {
            break;
        }
    }
    if (!decoded) {
        throw unsupportedFileFailure();
    }
    support::throwIfCancelled(stop);
    return duration;
}

SceneMutationMediaRecoveryDescriptor ProjectAudioFileCopier::recoveryDescriptor(
    const PreparedProjectAudioCopy& copy, const fs::path& package) const {
    // The closing slash makes the prefix match whole folder names: with package "/a/p", the file
    // "/a/p/s/x.mp3" becomes "s/x.mp3", while "/a/pq/x.mp3" does not match and is refused.
    const std::string root = MediaFileAccess::standardized(package).string() + "/";
    const std::string staged = MediaFileAccess::standardized(copy.stagingURL).string();
    if (staged.compare(0, root.size(), root) != 0) {
        throw audioChangedFailure();
    }
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath = staged.substr(root.size());
    descriptor.finalRelativePath = copy.projectRelativePath;
    descriptor.byteCount = copy.byteCount;
    descriptor.sha256 = copy.sha256;
    descriptor.contentTypeIdentifier = copy.contentTypeIdentifier;
    // The descriptor has to pass the recovery validator's own rules before it is handed out.
    return SceneMutationMediaRecoveryValidator::validated(descriptor);
}

// MARK: commit, recovery and discard

bool ProjectAudioFileCopier::matchesCommittedCopy(const PreparedProjectAudioCopy& copy) const {
    if (!entryExistsOrFail(copy.destinationURL)) {
        return false;
    }
    // A file that KnownMediaCopies recognises with this size and hash is not read again; otherwise
    // the file is hashed, which costs time in proportion to its size.
    if (KnownMediaCopies::holdsAt(copy.destinationURL, copy.byteCount, copy.sha256)) {
        return true;
    }
    const auto digest = ProjectBackgroundMediaFileCopier().hashRegularFile(copy.destinationURL);
    return digest.byteCount == copy.byteCount && digest.sha256 == copy.sha256;
}

// The same test as matchesCommittedCopy(), applied to the staging name. A missing staging file
// answers false, while one that cannot be inspected throws.
bool ProjectAudioFileCopier::matchesStagedCopy(const PreparedProjectAudioCopy& copy) const {
    if (!entryExistsOrFail(copy.stagingURL)) {
        return false;
    }
    if (KnownMediaCopies::holdsAt(copy.stagingURL, copy.byteCount, copy.sha256)) {
        return true;
    }
    const auto digest = ProjectBackgroundMediaFileCopier().hashRegularFile(copy.stagingURL);
    return digest.byteCount == copy.byteCount && digest.sha256 == copy.sha256;
}

// Can be repeated after an interruption. If the earlier run stopped before the rename, the
// destination is free and the staged copy is moved now, giving true. If it stopped after the
// rename, the destination already holds the expected bytes and the answer is false. Other bytes at
// the destination are never overwritten.
bool ProjectAudioFileCopier::commitOrRecover(const PreparedProjectAudioCopy& copy) const {
    if (entryExistsOrFail(copy.destinationURL)) {
        if (matchesCommittedCopy(copy)) {
            return false;
        }
        throw identityClashFailure();
    }
    if (!matchesStagedCopy(copy)) {
        throw audioChangedFailure();
    }
    commit(copy);
    return true;
}

void ProjectAudioFileCopier::commit(const PreparedProjectAudioCopy& copy) const {
    const ProjectBackgroundMediaFileCopier files;
    const fs::path destination = MediaFileAccess::standardized(copy.destinationURL);
    // The package is found by going up from the destination: "/p/Assets/Audio/x.mp3" gives
    // "/p/Assets/Audio", "/p/Assets" and "/p". The method therefore relies on a destination
    // exactly this deep.
    const fs::path audio = destination.parent_path();
    const fs::path assets = audio.parent_path();
    const fs::path package = assets.parent_path();
    files.validatePackage(package);
    // The outer folder comes first, since the inner one is created inside it.
    files.createAndValidateDirectory(assets, package);
    files.createAndValidateDirectory(audio, package);
    // Looked at again because commitOrRecover() checked before the folders were prepared. An entry
    // that still appears after this point is caught by the rename, which does not replace.
    if (entryExistsOrFail(destination) || !matchesStagedCopy(copy)) {
        throw identityClashFailure();
    }
    // Recorded first, so that a copy in place is always one the sweep may recognise as ours.
    const ProjectMediaCopyJournal journal(package);
    journal.record({copy.projectRelativePath, copy.byteCount, copy.sha256,
                    copy.stagingURL.filename().string()});
    // The copy as it is at the rename itself.
    struct stat staged {};
    // If this status cannot be read, the move is still tried; the placed copy is then not
    // registered as known, and a later comparison hashes it.
    const bool identified = ::lstat(copy.stagingURL.c_str(), &staged) == 0;
    try {
        support::renameNoReplace(copy.stagingURL, destination);
    } catch (const FileOperationFailure& error) {
        // Whatever lies at the destination now is not this copy.
        journal.forget(copy.projectRelativePath);
        // Another file took the name between the check above and the rename.
        if (error.errorNumber() == EEXIST) {
            throw identityClashFailure();
        }
        throw;
    }
    struct stat placed {};
    if (identified && ::lstat(destination.c_str(), &placed) == 0) {
        // A rename changes the file's status-change time, so what is known under the old status
        // has to be carried over to the new one.
        KnownMediaCopies::moved(staged, placed);
    }
    // The new name is sure to survive a power loss only once its folder is synced. If this throws,
    // the copy is already in place and journalled, and a repeated commitOrRecover() finds it
    // there.
    support::fsyncDirectory(audio);
}

// The result of the unlink is ignored: after a commit the staging name is normally gone, and this
// then changes nothing.
void ProjectAudioFileCopier::discard(const PreparedProjectAudioCopy& copy) const noexcept {
    ::unlink(copy.stagingURL.c_str());
}

// MARK: checks of committed copies

void ProjectAudioFileCopier::validateChecksums(
    const std::vector<scene::SceneAudioAssetRecord>& records, const fs::path& package,
    std::stop_token stop) const {
    const ProjectBackgroundMediaFileCopier files;
    // Hashes the files one after another without asking KnownMediaCopies, and stops at the first
    // record that fails. An empty list passes.
    for (const scene::SceneAudioAssetRecord& record : records) {
        support::throwIfCancelled(stop);
        // A committed copy that no longer holds its recorded bytes was changed or lost after
        // its import, not during one.
        const fs::path file = MediaFileAccess::standardized(package / record.relativePath);
        if (!scene::SceneMediaPackagePaths::isDescendant(file, package)) {
            throw FileProjectAudioAssetFileValidator::missingOrChangedFailure();
        }
        ProjectBackgroundMediaFileCopier::FileDigest digest;
        try {
            digest = files.hashRegularFile(file, stop);
        } catch (const ProjectOperationFailure& failure) {
            // The hashing reports a file it cannot vouch for with the integrity code, which is
            // turned into the message for committed copies. Other codes and other kinds of failure
            // pass through unchanged.
            if (failure.code == ProjectOperationFailure::Code::resourceIntegrityFailed) {
                throw FileProjectAudioAssetFileValidator::missingOrChangedFailure();
            }
            throw;
        }
        if (digest.byteCount != record.byteCount || digest.sha256 != record.sha256) {
            throw FileProjectAudioAssetFileValidator::missingOrChangedFailure();
        }
    }
}

void ProjectAudioFileCopier::removeSupersededCopies(
    const std::vector<scene::SceneAudioAssetRecord>& candidates,
    const scene::SceneDocument& current,
    const std::vector<scene::SceneAudioAssetRecord>& retainedRecords,
    const fs::path& package) const noexcept {
    // Removal only reclaims space: a copy that cannot be checked or removed stays.
    support::ignoringFailure("media import", "listing superseded audio copies", [&] {
        // Collects the paths still in use before anything is deleted. If the current document's
        // records do not validate, the exception leaves this block early and no file is removed.
        std::set<std::string> kept;
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(current)) {
            kept.insert(record.relativePath);
        }
        for (const auto& record : retainedRecords) {
            kept.insert(record.relativePath);
        }
        const ProjectBackgroundMediaFileCopier files;
        for (const auto& candidate : candidates) {
            // Compared by path alone: a candidate whose path is still in use stays, even if its
            // recorded hash differs.
            if (kept.count(candidate.relativePath) != 0) {
                continue;
            }
            // Each candidate has its own guard, so a failure with one file does not keep the
            // following ones from being removed.
            support::ignoringFailure("media import", "removing a superseded audio copy", [&] {
                const fs::path file =
                    MediaFileAccess::standardized(package / candidate.relativePath);
                if (!entryExistsOrFail(file) ||
                    !scene::SceneMediaPackagePaths::isDescendant(file, package)) {
                    // Leaves only the inner lambda; the loop goes on with the next candidate.
                    return;
                }
                const auto digest = files.hashRegularFile(file);
                // The file is deleted only while it still holds the bytes its record names;
                // anything else that has come to lie under that path is kept.
                if (digest.byteCount == candidate.byteCount && digest.sha256 == candidate.sha256) {
                    ::unlink(file.c_str());
                }
            });
        }
    });
}

}  // namespace mirel::repository
