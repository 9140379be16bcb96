/*
 * Draws a list of surfaces with the frame's lights, shadow map, environment and probe, choosing
 * for each a shader variant compiled for just the inputs it uses. run filters and sorts the
 * surfaces, packs the lights into arrays, binds the shared lighting textures, and then sets blend,
 * depth, cull and uniform state for one draw after another. Variants and sampler objects are made
 * on first use and kept for the life of the pass. Everything here needs the GL context current,
 * the destructor included.
 */
#include "Mirel/Engine/Passes/SurfacePass.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameMath.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/ShadowPass.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"

namespace mirel::engine {
namespace {

// Texture units: the six material maps, then the lighting inputs.
constexpr int kShadowUnit = 6;
// These units are fixed for every variant: program writes them into the shader's samplers once,
// and run binds textures to the same numbers.
constexpr int kSpecularUnit = 7;
constexpr int kBRDFUnit = 8;
constexpr int kProbeUnit = 9;
// Also the length of the light arrays that run uploads; lights past the eighth are left out.
constexpr int kMaxLights = 8;

// A material set to replace counts as opaque even at opacity 0.5, so it is drawn in the opaque
// group with blending off.
bool isBlended(const SurfaceDraw& s) {
    return s.material.blend != SurfaceMaterial::Blend::replace &&
           (s.material.blended || s.opacity < 1);
}

// The camera looks along negative z in view space, so the sign is turned to make the depth grow
// with distance.
float viewDepth(const ViewMatrices& view, const SurfaceDraw& s) {
    return -view.view.transformPoint(s.centre).z;
}

// Whether the surface may cover a pixel of `rows`: the window rows (and columns) of the corners
// of the cube around its bounding sphere bound those it covers, unless a corner lies at or behind
// the camera's plane.
bool mayCoverRows(const ViewMatrices& view, const SurfaceDraw& s, SurfaceRows rows) {
    // With neither rows nor columns limited there is nothing to test. A radius of 0, or one that
    // is not a number, gives no usable bounds, so the surface is kept.
    if ((rows.count <= 0 && rows.columns <= 0) || !(s.radius > 0)) {
        return true;
    }
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
    float leftmost = std::numeric_limits<float>::max();
    float rightmost = std::numeric_limits<float>::lowest();
    for (int corner = 0; corner < 8; ++corner) {
        const Vector4 clip =
            view.viewProjection * Vector4{s.centre.x + ((corner & 1) ? s.radius : -s.radius),
                                          s.centre.y + ((corner & 2) ? s.radius : -s.radius),
                                          s.centre.z + ((corner & 4) ? s.radius : -s.radius), 1};
        // Dividing by a w near zero or below would put the corner at a meaningless place in the
        // window, so the surface is kept instead. Written as a negation, the test also catches a w
        // that is not a number.
        if (!(clip.w > 1e-6f)) {
            return true;
        }
        // Maps -1..1 to the window: 0 at a height of 1080 gives row 540. Values outside the window
        // are left unclamped, since only the span between the extremes matters.
        const float row = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(view.height);
        const float column = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(view.width);
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
        leftmost = std::min(leftmost, column);
        rightmost = std::max(rightmost, column);
    }
    // A row (and column) of margin on each side covers rounding.
    const bool coversRows =
        rows.count <= 0 || (highest >= static_cast<float>(rows.first - 1) &&
                            lowest <= static_cast<float>(rows.first + rows.count + 1));
    // A count of zero or less leaves that direction unlimited, so rows can be restricted without
    // restricting columns and the other way round.
    const bool coversColumns =
        rows.columns <= 0 || (rightmost >= static_cast<float>(rows.firstColumn - 1) &&
                              leftmost <= static_cast<float>(rows.firstColumn + rows.columns + 1));
    return coversRows && coversColumns;
}

}  // namespace

SurfacePass::SurfacePass() {
    blackCube_ = GLTexture::makeCube(1, GL_RGBA8);
    const unsigned char black[4] = {0, 0, 0, 255};
    // All six faces are filled, since each face of a cube map has its own storage.
    for (int face = 0; face < 6; ++face) {
        blackCube_.upload(GL_RGBA, GL_UNSIGNED_BYTE, black, face);
    }
    shadowPlaceholder_ = GLTexture::make2D(1, 1, GL_DEPTH_COMPONENT32F);
    // Gives the placeholder the same comparison mode as the real shadow map, so one shader sampler
    // can read either. The call acts on the texture bound last, so it must directly follow make2D.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // The plainest variant is built up front, so a shader that does not compile fails here; the
    // others are built when a surface first needs them.
    program(Variant{});
}

// Finds or builds the shader for one combination of features. Compiling happens inside the first
// call for a combination, so that call may take far longer than later ones.
ShaderProgram& SurfacePass::program(const Variant& variant) {
    // The six map bits take the lowest places and each flag one bit above them, so no two variants
    // share a key. Base colour and normal maps (1 + 16) with an environment (128) give 145. A new
    // flag needs its own bit here as well as its own define below.
    const int key = variant.mapMask | (variant.constant ? 1 << 6 : 0) |
                    (variant.environment ? 1 << 7 : 0) | (variant.probe ? 1 << 8 : 0) |
                    (variant.shadow ? 1 << 9 : 0) | (variant.backedBase ? 1 << 10 : 0);
    auto found = programs_.find(key);
    if (found != programs_.end()) {
        return *found->second;
    }
    const std::vector<std::string> defines = {
        "MAP_MASK " + std::to_string(variant.mapMask),
        std::string("SHADING_MODEL ") + (variant.constant ? "1" : "0"),
        std::string("ENVIRONMENT ") + (variant.environment ? "1" : "0"),
        std::string("PROBE ") + (variant.probe ? "1" : "0"),
        std::string("SHADOW ") + (variant.shadow ? "1" : "0"),
        std::string("BASE_BACKED ") + (variant.backedBase ? "1" : "0")};
    auto made = std::make_unique<ShaderProgram>("SurfaceVertex.glsl", "Surface.glsl", defines);
    ShaderProgram& p = *made;
    // Uniforms belong to the program object and persist, so the texture units need setting only
    // once, while the program is in use.
    p.use();
    // The position in this list is at once the texture unit, the bit in mapMask and the index in
    // mapTransform. The two lists in run must keep the same order.
    const char* maps[] = {"baseColourMap", "metalnessMap", "roughnessMap",
                          "occlusionMap",  "normalMap",    "emissionMap"};
    for (int i = 0; i < 6; ++i) {
        p.set(maps[i], i);
    }
    p.set("shadowMap", kShadowUnit);
    p.set("specularMap", kSpecularUnit);
    p.set("brdfLookup", kBRDFUnit);
    p.set("probeMap", kProbeUnit);
    // The map owns the program through a pointer, so the returned reference stays valid when later
    // variants are added. The list of prepared programs in run relies on that.
    return *programs_.emplace(key, std::move(made)).first->second;
}

SurfacePass::~SurfacePass() {
    for (const auto& [key, name] : samplers_) {
        glDeleteSamplers(1, &name);
    }
}

// Maps with the same four settings share one sampler object, however many textures use them. A
// bound sampler object overrides the texture's own parameters, so one texture can be used with
// different wrapping or filtering without being changed.
GLuint SurfacePass::sampler(const SurfaceMap& map) {
    const auto key = std::make_tuple(map.wrapS, map.wrapT, map.minification, map.magnification);
    auto found = samplers_.find(key);
    if (found == samplers_.end()) {
        GLuint name = 0;
        glGenSamplers(1, &name);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(map.wrapS));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(map.wrapT));
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(map.minification));
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(map.magnification));
        found = samplers_.emplace(key, name).first;
    }
    return found->second;
}

void SurfacePass::bindMap(int unit, const SurfaceMap& map) {
    if (map.texture == nullptr) {
        return;
    }
    map.texture->bind(unit);
    // Works on a copy, so the material keeps the filter it asked for. GL_LINEAR_MIPMAP_LINEAR
    // becomes GL_LINEAR, and GL_NEAREST_MIPMAP_LINEAR becomes GL_NEAREST.
    SurfaceMap effective = map;
    // A texture without mips cannot be minified through them.
    if (map.texture->levels() <= 1 && map.minification != GL_NEAREST &&
        map.minification != GL_LINEAR) {
        effective.minification = (map.minification == GL_NEAREST_MIPMAP_NEAREST ||
                                  map.minification == GL_NEAREST_MIPMAP_LINEAR)
                                     ? GL_NEAREST
                                     : GL_LINEAR;
    }
    glBindSampler(static_cast<GLuint>(unit), sampler(effective));
}

void SurfacePass::run(const FrameScene& scene, const std::vector<SurfaceDraw>& surfaces,
                      const ViewMatrices& view, const ShadowMap& shadow,
                      const GLTexture& brdfLookup, Layer layer, Selection selection,
                      SurfaceRows rows) {
    const bool overlay = layer == Layer::overlay;
    // For a selection other than all, the two comparisons must agree: blended takes the blended
    // surfaces, and the remaining choice takes the others.
    const auto selected = [selection, rows, &view](const SurfaceDraw& s) {
        return (selection == Selection::all || (selection == Selection::blended) == isBlended(s)) &&
               mayCoverRows(view, s, rows);
    };
    // Returns before any GL call, so state is left exactly as it was when there is nothing to
    // draw.
    if (std::none_of(surfaces.begin(), surfaces.end(), selected)) {
        return;
    }
    // Order: opaque by rendering order, then blended by rendering order and far to near.
    std::vector<size_t> order(surfaces.size());
    // Sorts indices rather than the surfaces, which are large and belong to the caller.
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so surfaces that compare equal keep the order of the list, which for a
    // frame's surfaces is the order of the scene's nodes.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SurfaceDraw& x = surfaces[a];
        const SurfaceDraw& y = surfaces[b];
        const bool bx = isBlended(x);
        const bool by = isBlended(y);
        if (bx != by) {
            return !bx;
        }
        if (x.renderingOrder != y.renderingOrder) {
            return x.renderingOrder < y.renderingOrder;
        }
        // For opaque surfaces this is false both ways, which makes them equal. Blended ones go
        // from far to near by their centres, since each is laid over what is already drawn.
        return bx && viewDepth(view, x) > viewDepth(view, y);
    });

    // Lights (overlays are drawn unlit by the scene's lights, with the environment only).
    int count = 0;
    int shadowLight = -1;
    std::uint32_t lightMasks[kMaxLights] = {};
    int types[kMaxLights] = {};
    float colours[kMaxLights * 3] = {};
    float positions[kMaxLights * 3] = {};
    float directions[kMaxLights * 3] = {};
    float shapes[kMaxLights * 4] = {};
    // For overlays the loop does not run at all, so the count stays 0 and shadowLight stays -1.
    for (size_t i = 0; i < scene.lights.size() && count < kMaxLights && !overlay; ++i) {
        const FrameLight& light = scene.lights[i];
        // shadow.light is an index into the scene's lights, while the shader needs a place in the
        // packed arrays. If the casting light did not fit into the arrays, shadowLight stays -1
        // and the pass draws without a shadow.
        if (static_cast<int>(i) == shadow.light) {
            shadowLight = count;
        }
        types[count] = static_cast<int>(light.kind);
        lightMasks[count] = light.categoryMask;
        for (int a = 0; a < 3; ++a) {
            colours[count * 3 + a] = light.colour[static_cast<size_t>(a)];
            positions[count * 3 + a] = light.position[a];
            directions[count * 3 + a] = light.direction[a];
        }
        shapes[count * 4 + 0] = light.attenuationStart;
        shapes[count * 4 + 1] = light.attenuationEnd;
        shapes[count * 4 + 2] = light.innerConeCos;
        shapes[count * 4 + 3] = light.outerConeCos;
        ++count;
    }
    const bool shadowed = shadowLight >= 0 && shadow.depth != nullptr;
    if (shadowed) {
        shadow.depth->bind(kShadowUnit);
    } else {
        shadowPlaceholder_.bind(kShadowUnit);
    }
    // With no sampler object on the unit, the texture's own parameters apply. This matters most
    // for the shadow map, whose comparison mode is set on the texture and would be overridden by a
    // sampler left bound.
    glBindSampler(kShadowUnit, 0);
    const PrefilteredEnvironment* environment = scene.environment;
    if (environment != nullptr) {
        environment->specular.bind(kSpecularUnit);
    } else {
        // Binding black here keeps a texture from an earlier pass from being read in place of the
        // missing environment.
        blackCube_.bind(kSpecularUnit);
    }
    glBindSampler(kSpecularUnit, 0);
    brdfLookup.bind(kBRDFUnit);
    glBindSampler(kBRDFUnit, 0);
    // Overlays get no probe, even when the frame has one.
    const bool probe = scene.probe.has_value() && scene.probe->environment != nullptr && !overlay;
    if (probe) {
        scene.probe->environment->specular.bind(kProbeUnit);
    } else {
        blackCube_.bind(kProbeUnit);
    }
    glBindSampler(kProbeUnit, 0);

    // The pass's uniforms, given to each variant the first time this pass uses it.
    std::vector<const ShaderProgram*> prepared;
    // Picks the variant for a material, makes it current, and gives it the values shared by the
    // whole pass if this run has not done so yet. The list of prepared programs lasts for one run
    // only, because the view, lights and shadow may differ in the next.
    const auto use = [&](const SurfaceMaterial& material) -> ShaderProgram& {
        int mapMask = 0;
        const SurfaceMap* maps[] = {&material.baseColourMap, &material.metalnessMap,
                                    &material.roughnessMap,  &material.occlusionMap,
                                    &material.normalMap,     &material.emissionMap};
        for (int i = 0; i < 6; ++i) {
            mapMask |= maps[i]->texture != nullptr ? 1 << i : 0;
        }
        const bool backedBase =
            material.baseColourMap.texture != nullptr && material.baseColourMap.backing;
        // The environment, probe and shadow flags are the same for the whole run, so within it the
        // variants differ only by maps, shading model and backing.
        ShaderProgram& p = program({mapMask, material.model == SurfaceMaterial::Model::constant,
                                    environment != nullptr, probe, shadowLight >= 0, backedBase});
        p.use();
        if (std::find(prepared.begin(), prepared.end(), &p) != prepared.end()) {
            return p;
        }
        prepared.push_back(&p);
        p.setMatrix("viewProjection", view.viewProjection.m);
        p.set("cameraPosition", view.cameraPosition.x, view.cameraPosition.y,
              view.cameraPosition.z);
        p.set("lightCount", count);
        glUniform1iv(glGetUniformLocation(p.name(), "lightType"), kMaxLights, types);
        p.setVec3Array("lightColour", colours, kMaxLights);
        p.setVec3Array("lightPosition", positions, kMaxLights);
        p.setVec3Array("lightDirection", directions, kMaxLights);
        p.setVec4Array("lightShape", shapes, kMaxLights);
        p.set("shadowLight", shadowLight);
        if (shadowed) {
            const FrameLight& caster = scene.lights[static_cast<size_t>(shadow.light)];
            p.set("shadowDarkness", caster.shadowDarkness);
            // A radius below 1 counts as 1, so the spread is at least 0.5; a radius of 3 gives
            // 1.5.
            p.set("shadowSpread", std::max(caster.shadowRadius, 1.0f) / 2);
            p.setMatrix("shadowMatrix", shadow.worldToMap.m);
            p.set("shadowTexel", shadow.texel);
            p.set("shadowNormalOffset", shadow.normalOffset);
            p.set("shadowDepthBias", shadow.depthBias);
        }
        if (environment != nullptr) {
            p.set("specularLevels", static_cast<float>(environment->specular.levels()));
            p.setVec3Array("irradianceSH", environment->irradianceSH.data(), 9);
            p.set("environmentIntensity", scene.environmentIntensity);
        }
        if (probe) {
            const FrameProbe& probeInfo = *scene.probe;
            p.set("probeLevels", static_cast<float>(probeInfo.environment->specular.levels()));
            p.set("probeBoxMin", probeInfo.boxMin.x, probeInfo.boxMin.y, probeInfo.boxMin.z);
            p.set("probeBoxMax", probeInfo.boxMax.x, probeInfo.boxMax.y, probeInfo.boxMax.z);
            p.set("probePosition", probeInfo.position.x, probeInfo.position.y,
                  probeInfo.position.z);
            p.set("probeIntensity", probeInfo.intensity);
            p.set("probeParallax", probeInfo.parallaxCorrection ? 1 : 0);
        }
        return p;
    };

    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // In a reversed mapping larger depths are nearer, so the comparison turns round. Equal depth
    // passes in both cases, so a later surface at the same depth is drawn over an earlier one.
    glDepthFunc(view.depthMapping == DepthMapping::reversed ? GL_GEQUAL : GL_LEQUAL);
    for (const size_t index : order) {
        const SurfaceDraw& s = surfaces[index];
        const SurfaceMaterial& m = s.material;
        // The order holds every surface of the list, so the selection is applied again here.
        if (s.mesh == nullptr || s.opacity <= 0 || !selected(s)) {
            continue;
        }
        const bool blended = isBlended(s);
        if (blended && m.blend == SurfaceMaterial::Blend::add) {
            glEnable(GL_BLEND);
            // Adds the colour on top of what is there without darkening it. Since adding gives the
            // same sum in any order, the sorting matters little for these.
            glBlendFunc(GL_ONE, GL_ONE);
        } else if (blended && m.blend == SurfaceMaterial::Blend::alpha) {
            glEnable(GL_BLEND);
            // Premultiplied source over; motion is taken from the surface drawn over it.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            // Set explicitly because the surface before may have turned blending on.
            glDisable(GL_BLEND);
        }
        if (m.depthTest && !overlay) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // Overlays neither test nor write depth, so among themselves they cover each other purely
        // by drawing order.
        glDepthMask(m.depthWrite && !overlay ? GL_TRUE : GL_FALSE);
        const auto channel = [&](size_t i) { return m.colourWrite[i] ? GL_TRUE : GL_FALSE; };
        glColorMask(channel(0), channel(1), channel(2), channel(3));
        // Makes the variant current, so it must come before the uniforms below, which go to the
        // program in use.
        ShaderProgram& p = use(m);
        // One bit for each packed light whose categories overlap the surface's: lights 0 and 2
        // give 5. A material not lit by lights leaves it at 0, while the environment still
        // applies.
        int lightMask = 0;
        for (int i = 0; i < count && m.litByLights; ++i) {
            if ((lightMasks[i] & s.categoryMask) != 0) {
                lightMask |= 1 << i;
            }
        }
        p.set("lightMask", lightMask);
        if (m.doubleSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }

        p.setMatrix("model", s.world.m);
        // Normals need a matrix of their own, since a non-uniform scale in the world matrix would
        // tilt them off the surface.
        const auto normal = frame_math::normalMatrix(s.world);
        p.setMatrix3("normalMatrix", normal.data());
        // Last frame's camera and last frame's node matrix together give where the surface was
        // before; against the current position this yields motion from both.
        const Matrix4 previous = view.previousViewProjection * s.previousWorld;
        p.setMatrix("previousModelViewProjection", previous.m);
        p.set("opacity", s.opacity);
        p.set("transmission", m.transmission);
        p.set("display", m.display ? 1.0f : 0.0f);
        p.set("baseColourFactor", m.baseColour[0], m.baseColour[1], m.baseColour[2],
              m.baseColour[3]);
        p.set("emissionFactor", m.emission[0], m.emission[1], m.emission[2]);
        p.set("metalnessFactor", m.metalness);
        p.set("roughnessFactor", m.roughness);
        p.set("occlusionStrength", m.occlusionStrength);
        p.set("occlusionFactor", m.occlusion);
        p.set("normalStrength", m.normalStrength);
        // The same condition as for the variant's backing flag, so the uniform is set exactly when
        // the shader was built to use it.
        if (m.baseColourMap.texture != nullptr && m.baseColourMap.backing) {
            const std::array<float, 4>& backing = *m.baseColourMap.backing;
            p.set("baseBacking", backing[0], backing[1], backing[2], backing[3]);
        }
        const SurfaceMap* maps[] = {&m.baseColourMap, &m.metalnessMap, &m.roughnessMap,
                                    &m.occlusionMap,  &m.normalMap,    &m.emissionMap};
        float transforms[6 * 9];
        for (int i = 0; i < 6; ++i) {
            if (maps[i]->texture != nullptr) {
                bindMap(i, *maps[i]);
            }
            // Copied for slots without a texture too, so that all 54 floats are defined when the
            // array is uploaded.
            std::copy(maps[i]->transform.begin(), maps[i]->transform.end(), transforms + i * 9);
        }
        glUniformMatrix3fv(glGetUniformLocation(p.name(), "mapTransform"), 6, GL_FALSE, transforms);
        s.mesh->bind();
        s.mesh->drawElement(s.element);
    }
    // Samplers stay bound to their units and would override the parameters of whatever textures a
    // later pass binds there.
    for (int i = 0; i < 6; ++i) {
        glBindSampler(static_cast<GLuint>(i), 0);
    }
    // The colour and depth masks also limit glClear, so a mask left by the last surface could keep
    // a later pass from clearing its target.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

}  // namespace mirel::engine
