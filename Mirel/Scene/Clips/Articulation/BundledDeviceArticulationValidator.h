#pragma once

#include <exception>
#include <optional>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/BundledDeviceManifestArticulation.h"
#include "Mirel/Scene/Clips/Articulation/ValidatedBundledDeviceArticulation.h"

namespace mirel::scene {

// The refusal of a catalog file's content; it carries no detail.
class BundledDeviceCatalogValidationError : public std::exception {
public:
    enum class Kind { invalid };
    Kind kind = Kind::invalid;
    const char* what() const noexcept override { return "invalid"; }
};

// Turns a manifest's articulation list into validated articulations, or refuses the manifest.
namespace BundledDeviceArticulationValidator {
inline constexpr std::size_t kMaximumArticulationCount = 64;

// No list gives no articulations. Throws BundledDeviceCatalogValidationError.
std::vector<ValidatedBundledDeviceArticulation> validated(
    const std::optional<std::vector<BundledDeviceManifestArticulation>>& articulations);
}  // namespace BundledDeviceArticulationValidator

}  // namespace mirel::scene
