#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "Mirel/Catalog/Common/OnceLoadedCatalog.h"

namespace mirel::catalog {

class ValidatedBundledBackgroundAudioIndex;

// Scans the bundled background music at most once and keeps the outcome, failure included, for
// its lifetime (the application holds one for the whole process). The scan runs on its own
// thread; each caller waits with its own stop token, so cancelling one caller never cancels the
// load and later callers still receive its outcome.
class BundledBackgroundAudioCatalogIndex {
public:
    using Scan = std::function<ValidatedBundledBackgroundAudioIndex()>;

    explicit BundledBackgroundAudioCatalogIndex(std::filesystem::path resourcesRoot);
    // For tests: runs `scan` in place of reading the resources folder.
    explicit BundledBackgroundAudioCatalogIndex(Scan scan);

    // Throws the stored ProjectOperationFailure (any scan failure becomes the catalog integrity
    // failure) or support::OperationCancelled.
    std::shared_ptr<const ValidatedBundledBackgroundAudioIndex> validatedIndex(
        std::stop_token stop);

private:
    OnceLoadedCatalog<ValidatedBundledBackgroundAudioIndex> load_;
};

}  // namespace mirel::catalog
