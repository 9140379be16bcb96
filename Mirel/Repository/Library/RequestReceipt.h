#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::repository {

// What a receipted request does; stored as its raw text.
enum class RequestKind {
    createBlank,
    createFromDevice,
    createFromSceneResource,
    createFromTemplate,
    importCopy,
    moveToTrash,
};

std::string_view toString(RequestKind kind);
std::optional<RequestKind> requestKindFromString(std::string_view text);

enum class RequestReceiptState { pending, committed };

std::string_view toString(RequestReceiptState state);
std::optional<RequestReceiptState> requestReceiptStateFromString(std::string_view text);

// The receipt of one creation request: ".requests/v2/request_<key>.json".
struct RequestReceipt {
    static constexpr std::int64_t kFormatVersion = 2;

    // Not validated on reading; written as 2.
    std::optional<std::int64_t> formatVersion;
    // Absent reads as committed.
    std::optional<RequestReceiptState> state;
    RequestKind kind = RequestKind::createBlank;
    std::string fingerprint;
    scene::ProjectCreationResult result;

    bool isPending() const { return state == RequestReceiptState::pending; }

    friend bool operator==(const RequestReceipt&, const RequestReceipt&) = default;
    // Throws JSONDecodingFailure.
    static RequestReceipt fromJSON(const scene::JSONValue& value,
                                   const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The receipt of earlier releases, read from ".requests/project_<name>.json", never written.
struct LegacyRequestReceipt {
    struct Result {
        scene::ProjectLibrarySummary summary;
        std::string requestID;
        bool createdNewCopy = false;

        friend bool operator==(const Result&, const Result&) = default;
    };

    std::string kind;
    std::string fingerprint;
    Result result;

    friend bool operator==(const LegacyRequestReceipt&, const LegacyRequestReceipt&) = default;
    // All keys required. Throws JSONDecodingFailure.
    static LegacyRequestReceipt fromJSON(const scene::JSONValue& value,
                                         const scene::JSONCodingPath& path = {});
};

// What a file of the legacy folder turned out to be.
struct LoadedRequestReceipt {
    struct Current {
        RequestReceipt receipt;
    };
    struct Legacy {
        LegacyRequestReceipt receipt;
    };
    // The oldest scene-resource receipt of this request: no result, only a spent identifier.
    struct RetiredSceneResource {
        std::string requestID;
    };
    struct OtherRequest {};

    std::variant<Current, Legacy, RetiredSceneResource, OtherRequest> value;
};

}  // namespace mirel::repository
