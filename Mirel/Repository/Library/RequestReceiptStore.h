#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Library/RequestReceipt.h"

namespace mirel::repository {

class ProjectLibraryLayout;

// Makes creation requests idempotent: one receipt per request identifier holding the request's
// kind, the fingerprint of its input and the result it produced. A repeated request replays the
// stored result; the identifier with other input is refused. Receipts of earlier releases are
// recognised and never written. Every receipt read goes through the safe read: a receipt that
// cannot be trusted blocks its identifier ("This request identifier was already used with
// different input.") rather than being ignored. The caller holds the request lock.
class RequestReceiptStore {
public:
    static constexpr std::uint64_t kMaximumReceiptBytes = 1048576;

    explicit RequestReceiptStore(const ProjectLibraryLayout& layout);

    // SHA-256 over the kind's raw text followed by the identity's compact JSON (keys sorted,
    // forward slashes escaped), 64 lower-case hexadecimal digits.
    static std::string fingerprint(RequestKind kind, const scene::JSONValue& identity);

    // ".requests/v2/request_<key>.json", the folder created when missing.
    std::filesystem::path receiptURL(std::string_view requestID) const;

    // The stored result of an earlier identical request, nothing for a new request, or
    // request_id_reused.
    std::optional<scene::ProjectCreationResult> replayedResult(std::string_view requestID,
                                                               RequestKind kind,
                                                               std::string_view fingerprint) const;

    // The receipted creation sequence, after the identity has been fingerprinted: replay, else
    // write a pending receipt of `buildResult()`, run `createPackage` (deleting the receipt when
    // it fails), mark the receipt committed (a failure there is ignored: a pending receipt whose
    // package exists replays), and return the result.
    scene::ProjectCreationResult performReceiptedCreation(
        std::string_view requestID, RequestKind kind, std::string_view fingerprint,
        const std::function<scene::ProjectCreationResult()>& buildResult,
        const std::function<void()>& createPackage) const;

    // Pretty-printed with sorted keys and unescaped slashes, replaced atomically.
    void write(const RequestReceipt& receipt, const std::filesystem::path& url) const;
    void markReceiptCommitted(const std::filesystem::path& url) const;

    // The guarded read of any receipt file: inside the library, never through a symbolic link, a
    // regular file of 1 byte to 1 MiB. Everything else is request_id_reused.
    std::string requestReceiptData(const std::filesystem::path& url) const;

    // Candidate files of earlier releases in `directoryName` (".requests", ".deletion-requests"):
    // "project_" + the lower-cased identifier without a leading "request_", then "project_" + the
    // lower-cased identifier, each only when its name is safe. The folder is not created.
    std::vector<std::filesystem::path> legacyReceiptURLs(std::string_view directoryName,
                                                         std::string_view requestID) const;
    LoadedRequestReceipt loadLegacyReceipt(const std::filesystem::path& url,
                                           std::string_view requestID) const;
    std::optional<scene::ProjectCreationResult> replayCurrentReceipt(
        const std::filesystem::path& url, std::string_view requestID, RequestKind kind,
        std::string_view fingerprint) const;
    scene::ProjectCreationResult validatedExistingResult(
        const scene::ProjectCreationResult& result) const;
    scene::ProjectCreationResult restoredLegacyResult(
        const LegacyRequestReceipt::Result& result) const;

    // Whether anything (a dangling link included) exists at the path.
    static bool exists(const std::filesystem::path& path);

private:
    const ProjectLibraryLayout& layout_;
};

}  // namespace mirel::repository
