#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Mirel/Downloads/ResourceDownloadRecords.h"

namespace mirel::account {
class HTTPTransporting;
}

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::downloads {

// How long a package download may take: in all, to reach the server, and how slow it may run
// before it counts as stalled (fewer than `stalledBytesPerSecond` for `stalledSeconds`).
struct ResourcePackageDownloadTimeouts {
    double totalSeconds = 3600;
    double connectSeconds = 30;
    long stalledBytesPerSecond = 1024;
    long stalledSeconds = 30;
};

// Turns a download grant into installed folders below "<Mirel>/Resources/Installed": each
// package is streamed while hashed, checked (status, media type, size, SHA-256), unpacked by our
// own reader of a small tar subset (regular files only, safe relative paths, at most 512 entries
// of at most 256 MiB) into a private staging folder, verified against its manifest, given a
// receipt and moved into place in one rename. A version already installed with the same
// digests is skipped. Failures of its own are ProjectOperationFailure resource_access_denied;
// file and network errors and support::OperationCancelled pass through.
class MirelResourcePackageInstaller final : public ResourcePackageInstalling {
public:
    static constexpr std::string_view kPackageMediaType = "application/vnd.mirel.resource+tar";
    static constexpr std::int64_t kMaximumEntryBytes = 268435456;
    static constexpr std::int64_t kMaximumPackageBytes = 4LL * 1024 * 1024 * 1024;
    static constexpr int kMaximumEntries = 512;

    // When a package is unpacked: while it downloads (its digest, its entries' digests and the
    // unpacking run on their own threads over the same bytes in memory, and the package itself is
    // never written), or from the package file in the staging folder afterwards.
    enum class Unpacking { whileDownloading, afterDownload };

    using DownloadTimeouts = ResourcePackageDownloadTimeouts;

    // `mirelFolder` is the per-user "Mirel" folder (Application Support).
    MirelResourcePackageInstaller(std::shared_ptr<account::HTTPTransporting> transport,
                                  std::filesystem::path mirelFolder,
                                  Unpacking unpacking = Unpacking::whileDownloading,
                                  DownloadTimeouts timeouts = DownloadTimeouts());

    bool isInstalled(const std::string& resourceCode, const std::string& releaseVersion,
                     const std::optional<std::string>& scope) const override;
    void install(const ResourceDownloadGrant& grant,
                 const ResourceInstallationProgressHandler& progress,
                 std::stop_token stop) const override;

    std::filesystem::path installedRoot() const;

    static bool safeComponent(std::string_view text);
    static bool safeRelativePath(std::string_view text);
    // The digest when it is exactly "sha256:" and 64 lower-case hex digits, the only form a
    // computed digest takes; any other text (upper case, another prefix) never matches.
    static std::optional<std::string> wellFormedDigest(std::string_view digest);

    static scene::ProjectOperationFailure integrityFailure();
    static scene::ProjectOperationFailure accessNotVerifiedFailure();

    // The unpacked package: the manifest's bytes and the digest and size of every file written.
    struct ExtractedPackage {
        std::string manifest;
        std::map<std::string, std::pair<std::string, std::int64_t>> files;
    };
    // Unpacks `package` into `folder`; throws the integrity failure for anything outside the
    // supported subset.
    static ExtractedPackage extractTar(const std::filesystem::path& package,
                                       const std::filesystem::path& folder, std::stop_token stop);

private:
    std::filesystem::path preparedRoot() const;
    bool objectIsInstalled(const ResourceDownloadObject& object) const;
    ExtractedPackage downloadAndUnpack(const ResourceDownloadObject& object,
                                       const std::filesystem::path& file,
                                       const std::filesystem::path& folder, std::int64_t completed,
                                       std::int64_t total,
                                       const ResourceInstallationProgressHandler& progress,
                                       std::stop_token stop) const;
    // Reads up to the asked count; fewer only at the end.
    using ByteReader = std::function<std::size_t(char* data, std::size_t size)>;
    // Up to `size` bytes in place (empty only at the end), valid until the next call; lets a
    // reader of the download use the chunks without copying them.
    using ByteViewer = std::function<std::string_view(std::size_t size)>;
    static ExtractedPackage walkTar(const ByteReader& read, const ByteViewer& view,
                                    const std::filesystem::path* folder, bool hashes,
                                    std::stop_token stop);
    void validate(const ExtractedPackage& extracted, const std::filesystem::path& folder,
                  const ResourceDownloadObject& object) const;
    void writeReceipt(const ResourceDownloadObject& object,
                      const std::filesystem::path& folder) const;
    void installExtracted(const std::filesystem::path& folder, const ResourceDownloadObject& object,
                          const std::filesystem::path& root) const;

    std::shared_ptr<account::HTTPTransporting> transport_;
    std::filesystem::path mirelFolder_;
    Unpacking unpacking_;
    DownloadTimeouts timeouts_;
};

}  // namespace mirel::downloads
