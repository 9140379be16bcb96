/*
 * Pins the content of the built-in gradient preset catalog and the geometry derived from it.
 * Totals over the whole table guard against accidental edits, and a few rows are compared in full
 * because they hold unusual values. The invariant checker is then run on damaged copies of one
 * valid preset to show that it notices each kind of damage. Lookups go through one helper that
 * reports a missing name without dereferencing null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <unordered_set>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"

namespace mirel::scene {
namespace {

using Direction = SceneGradientPresetLinearDirection;
using Geometry = SceneGradientPresetGeometry;

// Looks a preset up by name and records a failure if it is missing. A fatal assertion cannot be
// used in a function that returns a value, so a shared empty definition is returned instead. It is
// static so that the reference stays valid; callers check the layer count before indexing into it.
const SceneGradientPresetDefinition& presetNamed(const std::string& name) {
    const SceneGradientPresetDefinition* definition =
        SceneGradientPresetCatalog::definition(SceneGradientPresetID{name});
    EXPECT_NE(definition, nullptr) << name;
    static const SceneGradientPresetDefinition empty;
    return definition ? *definition : empty;
}

// Turns channels from 0 to 255 into fractions, while alpha is already a fraction. Rows are
// compared with exact equality, so the catalog must arrive at the same doubles, for example 152 /
// 255.0.
SceneBackgroundColor rgb(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Endpoints computed from an angle carry rounding errors of sine and cosine, so they are compared
// within a small tolerance.
void expectPoint(const SceneBackgroundPoint& point, double x, double y) {
    EXPECT_NEAR(point.x, x, 1e-12);
    EXPECT_NEAR(point.y, y, 1e-12);
}

TEST(SceneGradientPresetCatalogTest, HoldsTheBuiltInPresetsInDisplayOrder) {
    const auto& known = SceneGradientPresetCatalog::known();
    ASSERT_EQ(known.size(), 180u);
    EXPECT_EQ(known.front().displayName, "Warm Flame");
    EXPECT_EQ(known[1].displayName, "Night Fade");
    EXPECT_EQ(known[99].displayName, "Vicious Stance");
    EXPECT_EQ(known.back().displayName, "Perfect Blue");
    EXPECT_TRUE(SceneGradientPresetCatalog::satisfiesInvariants(known));
    EXPECT_EQ(SceneGradientPresetCatalog::definitionsByID().size(), 180u);
    for (const auto& definition : known) {
        // Addresses are compared, not values: a lookup must return the entry held in the map by
        // identifier, neither a copy nor the element of the ordered list.
        EXPECT_EQ(SceneGradientPresetCatalog::definition(definition.id),
                  &SceneGradientPresetCatalog::definitionsByID().at(definition.id));
    }
    // Identifiers are case-sensitive, and an unknown one gives null.
    EXPECT_EQ(SceneGradientPresetCatalog::definition(SceneGradientPresetID{"warm flame"}), nullptr);
}

// Counts over the whole catalog: a mistyped row changes at least one of them.
TEST(SceneGradientPresetCatalogTest, ContentShapeMatchesTheTable) {
    // The totals check each other. 171 + 7 + 2 gives the 180 presets, and 171 * 1 + 7 * 2 + 2 * 3
    // gives 191 layers, which is also the sum of the geometry counts and of the blend mode counts.
    // Changing a preset usually means updating several of these tables together.
    std::map<std::size_t, int> layerCounts;
    std::map<std::string, int> geometries;
    std::map<double, int> angles;
    std::map<SceneGradientPresetBlendMode, int> blendModes;
    int baseColors = 0;
    int layerBackgrounds = 0;
    std::size_t stops = 0;
    for (const auto& definition : SceneGradientPresetCatalog::known()) {
        ++layerCounts[definition.layers.size()];
        baseColors += definition.backgroundColor ? 1 : 0;
        for (const auto& layer : definition.layers) {
            stops += layer.stops.size();
            EXPECT_GE(layer.stops.size(), 2u);
            EXPECT_LE(layer.stops.size(), 9u);
            ++blendModes[layer.blendMode];
            layerBackgrounds += layer.backgroundColor ? 1 : 0;
            // A radial layer has no direction, and std::get for the linear alternative would throw
            // on it, so it is counted and skipped first.
            if (std::holds_alternative<Geometry::Radial>(layer.geometry.value)) {
                ++geometries["radial"];
                continue;
            }
            const Direction direction = std::get<Geometry::Linear>(layer.geometry.value).direction;
            // The array is indexed by the numeric value of the direction kind, so its order has to
            // follow the declaration order of that enum.
            const char* names[] = {"top", "left", "right", "bottom", "angle"};
            ++geometries[names[static_cast<int>(direction.kind)]];
            // Named directions are left out of the angle table, whose counts therefore add up to
            // 72, the "angle" entry in the geometry table.
            if (direction.kind == Direction::Kind::degrees) {
                ++angles[direction.angleDegrees];
            }
        }
    }
    EXPECT_EQ(layerCounts, (std::map<std::size_t, int>{{1, 171}, {2, 7}, {3, 2}}));
    EXPECT_EQ(geometries, (std::map<std::string, int>{{"top", 74},
                                                      {"angle", 72},
                                                      {"right", 28},
                                                      {"radial", 10},
                                                      {"bottom", 6},
                                                      {"left", 1}}));
    // Angles are kept as written in the catalog and not normalised, so -225 and 135 are separate
    // keys although they point the same way.
    EXPECT_EQ(angles, (std::map<double, int>{{-225, 30},
                                             {-20, 11},
                                             {120, 10},
                                             {45, 6},
                                             {60, 5},
                                             {135, 3},
                                             {180, 3},
                                             {-60, 2},
                                             {15, 1},
                                             {33, 1}}));
    using Blend = SceneGradientPresetBlendMode;
    EXPECT_EQ(blendModes, (std::map<Blend, int>{{Blend::normal, 177},
                                                {Blend::screen, 4},
                                                {Blend::multiply, 4},
                                                {Blend::softLight, 2},
                                                {Blend::lighten, 2},
                                                {Blend::overlay, 1},
                                                {Blend::colorBurn, 1}}));
    EXPECT_EQ(baseColors, 4);
    EXPECT_EQ(layerBackgrounds, 1);
    // With at least two stops in each of the 191 layers the minimum is 382. The strict comparison
    // demands that some layer has three or more.
    EXPECT_GT(stops, 2 * 191u);
}

TEST(SceneGradientPresetCatalogTest, TellingRowsInFull) {
    const auto& warmFlame = presetNamed("Warm Flame");
    ASSERT_EQ(warmFlame.layers.size(), 1u);
    EXPECT_FALSE(warmFlame.backgroundColor);
    // The last two stops share one color, so the blend is finished at 0.99 and the rest is flat.
    // Both stops must be kept.
    EXPECT_EQ(warmFlame.layers[0],
              (SceneGradientPresetLayer{
                  Geometry::linear(Direction::degrees(45)),
                  {{0, rgb(255, 154, 158)}, {0.99, rgb(250, 208, 196)}, {1, rgb(250, 208, 196)}},
                  std::nullopt,
                  SceneGradientPresetBlendMode::normal}));

    const auto& loonCrest = presetNamed("Loon Crest");
    EXPECT_EQ(loonCrest.backgroundColor, rgb(152, 152, 152));
    ASSERT_EQ(loonCrest.layers.size(), 2u);
    EXPECT_EQ(loonCrest.layers[0].geometry, Geometry::linear(Direction::bottom()));
    // The second stop lies at 1.2, beyond the end of the gradient. The catalog keeps it as it is;
    // clamping it to 1 would change the blend inside the visible range.
    EXPECT_EQ(loonCrest.layers[1],
              (SceneGradientPresetLayer{Geometry::radial({0.5, 0}, {0.5, 1}),
                                        {{0, rgb(255, 255, 255, 0.4)}, {1.2, rgb(0, 0, 0, 0.4)}},
                                        std::nullopt,
                                        SceneGradientPresetBlendMode::multiply}));

    const auto& sharpGlass = presetNamed("Sharp Glass");
    ASSERT_EQ(sharpGlass.layers.size(), 1u);
    // This background color belongs to the layer, not to the preset. It is the single layer
    // background counted in the totals above.
    EXPECT_EQ(sharpGlass.layers[0].backgroundColor, rgb(201, 204, 211));
    EXPECT_EQ(sharpGlass.layers[0].blendMode, SceneGradientPresetBlendMode::lighten);
    EXPECT_EQ(sharpGlass.layers[0].geometry, Geometry::linear(Direction::degrees(180)));

    const auto& fullMetal = presetNamed("Full Metal");
    ASSERT_EQ(fullMetal.layers.size(), 3u);
    // Stops need not span 0 to 1: this layer starts at 0.5 and ends at 0.73.
    EXPECT_EQ(fullMetal.layers[1].stops,
              (std::vector<SceneGradientPresetStop>{{0.5, rgb(0, 0, 0, 0.02)},
                                                    {0.61, rgb(255, 255, 255, 0.02)},
                                                    {0.73, rgb(0, 0, 0, 0.02)}}));
    EXPECT_EQ(fullMetal.layers[2].geometry, Geometry::linear(Direction::degrees(33)));
    EXPECT_EQ(fullMetal.layers[2].blendMode, SceneGradientPresetBlendMode::colorBurn);

    const auto& youngPassion = presetNamed("Young Passion");
    ASSERT_GE(youngPassion.layers[0].stops.size(), 2u);
    // Two stops may share a location, so the order rule must be "not decreasing" and not "strictly
    // increasing".
    EXPECT_EQ(youngPassion.layers[0].stops[0].location, 0);
    EXPECT_EQ(youngPassion.layers[0].stops[1].location, 0);
}

TEST(SceneGradientPresetCatalogTest, OnlyTenPresetsContainTransparency) {
    const std::unordered_set<std::string> translucent = {
        "Coup De Grace", "Loon Crest",  "Above Clouds", "Sharp Glass",  "Raccoon Back",
        "Elegance",      "Chemic Aqua", "Full Metal",   "Slick Carbon", "Earl Gray"};
    for (const auto& definition : SceneGradientPresetCatalog::known()) {
        // Checks both directions at once: the listed presets must report possible transparency and
        // the others must not, so a new translucent preset has to be added to the set.
        EXPECT_EQ(
            SceneBackgroundTransparencyProjection::presetMayContainTransparency(definition.id),
            translucent.contains(definition.displayName))
            << definition.displayName;
    }
    // An identifier that is not in the catalog counts as possibly transparent, since nothing is
    // known about its colors.
    EXPECT_TRUE(SceneBackgroundTransparencyProjection::presetMayContainTransparency(
        SceneGradientPresetID{"Not A Preset"}));
}

TEST(SceneGradientPresetCatalogTest, StopsBeyondOneOnlyInTwoPresets) {
    std::map<std::string, std::vector<double>> beyond;
    for (const auto& definition : SceneGradientPresetCatalog::known()) {
        for (const auto& layer : definition.layers) {
            for (const auto& stop : layer.stops) {
                if (stop.location > 1) {
                    beyond[definition.displayName].push_back(stop.location);
                }
            }
        }
    }
    // Locations are collected in catalog order. 1.5 comes before 1.25, so for Slick Carbon they
    // must come from different layers, because stops within one layer may not decrease.
    EXPECT_EQ(beyond, (std::map<std::string, std::vector<double>>{{"Loon Crest", {1.2}},
                                                                  {"Slick Carbon", {1.5, 1.25}}}));
}

TEST(SceneGradientPresetCatalogTest, InvariantsRejectBrokenDefinitions) {
    // A copy is taken because the cases below modify the definition, while the catalog entry
    // itself is shared and constant.
    const SceneGradientPresetDefinition valid = presetNamed("Night Fade");
    struct Case {
        const char* name;
        void (*change)(std::vector<SceneGradientPresetDefinition>&);
    };
    // Each case breaks one rule. Setting the first stop to 2 moves it past the next one, and
    // cutting a layer to one stop goes below the minimum of two.
    const Case cases[] = {
        {"duplicate id", [](auto& d) { d.push_back(d[0]); }},
        {"name differs", [](auto& d) { d[0].displayName = "Other"; }},
        {"control in name",
         [](auto& d) {
             // Name and identifier are changed together. If they differed, the rule that they must
             // match would already reject the preset and the tab character would go untested.
             d[0].displayName = "Night\tFade";
             d[0].id.rawValue = "Night\tFade";
         }},
        {"no layers", [](auto& d) { d[0].layers.clear(); }},
        {"one stop", [](auto& d) { d[0].layers[0].stops.resize(1); }},
        {"decreasing stops", [](auto& d) { d[0].layers[0].stops[0].location = 2; }},
        {"colour out of range", [](auto& d) { d[0].layers[0].stops[1].color.alpha = 1.5; }},
        {"base colour out of range",
         [](auto& d) {
             // Red is 2, above the upper limit of 1; the layers stay valid, so the preset's own
             // base color is what fails.
             d[0].backgroundColor = SceneBackgroundColor{2, 0, 0, 1};
         }},
        {"equal radial points",
         [](auto& d) {
             d[0].layers[0].geometry = Geometry::radial({0.5, 0.5}, {0.5, 0.5});
         }},
        {"non-finite angle",
         [](auto& d) { d[0].layers[0].geometry = Geometry::linear(Direction::degrees(NAN)); }},
    };
    for (const Case& testCase : cases) {
        std::vector<SceneGradientPresetDefinition> definitions{valid};
        // Checking the untouched copy first shows that the later rejection is due to the change
        // alone.
        EXPECT_TRUE(SceneGradientPresetCatalog::satisfiesInvariants(definitions));
        testCase.change(definitions);
        EXPECT_FALSE(SceneGradientPresetCatalog::satisfiesInvariants(definitions)) << testCase.name;
    }
}

TEST(SceneGradientPresetGeometryTest, ResolvedEndpoints) {
    // The start is (0.5 + cos / 2, 0.5 - sin / 2) and the end is its mirror image through the
    // center. For 45 degrees, half the cosine is about 0.3536, which gives 0.8536 and 0.1464. The
    // points lie on a circle of radius 0.5, not in the corners.
    const auto [start45, end45] = Geometry::linear(Direction::degrees(45)).resolvedEndpoints();
    expectPoint(start45, 0.8535533905932737, 0.14644660940672624);
    expectPoint(end45, 0.14644660940672624, 0.8535533905932737);

    // A named direction tells where the gradient ends: top runs from y = 1 to y = 0. These points
    // are compared exactly, while the equivalent angle of -90 degrees is only expected to come
    // close.
    const auto top = Geometry::linear(Direction::top()).resolvedEndpoints();
    EXPECT_EQ(top.first, (SceneBackgroundPoint{0.5, 1}));
    EXPECT_EQ(top.second, (SceneBackgroundPoint{0.5, 0}));
    const auto minus90 = Geometry::linear(Direction::degrees(-90)).resolvedEndpoints();
    expectPoint(minus90.first, 0.5, 1);
    expectPoint(minus90.second, 0.5, 0);

    struct Named {
        Direction direction;
        double degrees;
    };
    // Ties the named directions to their angles: left is 0, right is 180 and bottom is 90.
    // Changing the formula for angles without the fixed points, or the reverse, fails here.
    for (const Named& named : {Named{Direction::left(), 0}, Named{Direction::right(), 180},
                               Named{Direction::bottom(), 90}}) {
        const auto fixed = Geometry::linear(named.direction).resolvedEndpoints();
        const auto computed =
            Geometry::linear(Direction::degrees(named.degrees)).resolvedEndpoints();
        expectPoint(fixed.first, computed.first.x, computed.first.y);
        expectPoint(fixed.second, computed.second.x, computed.second.y);
    }
    // A full turn gives the same points as 0 degrees, from the right edge to the left.
    const auto full = Geometry::linear(Direction::degrees(360)).resolvedEndpoints();
    expectPoint(full.first, 1, 0.5);
    expectPoint(full.second, 0, 0.5);

    // Radial points are returned unchanged, even when the second one lies outside the unit square.
    const auto radial = Geometry::radial({0.5, 0}, {1.5, 2}).resolvedEndpoints();
    EXPECT_EQ(radial.first, (SceneBackgroundPoint{0.5, 0}));
    EXPECT_EQ(radial.second, (SceneBackgroundPoint{1.5, 2}));
}

}  // namespace
}  // namespace mirel::scene
