#pragma once

#include <cstdint>
#include <functional>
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

    // The same replacement for a caller that already holds the codec's encoding of `document`
    // and has already proved that it decodes back to `document` (a scene transaction does, by
    // the verified read-back of its prepared receipt, which embeds the document). The read-back
    // of the temporary file is compared with `encoded` byte for byte instead of being decoded.
    void writeEncodedProjectDocumentAtomically(const scene::SceneDocument& document,
                                               const std::string& encoded, bool checksCancellation,
                                               std::stop_token stop = {}) const;

    // Lower-case hexadecimal SHA-256 of the codec's encoding of the document.
    static std::string documentFingerprint(const scene::SceneDocument& document);
    static std::string encodedDocumentFingerprint(std::string_view encoded);

private:
    // Stages `encoded`, reads it back, asks `verified` about the bytes read and renames it into
    // place.
    void replaceDocument(const scene::SceneDocument& document, const std::string& encoded,
                         const std::function<bool(const std::string&)>& verified,
                         bool checksCancellation, std::stop_token stop) const;

    const ProjectLibraryLayout& layout_;
    const ProjectMediaFileCheck& media_;
};

}  // namespace mirel::repository
