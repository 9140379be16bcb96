#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectMediaFileCheck;

// Reads and replaces the scene document of an existing package for a mutation. The caller holds
// the project's lock.
class ProjectDocumentStore {
public:
    static constexpr std::uint64_t kMaximumDocumentBytes = 67108864;

    ProjectDocumentStore(const ProjectLibraryLayout& layout, const ProjectMediaFileCheck& media);

    // The current document with every safety check: a real package folder, a regular
    // "project.json" of 1 byte to 64 MiB reached without symbolic links, a library document of
    // this identifier, and media files present (sizes and types, no digests). Throws
    // "The selected project no longer exists." when there is no package, unsupported_format from
    // the codec unchanged, and "The project could not be updated safely." for everything else
    // the checks refuse.
    scene::SceneDocument loadProjectForMutation(std::string_view projectID,
                                                std::stop_token stop = {}) const;

    // Replaces "project.json" so that readers see the old or the new document, never a mixture:
    // the encoding is written to a flushed temporary file, read back and compared with `document`
    // ("Mirel could not verify the project update." when it differs), and renamed into place; the
    // folder is flushed. With `checksCancellation`, a stop requested before the rename ends the
    // write (OperationCancelled) with the file untouched. No temporary file survives a failure.
    void writeProjectDocumentAtomically(const scene::SceneDocument& document,
                                        bool checksCancellation, std::stop_token stop = {}) const;

    // Lower-case hexadecimal SHA-256 of the codec's encoding of the document.
    static std::string documentFingerprint(const scene::SceneDocument& document);

private:
    const ProjectLibraryLayout& layout_;
    const ProjectMediaFileCheck& media_;
};

}  // namespace mirel::repository
