#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// What a downloadable resource is. Ordered by raw text where kinds are sorted ("device" first).
enum class ResourceAccessKind { device, templateResource };

// "device", "template"; back by exact, case-sensitive match.
std::string_view toString(ResourceAccessKind kind);
std::optional<ResourceAccessKind> resourceAccessKindFromString(std::string_view text);

// The user action on whose behalf a resource is requested; sent to the service unchanged.
enum class ResourceAccessOperation {
    createProject,
    createFromTemplate,
    addDevice,
    replaceDevice,
    duplicateDevice,
    applyResource,
    importProject,
};

// "CREATE_PROJECT", ..., "IMPORT_PROJECT"; back by exact, case-sensitive match.
std::string_view toString(ResourceAccessOperation operation);
std::optional<ResourceAccessOperation> resourceAccessOperationFromString(std::string_view text);

}  // namespace mirel::scene
