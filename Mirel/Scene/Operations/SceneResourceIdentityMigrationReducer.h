#pragma once

#include <map>
#include <string>
#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneResourceIdentityMigrationPlan;
class SceneDomainFailure;

// Replaces legacy device, colour and environment preset identifiers by their canonical ones
// everywhere a document names them: device instances, screen targets of asset records, the
// environment preset and the primary device of the project creation record. Lookups are exact
// whole-identifier matches, never chained. Pure: the input document is never altered.
namespace SceneResourceIdentityMigrationReducer {

constexpr std::size_t kMaximumDeviceEntries = 256;
constexpr std::size_t kMaximumColorEntries = 64;
constexpr std::size_t kMaximumEnvironmentPresetEntries = 64;

// The migrated document (revision and update time untouched). A plan with three empty maps
// returns the document as it is. Throws SceneDomainFailure: the invalid-plan failure, or the
// failure of a projection that cannot read the document.
SceneDocument applying(const SceneResourceIdentityMigrationPlan& plan,
                       const SceneDocument& document);
// Throws the invalid-plan failure when a map is too large or `valid` refuses one.
void validate(const SceneResourceIdentityMigrationPlan& plan);
// Every key and target is a bounded, trimmed identifier without control characters, each key
// differs from its target, every target is canonical by `isCanonicalTarget`, and no two keys
// share a target.
bool valid(const std::map<std::string, std::string>& map,
           bool (*isCanonicalTarget)(std::string_view target));

// "invalid_device" "The legacy resource identity migration is invalid.", not retryable.
SceneDomainFailure invalidPlanFailure();

}  // namespace SceneResourceIdentityMigrationReducer

}  // namespace mirel::scene
