/*
 * Turns contours into a triangle list by feeding their points to GLU, which answers through
 * callbacks that all share one TessellationState passed as the polygon data. Each vertex GLU emits
 * is first appended as a new entry, and every three make a triangle turned counter-clockwise. Once
 * GLU is done, a second pass merges equal positions, renumbers the indices and drops triangles
 * that collapsed. An empty result stands for both a failure and contours that enclose nothing.
 */
#include "Mirel/Engine/PolygonTessellator.h"

#include <GL/glu.h>

#include <array>
#include <deque>
#include <map>

namespace mirel::engine {

namespace {

struct TessellationState {
    PolygonTriangulation result;
    // Vertex storage whose addresses stay valid while GLU holds them.
    std::deque<std::array<GLdouble, 3>> coordinates;
    // Indices of the triangle being collected, emptied at the third; this grouping holds only
    // while GLU emits separate triangles.
    std::vector<std::uint32_t> pending;
    bool failed = false;

    // Narrows to float and appends without looking for an equal vertex, so a corner shared by
    // several triangles is repeated here until the merge in tessellatePolygons.
    std::uint32_t indexOf(const GLdouble* coordinate) {
        const Vector2 p{static_cast<float>(coordinate[0]), static_cast<float>(coordinate[1])};
        result.vertices.push_back(p);
        return static_cast<std::uint32_t>(result.vertices.size() - 1);
    }

    GLdouble* store(double x, double y) {
        coordinates.push_back({x, y, 0});
        return coordinates.back().data();
    }
};

void GLAPIENTRY onBegin(GLenum, void*) {}

void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onVertex(void* vertex, void* user) {
    auto* state = static_cast<TessellationState*>(user);
    state->pending.push_back(state->indexOf(static_cast<const GLdouble*>(vertex)));
    if (state->pending.size() == 3) {
        auto& v = state->result.vertices;
        const Vector2 a = v[state->pending[0]];
        const Vector2 b = v[state->pending[1]];
        const Vector2 c = v[state->pending[2]];
        // Twice the signed area, negative when the corners run clockwise. For (0,0), (0,1), (1,0)
        // it is 0 * 0 - 1 * 1 = -1, so the last two indices are swapped below.
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area >= 0) {
            state->result.indices.insert(state->result.indices.end(),
                                         {state->pending[0], state->pending[1], state->pending[2]});
        } else {
            state->result.indices.insert(state->result.indices.end(),
                                         {state->pending[0], state->pending[2], state->pending[1]});
        }
        state->pending.clear();
    }
}

void GLAPIENTRY onEnd(void*) {}

// GLU calls this where edges cross or points coincide and uses the pointer in `out` as the new
// vertex's data, which later reaches onVertex. The weights go unused because a vertex carries
// nothing but its position.
void GLAPIENTRY onCombine(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void* user) {
    auto* state = static_cast<TessellationState*>(user);
    *out = state->store(coordinates[0], coordinates[1]);
}

// Only records the error, since GLU's C code is still on the stack; tessellatePolygons checks the
// flag afterwards.
void GLAPIENTRY onError(GLenum, void* user) {
    static_cast<TessellationState*>(user)->failed = true;
}

using Callback = void(GLAPIENTRY*)();

}  // namespace

PolygonTriangulation tessellatePolygons(const std::vector<Contour>& contours) {
    TessellationState state;
    GLUtesselator* tessellator = gluNewTess();
    if (tessellator == nullptr) {
        return {};
    }
    // GLU's default is the odd rule, which would leave holes where contours overlap.
    gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tessellator, 0, 0, 1);
    gluTessCallback(tessellator, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    // An edge-flag callback makes GLU emit separate triangles only (no fans or strips).
    gluTessCallback(tessellator, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(tessellator, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(tessellator, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(tessellator, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessCallback(tessellator, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    gluTessBeginPolygon(tessellator, &state);
    for (const Contour& contour : contours) {
        gluTessBeginContour(tessellator);
        for (const Vector2& point : contour) {
            GLdouble* stored = state.store(point.x, point.y);
            // The same pointer serves as the position and as the data onVertex gets back, so it
            // must stay valid until gluTessEndPolygon returns.
            gluTessVertex(tessellator, stored, stored);
        }
        gluTessEndContour(tessellator);
    }
    gluTessEndPolygon(tessellator);
    gluDeleteTess(tessellator);
    if (state.failed) {
        return {};
    }
    // Identical positions emitted more than once become one vertex.
    PolygonTriangulation merged;
    // Keyed by exact float values, so nearby but unequal positions stay apart. Emitted corners A,
    // B, C, A, C, D give remap 0, 1, 2, 0, 2, 3 and four vertices.
    std::map<std::pair<float, float>, std::uint32_t> seen;
    std::vector<std::uint32_t> remap(state.result.vertices.size());
    for (std::size_t i = 0; i < state.result.vertices.size(); ++i) {
        const Vector2 p = state.result.vertices[i];
        const auto [it, added] = seen.emplace(std::make_pair(p.x, p.y),
                                              static_cast<std::uint32_t>(merged.vertices.size()));
        if (added) {
            merged.vertices.push_back(p);
        }
        remap[i] = it->second;
    }
    for (std::size_t i = 0; i + 2 < state.result.indices.size(); i += 3) {
        const std::uint32_t a = remap[state.result.indices[i]];
        const std::uint32_t b = remap[state.result.indices[i + 1]];
        const std::uint32_t c = remap[state.result.indices[i + 2]];
        // Corners that differed as doubles can share a position as floats; such a triangle has no
        // area and is left out, though its vertices remain.
        if (a != b && b != c && a != c) {
            merged.indices.insert(merged.indices.end(), {a, b, c});
        }
    }
    return merged;
}

}  // namespace mirel::engine
