#pragma once

#include <cstdint>
#include <string_view>

#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"

namespace mirel::scene {

// The contract identifiers under which scene transactions commit. A use case that commits one kind
// of payload takes its identifier from `useCase`; a use case whose change is not one payload kind
// uses an identifier of its own of the same form ("mirel.scene.<area>.<verb>").
namespace SceneMutationContract {

// The one major version every contract has.
inline constexpr std::int64_t kContractMajor = 1;
inline constexpr std::size_t kMinimumIdentifierLength = 8;
inline constexpr std::size_t kMaximumIdentifierLength = 160;

// The identifier of a payload kind; several kinds (single and plural forms) share one.
std::string_view useCase(SceneOperationPayloadKind kind);

// An identifier the transaction implementations accept: begins with "mirel.", 8 to 160 characters
// of ASCII letters, digits, ".", "_" and "-", without "..".
bool isValidContractIdentifier(std::string_view identifier);

}  // namespace SceneMutationContract

}  // namespace mirel::scene
