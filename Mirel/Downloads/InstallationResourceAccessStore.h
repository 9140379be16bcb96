#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Mirel/Downloads/ResourceAccessRecords.h"

namespace mirel::downloads {

// What the service last said about downloadable resources in the current account session, in
// memory only. Every answer names the session generation its request started under and is
// dropped when a reset happened meanwhile. Safe to call from any thread; the lock is held only
// for the short copy or replacement and never while calling out.
class InstallationResourceAccessStore {
public:
    struct Snapshot {
        std::uint64_t sessionGeneration = 0;
        bool hasLoadedCatalog = false;
        std::int64_t catalogRevision = 0;
        ResourceTime serverTime = ResourceTime::min();
        std::map<std::string, ResourceAccessCatalogItem> itemsByCode;
    };

    Snapshot snapshot() const;
    // A new generation without catalog, revision 0 and the distant past.
    void resetSession();
    // Stores the catalog whole when the generation is current.
    bool replaceCatalog(const ResourceAccessCatalogSnapshot& catalog,
                        std::uint64_t expectedGeneration);
    // Applies a credential answer when the generation is current: the revision and the service
    // time only move forward; a known item takes the answer's release and availability when the
    // answer carries both.
    bool install(const ResourceAccessServiceAuthorizationDecision& decision,
                 std::uint64_t expectedGeneration);

private:
    mutable std::mutex lock_;
    Snapshot state_;
};

}  // namespace mirel::downloads
