/*
 * Builds the object graph behind one library's render output and hands out references into it.
 * workspace derives the folders from the library identifier, then constructs Parts, which wires
 * the registry, job store and resolver into the coordinator, and the device models, presets and
 * resources into the frame renderers. The offline renderer and the preview renderer are both built
 * over the same frame renderer, while occasional stills have a second one. The caller owns the
 * composition, and references taken from it are valid only while it lives.
 */
#include "Mirel/App/Launch/MirelRenderOutputComposition.h"

#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Destinations/FileRenderAuthorizedOutputRegistry.h"
#include "Mirel/Render/Destinations/MirelRenderOutputDestinationResolver.h"
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"
#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"
#include "Mirel/Render/Jobs/RenderOutputUseCases.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Render/Session/FinalUncachedVideoSourcing.h"
#include "Mirel/Support/ContainerDirectories.h"

namespace mirel::app {

namespace {

std::filesystem::path shippedResourcesRoot() {
    // Without shipped resources the preset index reports its integrity failure when asked.
    return catalog::BundledCatalogLocation::resourcesRoot().value_or(std::filesystem::path());
}

}  // namespace

// Declared in the order they are built; each holds references to the ones above it.
struct MirelRenderOutputComposition::Parts {
    // The parameter hides the member of the same name and is moved from by the first initialiser,
    // so the later ones must read this->folders. Initialisers run in the order the members are
    // declared, not in the order of this list; declaring a member above one it is built from would
    // hand it an object that is not constructed yet.
    Parts(repository::LibraryProjectSnapshotReading& repository, Folders folders)
        : folders(std::move(folders)),
          registry(this->folders.authorizedOutputs),
          jobStore(this->folders.jobRecords),
          resolver(this->folders.managedOutputs, &registry,
                   {support::applicationSupportDirectory(), support::cachesDirectory()}),
          models(catalog::BundledDeviceCatalogFastIndex::shared()),
          presetIndex(shippedResourcesRoot()),
          presets(presetIndex),
          resources(presets),
          assembly(models),
          backdrop(resources),
          videos(resources),
          frameRenderer({assembly, backdrop, videos}),
          stillVideos(videos),
          stillFrameRenderer({assembly, backdrop, stillVideos}),
          offlineRenderer(frameRenderer),
          coordinator(repository, jobStore, resolver, offlineRenderer.engine(), &registry),
          useCases(coordinator),
          previewRenderer(this->folders.previews, frameRenderer),
          previewUseCase(repository, previewRenderer) {}

    Folders folders;
    render::FileRenderAuthorizedOutputRegistry registry;
    render::FileRenderOutputJobStore jobStore;
    render::MirelRenderOutputDestinationResolver resolver;
    catalog::BundledDeviceModelResolver models;
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex;
    catalog::BundledEnvironmentPresetCatalogProvider presets;
    render::FinalRenderResources resources;
    render::FinalCanvasAssembly assembly;
    render::FinalCanvasBackdrop backdrop;
    render::FinalResourcesVideoSourcing videos;
    render::FinalFrameRenderer frameRenderer;
    // Wraps videos rather than replacing it, and serves stillFrameRenderer alone; assembly and
    // backdrop are shared by both frame renderers.
    render::FinalUncachedVideoSourcing stillVideos;
    render::FinalFrameRenderer stillFrameRenderer;
    render::OfflineRenderer offlineRenderer;
    render::RenderOutputJobCoordinator coordinator;
    render::RenderOutputUseCases useCases;
    render::MirelPreviewRenderer previewRenderer;
    render::RenderMirelPreviewUseCase previewUseCase;
};

// The result is an extra path level for folders(): a library "abc" yields "abc", while the managed
// default library yields none and so keeps its files directly in the base folders.
std::optional<std::string> MirelRenderOutputComposition::jobNamespace(
    const std::string& libraryID) {
    if (libraryID == MirelProjectLibraryComposition::kManagedDefaultLibraryID) {
        return std::nullopt;
    }
    return libraryID;
}

MirelRenderOutputComposition::Folders MirelRenderOutputComposition::folders(
    const std::string& libraryID) {
    const std::filesystem::path data = support::applicationSupportDirectory();
    const std::filesystem::path caches = support::cachesDirectory();
    Folders folders;
    // Takes no library level, so switching libraries leaves the registry folder the same.
    folders.authorizedOutputs =
        (data / render::FileRenderAuthorizedOutputRegistry::kFolderName).lexically_normal();
    folders.jobRecords = data / render::FileRenderOutputJobStore::kFolderName;
    folders.managedOutputs = caches / "RenderOutputs";
    if (const auto space = jobNamespace(libraryID)) {
        folders.jobRecords /= *space;
        folders.managedOutputs /= *space;
    }
    // Normalised only after the library level is appended, so the whole path is covered. This
    // works on the text alone: it neither touches the disk nor resolves symbolic links.
    folders.jobRecords = folders.jobRecords.lexically_normal();
    folders.managedOutputs = folders.managedOutputs.lexically_normal();
    // Uses libraryID directly instead of jobNamespace, so the managed default library also gets a
    // preview folder of its own beside the others.
    folders.previews = (caches / "Previews" / "WorkspaceExport" / libraryID).lexically_normal();
    return folders;
}

// The repository is passed by reference to the coordinator and the preview use case and is not
// owned here, so the caller keeps it alive for as long as the composition.
std::unique_ptr<MirelRenderOutputComposition> MirelRenderOutputComposition::workspace(
    repository::LibraryProjectSnapshotReading& repository, const std::string& libraryID) {
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<MirelRenderOutputComposition>(
        new MirelRenderOutputComposition(std::make_unique<Parts>(repository, folders(libraryID))));
}

MirelRenderOutputComposition::MirelRenderOutputComposition(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts)) {}

// Defaulted here because destroying the unique_ptr needs the complete Parts, which the header only
// declares. The members then go in reverse order of declaration, users before what they refer to.
MirelRenderOutputComposition::~MirelRenderOutputComposition() = default;

render::RenderOutputUseCases& MirelRenderOutputComposition::useCases() {
    return parts_->useCases;
}

render::RenderOutputJobCoordinator& MirelRenderOutputComposition::coordinator() {
    return parts_->coordinator;
}

render::FileRenderAuthorizedOutputRegistry& MirelRenderOutputComposition::authorizedDestinations() {
    return parts_->registry;
}

render::RenderMirelPreviewUseCase& MirelRenderOutputComposition::renderPreview() {
    return parts_->previewUseCase;
}

render::FinalFrameRendering& MirelRenderOutputComposition::frameRenderer() {
    return parts_->frameRenderer;
}

render::FinalFrameRendering& MirelRenderOutputComposition::stillFrameRenderer() {
    return parts_->stillFrameRenderer;
}

const MirelRenderOutputComposition::Folders& MirelRenderOutputComposition::outputFolders() const {
    return parts_->folders;
}

// Goes to the same registry instance that the resolver and the coordinator were given, so there is
// no second registry to keep in step.
std::string MirelRenderOutputComposition::registerDestination(
    const std::filesystem::path& chosenLocation) {
    return parts_->registry.registerOutput(chosenLocation);
}

}  // namespace mirel::app
