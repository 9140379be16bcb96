/*
 * Builds the shipped and the user's audio sources once and lends them out as plain pointers, with
 * the private struct owning everything they point to.
 */
#include "Mirel/App/Launch/MirelAudioSources.h"

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Catalog/Music/DesktopUserBackgroundAudioLibraryOpener.h"
#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"

namespace mirel::app {

// Members are destroyed in reverse order, so `catalog` goes before the `index` it was built from;
// keep `index` declared first.
struct MirelAudioSources::Parts {
    Parts(const std::optional<std::filesystem::path>& resourcesRoot,
          const std::filesystem::path& userFolder)
        : userLibrary(userFolder), opener(userFolder) {
        if (resourcesRoot) {
            index.emplace(*resourcesRoot);
            catalog.emplace(*index);
        }
    }

    std::optional<catalog::BundledBackgroundAudioCatalogIndex> index;
    std::optional<catalog::BundledBackgroundAudioCatalogProvider> catalog;
    catalog::FileUserBackgroundAudioLibrary userLibrary;
    catalog::DesktopUserBackgroundAudioLibraryOpener opener;
};

MirelAudioSources::MirelAudioSources(const std::optional<std::filesystem::path>& resourcesRoot,
                                     const std::filesystem::path& userLibraryFolder)
    : parts_(std::make_unique<Parts>(resourcesRoot, userLibraryFolder)) {}

// Defined here because `std::unique_ptr` needs the complete `Parts` to delete it.
MirelAudioSources::~MirelAudioSources() = default;

workspace::WorkspaceAudioSources MirelAudioSources::sources() const {
    // Null without a resources folder; otherwise one provider fills both of the first two slots.
    const catalog::BundledBackgroundAudioCatalogProvider* shipped =
        parts_->catalog ? &*parts_->catalog : nullptr;
    return {shipped, shipped, &parts_->userLibrary, &parts_->userLibrary, &parts_->opener};
}

}  // namespace mirel::app
