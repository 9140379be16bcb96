#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Downloads/ResourceAccessRecords.h"

namespace mirel::downloads {

// The resource operations of the web service. Each blocks its (worker) caller and fails with
// account::AccountFailure.
class ResourceAccessServicing {
public:
    virtual ~ResourceAccessServicing() = default;
    virtual ResourceAccessCatalogSnapshot loadResourceAccessCatalog(std::stop_token stop) = 0;
    // The request for a download credential.
    virtual ResourceAccessServiceAuthorizationDecision authorizeResourceAccess(
        const ResourceAccessAuthorizationRequest& request, std::stop_token stop) = 0;
    virtual ResourceDownloadGrant redeemResourceDownload(const std::string& resourceCode,
                                                         const std::string& downloadCredential,
                                                         std::stop_token stop) = 0;
    // The preview image's bytes.
    virtual std::string loadResourcePreview(const std::string& path, std::stop_token stop) = 0;
};

}  // namespace mirel::downloads
