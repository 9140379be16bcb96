#include "Mirel/Engine/TextMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/FontFace.h"
#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/PolygonTessellator.h"
#include "Mirel/Support/UnicodeText.h"

#include <unicode/ubidi.h>

namespace mirel::engine {

namespace {

constexpr std::size_t kMaximumCharacters = 65536;
constexpr float kMaximumFontSize = 4096;
// Neighbouring wall facets closer than this angle (about 30 degrees) share a smooth normal.
constexpr float kSmoothCosine = 0.866f;

enum Element : std::size_t { front, back, sides, frontChamfer, backChamfer, elementCount };

[[noreturn]] void failText(const std::string& problem) {
    throw EngineFailure("invalid_text", "The text cannot be built: " + problem + ".");
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

// Characters that belong with the one before them whatever font covers them.
bool continuesCluster(char32_t c) {
    using support::UnicodeGeneralCategory;
    const auto category = support::generalCategory(c);
    return category == UnicodeGeneralCategory::nonspacingMark ||
           category == UnicodeGeneralCategory::spacingMark ||
           category == UnicodeGeneralCategory::enclosingMark || c == U'\u200D' ||
           (c >= U'\uFE00' && c <= U'\uFE0F') || (c >= 0xE0100 && c <= 0xE01EF);
}

struct Character {
    char32_t value;
    std::size_t run;
};

struct PlacedGlyph {
    std::shared_ptr<FontFace> face;
    std::uint32_t glyph;
    float scale;  // points per font unit
    Vector2 origin;
};

// A decoration bar: x from the line's start, y of its bottom edge above the baseline.
struct Bar {
    float x0;
    float x1;
    float y;
    float thickness;
};

struct Line {
    std::vector<PlacedGlyph> glyphs;  // origins relative to the line's start and baseline
    std::vector<Bar> bars;
    float width = 0;
    float ascent = 0;
    float descent = 0;
    float gap = 0;
    bool rightToLeft = false;
    TextParagraphStyle style;
};

struct DirectionalRun {
    std::size_t start;  // characters of the text
    std::size_t end;
    bool rightToLeft;
};

struct ParagraphDirections {
    bool rightToLeft = false;
    std::vector<DirectionalRun> runs;  // in visual order, left to right
};

// The Unicode bidirectional algorithm (through ICU) over the paragraph text[start, end), its
// base direction taken from its first strong character.
ParagraphDirections paragraphDirections(const std::u32string& text, std::size_t start,
                                        std::size_t end) {
    ParagraphDirections result;
    if (start >= end) {
        return result;
    }
    std::vector<UChar> utf16;
    std::vector<std::size_t> characterOf;  // UTF-16 unit -> character index
    for (std::size_t i = start; i < end; ++i) {
        const char32_t c = text[i];
        if (c >= 0x10000) {
            utf16.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            characterOf.insert(characterOf.end(), {i, i});
        } else {
            utf16.push_back(static_cast<UChar>(c));
            characterOf.push_back(i);
        }
    }
    characterOf.push_back(end);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(utf16.size()), 0, &status);
    if (U_SUCCESS(status)) {
        ubidi_setPara(bidi, utf16.data(), static_cast<int32_t>(utf16.size()), UBIDI_DEFAULT_LTR,
                      nullptr, &status);
    }
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    if (U_SUCCESS(status) && count > 0) {
        result.rightToLeft = (ubidi_getParaLevel(bidi) & 1) != 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t logicalStart = 0;
            int32_t length = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(bidi, i, &logicalStart, &length);
            result.runs.push_back({characterOf[static_cast<std::size_t>(logicalStart)],
                                   characterOf[static_cast<std::size_t>(logicalStart + length)],
                                   direction == UBIDI_RTL});
        }
    } else {
        result.runs.push_back({start, end, false});
    }
    if (bidi != nullptr) {
        ubidi_close(bidi);
    }
    return result;
}

Vector2 leftNormal(Vector2 d) {
    return {-d.y, d.x};
}

Vector2 normalized(Vector2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector2{v.x / length, v.y / length} : Vector2{};
}

float dot2(Vector2 a, Vector2 b) {
    return a.x * b.x + a.y * b.y;
}

// Moves every point of a contour toward its filled side (the left) by `distance`, along the
// bisector of its two edges, with the miter limited to four times the distance.
Contour insetContour(const Contour& contour, float distance) {
    const std::size_t n = contour.size();
    Contour result(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 previous = contour[(i + n - 1) % n];
        const Vector2 current = contour[i];
        const Vector2 next = contour[(i + 1) % n];
        const Vector2 l0 = leftNormal(normalized(current - previous));
        const Vector2 l1 = leftNormal(normalized(next - current));
        Vector2 m = normalized(l0 + l1);
        if (m.x == 0 && m.y == 0) {
            m = l0;
        }
        const float length = std::min(distance / std::max(dot2(m, l0), 0.25f), 4 * distance);
        result[i] = current + m * length;
    }
    return result;
}

// Per-vertex outward normals of a contour's walls: `own` for the edge leaving the vertex,
// `incoming` for the edge arriving at the next one. Gentle bends share one averaged normal.
struct WallNormals {
    std::vector<Vector2> edge;    // outward normal of edge i -> i + 1
    std::vector<Vector2> vertex;  // smoothed normal at vertex i, or none at a sharp corner
    std::vector<bool> smooth;
};

WallNormals wallNormals(const Contour& contour) {
    const std::size_t n = contour.size();
    WallNormals normals;
    normals.edge.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 d = normalized(contour[(i + 1) % n] - contour[i]);
        normals.edge[i] = {d.y, -d.x};
    }
    normals.vertex.resize(n);
    normals.smooth.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 in = normals.edge[(i + n - 1) % n];
        const Vector2 out = normals.edge[i];
        normals.smooth[i] = dot2(in, out) >= kSmoothCosine;
        normals.vertex[i] = normalized(in + out);
    }
    return normals;
}

class MeshAssembler {
public:
    MeshAssembler() { mesh_.elements.resize(elementCount); }

    void addFace(const PolygonTriangulation& triangles, float z, bool facingFront) {
        const auto base = static_cast<std::uint32_t>(mesh_.positions.size());
        for (const Vector2& p : triangles.vertices) {
            mesh_.positions.push_back({p.x, p.y, z});
            mesh_.normals.push_back({0, 0, facingFront ? 1.0f : -1.0f});
        }
        auto& indices = mesh_.elements[facingFront ? front : back].indices;
        for (std::size_t i = 0; i + 2 < triangles.indices.size(); i += 3) {
            const std::uint32_t a = base + triangles.indices[i];
            const std::uint32_t b = base + triangles.indices[i + 1];
            const std::uint32_t c = base + triangles.indices[i + 2];
            if (facingFront) {
                indices.insert(indices.end(), {a, b, c});
            } else {
                indices.insert(indices.end(), {a, c, b});
            }
        }
    }

    // A band of quads from `lower` (at zLower) to `upper` (at zUpper), both following the
    // same contour point by point, facing outward. `normalZ` tilts the normals (0 for walls,
    // +-1 for 45-degree chamfers).
    void addBand(Element element, const Contour& lower, float zLower, const Contour& upper,
                 float zUpper, const WallNormals& normals, float normalZ) {
        const std::size_t n = lower.size();
        auto& indices = mesh_.elements[element].indices;
        // One lower/upper vertex pair per point of the contour where the wall bends smoothly,
        // two at a sharp corner (one for each edge's own normal).
        const auto addPair = [&](std::size_t i, Vector2 normal) {
            const auto index = static_cast<std::uint32_t>(mesh_.positions.size());
            const Vector3 n3 = Vector3{normal.x, normal.y, normalZ}.normalized();
            mesh_.positions.push_back({lower[i].x, lower[i].y, zLower});
            mesh_.positions.push_back({upper[i].x, upper[i].y, zUpper});
            mesh_.normals.insert(mesh_.normals.end(), {n3, n3});
            return index;
        };
        std::vector<std::uint32_t> leaving(n);   // pair used by the edge leaving point i
        std::vector<std::uint32_t> arriving(n);  // pair used by the edge arriving at point i
        for (std::size_t i = 0; i < n; ++i) {
            if (normals.smooth[i]) {
                leaving[i] = arriving[i] = addPair(i, normals.vertex[i]);
            } else {
                arriving[i] = addPair(i, normals.edge[(i + n - 1) % n]);
                leaving[i] = addPair(i, normals.edge[i]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t a = leaving[i];
            const std::uint32_t b = arriving[(i + 1) % n];
            // a and b are lower vertices, a + 1 and b + 1 the upper ones above them.
            indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    }

    MeshData take() { return std::move(mesh_); }

private:
    MeshData mesh_;
};

// A stretch of characters drawn from one face of one run.
struct FontSegment {
    std::size_t start;
    std::size_t end;
    std::shared_ptr<FontFace> face;
    std::size_t run;
};

// Splits text[start, end) where the run changes or another face must draw a character: the
// run's own font when it has the glyph, else a fallback already in use (keeping a script in
// one font and sparing a search), else a new fallback; marks and joiners stay with the
// character before them.
std::vector<FontSegment> fontSegments(const std::u32string& text, std::size_t start,
                                      std::size_t end, const std::vector<std::size_t>& runOf,
                                      const std::vector<FontFaceInfo>& runFonts,
                                      const FontLibrary& fonts,
                                      std::vector<std::shared_ptr<FontFace>>& fallbacksInUse) {
    std::vector<FontSegment> segments;
    std::size_t segmentStart = start;
    while (segmentStart < end) {
        const std::size_t run = runOf[segmentStart];
        const auto primary = fonts.face(runFonts[run]);
        const auto faceFor = [&](char32_t c) -> std::shared_ptr<FontFace> {
            if (primary->hasGlyph(c)) {
                return primary;
            }
            for (const auto& used : fallbacksInUse) {
                if (used->hasGlyph(c)) {
                    return used;
                }
            }
            if (const auto fallback = fonts.fallbackFor(c, runFonts[run])) {
                fallbacksInUse.push_back(fonts.face(*fallback));
                return fallbacksInUse.back();
            }
            return primary;  // shows the font's missing-glyph box
        };
        const std::shared_ptr<FontFace> face = faceFor(text[segmentStart]);
        std::size_t segmentEnd = segmentStart + 1;
        while (segmentEnd < end && runOf[segmentEnd] == run &&
               (continuesCluster(text[segmentEnd]) || faceFor(text[segmentEnd]) == face)) {
            ++segmentEnd;
        }
        segments.push_back({segmentStart, segmentEnd, face, run});
        segmentStart = segmentEnd;
    }
    return segments;
}

// Underline and strike-through bars of one shaped segment; a double decoration adds a second
// bar one thickness and a half away. Bars stay thick enough for the chamfer to fit.
void addDecorations(Line& line, const TextRun& run, const FontFace& face, float scale, float x0,
                    float x1, float chamfer) {
    if (x1 <= x0) {
        return;
    }
    const auto add = [&](TextDecoration decoration, float centre, float thickness, float step) {
        if (decoration == TextDecoration::none) {
            return;
        }
        thickness = std::max(thickness * scale, 3 * chamfer);
        const float bottom = centre * scale - thickness / 2;
        line.bars.push_back({x0, x1, bottom, thickness});
        if (decoration == TextDecoration::double_) {
            line.bars.push_back({x0, x1, bottom + step * thickness * 2, thickness});
        }
    };
    add(run.underline, face.underlinePosition(), face.underlineThickness(), -1);
    add(run.strikethrough, face.strikeoutPosition(), face.strikeoutThickness(), 1);
}

// Extrudes filled contours (fill on the left) into the five elements.
void addSolid(MeshAssembler& assembler, const std::vector<Contour>& contours, float depth,
              float chamfer) {
    const float frontZ = depth / 2;
    const float wallTop = frontZ - chamfer;
    std::vector<Contour> insets;
    for (const Contour& contour : contours) {
        insets.push_back(chamfer > 0 ? insetContour(contour, chamfer) : contour);
    }
    const PolygonTriangulation face = tessellatePolygons(insets);
    assembler.addFace(face, frontZ, true);
    assembler.addFace(face, -frontZ, false);
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const WallNormals normals = wallNormals(contours[c]);
        if (wallTop > 0) {
            assembler.addBand(sides, contours[c], -wallTop, contours[c], wallTop, normals, 0);
        }
        if (chamfer > 0) {
            assembler.addBand(frontChamfer, contours[c], wallTop, insets[c], frontZ, normals, 1);
            assembler.addBand(backChamfer, insets[c], -frontZ, contours[c], -wallTop, normals, -1);
        }
    }
}

}  // namespace

TextMeshBuilder::TextMeshBuilder(FontLibrary& fonts) : fonts_(fonts) {}

std::shared_ptr<Geometry> TextMeshBuilder::build(const std::vector<TextRun>& runs,
                                                 const TextMeshSettings& settings) const {
    if (!std::isfinite(settings.extrusionDepth) || settings.extrusionDepth < 0 ||
        !std::isfinite(settings.chamferRadius) || settings.chamferRadius < 0 ||
        !std::isfinite(settings.flatness) || settings.flatness <= 0) {
        failText("the extrusion, chamfer and flatness must be finite and not negative");
    }

    // Decode the runs and resolve their fonts.
    std::u32string text;
    std::vector<std::size_t> runOfCharacter;
    std::vector<FontFaceInfo> runFonts;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TextRun& run = runs[r];
        if (!std::isfinite(run.fontSizePoints) || run.fontSizePoints <= 0 ||
            run.fontSizePoints > kMaximumFontSize) {
            failText("a font size is out of range");
        }
        const auto decoded = support::decodeUTF8(run.text);
        if (!decoded) {
            failText("the text is not well-formed UTF-8");
        }
        auto font = fonts_.findByPostScriptName(run.fontPostScriptName);
        if (!font) {
            throw EngineFailure("font_not_found",
                                "The font \"" + run.fontPostScriptName + "\" is not installed.");
        }
        runFonts.push_back(std::move(*font));
        text += *decoded;
        runOfCharacter.insert(runOfCharacter.end(), decoded->size(), r);
        if (text.size() > kMaximumCharacters) {
            failText("it is too long");
        }
    }

    // Lay out paragraph by paragraph, splitting runs where a fallback font takes over.
    std::vector<Line> lines;
    std::vector<std::shared_ptr<FontFace>> fallbacksInUse;
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t end = position;
        while (end < text.size() && !isLineBreak(text[end])) {
            ++end;
        }
        Line line;
        const std::size_t styleRun = position < text.size()   ? runOfCharacter[position]
                                     : runOfCharacter.empty() ? 0
                                                              : runOfCharacter.back();
        if (!runs.empty()) {
            line.style = runs[styleRun].paragraph;
            // An empty paragraph still has the height of its font.
            const auto face = fonts_.face(runFonts[styleRun]);
            const float scale = runs[styleRun].fontSizePoints / face->unitsPerEm();
            line.ascent = face->ascender() * scale;
            line.descent = -face->descender() * scale;
            line.gap = face->lineGap() * scale;
        }
        // Directional runs in visual order; within a right-to-left run the font segments are
        // placed last to first and HarfBuzz returns each segment's glyphs left to right.
        float pen = 0;
        const ParagraphDirections directions = paragraphDirections(text, position, end);
        line.rightToLeft = directions.rightToLeft;
        for (const DirectionalRun& directional : directions.runs) {
            std::vector<FontSegment> segments =
                fontSegments(text, directional.start, directional.end, runOfCharacter, runFonts,
                             fonts_, fallbacksInUse);
            if (directional.rightToLeft) {
                std::reverse(segments.begin(), segments.end());
            }
            for (const FontSegment& segment : segments) {
                const float segmentStart = pen;
                const float scale = runs[segment.run].fontSizePoints / segment.face->unitsPerEm();
                line.ascent = std::max(line.ascent, segment.face->ascender() * scale);
                line.descent = std::max(line.descent, -segment.face->descender() * scale);
                line.gap = std::max(line.gap, segment.face->lineGap() * scale);
                for (const ShapedGlyph& g :
                     segment.face->shape(text, segment.start, segment.end - segment.start,
                                         directional.rightToLeft ? TextDirection::rightToLeft
                                                                 : TextDirection::leftToRight)) {
                    line.glyphs.push_back({segment.face,
                                           g.glyph,
                                           scale,
                                           {pen + g.xOffset * scale, g.yOffset * scale}});
                    pen += g.xAdvance * scale;
                }
                addDecorations(line, runs[segment.run], *segment.face, scale, segmentStart, pen,
                               std::min(settings.chamferRadius, settings.extrusionDepth / 2));
            }
        }
        line.width = pen;
        lines.push_back(std::move(line));
        if (end >= text.size()) {
            break;
        }
        // "\r\n" is one break.
        position =
            end + ((text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n') ? 2 : 1);
        if (position == text.size()) {
            // A trailing break opens one more, empty paragraph.
            lines.push_back(lines.back());
            lines.back().glyphs.clear();
            lines.back().width = 0;
            break;
        }
    }

    // Vertical placement: each line's baseline below the previous line.
    float widest = 0;
    for (const Line& line : lines) {
        widest = std::max(widest, line.width);
    }
    std::vector<float> baselines;
    float top = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const TextParagraphStyle& style = line.style;
        if (i > 0) {
            top -= lines[i - 1].style.paragraphSpacingAfter + style.paragraphSpacingBefore +
                   lines[i - 1].style.lineSpacing;
        }
        const float multiple = style.lineHeightMultiple > 0 ? style.lineHeightMultiple : 1;
        float height = (line.ascent + line.descent + line.gap) * multiple;
        height = std::max(height, style.minimumLineHeight);
        if (style.maximumLineHeight > 0) {
            height = std::min(height, style.maximumLineHeight);
        }
        baselines.push_back(top - (height - line.descent));
        top -= height;
    }
    const float bottom = top;

    // Geometry, glyph by glyph.
    const float depth = settings.extrusionDepth;
    const float chamfer = std::min(settings.chamferRadius, depth / 2);
    MeshAssembler assembler;
    std::map<std::pair<const FontFace*, std::uint32_t>, std::vector<Contour>> outlines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // Leading and trailing are the left and right edges of a left-to-right paragraph and
        // the other way round for a right-to-left one.
        float offset = 0;
        const TextAlignment alignment = line.style.alignment;
        if (alignment == TextAlignment::center) {
            offset = (widest - line.width) / 2;
        } else if ((alignment == TextAlignment::trailing) != line.rightToLeft) {
            offset = widest - line.width;
        }
        for (const PlacedGlyph& placed : line.glyphs) {
            const auto key = std::make_pair(placed.face.get(), placed.glyph);
            auto found = outlines.find(key);
            if (found == outlines.end()) {
                found = outlines
                            .emplace(key, placed.face->outline(placed.glyph,
                                                               settings.flatness / placed.scale))
                            .first;
            }
            if (found->second.empty()) {
                continue;
            }
            const Vector2 origin{offset + placed.origin.x, baselines[i] + placed.origin.y - bottom};
            std::vector<Contour> contours;
            for (const Contour& source : found->second) {
                Contour contour;
                contour.reserve(source.size());
                for (const Vector2& p : source) {
                    contour.push_back(origin + p * placed.scale);
                }
                contours.push_back(std::move(contour));
            }
            addSolid(assembler, contours, depth, chamfer);
        }
        for (const Bar& bar : line.bars) {
            const float x0 = offset + bar.x0;
            const float x1 = offset + bar.x1;
            const float y0 = baselines[i] + bar.y - bottom;
            const float y1 = y0 + bar.thickness;
            addSolid(assembler, {Contour{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, depth, chamfer);
        }
    }
    return Geometry::make(assembler.take());
}

}  // namespace mirel::engine
