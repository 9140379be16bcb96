/*
 * Joins the generated blocks into one ordered list, indexes that list by identifier, and checks
 * lists of definitions against the catalog rules. The list and the index are function-local
 * statics: the first lookup builds the index, which in turn builds the list through known(). The
 * rule check is separate and known() does not run it, so an edit to the tables is checked when
 * satisfiesInvariants() is called on them.
 */
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"

#include <cmath>
#include <unordered_set>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {
namespace {

constexpr std::size_t kMaximumPresetNameBytes = 256;

bool isValidColor(const std::optional<SceneBackgroundColor>& color) {
    return !color || color->hasComponentsInUnitRange();
}

bool isFinitePoint(const SceneBackgroundPoint& point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

bool isValidLayer(const SceneGradientPresetLayer& layer) {
    if (layer.stops.size() < 2 || !isValidColor(layer.backgroundColor)) {
        return false;
    }
    for (std::size_t index = 0; index < layer.stops.size(); ++index) {
        const SceneGradientPresetStop& stop = layer.stops[index];
        // Finiteness must be tested here: a NaN location makes the comparison below false, so it
        // would pass as ordered.
        if (!std::isfinite(stop.location) || !stop.color.hasComponentsInUnitRange()) {
            return false;
        }
        // Equal neighbours are allowed; "Old Hat" has three stops at 0.
        if (index > 0 && stop.location < layer.stops[index - 1].location) {
            return false;
        }
    }
    const auto [start, end] = layer.geometry.resolvedEndpoints();
    return isFinitePoint(start) && isFinitePoint(end) && !(start == end);
}

bool isValidDefinition(const SceneGradientPresetDefinition& definition) {
    const std::string& name = definition.displayName;
    if (definition.id.rawValue != name || name.empty() || name.size() > kMaximumPresetNameBytes ||
        support::containsControlOrFormatCharacter(name)) {
        return false;
    }
    if (!isValidColor(definition.backgroundColor) || definition.layers.empty()) {
        return false;
    }
    for (const SceneGradientPresetLayer& layer : definition.layers) {
        if (!isValidLayer(layer)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<SceneGradientPresetDefinition>& SceneGradientPresetCatalog::known() {
    static const std::vector<SceneGradientPresetDefinition> definitions = [] {
        std::vector<SceneGradientPresetDefinition> all;
        // The order of this list is the display order.
        for (auto block :
             {generatedPresets001To041, generatedPresets042To077, generatedPresets078To118,
              generatedPresets119To157, generatedPresets158To180}) {
            std::vector<SceneGradientPresetDefinition> part = block();
            all.insert(all.end(), std::make_move_iterator(part.begin()),
                       std::make_move_iterator(part.end()));
        }
        return all;
    }();
    return definitions;
}

const std::unordered_map<SceneGradientPresetID, SceneGradientPresetDefinition>&
SceneGradientPresetCatalog::definitionsByID() {
    static const std::unordered_map<SceneGradientPresetID, SceneGradientPresetDefinition> index =
        [] {
            std::unordered_map<SceneGradientPresetID, SceneGradientPresetDefinition> map;
            map.reserve(known().size());
            for (const SceneGradientPresetDefinition& definition : known()) {
                // The index holds its own copies, so pointers from definition() do not point into
                // known(). On a duplicate identifier emplace keeps the first entry.
                map.emplace(definition.id, definition);
            }
            return map;
        }();
    return index;
}

const SceneGradientPresetDefinition* SceneGradientPresetCatalog::definition(
    const SceneGradientPresetID& id) {
    const auto& index = definitionsByID();
    const auto found = index.find(id);
    return found == index.end() ? nullptr : &found->second;
}

bool SceneGradientPresetCatalog::satisfiesInvariants(
    std::span<const SceneGradientPresetDefinition> definitions) {
    std::unordered_set<SceneGradientPresetID> seen;
    for (const SceneGradientPresetDefinition& definition : definitions) {
        // The identifier is recorded before the other checks, and the first failure ends the scan.
        // An empty span passes.
        if (!seen.insert(definition.id).second || !isValidDefinition(definition)) {
            return false;
        }
    }
    return true;
}

}  // namespace mirel::scene
