/*
 * Turns the files of one folder into a validated index. For each visible entry, scan calls
 * resource, which runs the metadata checks before the costly decoding in decodedDuration, then
 * builds the summary. An unusable entry yields no value and is skipped, while an unreadable
 * folder, an exceeded limit or a stop request throws and abandons the whole scan. The stop token
 * is passed down to the decoder, so a long probe can be cancelled too.
 */
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryScanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryDirectory.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Audio/ValidatedUserBackgroundAudioIndex.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog::UserBackgroundAudioLibraryScanner {

namespace fs = std::filesystem;
using scene::UserBackgroundAudioLibraryFailures::tooLarge;
using scene::UserBackgroundAudioLibraryFailures::unavailable;

namespace {

bool entryResolvesToItself(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved && fs::path(resolved.get()) == path;
}

// True when the container holds a video stream (a cover picture does not count).
bool hasVideoStream(const fs::path& file) {
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    // Restricts FFmpeg to local files, so a playlist-like file cannot make it open a network
    // address.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // A file that cannot be opened counts as video, so the caller rejects it. The context is
        // still null here and needs no closing.
        return true;
    }
    // Failing to read the stream information also counts as video and keeps the loop from
    // starting.
    bool video = avformat_find_stream_info(context, nullptr) < 0;
    for (unsigned index = 0; index < context->nb_streams && !video; ++index) {
        const AVStream* stream = context->streams[index];
        video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    }
    avformat_close_input(&context);
    return video;
}

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

}  // namespace

// The identifier depends on the file name alone: replacing the content keeps it, renaming the file
// changes it. 40 hex digits after the 11-character prefix make 51 characters.
std::string stableAudioID(std::string_view fileName) {
    std::string message = "mirel.user-background-audio.v1";
    message.push_back('\x1F');
    message.append(fileName);
    return "user_audio_" + support::sha256Hex(message).substr(0, 40);
}

std::optional<double> decodedDuration(const fs::path& file, std::stop_token stop) {
    support::throwIfCancelled(stop);
    double seconds = 0;
    try {
        seconds = repository::ProjectAudioFileCopier().validateDecodableAudio(file, stop);
    } catch (const support::OperationCancelled&) {
        // Without this handler the next one could report a cancelled probe as an unusable file.
        throw;
    } catch (const std::exception&) {
        // A stop may surface as some other decoder error, so the token is asked before the file is
        // judged unusable.
        support::throwIfCancelled(stop);
        return std::nullopt;
    }
    // Opens the file a second time, so it runs only once the audio has proved decodable.
    if (hasVideoStream(file)) {
        return std::nullopt;
    }
    support::throwIfCancelled(stop);
    return seconds;
}

std::optional<scene::UserBackgroundAudioLibraryResource> resource(const fs::path& entry,
                                                                  const fs::path& directory,
                                                                  std::stop_token stop) {
    const fs::path path = entry.lexically_normal();
    struct stat status {};
    // `directory` must already be normalised and without a trailing separator, as
    // existingPrivateDirectory returns it; otherwise the parent comparison rejects every entry.
    // lstat does not follow links, so a linked file is not a regular file here.
    if (path.parent_path() != directory || ::lstat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size < 1 ||
        status.st_size > scene::UserBackgroundAudioLibraryContract::kMaximumByteCount ||
        !entryResolvesToItself(path)) {
        return std::nullopt;
    }
    const std::string name = path.filename().string();
    // The limit of 512 counts bytes, not characters.
    if (name.empty() || name.size() > 512 || support::containsControlOrFormatCharacter(name)) {
        return std::nullopt;
    }
    const std::string extension = path.extension().string();
    // Drops the leading dot, so ".mp3" is looked up as "mp3". The empty case is handled apart
    // because substr(1) on an empty view throws.
    const std::optional<std::string> type =
        repository::ProjectAudioFileCopier::audioTypeForExtension(
            extension.empty() ? std::string_view() : std::string_view(extension).substr(1));
    if (extension.empty() || !type) {
        return std::nullopt;
    }
    const std::optional<double> duration = decodedDuration(path, stop);
    if (!duration) {
        return std::nullopt;
    }
    // The identifier hashes the name as stored on disk, while the title uses the composed and
    // trimmed stem, so tidying the title never alters the identifier.
    scene::UserBackgroundAudioSummary summary{
        stableAudioID(name),
        support::trimmingWhitespaceAndNewlines(support::canonicalComposition(path.stem().string())),
        *duration, *type, static_cast<std::int64_t>(status.st_size)};
    // A summary that breaks the contract drops this entry only, not the scan.
    if (!scene::UserBackgroundAudioLibraryContract::isSafe(summary)) {
        return std::nullopt;
    }
    return scene::UserBackgroundAudioLibraryResource{std::move(summary), path};
}

scene::ValidatedUserBackgroundAudioIndex scan(const fs::path& directory, std::stop_token stop) {
    const std::optional<fs::path> folder =
        UserBackgroundAudioLibraryDirectory::existingPrivateDirectory(directory);
    if (!folder) {
        return {};
    }
    const std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(folder->c_str()));
    if (!stream) {
        throw unavailable();
    }
    std::vector<scene::UserBackgroundAudioLibraryResource> resources;
    std::size_t visible = 0;
    while (true) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is reset each time because probing the previous entry may have left a value in it.
        errno = 0;
        const dirent* item = ::readdir(stream.get());
        if (item == nullptr) {
            if (errno != 0) {
                throw unavailable();
            }
            break;
        }
        // Views the buffer of the directory stream, which the next readdir may overwrite; the name
        // is copied into a string below.
        const std::string_view name = item->d_name;
        if (name.starts_with('.')) {
            continue;  // ".", ".." and hidden entries
        }
        support::throwIfCancelled(stop);
        // Counts before probing, so rejected entries use up the limit too: the 512th is still
        // examined, the 513th throws.
        if (++visible > kMaximumVisibleItems) {
            throw tooLarge();
        }
        if (auto found = resource(*folder / std::string(name), *folder, stop)) {
            resources.push_back(std::move(*found));
            if (resources.size() > scene::UserBackgroundAudioLibraryContract::kMaximumTracks) {
                throw tooLarge();
            }
        }
    }
    // A folder with no visible entries never reaches the check inside the loop.
    support::throwIfCancelled(stop);
    return scene::ValidatedUserBackgroundAudioIndex(std::move(resources));
}

}  // namespace mirel::catalog::UserBackgroundAudioLibraryScanner
