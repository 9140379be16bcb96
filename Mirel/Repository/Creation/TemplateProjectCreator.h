#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/StagedFile.h"
#include "Mirel/Repository/Creation/TemplateProjectCreating.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository {

class MirelBundledResources;
class MirelInstalledResourceLocator;
class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectMediaFileCheck;
class RequestReceiptStore;
class StagedPackageCreator;

// Creates a project from a template package: the template's document and asset files copied
// into a new package with a new identity, the user's name, fresh dates and revision 0, its
// creation recorded as made from that template. A template is accepted only from the installed
// payload folder of that very template resource and version, or from the application's own
// resources, and only when its document is exactly the one the catalog lists.
class TemplateProjectCreator final : public TemplateProjectCreating {
public:
    struct PreparedTemplate {
        scene::SceneDocument document;
        std::vector<StagedFile> files;
        // SHA-256 of the template's "project.json", 64 lower-case hexadecimal digits.
        std::string documentSHA256;
    };

    // Either source may be null: templates of that place are then never accepted.
    TemplateProjectCreator(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                           const RequestReceiptStore& receipts, const ProjectMediaFileCheck& media,
                           const StagedPackageCreator& creator,
                           const MirelBundledResources* bundledResources,
                           const MirelInstalledResourceLocator* installedResources);

    // Every failure leaves as a ProjectOperationFailure; content failures of the template are
    // "The bundled project template is incomplete or changed.".
    scene::ProjectCreationResult createProjectFromTemplate(
        const CreateProjectFromTemplatePersistenceRequest& request, std::stop_token stop) override;

    PreparedTemplate prepareTemplate(const BundledProjectTemplateDescriptor& descriptor,
                                     const std::string& projectID, const std::string& projectName,
                                     std::stop_token stop) const;
    // The accepted template package, links resolved.
    std::filesystem::path validatedTemplatePackage(
        const BundledProjectTemplateDescriptor& descriptor) const;

private:
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const RequestReceiptStore& receipts_;
    const ProjectMediaFileCheck& media_;
    const StagedPackageCreator& creator_;
    const MirelBundledResources* bundledResources_;
    const MirelInstalledResourceLocator* installedResources_;
};

}  // namespace mirel::repository
