/*
 * Builds resource packages in memory and serves them without a network. Manifest text and tar
 * archives are made from plain strings, and grantFor places an archive in the transport and
 * returns a grant whose digests and size describe those same bytes. A download then looks the
 * archive up by the grant's URL and delivers it in chunks. Entry fields can override parts of a
 * tar header to produce damaged archives.
 */
#include "Downloads/ResourcePackageBuilder.h"

#include <cstdio>
#include <cstring>

#include "Mirel/Support/SHA256.h"

namespace mirel::downloads::testing {

std::string digest(const std::string& bytes) {
    return "sha256:" + support::sha256Hex(bytes);
}

// Each entry becomes a 512-byte ustar header followed by its data, padded to a full block. Passing
// false for endBlocks leaves out the closing zero blocks.
std::string tarArchive(const std::vector<TarEntry>& entries, bool endBlocks) {
    std::string archive;
    for (const TarEntry& entry : entries) {
        char header[512] = {};
        std::string name = entry.path;
        std::string prefix;
        if (name.size() > 100) {
            // The name field holds 100 bytes, so a longer path is split at the last slash that
            // leaves a prefix of at most 155. For a 120-byte folder, a slash and a 10-byte file
            // name, the prefix gets 120 bytes and the name 10. The slash itself is dropped because
            // readers put it back.
            const std::size_t slash = name.rfind('/', 155);
            prefix = name.substr(0, slash);
            name = name.substr(slash + 1);
        }
        std::memcpy(header, name.data(), std::min<std::size_t>(name.size(), 100));
        std::memcpy(header + 100, "0000644", 7);
        std::string size = entry.sizeField;
        // A given size field goes into the header as it is, while the data keeps its real length.
        // Otherwise the size is written as 11 octal digits: 1000 bytes become 00000001750.
        if (size.empty()) {
            char octal[13];
            std::snprintf(octal, sizeof octal, "%011llo",
                          static_cast<unsigned long long>(entry.data.size()));
            size = octal;
        }
        std::memcpy(header + 124, size.data(), std::min<std::size_t>(size.size(), 12));
        header[156] = entry.typeflag;
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 345, prefix.data(), std::min<std::size_t>(prefix.size(), 155));
        // The checksum is defined with its own eight bytes read as spaces, so they are filled in
        // first and the sum is taken after the other fields are set.
        std::memset(header + 148, ' ', 8);
        unsigned int sum = 0;
        // Bytes are read as unsigned, otherwise those above 127 in a non-ASCII name could count as
        // negative.
        for (unsigned char byte : header) {
            sum += byte;
        }
        if (entry.badChecksum) {
            sum -= 8 * ' ';  // the sum without counting its own field as spaces
        }
        // Writes six digits and a zero byte; the next line puts a space in the eighth place. Six
        // digits are enough, as 512 * 255 is 377000 in octal.
        std::snprintf(header + 148, 8, "%06o", sum);
        header[155] = ' ';
        archive.append(header, 512);
        archive += entry.data;
        // For 1000 bytes this adds 24. The outer remainder makes it 0 for a multiple of 512, where
        // a whole extra block would otherwise follow.
        archive.append((512 - entry.data.size() % 512) % 512, '\0');
    }
    if (endBlocks) {
        archive.append(1024, '\0');
    }
    return archive;
}

// Paths are inserted without JSON escaping, so they must not contain quotes or backslashes. The
// map keeps them sorted, which gives the same text, and so the same digest, for the same files.
std::string manifestFor(const std::string& code, const std::string& release,
                        const std::map<std::string, std::string>& files) {
    std::string list;
    for (const auto& [path, bytes] : files) {
        list += std::string(list.empty() ? "" : ",") + R"({"path":")" + path + R"(","checksum":")" +
                digest(bytes) + R"(","byteCount":)" + std::to_string(bytes.size()) + "}";
    }
    return R"({"schemaVersion":{"major":1,"minor":0},"resourceCode":")" + code +
           R"(","releaseVersion":")" + release + R"(","files":[)" + list + "]}";
}

// Collects a streamed answer into one response. The callbacks refer to local variables, which
// works because stream returns only after its last callback.
account::HTTPResponse MemoryPackageTransport::send(const account::HTTPRequest& request,
                                                   std::stop_token stop) {
    account::HTTPResponse response;
    account::HTTPStreamReceiver receiver;
    receiver.head = [&](long status, const account::HTTPHeaders& headers) {
        response.status = status;
        response.headers = headers;
    };
    receiver.body = [&](std::string_view chunk) { response.body.append(chunk); };
    stream(request, receiver, stop);
    return response;
}

void MemoryPackageTransport::stream(const account::HTTPRequest& request,
                                    account::HTTPStreamReceiver& receiver, std::stop_token stop) {
    // Counted before the lookup, so failed requests are included.
    ++downloads;
    auto found = packages.find(request.url);
    if (found == packages.end()) {
        throw account::HTTPTransportFailure(account::HTTPTransportFailure::Kind::transport,
                                            "no such package");
    }
    const Served& served = found->second;
    account::HTTPHeaders headers;
    if (!served.contentType.empty()) {
        headers.emplace_back("Content-Type", served.contentType);
    }
    receiver.head(served.status, headers);
    std::string_view body = served.body;
    while (!body.empty()) {
        // Checked before each chunk, so a stop requested while the receiver handles one chunk
        // takes effect before the next.
        if (stop.stop_requested()) {
            throw account::HTTPTransportFailure(account::HTTPTransportFailure::Kind::cancelled,
                                                "cancelled");
        }
        // A body of 150000 bytes arrives as 65536, 65536 and 18928.
        const std::size_t take = std::min<std::size_t>(body.size(), 65536);
        receiver.body(body.substr(0, take));
        body.remove_prefix(take);
    }
}

ResourceDownloadGrant grantFor(MemoryPackageTransport& transport, const std::string& code,
                               const std::string& release, const std::string& archive,
                               const std::string& manifest) {
    const std::string url = "https://downloads.example.com/" + code + "/" + release;
    // Sets only the body, so the entry's other fields keep their values and a test can change them
    // separately.
    transport.packages[url].body = archive;
    ResourceDownloadObject object{code,
                                  release,
                                  url,
                                  "application/vnd.mirel.resource+tar",
                                  digest(archive),
                                  static_cast<std::int64_t>(archive.size()),
                                  digest(manifest)};
    // The expiry is one hour from now, so the grant is still valid while a test runs.
    return {code, release, 1, std::chrono::system_clock::now() + std::chrono::hours(1), {object}};
}

}  // namespace mirel::downloads::testing
