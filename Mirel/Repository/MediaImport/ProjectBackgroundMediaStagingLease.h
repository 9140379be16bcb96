#pragma once

#include <utility>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::repository {

// The exclusive, non-blocking advisory lock on a staging file, held through the open, writable
// descriptor it was taken on. While it lives, orphan clean-up in any process leaves the staging
// file alone; destroying it (the last shared owner) closes the descriptor and so releases the
// lock.
class ProjectBackgroundMediaStagingLease {
public:
    explicit ProjectBackgroundMediaStagingLease(support::FileDescriptor descriptor) noexcept
        : descriptor_(std::move(descriptor)) {}
    ProjectBackgroundMediaStagingLease(const ProjectBackgroundMediaStagingLease&) = delete;
    ProjectBackgroundMediaStagingLease& operator=(const ProjectBackgroundMediaStagingLease&) =
        delete;

    int descriptor() const noexcept { return descriptor_.get(); }

private:
    support::FileDescriptor descriptor_;
};

}  // namespace mirel::repository
