// The built-in gradient presets in display order, split into blocks by display position.
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"

#include <cstdint>

namespace mirel::scene {
namespace {

using Geometry = SceneGradientPresetGeometry;
using Direction = SceneGradientPresetLinearDirection;
using Blend = SceneGradientPresetBlendMode;
using Layer = SceneGradientPresetLayer;
using Stop = SceneGradientPresetStop;

// An 8-bit-per-channel colour 0xRRGGBB with the given alpha.
SceneBackgroundColor rgb(std::uint32_t hex, double alpha = 1) {
    // Each channel is shifted down, masked to 8 bits and converted to double before the division,
    // so the result is a fraction and not an integer quotient. For example, 0xFF9A9E gives 255,
    // 154 and 158, that is 1, about 0.604 and about 0.620. The mask keeps the three channels
    // within 0...1 and drops bits above the low 24, so an alpha packed into the number would be
    // lost. The separate alpha is passed on unchanged.
    return SceneBackgroundColor{static_cast<double>((hex >> 16) & 0xFF) / 255,
                                static_cast<double>((hex >> 8) & 0xFF) / 255,
                                static_cast<double>(hex & 0xFF) / 255, alpha};
}

// Location comes first, then colour, then alpha, and all three are plain numbers, so the compiler
// does not catch a swapped pair. The location is neither clamped nor sorted: "Slick Carbon" uses
// 1.5, and the catalog check only asks for finite values that never decrease within a layer.
Stop stop(double location, std::uint32_t hex, double alpha = 1) {
    return Stop{location, rgb(hex, alpha)};
}

// The four named directions stay symbolic here. Their endpoints are worked out later, when
// resolvedEndpoints() is called on the layer's geometry, as the catalog check does.
Geometry top() {
    return Geometry::linear(Direction::top());
}
// In these tables only the first layer of "Above Clouds" uses this direction.
Geometry left() {
    return Geometry::linear(Direction::left());
}
Geometry right() {
    return Geometry::linear(Direction::right());
}
Geometry bottom() {
    return Geometry::linear(Direction::bottom());
}
// The angle is handed over as written, with no wrapping into one turn here. The tables hold
// negative angles such as -20, -60 and -225, and the last of these differs from 135 by exactly one
// full turn.
Geometry degrees(double angle) {
    return Geometry::linear(Direction::degrees(angle));
}
// The arguments are two x, y pairs, start before end, and all are doubles, so a mixed-up order
// still compiles. Coordinates may lie beyond 1: "Lagoon Smile" starts at (0.5, 0.5) and ends at
// (1.5, 1.5), and "Above Clouds" reaches x = 2.38. The catalog check rejects a layer whose
// resolved endpoints are equal, so the two points must not collapse into one.
Geometry radial(double startX, double startY, double endX, double endY) {
    return Geometry::radial(SceneBackgroundPoint{startX, startY}, SceneBackgroundPoint{endX, endY});
}

// The blend mode precedes the background here because more layers set it: "Sharp Glass" is the
// only preset that passes a layer background. That colour belongs to the one layer, unlike the
// base colour given to preset(), and the two are easily confused in the nested braces below. With
// both left out, the layer blends normally and has no background.
Layer layer(Geometry geometry, std::vector<Stop> stops, Blend blendMode = Blend::normal,
            std::optional<SceneBackgroundColor> backgroundColor = std::nullopt) {
    // Layer is filled by position and takes the background before the blend mode, the reverse of
    // this helper's parameters. Geometry and stops were taken by value, so they can be moved on
    // without another copy.
    return Layer{std::move(geometry), std::move(stops), backgroundColor, blendMode};
}

// The one name serves as both identifier and display name, which is how each entry meets the
// catalog rule that the two be equal. Renaming a preset therefore changes its identifier too, and
// a stored choice that still holds the old text gets null from definition(). Layers keep the order
// in which they are listed.
SceneGradientPresetDefinition preset(const char* name, std::vector<Layer> layers,
                                     std::optional<SceneBackgroundColor> base = std::nullopt) {
    // The fields are filled by position: identifier, display name, base colour, layers. The base
    // is left empty for most presets; "Coup De Grace", "Loon Crest", "Chemic Aqua" and "Earl Gray"
    // are the ones that set it.
    return SceneGradientPresetDefinition{SceneGradientPresetID{name}, name, base,
                                         std::move(layers)};
}

}  // namespace

// known() calls this block first, so its first entry opens the whole catalog.
// SceneGradientPresetBackgroundSettings names its default by the text "Warm Flame", not by
// position. Renaming that entry means changing the default as well, or the default choice would
// find no definition. Moving it would keep the lookup working but would break the promise in the
// header that the default preset comes first.
std::vector<SceneGradientPresetDefinition> SceneGradientPresetCatalog::generatedPresets001To041() {
    // Several entries put stops at the same location, and their listed order must then be kept,
    // since location alone no longer orders them. "Young Passion" has 0xFF8177 and then 0xFF867A
    // at 0, while "Old Hat" and "Star Wine" each have three stops at 0. "Warm Flame" instead
    // repeats a colour, at 0.99 and 1, so that its last hundredth is flat. "Coup De Grace" is the
    // one entry here with more than one layer, and its two are nearly transparent, with alphas of
    // 0.01 and 0.05 over an opaque base.
    return {
        preset("Warm Flame",
               {layer(degrees(45), {stop(0, 0xFF9A9E), stop(0.99, 0xFAD0C4), stop(1, 0xFAD0C4)})}),
        preset("Night Fade", {layer(top(), {stop(0, 0xA18CD1), stop(1, 0xFBC2EB)})}),
        preset("Spring Warmth",
               {layer(top(), {stop(0, 0xFAD0C4), stop(0.01, 0xFAD0C4), stop(1, 0xFFD1FF)})}),
        preset("Juicy Peach", {layer(right(), {stop(0, 0xFFECD2), stop(1, 0xFCB69F)})}),
        preset("Young Passion",
               {layer(right(), {stop(0, 0xFF8177), stop(0, 0xFF867A), stop(0.21, 0xFF8C7F),
                                stop(0.52, 0xF99185), stop(0.78, 0xCF556C), stop(1, 0xB12A5B)})}),
        preset("Lady Lips",
               {layer(top(), {stop(0, 0xFF9A9E), stop(0.99, 0xFECFEF), stop(1, 0xFECFEF)})}),
        preset("Sunny Morning", {layer(degrees(120), {stop(0, 0xF6D365), stop(1, 0xFDA085)})}),
        preset("Rainy Ashville", {layer(top(), {stop(0, 0xFBC2EB), stop(1, 0xA6C1EE)})}),
        preset("Frozen Dreams",
               {layer(top(), {stop(0, 0xFDCBF1), stop(0.01, 0xFDCBF1), stop(1, 0xE6DEE9)})}),
        preset("Winter Neva", {layer(degrees(120), {stop(0, 0xA1C4FD), stop(1, 0xC2E9FB)})}),
        preset("Dusty Grass", {layer(degrees(120), {stop(0, 0xD4FC79), stop(1, 0x96E6A1)})}),
        preset("Tempting Azure", {layer(degrees(120), {stop(0, 0x84FAB0), stop(1, 0x8FD3F4)})}),
        preset("Heavy Rain", {layer(top(), {stop(0, 0xCFD9DF), stop(1, 0xE2EBF0)})}),
        preset("Lilac Coral", {layer(degrees(120), {stop(0, 0xA6C0FE), stop(1, 0xF68084)})}),
        preset("Mean Fruit", {layer(degrees(120), {stop(0, 0xFCCB90), stop(1, 0xD57EEB)})}),
        preset("Soft Blue", {layer(degrees(120), {stop(0, 0xE0C3FC), stop(1, 0x8EC5FC)})}),
        preset("Ripe Malinka", {layer(degrees(120), {stop(0, 0xF093FB), stop(1, 0xF5576C)})}),
        preset("Cloudy Knoxville", {layer(degrees(120), {stop(0, 0xFDFBFB), stop(1, 0xEBEDEE)})}),
        preset("Malibu Beach", {layer(right(), {stop(0, 0x4FACFE), stop(1, 0x00F2FE)})}),
        preset("NewLife", {layer(right(), {stop(0, 0x43E97B), stop(1, 0x38F9D7)})}),
        preset("True Sunset", {layer(right(), {stop(0, 0xFA709A), stop(1, 0xFEE140)})}),
        preset("Morpheus Den", {layer(top(), {stop(0, 0x30CFD0), stop(1, 0x330867)})}),
        preset("Rare Wind", {layer(top(), {stop(0, 0xA8EDEA), stop(1, 0xFED6E3)})}),
        preset("Near Moon", {layer(top(), {stop(0, 0x5EE7DF), stop(1, 0xB490CA)})}),
        preset("Wild Apple", {layer(top(), {stop(0, 0xD299C2), stop(1, 0xFEF9D7)})}),
        preset("Saint Petersburg", {layer(degrees(135), {stop(0, 0xF5F7FA), stop(1, 0xC3CFE2)})}),
        preset("Lagoon Smile",
               {layer(radial(0.5, 0.5, 1.5, 1.5),
                      {stop(0, 0x16D9E3), stop(0.47, 0x30C7EC), stop(1, 0x46AEF7)})}),
        preset("Plum Plate", {layer(degrees(135), {stop(0, 0x667EEA), stop(1, 0x764BA2)})}),
        preset("Everlasting Sky", {layer(degrees(135), {stop(0, 0xFDFCFB), stop(1, 0xE2D1C3)})}),
        preset("Happy Fisher", {layer(degrees(120), {stop(0, 0x89F7FE), stop(1, 0x66A6FF)})}),
        preset("Blessing", {layer(top(), {stop(0, 0xFDDB92), stop(1, 0xD1FDFF)})}),
        preset("Sharpeye Eagle", {layer(top(), {stop(0, 0x9890E3), stop(1, 0xB1F4CF)})}),
        preset("Ladoga Bottom", {layer(top(), {stop(0, 0xEBC0FD), stop(1, 0xD9DED8)})}),
        preset("Lemon Gate", {layer(top(), {stop(0, 0x96FBC4), stop(1, 0xF9F586)})}),
        preset("Mint Current", {layer(degrees(180), {stop(0, 0x2AF598), stop(1, 0x009EFD)})}),
        preset("Zeus Miracle", {layer(top(), {stop(0, 0xCD9CF2), stop(1, 0xF6F3FF)})}),
        preset("Old Hat",
               {layer(right(), {stop(0, 0xE4AFCB), stop(0, 0xB8CBB8), stop(0, 0xB8CBB8),
                                stop(0.3, 0xE2C58B), stop(0.64, 0xC2CE9C), stop(1, 0x7EDBDC)})}),
        preset("Star Wine",
               {layer(right(), {stop(0, 0xB8CBB8), stop(0, 0xB8CBB8), stop(0, 0xB465DA),
                                stop(0.33, 0xCF6CC9), stop(0.66, 0xEE609C), stop(1, 0xEE609C)})}),
        preset("Deep Blue", {layer(right(), {stop(0, 0x6A11CB), stop(1, 0x2575FC)})}),
        preset(
            "Coup De Grace",
            {layer(radial(0.5, 0, 1.5, 2), {stop(0, 0xFFFFFF, 0.01), stop(1, 0x000000, 0.01)},
                   Blend::screen),
             layer(bottom(), {stop(0, 0xFFFFFF, 0.05), stop(1, 0x000000, 0.05)}, Blend::softLight)},
            rgb(0xDCD9D4)),
        preset("Happy Acid", {layer(top(), {stop(0, 0x37ECBA), stop(1, 0x72AFD3)})}),
    };
}

// The numbers in the block names are 1-based, so the first entry here, "Awesome Pine", is
// known()[41]. known() just appends the blocks, so adding or removing an entry in the block before
// this one shifts every position from here on and makes the numbers in the names wrong. Lookup by
// identifier does not depend on position and is unaffected.
std::vector<SceneGradientPresetDefinition> SceneGradientPresetCatalog::generatedPresets042To077() {
    // "Loon Crest" ends one layer at 1.2, so on a linear ramp position 1 is only 1 / 1.2, about 83
    // percent, of the way to its last colour. "Cold Evening" stacks three stops at 1, which passes
    // the check because locations may repeat but not fall. "Above Clouds" lists an opaque layer
    // first and then two translucent ones with their own blend modes. "Sharp Glass" puts its
    // opaque colour on the layer itself, so its preset has no base colour.
    return {
        preset("Awesome Pine", {layer(top(), {stop(0, 0xEBBBA7), stop(1, 0xCFC7F8)})}),
        preset("New York", {layer(top(), {stop(0, 0xFFF1EB), stop(1, 0xACE0F9)})}),
        preset("Shy Rainbow",
               {layer(right(), {stop(0, 0xEEA2A2), stop(0.19, 0xBBC1BF), stop(0.42, 0x57C6E1),
                                stop(0.79, 0xB49FDA), stop(1, 0x7AC5D8)})}),
        preset(
            "Loon Crest",
            {layer(bottom(), {stop(0, 0xFFFFFF, 0.15), stop(1, 0x000000, 0.15)}, Blend::multiply),
             layer(radial(0.5, 0, 0.5, 1), {stop(0, 0xFFFFFF, 0.4), stop(1.2, 0x000000, 0.4)},
                   Blend::multiply)},
            rgb(0x989898)),
        preset("Mixed Hopes", {layer(top(), {stop(0, 0xC471F5), stop(1, 0xFA71CD)})}),
        preset("Fly High", {layer(top(), {stop(0, 0x48C6EF), stop(1, 0x6F86D6)})}),
        preset("Strong Bliss", {layer(right(), {stop(0, 0xF78CA0), stop(0.19, 0xF9748F),
                                                stop(0.6, 0xFD868C), stop(1, 0xFE9A8B)})}),
        preset("Fresh Milk", {layer(top(), {stop(0, 0xFEADA6), stop(1, 0xF5EFEF)})}),
        preset("Snow Again", {layer(top(), {stop(0, 0xE6E9F0), stop(1, 0xEEF1F5)})}),
        preset("February Ink", {layer(top(), {stop(0, 0xACCBEE), stop(1, 0xE7F0FD)})}),
        preset("Kind Steel", {layer(degrees(-20), {stop(0, 0xE9DEFA), stop(1, 0xFBFCDB)})}),
        preset("Soft Grass", {layer(top(), {stop(0, 0xC1DFC4), stop(1, 0xDEECDD)})}),
        preset("Grown Early", {layer(top(), {stop(0, 0x0BA360), stop(1, 0x3CBA92)})}),
        preset("Sharp Blues", {layer(top(), {stop(0, 0x00C6FB), stop(1, 0x005BEA)})}),
        preset("Shady Water", {layer(right(), {stop(0, 0x74EBD5), stop(1, 0x9FACE6)})}),
        preset("Dirty Beauty", {layer(top(), {stop(0, 0x6A85B6), stop(1, 0xBAC8E0)})}),
        preset("Great Whale", {layer(top(), {stop(0, 0xA3BDED), stop(1, 0x6991C7)})}),
        preset("Teen Notebook", {layer(top(), {stop(0, 0x9795F0), stop(1, 0xFBC8D4)})}),
        preset("Polite Rumors",
               {layer(top(), {stop(0, 0xA7A6CB), stop(0.52, 0x8989BA), stop(1, 0x8989BA)})}),
        preset("Sweet Period",
               {layer(top(), {stop(0, 0x3F51B1), stop(0.13, 0x5A55AE), stop(0.25, 0x7B5FAC),
                              stop(0.38, 0x8F6AAE), stop(0.5, 0xA86AA4), stop(0.62, 0xCC6B8E),
                              stop(0.75, 0xF18271), stop(0.87, 0xF3A469), stop(1, 0xF7C978)})}),
        preset("Wide Matrix",
               {layer(top(), {stop(0, 0xFCC5E4), stop(0.15, 0xFDA34B), stop(0.35, 0xFF7882),
                              stop(0.52, 0xC8699E), stop(0.71, 0x7046AA), stop(0.87, 0x0C1DB8),
                              stop(1, 0x020F75)})}),
        preset("Soft Cherish",
               {layer(top(), {stop(0, 0xDBDCD7), stop(0.24, 0xDDDCD7), stop(0.3, 0xE2C9CC),
                              stop(0.46, 0xE7627D), stop(0.59, 0xB8235A), stop(0.71, 0x801357),
                              stop(0.84, 0x3D1635), stop(1, 0x1C1A27)})}),
        preset("Red Salvation", {layer(top(), {stop(0, 0xF43B47), stop(1, 0x453A94)})}),
        preset("Burning Spring",
               {layer(top(), {stop(0, 0x4FB576), stop(0.3, 0x44C489), stop(0.46, 0x28A9AE),
                              stop(0.59, 0x28A2B7), stop(0.71, 0x4C7788), stop(0.86, 0x6C4F63),
                              stop(1, 0x432C39)})}),
        preset("Night Party", {layer(top(), {stop(0, 0x0250C5), stop(1, 0xD43F8D)})}),
        preset("Sky Glider", {layer(top(), {stop(0, 0x88D3CE), stop(1, 0x6E45E2)})}),
        preset("Heaven Peach", {layer(top(), {stop(0, 0xD9AFD9), stop(1, 0x97D9E1)})}),
        preset("Purple Division", {layer(top(), {stop(0, 0x7028E4), stop(1, 0xE5B2CA)})}),
        preset("Aqua Splash", {layer(degrees(15), {stop(0, 0x13547A), stop(1, 0x80D0C7)})}),
        preset(
            "Above Clouds",
            {layer(left(), {stop(0, 0xBDBBBE), stop(1, 0x9D9EA3)}),
             layer(radial(0.88, 0, 2.38, 1.5),
                   {stop(0, 0xFFFFFF, 0.25), stop(0.01, 0xFEFEFE, 0.25), stop(1, 0x000000, 0.25)},
                   Blend::lighten),
             layer(radial(0.5, 0, 1.5, 1), {stop(0, 0xFFFFFF, 0.3), stop(1, 0x000000, 0.3)},
                   Blend::softLight)}),
        preset("Spiky Naga",
               {layer(top(), {stop(0, 0x505285), stop(0.12, 0x585E92), stop(0.25, 0x65689F),
                              stop(0.37, 0x7474B0), stop(0.5, 0x7E7EBB), stop(0.62, 0x8389C7),
                              stop(0.75, 0x9795D4), stop(0.87, 0xA2A1DC), stop(1, 0xB5AEE4)})}),
        preset("Love Kiss", {layer(top(), {stop(0, 0xFF0844), stop(1, 0xFFB199)})}),
        preset("Sharp Glass", {layer(degrees(180), {stop(0, 0xFFFFFF, 0.5), stop(1, 0x000000, 0.5)},
                                     Blend::lighten, rgb(0xC9CCD3))}),
        preset("Clean Mirror", {layer(degrees(45), {stop(0, 0x93A5CF), stop(1, 0xE4EFE9)})}),
        preset("Premium Dark", {layer(right(), {stop(0, 0x434343), stop(1, 0x000000)})}),
        preset("Cold Evening", {layer(top(), {stop(0, 0x0C3483), stop(1, 0xA2B6DF),
                                              stop(1, 0x6B8CCE), stop(1, 0xA2B6DF)})}),
    };
}

// Presets must differ by name, not by look. "Cochiti Lake" has the same angle and stops as "Clean
// Mirror" in the block before, and "Party Bliss" and "River City" here are equal as well.
// satisfiesInvariants() accepts such pairs because it compares identifiers only. Merging them
// would remove an identifier that a stored choice may hold, and would shift the positions of the
// entries after it.
std::vector<SceneGradientPresetDefinition> SceneGradientPresetCatalog::generatedPresets078To118() {
    // A layer need not begin at 0: the two layers of "Elegance" have their first stops at 0.59 and
    // 0.47, and the check does not require the range 0...1 to be covered. "Raccoon Back" and
    // "Elegance" each list an opaque layer first and then a translucent white-to-black one with
    // the screen blend. Neither sets a base colour. In "Japan Blush" the last stop is repeated at
    // 1 with the same colour, which is allowed and still counts towards the minimum of two stops.
    return {
        preset("Cochiti Lake", {layer(degrees(45), {stop(0, 0x93A5CF), stop(1, 0xE4EFE9)})}),
        preset("Summer Games", {layer(right(), {stop(0, 0x92FE9D), stop(1, 0x00C9FF)})}),
        preset("Passionate Bed", {layer(right(), {stop(0, 0xFF758C), stop(1, 0xFF7EB3)})}),
        preset("Mountain Rock", {layer(right(), {stop(0, 0x868F96), stop(1, 0x596164)})}),
        preset("Desert Hump", {layer(top(), {stop(0, 0xC79081), stop(1, 0xDFA579)})}),
        preset("Jungle Day", {layer(degrees(45), {stop(0, 0x8BAAAA), stop(1, 0xAE8B9C)})}),
        preset("Phoenix Start", {layer(right(), {stop(0, 0xF83600), stop(1, 0xF9D423)})}),
        preset("October Silence", {layer(degrees(-20), {stop(0, 0xB721FF), stop(1, 0x21D4FD)})}),
        preset("Faraway River", {layer(degrees(-20), {stop(0, 0x6E45E2), stop(1, 0x88D3CE)})}),
        preset("Alchemist Lab", {layer(degrees(-20), {stop(0, 0xD558C8), stop(1, 0x24D292)})}),
        preset("Over Sun", {layer(degrees(60), {stop(0, 0xABECD6), stop(1, 0xFBED96)})}),
        preset("Premium White",
               {layer(top(), {stop(0, 0xD5D4D0), stop(0.01, 0xD5D4D0), stop(0.31, 0xEEEEEC),
                              stop(0.75, 0xEFEEEC), stop(1, 0xE9E9E7)})}),
        preset("Mars Party", {layer(top(), {stop(0, 0x5F72BD), stop(1, 0x9B23EA)})}),
        preset("Eternal Constance", {layer(top(), {stop(0, 0x09203F), stop(1, 0x537895)})}),
        preset("Japan Blush",
               {layer(degrees(-20), {stop(0, 0xDDD6F3), stop(1, 0xFAACA8), stop(1, 0xFAACA8)})}),
        preset("Smiling Rain", {layer(degrees(-20), {stop(0, 0xDCB0ED), stop(1, 0x99C99C)})}),
        preset("Cloudy Apple",
               {layer(top(), {stop(0, 0xF3E7E9), stop(0.99, 0xE3EEFF), stop(1, 0xE3EEFF)})}),
        preset("Big Mango", {layer(top(), {stop(0, 0xC71D6F), stop(1, 0xD09693)})}),
        preset("Healthy Water", {layer(degrees(60), {stop(0, 0x96DEDA), stop(1, 0x50C9C3)})}),
        preset("Amour Amour", {layer(top(), {stop(0, 0xF77062), stop(1, 0xFE5196)})}),
        preset("Risky Concrete",
               {layer(top(), {stop(0, 0xC4C5C7), stop(0.52, 0xDCDDDF), stop(1, 0xEBEBEB)})}),
        preset("Strong Stick", {layer(right(), {stop(0, 0xA8CABA), stop(1, 0x5D4157)})}),
        preset("Vicious Stance", {layer(degrees(60), {stop(0, 0x29323C), stop(1, 0x485563)})}),
        preset("Palo Alto", {layer(degrees(-60), {stop(0, 0x16A085), stop(1, 0xF4D03F)})}),
        preset("Happy Memories", {layer(degrees(-60), {stop(0, 0xFF5858), stop(1, 0xF09819)})}),
        preset("Midnight Bloom", {layer(degrees(-20), {stop(0, 0x2B5876), stop(1, 0x4E4376)})}),
        preset("Crystalline", {layer(degrees(-20), {stop(0, 0x00CDAC), stop(1, 0x8DDAD5)})}),
        preset("Raccoon Back",
               {layer(degrees(180), {stop(0, 0xBCC5CE), stop(1, 0x929EAD)}),
                layer(radial(0, 0, 1, 1), {stop(0, 0xFFFFFF, 0.3), stop(1, 0x000000, 0.3)},
                      Blend::screen)}),
        preset("Party Bliss", {layer(top(), {stop(0, 0x4481EB), stop(1, 0x04BEFE)})}),
        preset("Confident Cloud",
               {layer(top(), {stop(0, 0xDAD4EC), stop(0.01, 0xDAD4EC), stop(1, 0xF3E7E9)})}),
        preset("Le Cocktail", {layer(degrees(45), {stop(0, 0x874DA2), stop(1, 0xC43A30)})}),
        preset("River City", {layer(top(), {stop(0, 0x4481EB), stop(1, 0x04BEFE)})}),
        preset("Frozen Berry", {layer(top(), {stop(0, 0xE8198B), stop(1, 0xC7EAFD)})}),
        preset("Elegance",
               {layer(radial(0.73, 0.73, 1.47, 1.47), {stop(0.59, 0xEADFDF), stop(1, 0xECE2DF)}),
                layer(radial(0.91, 0.91, 2.37, 2.37),
                      {stop(0.47, 0xFFFFFF, 0.1), stop(1, 0x000000, 0.1)}, Blend::screen)}),
        preset("Child Care", {layer(degrees(-20), {stop(0, 0xF794A4), stop(1, 0xFDD6BD)})}),
        preset("Flying Lemon", {layer(degrees(60), {stop(0, 0x64B3F4), stop(1, 0xC2E59C)})}),
        preset("New Retrowave",
               {layer(top(), {stop(0, 0x3B41C5), stop(0.49, 0xA981BB), stop(1, 0xFFC8A9)})}),
        preset("Hidden Jaguar", {layer(top(), {stop(0, 0x0FD850), stop(1, 0xF9F047)})}),
        preset("Above The Sky",
               {layer(top(), {stop(0, 0xD3D3D3), stop(0.01, 0xD3D3D3), stop(0.26, 0xE0E0E0),
                              stop(0.48, 0xEFEFEF), stop(0.75, 0xD9D9D9), stop(1, 0xBCBCBC)})}),
        preset("Nega", {layer(degrees(45), {stop(0, 0xEE9CA7), stop(1, 0xFFDDE1)})}),
        preset("Dense Water",
               {layer(right(), {stop(0, 0x3AB5B0), stop(0.31, 0x3D99BE), stop(1, 0x56317A)})}),
    };
}

// Two of the layered entries here, "Chemic Aqua" and "Earl Gray", contain only translucent layers
// and rely on the opaque base colour passed as the last argument of preset(). The other two, "Full
// Metal" and "Slick Carbon", start with an opaque layer and set no base. When editing, watch the
// closing brace of the layer list: a colour placed before it, inside a layer() call, becomes that
// layer's background instead.
std::vector<SceneGradientPresetDefinition> SceneGradientPresetCatalog::generatedPresets119To157() {
    // The middle layer of "Full Metal" has stops only from 0.5 to 0.73 and names no blend mode, so
    // it gets the normal one. Alpha may change along a layer: it goes from 0.4 to 0.25 in "Slick
    // Carbon" and from 0.1 to 0.6 in "Earl Gray". "Slick Carbon" also places its last stops at 1.5
    // and 1.25, past the nominal end, so on a linear ramp position 1 is 1 / 1.25, or 80 percent,
    // of the way along its second layer. From "Sun Veggie" on, each entry uses the angle -225.
    return {
        preset(
            "Chemic Aqua",
            {layer(radial(0.5, 1, 1.3, 1.8), {stop(0, 0xFFFFFF, 0.5), stop(1, 0x000000, 0.5)},
                   Blend::screen),
             layer(bottom(), {stop(0, 0xFFFFFF, 0.25), stop(1, 0x000000, 0.25)}, Blend::overlay)},
            rgb(0xCDDCDC)),
        preset("Seashore", {layer(top(), {stop(0, 0x209CFF), stop(1, 0x68E0CF)})}),
        preset("Marble Wall",
               {layer(top(), {stop(0, 0xBDC2E8), stop(0.01, 0xBDC2E8), stop(1, 0xE6DEE9)})}),
        preset("Cheerful Caramel", {layer(top(), {stop(0, 0xE6B980), stop(1, 0xEACDA3)})}),
        preset("Night Sky",
               {layer(top(), {stop(0, 0x1E3C72), stop(0.01, 0x1E3C72), stop(1, 0x2A5298)})}),
        preset("Magic Lake",
               {layer(top(), {stop(0, 0xD5DEE7), stop(0, 0xFFAFBD), stop(1, 0xC9FFBF)})}),
        preset("Young Grass", {layer(top(), {stop(0, 0x9BE15D), stop(1, 0x00E3AE)})}),
        preset("Colorful Peach", {layer(right(), {stop(0, 0xED6EA0), stop(1, 0xEC8C69)})}),
        preset("Gentle Care", {layer(right(), {stop(0, 0xFFC3A0), stop(1, 0xFFAFBD)})}),
        preset("Plum Bath", {layer(top(), {stop(0, 0xCC208E), stop(1, 0x6713D2)})}),
        preset("Happy Unicorn", {layer(top(), {stop(0, 0xB3FFAB), stop(1, 0x12FFF7)})}),
        preset("Full Metal",
               {layer(bottom(), {stop(0, 0xD5DEE7), stop(0.5, 0xE8EBF2), stop(1, 0xE2E7ED)}),
                layer(bottom(), {stop(0.5, 0x000000, 0.02), stop(0.61, 0xFFFFFF, 0.02),
                                 stop(0.73, 0x000000, 0.02)}),
                layer(degrees(33), {stop(0, 0xFFFFFF, 0.2), stop(1, 0x000000, 0.2)},
                      Blend::colorBurn)}),
        preset("African Field",
               {layer(top(), {stop(0, 0x65BD60), stop(0.25, 0x5AC1A8), stop(0.5, 0x3EC6ED),
                              stop(0.75, 0xB7DDB7), stop(1, 0xFEF381)})}),
        preset("Solid Stone", {layer(right(), {stop(0, 0x243949), stop(1, 0x517FA4)})}),
        preset("Orange Juice", {layer(degrees(-20), {stop(0, 0xFC6076), stop(1, 0xFF9A44)})}),
        preset("Glass Water", {layer(top(), {stop(0, 0xDFE9F3), stop(1, 0xFFFFFF)})}),
        preset(
            "Slick Carbon",
            {layer(bottom(), {stop(0, 0x323232), stop(0.4, 0x3F3F3F), stop(1.5, 0x1C1C1C)}),
             layer(top(), {stop(0, 0xFFFFFF, 0.4), stop(1.25, 0x000000, 0.25)}, Blend::multiply)}),
        preset("North Miracle", {layer(right(), {stop(0, 0x00DBDE), stop(1, 0xFC00FF)})}),
        preset("Fruit Blend", {layer(right(), {stop(0, 0xF9D423), stop(1, 0xFF4E50)})}),
        preset("Millennium Pine", {layer(top(), {stop(0, 0x50CC7F), stop(1, 0xF5D100)})}),
        preset("High Flight", {layer(right(), {stop(0, 0x0ACFFE), stop(1, 0x495AFF)})}),
        preset("Mole Hall", {layer(degrees(-20), {stop(0, 0x616161), stop(1, 0x9BC5C3)})}),
        preset("Earl Gray",
               {layer(radial(0.5, 0, 1.5, 1), {stop(0, 0xFFFFFF, 0.03), stop(1, 0x000000, 0.03)}),
                layer(top(), {stop(0, 0xFFFFFF, 0.1), stop(1, 0x8F989D, 0.6)}, Blend::multiply)},
               rgb(0xE4E4E1)),
        preset("Space Shift", {layer(degrees(60), {stop(0, 0x3D3393), stop(0.37, 0x2B76B9),
                                                   stop(0.65, 0x2CACD1), stop(1, 0x35EB93)})}),
        preset("Forest Inei", {layer(top(), {stop(0, 0xDF89B5), stop(1, 0xBFD9FE)})}),
        preset("Royal Garden", {layer(right(), {stop(0, 0xED6EA0), stop(1, 0xEC8C69)})}),
        preset("Rich Metal", {layer(right(), {stop(0, 0xD7D2CC), stop(1, 0x304352)})}),
        preset("Juicy Cake", {layer(top(), {stop(0, 0xE14FAD), stop(1, 0xF9D423)})}),
        preset("Smart Indigo", {layer(top(), {stop(0, 0xB224EF), stop(1, 0x7579FF)})}),
        preset("Sand Strike",
               {layer(right(), {stop(0, 0xC1C161), stop(0, 0xC1C161), stop(1, 0xD4D4B1)})}),
        preset("Norse Beauty", {layer(right(), {stop(0, 0xEC77AB), stop(1, 0x7873F5)})}),
        preset("Aqua Guidance", {layer(top(), {stop(0, 0x007ADF), stop(1, 0x00ECBC)})}),
        preset("Sun Veggie", {layer(degrees(-225), {stop(0, 0x20E2D7), stop(1, 0xF9FEA5)})}),
        preset("Sea Lord", {layer(degrees(-225),
                                  {stop(0, 0x2CD8D5), stop(0.56, 0xC5C1FF), stop(1, 0xFFBAC3)})}),
        preset("Black Sea", {layer(degrees(-225),
                                   {stop(0, 0x2CD8D5), stop(0.48, 0x6B8DD6), stop(1, 0x8E37D7)})}),
        preset("Grass Shampoo", {layer(degrees(-225), {stop(0, 0xDFFFCD), stop(0.48, 0x90F9C4),
                                                       stop(1, 0x39F3BB)})}),
        preset("Landing Aircraft", {layer(degrees(-225), {stop(0, 0x5D9FFF), stop(0.48, 0xB8DCFF),
                                                          stop(1, 0x6BBBFF)})}),
        preset("Witch Dance", {layer(degrees(-225), {stop(0, 0xA8BFFF), stop(1, 0x884D80)})}),
        preset("Sleepless Night", {layer(degrees(-225), {stop(0, 0x5271C4), stop(0.48, 0xB19FFF),
                                                         stop(1, 0xECA1FE)})}),
    };
}

// This block is appended last, so a preset added at its end takes the next position without moving
// any other; known()[179] is "Perfect Blue" now. The range in the function name then has to grow,
// here, in the header and in the list inside known(). A further block would need its own
// declaration in the header and an entry in that list, since known() calls just the blocks it
// names.
std::vector<SceneGradientPresetDefinition> SceneGradientPresetCatalog::generatedPresets158To180() {
    // The entries here share one form: a single opaque linear layer at -225 degrees, normal
    // blending and no base colour. Stops are not evenly spread, so they cannot be derived from
    // their count. Many middle stops sit at 0.48, and "Fabled Sunset" has stops at 0, 0.29, 0.67
    // and 1, giving spans of 0.29, 0.38 and 0.33. As in the other blocks, the returned vector is
    // built from an initializer list, whose elements are copied into it. That cost is paid once,
    // because known() calls each block a single time and then moves the entries out.
    return {
        preset("Angel Care", {layer(degrees(-225),
                                    {stop(0, 0xFFE29F), stop(0.48, 0xFFA99F), stop(1, 0xFF719A)})}),
        preset("Crystal River", {layer(degrees(-225), {stop(0, 0x22E1FF), stop(0.48, 0x1D8FE1),
                                                       stop(1, 0x625EB1)})}),
        preset("Soft Lipstick", {layer(degrees(-225), {stop(0, 0xB6CEE8), stop(1, 0xF578DC)})}),
        preset("Salt Mountain", {layer(degrees(-225), {stop(0, 0xFFFEFF), stop(1, 0xD7FFFE)})}),
        preset("Perfect White", {layer(degrees(-225), {stop(0, 0xE3FDF5), stop(1, 0xFFE6FA)})}),
        preset("Fresh Oasis", {layer(degrees(-225), {stop(0, 0x7DE2FC), stop(1, 0xB9B6E5)})}),
        preset("Strict November", {layer(degrees(-225), {stop(0, 0xCBBACC), stop(1, 0x2580B3)})}),
        preset("Morning Salad", {layer(degrees(-225), {stop(0, 0xB7F8DB), stop(1, 0x50A7C2)})}),
        preset("Deep Relief",
               {layer(degrees(-225), {stop(0, 0x7085B6), stop(0.5, 0x87A7D9), stop(1, 0xDEF3F8)})}),
        preset("Sea Strike", {layer(degrees(-225),
                                    {stop(0, 0x77FFD2), stop(0.48, 0x6297DB), stop(1, 0x1EECFF)})}),
        preset("Night Call", {layer(degrees(-225),
                                    {stop(0, 0xAC32E4), stop(0.48, 0x7918F2), stop(1, 0x4801FF)})}),
        preset("Supreme Sky", {layer(degrees(-225), {stop(0, 0xD4FFEC), stop(0.48, 0x57F2CC),
                                                     stop(1, 0x4596FB)})}),
        preset("Light Blue", {layer(degrees(-225),
                                    {stop(0, 0x9EFBD3), stop(0.48, 0x57E9F2), stop(1, 0x45D4FB)})}),
        preset("Mind Crawl", {layer(degrees(-225),
                                    {stop(0, 0x473B7B), stop(0.51, 0x3584A7), stop(1, 0x30D2BE)})}),
        preset("Lily Meadow", {layer(degrees(-225), {stop(0, 0x65379B), stop(0.53, 0x886AEA),
                                                     stop(1, 0x6457C6)})}),
        preset("Sugar Lollipop", {layer(degrees(-225), {stop(0, 0xA445B2), stop(0.52, 0xD41872),
                                                        stop(1, 0xFF0066)})}),
        preset("Sweet Dessert", {layer(degrees(-225), {stop(0, 0x7742B2), stop(0.52, 0xF180FF),
                                                       stop(1, 0xFD8BD9)})}),
        preset("Magic Ray", {layer(degrees(-225),
                                   {stop(0, 0xFF3CAC), stop(0.52, 0x562B7C), stop(1, 0x2B86C5)})}),
        preset("Teen Party",
               {layer(degrees(-225), {stop(0, 0xFF057C), stop(0.5, 0x8D0B93), stop(1, 0x321575)})}),
        preset("Frozen Heat", {layer(degrees(-225), {stop(0, 0xFF057C), stop(0.48, 0x7C64D5),
                                                     stop(1, 0x4CC3FF)})}),
        preset("Orbit View", {layer(degrees(-225),
                                    {stop(0, 0x69EACB), stop(0.48, 0xEACCF8), stop(1, 0x6654F1)})}),
        preset("Fabled Sunset", {layer(degrees(-225), {stop(0, 0x231557), stop(0.29, 0x44107A),
                                                       stop(0.67, 0xFF1361), stop(1, 0xFFF800)})}),
        preset("Perfect Blue", {layer(degrees(-225), {stop(0, 0x3D4E81), stop(0.48, 0x5753C9),
                                                      stop(1, 0x6E7FF3)})}),
    };
}

}  // namespace mirel::scene
