#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel::scene {
struct SceneDocument;
struct SceneMutationTransactionKey;
struct SceneOperationPayload;
}  // namespace mirel::scene

namespace mirel::repository {

struct SceneMutationTransactionReceipt;

// The checks of a scene transaction's request, operation list and replay. Each returns normally
// or throws ProjectOperationFailure; none touches the disk.
namespace SceneMutationTransactionValidator {

inline constexpr std::size_t kMaximumOperationCount = 64;

// The project and request identifiers by the library's rules (their own failures), then a
// contract identifier of the contract rules and contract major version 1.
void validateSceneMutationKey(const scene::SceneMutationTransactionKey& key);
// The key, then an expected revision of 0 or more.
void validateSceneMutationTransactionHeader(const scene::SceneMutationTransactionKey& key,
                                            std::int64_t expectedRevision);
// 1 to 64 operations.
void validateSceneMutationOperations(const std::vector<scene::SceneOperationPayload>& operations);
// Whether the current document may be answered with a committed receipt: the receipt's project,
// a revision not below the receipt's, and at an equal revision the committed content itself.
// Anything else is the inconsistent-journal failure.
void validateReplayDocument(const scene::SceneDocument& document,
                            const SceneMutationTransactionReceipt& receipt);

}  // namespace SceneMutationTransactionValidator

}  // namespace mirel::repository
