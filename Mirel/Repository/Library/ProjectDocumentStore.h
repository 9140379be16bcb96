#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectMediaFileCheck;

class CompactDocumentText;

// What identifies one version of "project.json" on disk: every write renames a new file into
// place, so a document replaced since it was read has another device, inode, size or time.
struct ProjectDocumentFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const ProjectDocumentFileStamp&,
                           const ProjectDocumentFileStamp&) = default;
};

// A document loaded for a mutation, with the codec's encoding of it, that encoding's fingerprint
// (`documentFingerprint`) and its compact text (whose encoding is `encoding`) when the store
// already knows them.
struct LoadedProjectDocument {
    scene::SceneDocument document;
    std::optional<std::string> fingerprint;
    std::shared_ptr<const std::string> encoding;
    std::shared_ptr<const CompactDocumentText> compact;
    // The file the document was read from, as it stood just before it was read.
    std::optional<ProjectDocumentFileStamp> fileStamp;
};

// Reads and replaces the scene document of an existing package for a mutation. The caller holds
// the project's lock.
//
// The store remembers the last document it decoded, wrote or was handed by the opener together
// with the exact bytes of its file. A load always reads the file; when the bytes read equal the
// remembered ones, it reuses that document (and its fingerprint) instead of decoding the same
// bytes again. Every other check of a load still runs. The remembered tree is immutable and
// shared, so handing it out is safe.
class ProjectDocumentStore {
public:
    // Whether a replacement may still end when its stop token is triggered: `beforeRename` checks
    // the token just before the new document takes the old one's place; `none` never checks (a
    // write that settles a journal must not stop half-way).
    enum class CancellationPoint { none, beforeRename };
    static constexpr std::uint64_t kMaximumDocumentBytes = 67108864;

    ProjectDocumentStore(const ProjectLibraryLayout& layout, const ProjectMediaFileCheck& media);
    ~ProjectDocumentStore();

    // The current document with every safety check: a real package folder, a regular
    // "project.json" of 1 byte to 64 MiB reached without symbolic links, a library document of
    // this identifier, and media files present (sizes and types, no digests). Throws
    // "The selected project no longer exists." when there is no package, unsupported_format from
    // the codec unchanged, and "The project could not be updated safely." for everything else
    // the checks refuse.
    scene::SceneDocument loadProjectForMutation(std::string_view projectID,
                                                std::stop_token stop = {}) const;
    // The same load, with the document's fingerprint when the store knows it already.
    LoadedProjectDocument loadProjectForMutationWithFingerprint(std::string_view projectID,
                                                                std::stop_token stop = {}) const;

    // Remembers a document that the caller decoded from `bytes`, the whole content of its
    // "project.json" as just read under the project's lock (the opener's validated read), with
    // the codec's encoding of it when the caller made one, so that the next load of the
    // unchanged file decodes nothing and knows the document's encoding, its fingerprint and its
    // compact text.
    void rememberReadDocument(std::string bytes, const scene::SceneDocument& document,
                              std::optional<std::string> encoding) const;

    // Replaces "project.json" so that readers see the old or the new document, never a mixture:
    // the encoding is written to a flushed temporary file, read back and compared with `document`
    // ("Mirel could not verify the project update." when it differs), and renamed into place; the
    // folder is flushed. With `cancellation`, a stop requested before the rename ends the
    // write (OperationCancelled) with the file untouched. `beforeRename`, when set, runs just
    // before the rename; what it throws ends the write with the file untouched. With `judged`, the
    // rename exchanges the two files and is undone (LostProjectWrite) when the file it displaced
    // is not the one `judged` stamped: another writer committed after the last check. No temporary
    // file survives a failure.
    void writeProjectDocumentAtomically(
        const scene::SceneDocument& document, CancellationPoint cancellation,
        std::stop_token stop = {}, const std::function<void()>& beforeRename = {},
        const std::optional<ProjectDocumentFileStamp>& judged = std::nullopt) const;

    // The same replacement of the document a prepared receipt carries, by whoever settles that
    // receipt (a recovery, or an import finishing its own): the temporary file has a name of its
    // own (".settling-<uuid>.json.tmp"), which a withdrawal of the receipt takes away
    // (withdrawSettlingDocuments) right after taking the receipt. `beforeRename` must check that
    // the receipt is still in place: then a settling write either lands before the withdrawal's
    // next look at the document, or finds its file taken and lands nothing (LostProjectWrite).
    void writeSettlingProjectDocument(const scene::SceneDocument& document,
                                      const std::function<void()>& beforeRename,
                                      const std::optional<ProjectDocumentFileStamp>& judged) const;
    // Removes the temporary files of every settling write in `package` (see
    // writeSettlingProjectDocument). Throws FileOperationFailure when the folder cannot be listed
    // or one of them cannot be removed: a settling write may still land then.
    static void withdrawSettlingDocuments(const std::filesystem::path& package);

    // The first half of writeEncodedProjectDocumentAtomically: `encoded` written to a flushed
    // temporary file and read back equal. The file stays in place until
    // commitStagedProjectDocument; destroying the object removes it.
    class StagedDocument;

    // The same replacement for a caller that already holds the codec's encoding of `document`
    // and its fingerprint: the read-back of the temporary file is compared with `encoded` byte
    // for byte (the encoder's output is what the codec's round trip guarantees to decode back to
    // `document`) instead of being decoded.
    void writeEncodedProjectDocumentAtomically(const scene::SceneDocument& document,
                                               std::shared_ptr<const std::string> encoded,
                                               const std::string& fingerprint,
                                               CancellationPoint cancellation,
                                               std::stop_token stop = {}) const;
    // The two halves of the same replacement, for a caller that writes other files while the
    // temporary document is flushed. Staging may run on another thread.
    StagedDocument stageEncodedProjectDocument(const scene::SceneDocument& document,
                                               std::shared_ptr<const std::string> encoded) const;
    void commitStagedProjectDocument(StagedDocument staged, std::string fingerprint,
                                     CancellationPoint cancellation,
                                     std::stop_token stop = {}) const;
    // The same commit, leaving the previous document's content in a temporary file that
    // `staged.removePrevious()` or its destruction removes. With `judged`, undone as
    // writeProjectDocumentAtomically's is when the file it displaced is not the one judged.
    void commitStagedProjectDocumentKeepingPrevious(
        StagedDocument& staged, std::string fingerprint, CancellationPoint cancellation,
        std::stop_token stop = {},
        const std::optional<ProjectDocumentFileStamp>& judged = std::nullopt) const;

    // The stamp of the project's "project.json" now; none when it cannot be examined.
    std::optional<ProjectDocumentFileStamp> documentFileStamp(std::string_view projectID) const;

    // Lower-case hexadecimal SHA-256 of the codec's encoding of the document.
    static std::string documentFingerprint(const scene::SceneDocument& document);
    static std::string encodedDocumentFingerprint(std::string_view encoded);

private:
    // A document and the exact file bytes it was decoded from or encoded to.
    struct KnownDocument;

    // Stages `encoded` next to the document of `document`'s package and asks `verified` about
    // the temporary file (SafeFileReadFailure counts as a refusal).
    support::StagedFileReplacement stageDocument(
        const scene::SceneDocument& document, const std::string& encoded,
        const std::function<bool(const std::filesystem::path&)>& verified,
        support::StagedFileReplacement::TemporaryName name) const;
    // writeProjectDocumentAtomically with the temporary file named `name`.
    void writeDocumentNamed(const scene::SceneDocument& document, CancellationPoint cancellation,
                            std::stop_token stop, const std::function<void()>& beforeRename,
                            const std::optional<ProjectDocumentFileStamp>& judged,
                            support::StagedFileReplacement::TemporaryName name) const;
    // Renames a staged document into place, ending first with OperationCancelled when asked.
    static void commitDocument(support::StagedFileReplacement& staged,
                               CancellationPoint cancellation, const std::stop_token& stop,
                               const std::function<void()>& beforeRename,
                               const std::optional<ProjectDocumentFileStamp>& judged,
                               std::string_view written, const std::filesystem::path& root);
    void remember(std::shared_ptr<const KnownDocument> known) const;
    std::shared_ptr<const KnownDocument> remembered() const;

    const ProjectLibraryLayout& layout_;
    const ProjectMediaFileCheck& media_;
    mutable std::mutex knownMutex_;
    mutable std::shared_ptr<const KnownDocument> known_;
};

class ProjectDocumentStore::StagedDocument {
public:
    StagedDocument(StagedDocument&&) noexcept = default;
    StagedDocument& operator=(StagedDocument&&) noexcept = default;
    ~StagedDocument();

    // Before the commit: the compact text of the staged encoding, remembered with it (ignored
    // when it is another encoding's).
    void setCompactText(std::shared_ptr<const CompactDocumentText> compact);
    // After commitStagedProjectDocumentKeepingPrevious: removes the previous document's content.
    void removePrevious() noexcept;

private:
    friend class ProjectDocumentStore;
    StagedDocument(support::StagedFileReplacement file, std::shared_ptr<KnownDocument> known);

    support::StagedFileReplacement file_;
    std::shared_ptr<KnownDocument> known_;
};

}  // namespace mirel::repository
