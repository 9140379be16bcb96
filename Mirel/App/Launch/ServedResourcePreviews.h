#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"

namespace mirel::downloads {
class ResourceAccessServicing;
}

namespace mirel::app {

// The thumbnail loader's fetch of downloadable resources' previews: the web service's preview
// call, through the one account client.
class ServedResourcePreviews final : public dashboard::ResourcePreviewLoading {
public:
    explicit ServedResourcePreviews(std::shared_ptr<downloads::ResourceAccessServicing> service);

    // Blocking; throws the service's failure.
    std::string loadResourcePreview(const std::string& path, std::stop_token stop) override;

private:
    std::shared_ptr<downloads::ResourceAccessServicing> service_;
};

}  // namespace mirel::app
