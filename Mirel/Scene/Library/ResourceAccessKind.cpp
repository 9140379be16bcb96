/*
 * Maps two enumerations to their fixed texts and back. Each has one table that serves both
 * directions through a pair of shared templates, so a text is spelled in one place only.
 */
#include "Mirel/Scene/Library/ResourceAccessKind.h"

#include <array>
#include <utility>

namespace mirel::scene {

namespace {

constexpr std::array<std::pair<ResourceAccessKind, std::string_view>, 2> kAccessKindTexts{{
    {ResourceAccessKind::device, "device"},
    {ResourceAccessKind::templateResource, "template"},
}};

// A new operation needs both a row and a larger count. Raising the count alone would leave a last
// entry with an empty text and the first enumerator, so parsing an empty text would give
// createProject.
constexpr std::array<std::pair<ResourceAccessOperation, std::string_view>, 7> kOperationTexts{{
    {ResourceAccessOperation::createProject, "CREATE_PROJECT"},
    {ResourceAccessOperation::createFromTemplate, "CREATE_FROM_TEMPLATE"},
    {ResourceAccessOperation::addDevice, "ADD_DEVICE"},
    {ResourceAccessOperation::replaceDevice, "REPLACE_DEVICE"},
    {ResourceAccessOperation::duplicateDevice, "DUPLICATE_DEVICE"},
    {ResourceAccessOperation::applyResource, "APPLY_RESOURCE"},
    {ResourceAccessOperation::importProject, "IMPORT_PROJECT"},
}};

template <typename Value, std::size_t Count>
std::string_view accessKindTextOf(
    const std::array<std::pair<Value, std::string_view>, Count>& table, Value value) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    // Reached only for a value without a row; the caller gets an empty view, not an exception.
    return {};
}

// Scans for an exact match: "ADD_DEVICE" gives addDevice, while "add_device" falls through to
// nullopt.
template <typename Value, std::size_t Count>
std::optional<Value> accessKindValueOf(
    const std::array<std::pair<Value, std::string_view>, Count>& table, std::string_view text) {
    for (const auto& [candidate, candidateText] : table) {
        if (candidateText == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole program.
std::string_view toString(ResourceAccessKind kind) {
    return accessKindTextOf(kAccessKindTexts, kind);
}

std::optional<ResourceAccessKind> resourceAccessKindFromString(std::string_view text) {
    return accessKindValueOf(kAccessKindTexts, text);
}

std::string_view toString(ResourceAccessOperation operation) {
    return accessKindTextOf(kOperationTexts, operation);
}

std::optional<ResourceAccessOperation> resourceAccessOperationFromString(std::string_view text) {
    return accessKindValueOf(kOperationTexts, text);
}

}  // namespace mirel::scene
