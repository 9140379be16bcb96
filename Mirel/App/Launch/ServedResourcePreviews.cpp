/*
 * Forwards each preview request, with its stop token, to the shared resource service; the result
 * or exception passes through as it is, with no caching or retry here.
 */
#include "Mirel/App/Launch/ServedResourcePreviews.h"

#include <utility>

#include "Mirel/Downloads/ResourceAccessServicing.h"

namespace mirel::app {

ServedResourcePreviews::ServedResourcePreviews(
    std::shared_ptr<downloads::ResourceAccessServicing> service)
    : service_(std::move(service)) {}

std::string ServedResourcePreviews::loadResourcePreview(const std::string& path,
                                                        std::stop_token stop) {
    return service_->loadResourcePreview(path, stop);
}

}  // namespace mirel::app
