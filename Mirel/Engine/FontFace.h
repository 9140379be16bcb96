#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/Vector2.h"

namespace mirel::engine {

enum class TextDirection { automatic, leftToRight, rightToLeft };

// One glyph placed by shaping, in font units.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;  // index of the first character it came from
    float xAdvance = 0;
    float yAdvance = 0;
    float xOffset = 0;
    float yOffset = 0;
};

// A closed polygon; the filled side is on the left of the direction of travel (outer
// contours counter-clockwise, holes clockwise), y up.
using Contour = std::vector<Vector2>;

// One loaded font face: metrics, shaping through HarfBuzz and glyph outlines through
// FreeType, all in the font's design units. Thread-safe.
class FontFace {
public:
    explicit FontFace(const FontFaceInfo& info);  // throws EngineFailure "font_unreadable"
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const FontFaceInfo& info() const { return info_; }
    float unitsPerEm() const { return unitsPerEm_; }
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }  // negative below the baseline
    float lineGap() const { return lineGap_; }
    // Centre line and thickness of underlines and strike-throughs, above the baseline.
    float underlinePosition() const { return underlinePosition_; }
    float underlineThickness() const { return underlineThickness_; }
    float strikeoutPosition() const { return strikeoutPosition_; }
    float strikeoutThickness() const { return strikeoutThickness_; }

    bool hasGlyph(char32_t codepoint) const;
    // Shapes `length` characters of `text` from `start`, the rest of the text serving as
    // context; script and language (and the direction unless given) are guessed from the
    // characters. Glyphs come in visual order, left to right.
    std::vector<ShapedGlyph> shape(const std::u32string& text, std::size_t start,
                                   std::size_t length,
                                   TextDirection direction = TextDirection::automatic) const;
    // The glyph's outline with curves flattened so no point of a curve lies farther than
    // `tolerance` (font units) from its polygon.
    std::vector<Contour> outline(std::uint32_t glyph, float tolerance) const;

private:
    struct Handles;

    FontFaceInfo info_;
    std::unique_ptr<Handles> handles_;
    mutable std::mutex mutex_;
    float unitsPerEm_ = 1000;
    float ascender_ = 800;
    float descender_ = -200;
    float lineGap_ = 0;
    float underlinePosition_ = -100;
    float underlineThickness_ = 50;
    float strikeoutPosition_ = 250;
    float strikeoutThickness_ = 50;
};

}  // namespace mirel::engine
