#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace mirel::repository {
class LibraryProjectSnapshotReading;
}
namespace mirel::render {
class FileRenderAuthorizedOutputRegistry;
class FinalFrameRendering;
class FileRenderOutputJobStore;
class RenderMirelPreviewUseCase;
class RenderOutputJobCoordinator;
struct RenderOutputUseCases;
}  // namespace mirel::render

namespace mirel::app {

// The render job machinery of the active project library, built once by the composition root:
// the registry of user-chosen destinations, the job store, the destination resolver, the offline
// renderer over the shipped device catalog and environment presets, the one job coordinator with
// the five render use cases, and the preview-still renderer with its use case. The workspace's
// export panel takes its use cases from here.
//
// Folders (per-user data and caches, "Mirel" in each):
//   data/AuthorizedRenderOutputs          the registry of chosen destinations
//   data/RenderJobs[/<library>]           job records
//   cache/RenderOutputs[/<library>]       managed outputs
//   cache/Previews/WorkspaceExport/<library>  preview stills
// The library identifier is appended except for the managed default library.
class MirelRenderOutputComposition {
public:
    struct Folders {
        std::filesystem::path authorizedOutputs;
        std::filesystem::path jobRecords;
        std::filesystem::path managedOutputs;
        std::filesystem::path previews;
    };
    // The folders for a library identifier under the per-user roots.
    static Folders folders(const std::string& libraryID);
    // The namespace of a library's job records and managed outputs: none for the managed
    // default library, else its identifier.
    static std::optional<std::string> jobNamespace(const std::string& libraryID);

    // Builds the composition for the active library over the repository (its snapshot reader).
    static std::unique_ptr<MirelRenderOutputComposition> workspace(
        repository::LibraryProjectSnapshotReading& repository, const std::string& libraryID);

    ~MirelRenderOutputComposition();
    MirelRenderOutputComposition(const MirelRenderOutputComposition&) = delete;
    MirelRenderOutputComposition& operator=(const MirelRenderOutputComposition&) = delete;

    render::RenderOutputUseCases& useCases();
    render::RenderOutputJobCoordinator& coordinator();
    render::FileRenderAuthorizedOutputRegistry& authorizedDestinations();
    render::RenderMirelPreviewUseCase& renderPreview();
    // The offline frame renderer the exports and previews draw with.
    render::FinalFrameRendering& frameRenderer();
    // The same renderer for a single frame drawn now and then (the dashboard card's picture): the
    // video decoders its sessions open are their own and go with them, so that none stays in the
    // shared resources afterwards.
    render::FinalFrameRendering& stillFrameRenderer();
    const Folders& outputFolders() const;

    // Records a folder or file the user chose for an export and returns its reference. Blocking;
    // call off the main thread. Throws the registry's failure.
    std::string registerDestination(const std::filesystem::path& chosenLocation);

private:
    struct Parts;
    explicit MirelRenderOutputComposition(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::app
