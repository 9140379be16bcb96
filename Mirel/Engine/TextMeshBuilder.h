#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mirel::engine {

class FontLibrary;
class Geometry;

enum class TextAlignment { leading, center, trailing };

// Paragraph layout of text meshes, in points. The first run that starts in a paragraph decides
// its style.
struct TextParagraphStyle {
    TextAlignment alignment = TextAlignment::center;
    float lineHeightMultiple = 1;  // times the font's natural line height; 0 counts as 1
    float minimumLineHeight = 0;
    float maximumLineHeight = 0;  // 0: no maximum
    float lineSpacing = 0;        // added between lines, may be negative
    float paragraphSpacingBefore = 0;
    float paragraphSpacingAfter = 0;

    friend bool operator==(const TextParagraphStyle&, const TextParagraphStyle&) = default;
};

enum class TextDecoration { none, single, double_ };

// A stretch of text in one font. Line breaks ("\n", "\r\n", "\r", U+2028, U+2029) end
// paragraphs.
struct TextRun {
    std::string text;  // UTF-8
    std::string fontPostScriptName;
    float fontSizePoints = 12;
    TextParagraphStyle paragraph;
    // Bars under or through the run's glyphs, extruded like them.
    TextDecoration underline = TextDecoration::none;
    TextDecoration strikethrough = TextDecoration::none;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The solid made from the text: the front face at z = +extrusionDepth / 2, the back face at
// -extrusionDepth / 2, straight walls between them, and 45-degree chamfers of `chamferRadius`
// (at most half the depth) around both faces. Curves are flattened to within `flatness`.
struct TextMeshSettings {
    float extrusionDepth = 0.1f;
    float chamferRadius = 0.08f;
    float flatness = 0.01f;

    friend bool operator==(const TextMeshSettings&, const TextMeshSettings&) = default;
};

// Builds extruded, chamfered text geometry from font outlines, one unit per point, the text's
// bottom-left corner at the origin with y up. Characters a font lacks come from a fallback font
// that has them (Chinese text in a Latin font). The geometry has five elements: front, back,
// sides, front chamfer, back chamfer (empty ones stay, so element indices are fixed).
class TextMeshBuilder {
public:
    explicit TextMeshBuilder(FontLibrary& fonts);

    // Throws EngineFailure "font_not_found" when a run's font is not installed under that exact
    // PostScript name, "invalid_text" for ill-formed UTF-8, non-finite or non-positive sizes or
    // settings.
    std::shared_ptr<Geometry> build(const std::vector<TextRun>& runs,
                                    const TextMeshSettings& settings = {}) const;

private:
    FontLibrary& fonts_;
};

}  // namespace mirel::engine
