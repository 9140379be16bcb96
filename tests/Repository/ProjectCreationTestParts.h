#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository::testing {

// The repository parts every creation is built on, over one temporary library.
struct ProjectCreationTestParts {
    RepositoryTestLibrary library;
    ProjectLibraryLayout layout{library.root()};
    ProjectMediaFileCheck media;
    ProjectLockManager locks{layout, nullptr, nullptr};
    RequestReceiptStore receipts{layout};
    StagedPackageCreator creator{layout, locks};

    // The names of the packages ("*.mirel" folders) directly in the library, sorted.
    std::vector<std::string> packageNames() const;
    // Everything left in ".staging".
    std::vector<std::string> stagingEntries() const;
    // The files in ".requests/v2".
    std::vector<std::string> receiptFiles() const;
};

std::string sha256OfText(const std::string& text);

}  // namespace mirel::repository::testing
