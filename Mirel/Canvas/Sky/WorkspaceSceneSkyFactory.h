#pragma once

#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTexture.h"

namespace mirel::canvas {

// Makes the procedural sky texture of a key and keeps the last one it made, so an unchanged sky
// is not computed again. Calls run one at a time; a second request waits for the first.
class WorkspaceSceneSkyFactory {
public:
    // The cached texture when its key equals `key` (the same texture object), else a newly
    // computed one that replaces the cache. Nothing only when `stop` is requested before or during
    // the computation; the cache is then left as it was.
    std::optional<WorkspaceSceneSkyTexture> texture(const WorkspaceSceneSkyTextureKey& key,
                                                    std::stop_token stop = {});

    void clearCache();

private:
    std::mutex mutex_;
    std::optional<WorkspaceSceneSkyTexture> cached_;
};

}  // namespace mirel::canvas
