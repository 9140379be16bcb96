#pragma once

#include "Mirel/Scene/BackgroundMedia/BackgroundAssetChecksumValidating.h"

namespace mirel::repository {

// The checksum pass over background asset records that takes a record's file as verified when it
// is a copy this process wrote, hashed and has not seen change since (KnownMediaCopies), and
// hashes every other file exactly as scene::FileBackgroundAssetChecksumValidator does, with the
// same failures in the same order.
class KnownCopyChecksumValidator final : public scene::BackgroundAssetChecksumValidating {
public:
    void validateChecksums(const std::vector<scene::SceneBackgroundAssetRecord>& records,
                           const std::filesystem::path& package,
                           std::stop_token stop) const override;
};

}  // namespace mirel::repository
