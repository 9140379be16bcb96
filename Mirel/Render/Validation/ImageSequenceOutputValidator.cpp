/*
 * Validates an exported image sequence by listing its folder once, sorting the names and comparing
 * them one by one with the names the plan calls for. validateArtifact drives this inside
 * runValidation: listVisibleEntries gathers names, kinds and sizes, expectedName gives the name
 * due at an index, and validateImage decodes the first and last files. The cheap checks come
 * first, so nothing is decoded unless the whole listing fits.
 */
#include "Mirel/Render/Validation/ImageSequenceOutputValidator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Mirel/Render/Validation/OutputValidationSupport.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::ImageSequenceOutputValidator {
namespace {

struct Entry {
    std::string name;
    bool regularFile = false;
    std::int64_t size = 0;
};

// The visible entries with what lstat says of them, without following symbolic links.
std::vector<Entry> listVisibleEntries(const std::filesystem::path& directory) {
    // O_NOFOLLOW refuses a sequence folder that is itself a symbolic link.
    support::FileDescriptor folder(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder) {
        throw failure();
    }
    // The stream takes over the descriptor it is given and closes it in closedir. The duplicate
    // keeps the original open for the fstatat calls below.
    DIR* stream = ::fdopendir(::dup(folder.get()));
    if (stream == nullptr) {
        throw failure();
    }
    std::vector<Entry> entries;
    // readdir returns null both at the end and on an error; errno, cleared here, tells the two
    // apart.
    errno = 0;
    while (const dirent* item = ::readdir(stream)) {
        const std::string name = item->d_name;
        // This also drops "." and "..", which would otherwise upset the count.
        if (name.starts_with(".")) {
            continue;
        }
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ::closedir(stream);
            throw failure();
        }
        entries.push_back({name, S_ISREG(status.st_mode), status.st_size});
    }
    // Read before closedir, which may set errno itself.
    const bool listed = errno == 0;
    ::closedir(stream);
    if (!listed) {
        throw failure();
    }
    return entries;
}

std::string expectedName(std::int64_t index, int digits, std::string_view fileExtension) {
    std::string number = std::to_string(index);
    // Index 7 with 4 digits gives "frame-0007"; 12345 is already longer and stays whole.
    if (static_cast<int>(number.size()) < digits) {
        number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    }
    return "frame-" + number + "." + std::string(fileExtension);
}

void validateImage(const std::filesystem::path& file, const AnimationFramePlan& plan,
                   RasterFrameFormat format) {
    const support::FileDescriptor descriptor =
        OutputValidationSupport::openNonEmptyRegularFile(file);
    // The plan's size is cut to whole pixels for the comparison.
    if (!descriptor || !OutputValidationSupport::holdsOneImage(
                           descriptor.get(), format, static_cast<std::int64_t>(plan.size.width),
                           static_cast<std::int64_t>(plan.size.height))) {
        throw failure();
    }
}

}  // namespace

scene::ProjectOperationFailure failure() {
    return OutputValidationSupport::integrityFailure("workspace.export.frameEncodingFailure");
}

void validateArtifact(const std::filesystem::path& directory, const AnimationFramePlan& plan,
                      RasterFrameFormat format, int digits, std::string_view fileExtension,
                      std::stop_token stop) {
    OutputValidationSupport::runValidation(
        [&] {
            support::throwIfCancelled(stop);
            std::vector<Entry> entries = listVisibleEntries(directory);
            // Directory order is arbitrary, so names are sorted to line up with indexes. That
            // works while `digits` covers the last index: with 1 digit and 11 frames, "frame-10"
            // would sort before "frame-2" and the sequence would be refused.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.name < b.name; });
            // Also ensures that front and back below have an element to return.
            if (plan.frameCount <= 0 ||
                static_cast<std::int64_t>(entries.size()) != plan.frameCount) {
                throw failure();
            }
            for (std::size_t index = 0; index < entries.size(); ++index) {
                if (index % 128 == 0) {
                    support::throwIfCancelled(stop);
                }
                const Entry& entry = entries[index];
                // With the count already equal to the plan's, a match at each position rules out
                // gaps and strays.
                if (entry.name !=
                        expectedName(static_cast<std::int64_t>(index), digits, fileExtension) ||
                    !entry.regularFile || entry.size < 1) {
                    throw failure();
                }
            }
            validateImage(directory / entries.front().name, plan, format);
            // A single frame is both first and last, and is decoded once.
            if (entries.size() > 1) {
                validateImage(directory / entries.back().name, plan, format);
            }
        },
        failure);
}

}  // namespace mirel::render::ImageSequenceOutputValidator
