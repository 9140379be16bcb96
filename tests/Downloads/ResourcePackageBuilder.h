#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Downloads/ResourceDownloadRecords.h"

namespace mirel::downloads::testing {

// One tar entry as the tests write it; the fields let a test break the format on purpose.
struct TarEntry {
    TarEntry(std::string path, std::string data, char typeflag = '0', bool badChecksum = false,
             std::string sizeField = {})
        : path(std::move(path)),
          data(std::move(data)),
          typeflag(typeflag),
          badChecksum(badChecksum),
          sizeField(std::move(sizeField)) {}
    std::string path;
    std::string data;
    char typeflag = '0';
    bool badChecksum = false;
    std::string sizeField;  // overrides the octal size when not empty
};

std::string tarArchive(const std::vector<TarEntry>& entries, bool endBlocks = true);
std::string digest(const std::string& bytes);  // "sha256:…"
// A manifest listing `files` (path -> bytes) for the code and release.
std::string manifestFor(const std::string& code, const std::string& release,
                        const std::map<std::string, std::string>& files);

// Serves package bytes by URL with a status and a Content-Type, in 64 KiB chunks.
class MemoryPackageTransport final : public account::HTTPTransporting {
public:
    struct Served {
        long status = 200;
        std::string contentType = "application/vnd.mirel.resource+tar";
        std::string body;
    };
    std::map<std::string, Served> packages;
    int downloads = 0;

    account::HTTPResponse send(const account::HTTPRequest& request, std::stop_token stop) override;
    void stream(const account::HTTPRequest& request, account::HTTPStreamReceiver& receiver,
                std::stop_token stop) override;
};

// A grant of one object for `archive` served at a URL of `transport`.
ResourceDownloadGrant grantFor(MemoryPackageTransport& transport, const std::string& code,
                               const std::string& release, const std::string& archive,
                               const std::string& manifest);

}  // namespace mirel::downloads::testing
