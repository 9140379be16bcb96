#include "Mirel/App/Launch/MirelAudioSources.h"

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Catalog/Music/DesktopUserBackgroundAudioLibraryOpener.h"
#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"

namespace mirel::app {

struct MirelAudioSources::Parts {
    Parts(const std::filesystem::path& resourcesRoot, const std::filesystem::path& userFolder)
        : index(resourcesRoot), catalog(index), userLibrary(userFolder), opener(userFolder) {}

    catalog::BundledBackgroundAudioCatalogIndex index;
    catalog::BundledBackgroundAudioCatalogProvider catalog;
    catalog::FileUserBackgroundAudioLibrary userLibrary;
    catalog::DesktopUserBackgroundAudioLibraryOpener opener;
};

MirelAudioSources::MirelAudioSources(const std::filesystem::path& resourcesRoot,
                                     const std::filesystem::path& userLibraryFolder)
    : parts_(std::make_unique<Parts>(resourcesRoot, userLibraryFolder)) {}

MirelAudioSources::~MirelAudioSources() = default;

workspace::WorkspaceAudioSources MirelAudioSources::sources() const {
    return {&parts_->catalog, &parts_->catalog, &parts_->userLibrary, &parts_->userLibrary,
            &parts_->opener};
}

}  // namespace mirel::app
