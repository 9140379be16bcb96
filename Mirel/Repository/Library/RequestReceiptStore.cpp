/*
 * Ties each creation request to a receipt on disk, so that a repeat is answered from that receipt
 * instead of creating a second package. Control enters through performReceiptedCreation, which
 * first asks replayedResult; that looks for a current receipt and, if there is none, for files
 * under the older names. The state moves from no receipt to pending before the package is created
 * and to committed after it, and a later replay judges an interrupted run by whether the package
 * exists. Doubt about a receipt's content, kind, fingerprint or package ends in requestIDReused.
 */
#include "Mirel/Repository/Library/RequestReceiptStore.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectIdentity.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::JSONValue;
using scene::LosslessJSONValueCodec;
using scene::ProjectCreationResult;

// Only a reference is kept, so the layout must outlive this store.
RequestReceiptStore::RequestReceiptStore(const ProjectLibraryLayout& layout) : layout_(layout) {}

bool RequestReceiptStore::exists(const fs::path& path) {
    struct stat status {};
    // lstat looks at the link itself, so a dangling link in a receipt's place counts as present
    // and goes to the guarded read instead of passing for a new request.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string RequestReceiptStore::fingerprint(RequestKind kind, const JSONValue& identity) {
    const std::string compact = LosslessJSONValueCodec::encode(identity, false);
    std::string escaped;
    escaped.reserve(compact.size());
    // A "/" can only occur inside a string of JSON text, where "\/" is its escaped form.
    for (char c : compact) {
        // The digest depends on this exact text: {"a":"x/y"} is hashed as {"a":"x\/y"} behind the
        // kind's name. Hashing the plain slash would change the fingerprint of such an identity,
        // and its stored receipts would then be refused as reused.
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return support::sha256Hex(std::string(toString(kind)) + escaped);
}

fs::path RequestReceiptStore::receiptURL(std::string_view requestID) const {
    // Asking for the path has a side effect: requestDirectory creates and checks the folder, so
    // this can throw even when only a lookup is wanted.
    return RequestStorage::requestDirectory(layout_, ProjectLibraryLayout::kRequestReceiptsFolder) /
           RequestStorage::requestFileName(requestID, ".json");
}

std::string RequestReceiptStore::requestReceiptData(const fs::path& url) const {
    std::string bytes;
    try {
        bytes = support::readFileSafely(url, layout_.rootURL(), kMaximumReceiptBytes);
    } catch (const support::SafeFileReadFailure&) {
        throw RepositoryFailures::requestIDReused();
    }
    if (bytes.empty()) {
        throw RepositoryFailures::requestIDReused();
    }
    return bytes;
}

void RequestReceiptStore::write(const RequestReceipt& receipt, const fs::path& url) const {
    support::writeFileAtomically(url, LosslessJSONValueCodec::encode(receipt.toJSON(), true));
}

void RequestReceiptStore::markReceiptCommitted(const fs::path& url) const {
    // Works from the file rather than from the caller's copy, so the receipt must already have
    // been written. If it cannot be read or decoded, nothing is written back.
    RequestReceipt receipt =
        RequestReceipt::fromJSON(LosslessJSONValueCodec::decode(requestReceiptData(url)));
    receipt.formatVersion = RequestReceipt::kFormatVersion;
    receipt.state = RequestReceiptState::committed;
    write(receipt, url);
}

ProjectCreationResult RequestReceiptStore::validatedExistingResult(
    const ProjectCreationResult& result) const {
    if (!exists(layout_.packageURL(result.summary.id))) {
        throw RepositoryFailures::requestIDReused();
    }
    return result;
}

ProjectCreationResult RequestReceiptStore::restoredLegacyResult(
    const LegacyRequestReceipt::Result& result) const {
    const fs::path document =
        layout_.packageURL(result.summary.id) / ProjectLibraryLayout::kDocumentFileName;
    scene::SceneDocument decoded;
    try {
        // The canvas is taken from the package's document, not from the receipt, so a legacy
        // replay needs a document that can still be read and decoded.
        decoded = scene::SceneDocumentCodec().decode(support::readFileSafely(
            document, layout_.rootURL(), scene::SceneDocumentCodec::kMaximumDocumentBytes));
    } catch (...) {
        throw RepositoryFailures::requestIDReused();
    }
    // Refuses a package whose document names another project than the one the receipt points to.
    if (decoded.projectID != result.summary.id) {
        throw RepositoryFailures::requestIDReused();
    }
    ProjectCreationResult restored;
    restored.summary = result.summary;
    restored.canvas = decoded.canvas;
    restored.requestID = result.requestID;
    restored.previousRevision = std::nullopt;
    restored.changed = result.createdNewCopy;
    restored.createdNewCopy = result.createdNewCopy;
    return restored;
}

std::optional<ProjectCreationResult> RequestReceiptStore::replayCurrentReceipt(
    const fs::path& url, std::string_view requestID, RequestKind kind,
    std::string_view fingerprint) const {
    RequestReceipt receipt;
    try {
        receipt = RequestReceipt::fromJSON(LosslessJSONValueCodec::decode(requestReceiptData(url)));
    } catch (...) {
        throw RepositoryFailures::requestIDReused();
    }
    if (receipt.result.requestID != requestID || receipt.kind != kind ||
        receipt.fingerprint != fingerprint) {
        throw RepositoryFailures::requestIDReused();
    }
    // This test must precede the isPending branch, which deletes the receipt: for a finished
    // package that would erase its record and let the same request run again.
    if (exists(layout_.packageURL(receipt.result.summary.id))) {
        return receipt.result;
    }
    if (receipt.isPending()) {
        // The earlier attempt died before its package existed: run the request again.
        std::error_code error;
        // fs::remove returns false when there was nothing to delete, so a receipt that vanished in
        // the meantime is an error too. The request is reported as new only after this call has
        // really deleted the file.
        if (!fs::remove(url, error) || error) {
            throw std::filesystem::filesystem_error("remove", url, error);
        }
        return std::nullopt;
    }
    // Created and later removed: the identifier stays spent.
    throw RepositoryFailures::requestIDReused();
}

namespace {

std::string lowercased(std::string_view text) {
    auto scalars = support::decodeUTF8(text);
    // Text that is not valid UTF-8 comes back unchanged, and isSafeLegacyName then rejects the
    // name built from it.
    if (!scalars) {
        return std::string(text);
    }
    for (char32_t& scalar : *scalars) {
        scalar = static_cast<char32_t>(u_tolower(static_cast<UChar32>(scalar)));
    }
    return support::encodeUTF8(*scalars);
}

bool isSafeLegacyName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) {
        return false;
    }
    auto scalars = support::decodeUTF8(name);
    // The bound counts code points, not bytes, and covers the whole name: "project_" and ".json"
    // take 13 of the 180, which leaves 167 for the identifier. Letters and digits of any script
    // pass the loop below, while a "/" does not.
    if (!scalars || scalars->size() > 180) {
        return false;
    }
    for (char32_t scalar : *scalars) {
        if (scalar == '-' || scalar == '_' || scalar == '.') {
            continue;
        }
        if (!u_isalnum(static_cast<UChar32>(scalar))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<fs::path> RequestReceiptStore::legacyReceiptURLs(std::string_view directoryName,
                                                             std::string_view requestID) const {
    constexpr std::string_view kRequestPrefix = "request_";
    std::string_view stem = requestID;
    if (stem.substr(0, kRequestPrefix.size()) == kRequestPrefix) {
        stem.remove_prefix(kRequestPrefix.size());
    }
    // For "request_A1" the names are "project_a1.json" and "project_request_a1.json". For "A1"
    // both are "project_a1.json", and the index test below drops the second, so that one file is
    // not loaded twice.
    const std::string names[] = {"project_" + lowercased(stem) + ".json",
                                 "project_" + lowercased(requestID) + ".json"};
    std::vector<fs::path> urls;
    const fs::path folder = layout_.rootURL() / directoryName;
    for (std::size_t index = 0; index < 2; ++index) {
        const std::string& name = names[index];
        if (!isSafeLegacyName(name) || (index == 1 && name == names[0])) {
            continue;
        }
        const fs::path url = ProjectLibraryLayout::standardized(folder / name);
        if (ProjectLibraryLayout::isDescendant(url, layout_.rootURL())) {
            urls.push_back(url);
        }
    }
    return urls;
}

LoadedRequestReceipt RequestReceiptStore::loadLegacyReceipt(const fs::path& url,
                                                            std::string_view requestID) const {
    const std::string bytes = requestReceiptData(url);
    JSONValue tree;
    try {
        tree = LosslessJSONValueCodec::decode(bytes);
    } catch (...) {
        throw RepositoryFailures::requestIDReused();
    }
    try {
        RequestReceipt receipt = RequestReceipt::fromJSON(tree);
        // Lower-casing maps "AB" and "ab" to the same file name, so a readable receipt may belong
        // to another request. That is reported as OtherRequest and not as an error.
        if (receipt.result.requestID == requestID) {
            return {LoadedRequestReceipt::Current{std::move(receipt)}};
        }
        return {LoadedRequestReceipt::OtherRequest{}};
    } catch (...) {
        // Not a current receipt: it may be a legacy one.
    }
    try {
        LegacyRequestReceipt receipt = LegacyRequestReceipt::fromJSON(tree);
        if (receipt.result.requestID == requestID) {
            return {LoadedRequestReceipt::Legacy{std::move(receipt)}};
        }
        return {LoadedRequestReceipt::OtherRequest{}};
    } catch (...) {
        // Neither form: only a receipt of a resource creation is still recognised below.
    }
    const scene::JSONObject* object = tree.object();
    const JSONValue* kind = object ? object->find("kind") : nullptr;
    const JSONValue* projectID = object ? object->find("projectID") : nullptr;
    if (kind && kind->string() && projectID && projectID->string() &&
        *kind->string() == toString(RequestKind::createFromSceneResource) &&
        scene::SceneProjectIdentity::isValidLibraryProjectID(*projectID->string())) {
        // The identifier's validity is tested before the prefix is cut, because removing more
        // characters than a view holds is undefined behaviour. When the remainder is "r1", only
        // request "r1" is reported as retired.
        std::string_view stem = *projectID->string();
        stem.remove_prefix(scene::SceneProjectIdentity::kLibraryProjectPrefix.size());
        if (stem == requestID) {
            return {LoadedRequestReceipt::RetiredSceneResource{std::string(requestID)}};
        }
        return {LoadedRequestReceipt::OtherRequest{}};
    }
    throw RepositoryFailures::requestIDReused();
}

std::optional<ProjectCreationResult> RequestReceiptStore::replayedResult(
    std::string_view requestID, RequestKind kind, std::string_view fingerprint) const {
    const fs::path url = receiptURL(requestID);
    // A current receipt settles the matter: whatever replayCurrentReceipt returns or throws, the
    // legacy files are not consulted, not even after it has removed a pending receipt.
    if (exists(url)) {
        return replayCurrentReceipt(url, requestID, kind, fingerprint);
    }
    std::vector<ProjectCreationResult> collected;
    for (const fs::path& candidate :
         legacyReceiptURLs(ProjectLibraryLayout::kLegacyRequestReceiptsFolder, requestID)) {
        if (!exists(candidate)) {
            continue;
        }
        LoadedRequestReceipt loaded = loadLegacyReceipt(candidate, requestID);
        // OtherRequest has no branch here, so such a file is skipped and the search goes on.
        // RetiredSceneResource throws, because it carries an identifier but no result that could
        // be replayed.
        if (auto* current = std::get_if<LoadedRequestReceipt::Current>(&loaded.value)) {
            if (current->receipt.kind != kind || current->receipt.fingerprint != fingerprint) {
                throw RepositoryFailures::requestIDReused();
            }
            collected.push_back(validatedExistingResult(current->receipt.result));
        } else if (auto* legacy = std::get_if<LoadedRequestReceipt::Legacy>(&loaded.value)) {
            if (legacy->receipt.kind != toString(kind) ||
                legacy->receipt.fingerprint != fingerprint) {
                throw RepositoryFailures::requestIDReused();
            }
            collected.push_back(restoredLegacyResult(legacy->receipt.result));
        } else if (std::holds_alternative<LoadedRequestReceipt::RetiredSceneResource>(
                       loaded.value)) {
            throw RepositoryFailures::requestIDReused();
        }
    }
    if (collected.empty()) {
        return std::nullopt;
    }
    // Both older names may hold a receipt of this request. They must agree on the whole result;
    // neither is preferred over the other.
    for (const ProjectCreationResult& result : collected) {
        if (!(result == collected.front())) {
            throw RepositoryFailures::requestIDReused();
        }
    }
    return collected.front();
}

ProjectCreationResult RequestReceiptStore::performReceiptedCreation(
    std::string_view requestID, RequestKind kind, std::string_view fingerprint,
    const std::function<ProjectCreationResult()>& buildResult,
    const std::function<void()>& createPackage) const {
    if (auto replayed = replayedResult(requestID, kind, fingerprint)) {
        return *replayed;
    }
    RequestReceipt receipt;
    receipt.formatVersion = RequestReceipt::kFormatVersion;
    receipt.state = RequestReceiptState::pending;
    receipt.kind = kind;
    receipt.fingerprint = std::string(fingerprint);
    receipt.result = buildResult();
    const fs::path url = receiptURL(requestID);
    // Written before the package, so that an interruption from here on leaves a record to judge
    // by. If this write throws, createPackage has not run.
    write(receipt, url);
    try {
        createPackage();
    } catch (...) {
        // The overload with an error code keeps a failed removal from replacing the exception that
        // is rethrown.
        std::error_code ignored;
        fs::remove(url, ignored);
        throw;
    }
    try {
        markReceiptCommitted(url);
    } catch (...) {
        // A pending receipt whose package exists already replays correctly.
    }
    return receipt.result;
}

}  // namespace mirel::repository
