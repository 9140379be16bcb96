#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::support {

// The first half of an atomic replacement: the new content is complete and flushed in a
// temporary file next to the destination, so that it can be checked (read back, verified)
// before `commit` puts it in place with one rename. Destroying an uncommitted replacement
// removes the temporary file.
//
// The temporary file is ".<destination name>.<random uuid>.tmp" in the destination's folder,
// or `prefix` + random uuid + `suffix` when a store names its own, created exclusively without
// following links and readable only by the owner until `commit` gives it its final mode. This
// object holds an exclusive flock on it while the temporary name exists, so that another writer's
// sweep of abandoned temporary files leaves it.
class StagedFileReplacement {
public:
    struct TemporaryName {
        std::string_view prefix;  // empty: the default name
        std::string_view suffix;
    };

    // Bytes of the content that are known only once the rest is written: `provide` is called
    // after the content is written and before it is flushed, and returns the bytes that take the
    // place of as many bytes at `offset` (within the content). The file that is flushed holds
    // exactly the content with those bytes in place.
    struct LatePatch {
        std::size_t offset = 0;
        std::function<std::string_view()> provide;
    };

    // Creates, writes, flushes and closes the temporary file. Throws FileOperationFailure;
    // nothing is left behind on failure.
    static StagedFileReplacement stage(const std::filesystem::path& destination,
                                       std::string_view bytes, mode_t mode = 0644,
                                       TemporaryName name = {});
    // The same with a late patch; its failure (or a patch outside the content, a
    // std::logic_error) fails the staging as well.
    static StagedFileReplacement stage(const std::filesystem::path& destination,
                                       std::string_view bytes, mode_t mode, TemporaryName name,
                                       const LatePatch& patch);

    ~StagedFileReplacement();
    StagedFileReplacement(StagedFileReplacement&& other) noexcept;
    StagedFileReplacement& operator=(StagedFileReplacement&& other) noexcept;
    StagedFileReplacement(const StagedFileReplacement&) = delete;
    StagedFileReplacement& operator=(const StagedFileReplacement&) = delete;

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

    // Renames the temporary file over the destination and flushes the folder. When the folder
    // flush fails the replacement is undone (the previous file, or the absence of one, is put
    // back) before FileOperationFailure is thrown, so a failure always leaves the destination
    // as it was. A destination that is a folder is refused. Once only.
    void commit();
    // The same, except that the previous content (which commit removes before it returns) stays
    // under the temporary name until discard() or the destructor removes it: freeing a large file
    // can take a while, and a caller may let it overlap other work.
    void commitKeepingPrevious();

    // Removes the temporary file now (also done by the destructor). Idempotent.
    void discard() noexcept;

private:
    StagedFileReplacement() = default;

    FileDescriptor directory_;
    // Hold the flock on the staged file and on the file it displaced (see createHeldFile) until
    // the temporary name is removed.
    FileDescriptor hold_;
    FileDescriptor displacedHold_;
    std::filesystem::path destination_;
    std::filesystem::path temporaryPath_;
    std::string destinationName_;
    std::string temporaryName_;
    bool pending_ = false;
    bool committed_ = false;
};

}  // namespace mirel::support
