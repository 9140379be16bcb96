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

struct Line {
    std::vector<PlacedGlyph> glyphs;  // origins relative to the line's start and baseline
    float width = 0;
    float ascent = 0;
    float descent = 0;
    float gap = 0;
    TextParagraphStyle style;
};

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
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const Vector2 ni = normals.smooth[i] ? normals.vertex[i] : normals.edge[i];
            const Vector2 nj = normals.smooth[j] ? normals.vertex[j] : normals.edge[i];
            const Vector3 normalI = Vector3{ni.x, ni.y, normalZ}.normalized();
            const Vector3 normalJ = Vector3{nj.x, nj.y, normalZ}.normalized();
            const auto base = static_cast<std::uint32_t>(mesh_.positions.size());
            mesh_.positions.push_back({lower[i].x, lower[i].y, zLower});
            mesh_.positions.push_back({lower[j].x, lower[j].y, zLower});
            mesh_.positions.push_back({upper[j].x, upper[j].y, zUpper});
            mesh_.positions.push_back({upper[i].x, upper[i].y, zUpper});
            mesh_.normals.insert(mesh_.normals.end(), {normalI, normalJ, normalJ, normalI});
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }

    MeshData take() { return std::move(mesh_); }

private:
    MeshData mesh_;
};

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
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t end = position;
        while (end < text.size() && !isLineBreak(text[end])) {
            ++end;
        }
        Line line;
        const std::size_t styleRun = position < text.size()
                                         ? runOfCharacter[position]
                                         : (runs.empty()             ? 0
                                            : runOfCharacter.empty() ? 0
                                                                     : runOfCharacter.back());
        if (!runs.empty()) {
            line.style = runs[styleRun].paragraph;
            // An empty paragraph still has the height of its font.
            const auto face = fonts_.face(runFonts[styleRun]);
            const float scale = runs[styleRun].fontSizePoints / face->unitsPerEm();
            line.ascent = face->ascender() * scale;
            line.descent = -face->descender() * scale;
            line.gap = face->lineGap() * scale;
        }
        float pen = 0;
        std::size_t segmentStart = position;
        while (segmentStart < end) {
            const std::size_t run = runOfCharacter[segmentStart];
            const auto primary = fonts_.face(runFonts[run]);
            auto faceFor = [&](char32_t c) -> std::shared_ptr<FontFace> {
                if (primary->hasGlyph(c)) {
                    return primary;
                }
                if (const auto fallback = fonts_.fallbackFor(c, runFonts[run])) {
                    return fonts_.face(*fallback);
                }
                return primary;  // shows the font's missing-glyph box
            };
            const std::shared_ptr<FontFace> face = faceFor(text[segmentStart]);
            std::size_t segmentEnd = segmentStart + 1;
            while (segmentEnd < end && runOfCharacter[segmentEnd] == run &&
                   (continuesCluster(text[segmentEnd]) || faceFor(text[segmentEnd]) == face)) {
                ++segmentEnd;
            }
            const float scale = runs[run].fontSizePoints / face->unitsPerEm();
            line.ascent = std::max(line.ascent, face->ascender() * scale);
            line.descent = std::max(line.descent, -face->descender() * scale);
            line.gap = std::max(line.gap, face->lineGap() * scale);
            for (const ShapedGlyph& g :
                 face->shape(text, segmentStart, segmentEnd - segmentStart)) {
                line.glyphs.push_back(
                    {face, g.glyph, scale, {pen + g.xOffset * scale, g.yOffset * scale}});
                pen += g.xAdvance * scale;
            }
            segmentStart = segmentEnd;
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
    const float frontZ = depth / 2;
    const float wallTop = frontZ - chamfer;
    MeshAssembler assembler;
    std::map<std::pair<const FontFace*, std::uint32_t>, std::vector<Contour>> outlines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        float offset = 0;
        if (line.style.alignment == TextAlignment::center) {
            offset = (widest - line.width) / 2;
        } else if (line.style.alignment == TextAlignment::trailing) {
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
                    assembler.addBand(sides, contours[c], -wallTop, contours[c], wallTop, normals,
                                      0);
                }
                if (chamfer > 0) {
                    assembler.addBand(frontChamfer, contours[c], wallTop, insets[c], frontZ,
                                      normals, 1);
                    assembler.addBand(backChamfer, insets[c], -frontZ, contours[c], -wallTop,
                                      normals, -1);
                }
            }
        }
    }
    return Geometry::make(assembler.take());
}

}  // namespace mirel::engine
