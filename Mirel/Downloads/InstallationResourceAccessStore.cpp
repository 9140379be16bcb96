#include "Mirel/Downloads/InstallationResourceAccessStore.h"

namespace mirel::downloads {

InstallationResourceAccessStore::Snapshot InstallationResourceAccessStore::snapshot() const {
    const std::lock_guard guard(lock_);
    return state_;
}

void InstallationResourceAccessStore::resetSession() {
    const std::lock_guard guard(lock_);
    const std::uint64_t generation = state_.sessionGeneration + 1;  // wraps
    state_ = Snapshot{};
    state_.sessionGeneration = generation;
}

bool InstallationResourceAccessStore::replaceCatalog(const ResourceAccessCatalogSnapshot& catalog,
                                                     std::uint64_t expectedGeneration) {
    std::map<std::string, ResourceAccessCatalogItem> items;
    for (const auto& item : catalog.items) {
        items.insert_or_assign(item.resourceCode, item);
    }
    const std::lock_guard guard(lock_);
    if (expectedGeneration != state_.sessionGeneration) {
        return false;
    }
    state_.hasLoadedCatalog = true;
    state_.catalogRevision = catalog.catalogRevision;
    state_.serverTime = catalog.serverTime;
    state_.itemsByCode = std::move(items);
    return true;
}

bool InstallationResourceAccessStore::install(
    const ResourceAccessServiceAuthorizationDecision& decision, std::uint64_t expectedGeneration) {
    const std::lock_guard guard(lock_);
    if (expectedGeneration != state_.sessionGeneration) {
        return false;
    }
    state_.catalogRevision = std::max(state_.catalogRevision, decision.catalogRevision);
    if (decision.serverTime >= state_.serverTime) {
        state_.serverTime = decision.serverTime;
    }
    const auto item = state_.itemsByCode.find(decision.resourceCode);
    if (item != state_.itemsByCode.end() && decision.releaseVersion && decision.availability) {
        item->second.releaseVersion = *decision.releaseVersion;
        item->second.availability = *decision.availability;
    }
    return true;
}

}  // namespace mirel::downloads
