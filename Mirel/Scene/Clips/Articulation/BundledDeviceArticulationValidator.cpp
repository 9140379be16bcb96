/*
 * Checks a manifest's articulations in order and copies each into its validated form. The first
 * entry that breaks a rule throws, so the caller gets the complete list or none of it.
 */
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"

#include <cmath>
#include <set>
#include <string>

#include "Mirel/Scene/Clips/SceneClipText.h"

namespace mirel::scene {

namespace {

// Inclusive, for either sign. It also keeps the axis length computable: three components at the
// limit give a sum of squares of 3e12, far from overflow.
constexpr double kArticulationValueLimit = 1'000'000;

// Non-empty, within the character, byte and control-character bounds, and already trimmed.
bool isBoundedTrimmedText(const std::string& text, std::size_t maximumCharacters) {
    // Text with outer whitespace is refused, not trimmed: " arm" fails because its trimmed form
    // differs.
    return SceneClipText::isBoundedText(text, maximumCharacters) &&
           SceneClipText::trimmedWhitespaceAndNewlines(text) == text;
}

bool isFiniteWithinLimit(double value) {
    return std::isfinite(value) && std::fabs(value) <= kArticulationValueLimit;
}

}  // namespace

std::vector<ValidatedBundledDeviceArticulation> BundledDeviceArticulationValidator::validated(
    const std::optional<std::vector<BundledDeviceManifestArticulation>>& articulations) {
    if (!articulations) {
        return {};
    }
    if (articulations->size() > kMaximumArticulationCount) {
        throw BundledDeviceCatalogValidationError();
    }
    std::vector<ValidatedBundledDeviceArticulation> result;
    std::set<std::string> seenIDs;
    for (const BundledDeviceManifestArticulation& entry : *articulations) {
        const auto& axis = entry.axis;
        // The checks stop at the first failure, so an id enters the set only after its text has
        // passed. insert reports false for an id already seen, which refuses duplicates across the
        // list.
        const bool textsValid =
            isBoundedTrimmedText(entry.id, 180) && seenIDs.insert(entry.id).second &&
            isBoundedTrimmedText(entry.name, 160) && isBoundedTrimmedText(entry.nodeName, 240);
        if (!textsValid) {
            throw BundledDeviceCatalogValidationError();
        }
        for (double value :
             {axis.x, axis.y, axis.z, entry.minimum, entry.maximum, entry.defaultValue}) {
            if (!isFiniteWithinLimit(value)) {
                throw BundledDeviceCatalogValidationError();
            }
        }
        const double axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // Refuses an axis too short to give a direction, such as (0, 0, 0). An axis of (0, 0,
        // 0.001) passes and is stored with that length, not normalized.
        if (!std::isfinite(axisLength) || !(axisLength > 1e-6)) {
            throw BundledDeviceCatalogValidationError();
        }
        // Equal bounds are allowed: 0, 0 and 0 pass, while a default of 5 in the range 0 to 4 is
        // refused.
        if (!(entry.minimum <= entry.maximum) || !(entry.minimum <= entry.defaultValue) ||
            !(entry.defaultValue <= entry.maximum)) {
            throw BundledDeviceCatalogValidationError();
        }
        result.push_back({entry.id, entry.name, entry.nodeName, entry.kind, axis.x, axis.y, axis.z,
                          entry.minimum, entry.maximum, entry.defaultValue});
    }
    return result;
}

}  // namespace mirel::scene
