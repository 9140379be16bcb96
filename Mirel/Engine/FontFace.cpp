/*
 * Opens one font file with both FreeType and HarfBuzz and answers requests in the font's design
 * units. The constructor loads the two views of the face and derives line and decoration metrics;
 * shape() turns text into glyph indices, which outline() turns into polygons. For an outline,
 * FreeType's walk calls the callbacks, which feed an OutlineSink that flattens the curves. The
 * const methods share the native handles, so their calls into the libraries run under the mutex.
 */
#include "Mirel/Engine/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/EngineFailure.h"

namespace mirel::engine {

// Owns the native handles; the null defaults let the destructor release a partly opened font when
// the constructor throws midway.
struct FontFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;

    ~Handles() {
        if (hbFont != nullptr) {
            hb_font_destroy(hbFont);
        }
        if (hbFace != nullptr) {
            hb_face_destroy(hbFace);
        }
        if (blob != nullptr) {
            hb_blob_destroy(blob);
        }
        // The face goes before its library: FT_Done_FreeType frees the faces that still belong to
        // it, so the reverse order would release the face twice.
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

namespace {

[[noreturn]] void failUnreadable() {
    throw EngineFailure("font_unreadable", "The font file could not be read.");
}

// Each level halves the curve, so one curve yields at most 2^10 = 1024 segments, however small the
// tolerance.
constexpr int kMaximumSubdivision = 10;

// Collects flattened contours from FreeType's outline walk.
struct OutlineSink {
    std::vector<Contour> contours;
    // End of the last segment; FreeType passes a curve without its start point, so the callbacks
    // take it from here.
    Vector2 current;
    float tolerance = 1;

    void lineTo(Vector2 p) {
        if (contours.empty()) {
            contours.emplace_back();
        }
        Contour& contour = contours.back();
        if (contour.empty() || contour.back() != p) {
            contour.push_back(p);
        }
        current = p;
    }

    void quadratic(Vector2 p0, Vector2 c, Vector2 p1, int depth) {
        // A quadratic curve strays at most half its control point's distance from the chord.
        if (depth >= kMaximumSubdivision || distanceToChord(c, p0, p1) * 0.5f <= tolerance) {
            lineTo(p1);
            return;
        }
        // Midpoint split: m lies on the curve and the two halves trace it exactly. The half from
        // p0 goes first, so points arrive in travel order.
        const Vector2 a = (p0 + c) * 0.5f;
        const Vector2 b = (c + p1) * 0.5f;
        const Vector2 m = (a + b) * 0.5f;
        quadratic(p0, a, m, depth + 1);
        quadratic(m, b, p1, depth + 1);
    }

    // Three quarters of the farther control point's distance bounds how far a cubic strays from
    // its chord. Distances of 4 and 2 give 4 * 0.75 = 3: a tolerance of 3 emits just the end
    // point, a tolerance of 1 splits.
    void cubic(Vector2 p0, Vector2 c0, Vector2 c1, Vector2 p1, int depth) {
        const float deviation =
            std::max(distanceToChord(c0, p0, p1), distanceToChord(c1, p0, p1)) * 0.75f;
        if (depth >= kMaximumSubdivision || deviation <= tolerance) {
            lineTo(p1);
            return;
        }
        const Vector2 a = (p0 + c0) * 0.5f;
        const Vector2 b = (c0 + c1) * 0.5f;
        const Vector2 c = (c1 + p1) * 0.5f;
        const Vector2 d = (a + b) * 0.5f;
        const Vector2 e = (b + c) * 0.5f;
        const Vector2 m = (d + e) * 0.5f;
        cubic(p0, a, d, m, depth + 1);
        cubic(m, e, c, p1, depth + 1);
    }

    // Cross product over length: a (0, 0), b (10, 0) and p (5, 4) give 40 / 10 = 4. When a equals
    // b, as in a curve that returns to its start, the distance to that point avoids a division by
    // zero.
    static float distanceToChord(Vector2 p, Vector2 a, Vector2 b) {
        const Vector2 ab = b - a;
        const Vector2 ap = p - a;
        const float length = std::sqrt(ab.x * ab.x + ab.y * ab.y);
        if (length == 0) {
            return std::sqrt(ap.x * ap.x + ap.y * ap.y);
        }
        return std::fabs(ab.x * ap.y - ab.y * ap.x) / length;
    }
};

Vector2 toVector(const FT_Vector* v) {
    return {static_cast<float>(v->x), static_cast<float>(v->y)};
}

// Opens a new contour with its first point. As in the other callbacks, a result other than zero
// would stop FreeType's walk.
int moveTo(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->contours.emplace_back();
    sink->lineTo(toVector(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->lineTo(toVector(to));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->quadratic(sink->current, toVector(control), toVector(to), 0);
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->cubic(sink->current, toVector(control1), toVector(control2), toVector(to), 0);
    return 0;
}

}  // namespace

FontFace::FontFace(const FontFaceInfo& info) : info_(info), handles_(std::make_unique<Handles>()) {
    if (FT_Init_FreeType(&handles_->library) != 0) {
        failUnreadable();
    }
    if (FT_New_Face(handles_->library, info.file.c_str(), info.index, &handles_->face) != 0 ||
        !FT_IS_SCALABLE(handles_->face)) {
        failUnreadable();
    }
    handles_->blob = hb_blob_create_from_file_or_fail(info.file.c_str());
    if (handles_->blob == nullptr) {
        failUnreadable();
    }
    // HarfBuzz gets the same file and index as FreeType, so glyph numbers from shape() fit
    // outline().
    handles_->hbFace = hb_face_create(handles_->blob, static_cast<unsigned>(info.index));
    handles_->hbFont = hb_font_create(handles_->hbFace);
    const FT_Face face = handles_->face;
    unitsPerEm_ = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0f;
    // A scale of one em makes HarfBuzz's integer positions font units, the same units as the
    // outlines.
    hb_font_set_scale(handles_->hbFont, static_cast<int>(unitsPerEm_),
                      static_cast<int>(unitsPerEm_));
    ascender_ = static_cast<float>(face->ascender);
    descender_ = static_cast<float>(face->descender);
    // Height is the distance between baselines and the descender is negative: 1200 - 900 + (-250)
    // leaves a gap of 50. A smaller height is clamped to 0.
    lineGap_ = std::max(0.0f, static_cast<float>(face->height) - ascender_ + descender_);
    // Fonts that leave decoration metrics out get proportions typical of text faces.
    underlineThickness_ =
        face->underline_thickness > 0 ? face->underline_thickness : unitsPerEm_ * 0.05f;
    underlinePosition_ =
        face->underline_position != 0 ? face->underline_position : -unitsPerEm_ * 0.1f;
    strikeoutThickness_ = underlineThickness_;
    strikeoutPosition_ = unitsPerEm_ * 0.25f;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->yStrikeoutSize > 0) {
        strikeoutThickness_ = os2->yStrikeoutSize;
        // The table gives the stroke's top edge.
        strikeoutPosition_ = os2->yStrikeoutPosition - os2->yStrikeoutSize / 2.0f;
    }
}

FontFace::~FontFace() = default;

bool FontFace::hasGlyph(char32_t codepoint) const {
    std::lock_guard lock(mutex_);
    return FT_Get_Char_Index(handles_->face, codepoint) != 0;
}

std::vector<ShapedGlyph> FontFace::shape(const std::u32string& text, std::size_t start,
                                         std::size_t length, TextDirection direction) const {
    std::lock_guard lock(mutex_);
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in so that letters at the edges of the range can join with their
    // neighbours. Clusters count from the start of `text`: a range from 5 of length 3 yields
    // clusters within 5 to 7.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(start),
                        static_cast<int>(length));
    if (direction != TextDirection::automatic) {
        hb_buffer_set_direction(
            buffer, direction == TextDirection::rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    }
    // Fills in properties that are still unset, so it needs the characters added first and leaves
    // an explicit direction alone.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(handles_->hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedGlyph> glyphs(count);
    for (unsigned i = 0; i < count; ++i) {
        glyphs[i] = {infos[i].codepoint,
                     infos[i].cluster,
                     static_cast<float>(positions[i].x_advance),
                     static_cast<float>(positions[i].y_advance),
                     static_cast<float>(positions[i].x_offset),
                     static_cast<float>(positions[i].y_offset)};
    }
    hb_buffer_destroy(buffer);
    return glyphs;
}

std::vector<Contour> FontFace::outline(std::uint32_t glyph, float tolerance) const {
    std::lock_guard lock(mutex_);
    const FT_Face face = handles_->face;
    // Unscaled loading gives font units and needs no pixel size. The next load overwrites the
    // face's glyph slot, so the lock must last until the outline has been walked.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return {};
    }
    FT_Outline* outline = &face->glyph->outline;
    OutlineSink sink;
    sink.tolerance = std::max(tolerance, 1e-3f);
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(outline, &funcs, &sink) != 0) {
        return {};
    }
    // TrueType fills to the right of its contours; turn them so the fill is on the left.
    const bool reverse = FT_Outline_Get_Orientation(outline) == FT_ORIENTATION_TRUETYPE;
    std::vector<Contour> result;
    for (Contour& contour : sink.contours) {
        // The walk ends a contour on its start point, but the polygon closes implicitly: a square
        // arrives as 5 points and leaves as 4. Doing this before the size test lets A, B, A count
        // as two points and be dropped.
        if (contour.size() > 1 && contour.front() == contour.back()) {
            contour.pop_back();
        }
        if (contour.size() < 3) {
            continue;
        }
        if (reverse) {
            std::reverse(contour.begin(), contour.end());
        }
        result.push_back(std::move(contour));
    }
    return result;
}

}  // namespace mirel::engine
