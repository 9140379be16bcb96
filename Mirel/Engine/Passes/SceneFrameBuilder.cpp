/*
 * Flattens a snapshot of a scene into one frame of lights, surface draws, a probe, an environment
 * and a background, fetching textures and meshes from the resource cache on the way. build takes a
 * snapshot and passes it to resolve, which pins its images, walks its nodes in order, adds default
 * lighting, calls the caller's hook, and then resolves probe, environment and background. The
 * matrices and view one resolve stores are the previous-frame values of the next, so frames must
 * be resolved in the order they are shown. The cache is held by reference and must outlive the
 * builder.
 */
#include "Mirel/Engine/Passes/SceneFrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::engine {
namespace {

// A light of intensity 1000 gives a white diffuse surface facing it the brightness an
// environment of intensity 1 gives it: irradiance pi.
constexpr float kLightScale = std::numbers::pi_v<float> / 1000;

// Clamp leaves the switch rather than returning, so a value outside the enumeration also ends at
// GL_CLAMP_TO_EDGE.
GLenum wrap(WrapMode mode) {
    switch (mode) {
        case WrapMode::repeat:
            return GL_REPEAT;
        case WrapMode::mirror:
            return GL_MIRRORED_REPEAT;
        case WrapMode::clamp:
            break;
    }
    return GL_CLAMP_TO_EDGE;
}

// GL folds the filter within a level and the filter between levels into one enum. Linear with mip
// none gives GL_LINEAR, which reads the base level only; nearest with mip linear gives
// GL_NEAREST_MIPMAP_LINEAR. A filter of none counts as nearest.
GLenum minification(FilterMode filter, FilterMode mip) {
    const bool nearest = filter == FilterMode::nearest || filter == FilterMode::none;
    switch (mip) {
        case FilterMode::none:
            return nearest ? GL_NEAREST : GL_LINEAR;
        case FilterMode::nearest:
            return nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        case FilterMode::linear:
            break;
    }
    return nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
}

// What one material slot contributes: a factor and an optional map.
struct Slot {
    std::array<float, 4> factor;
    SurfaceMap map;
};

// The first source present wins: image, then colour, then number. With none of them the fallback
// is returned as it is, without the intensity. The intensity scales the three colour channels and
// leaves alpha alone, so a number of 0.5 at intensity 0.5 gives {0.25, 0.25, 0.25, 1}.
Slot slot(const MaterialProperty& property, std::array<float, 4> fallback,
          ResourceCache& resources) {
    Slot result{fallback, {}};
    const float k = property.intensity;
    if (property.image) {
        result.map.texture = resources.texture(*property.image);
        result.factor = {k, k, k, 1};
        // Elements 0, 1, 4 and 5 are the linear part and 12 and 13 the translation, so u becomes
        // m[0] * u + m[4] * v + m[12]. The nine floats stay in column order, because SurfacePass
        // uploads them without transposing.
        const Matrix4& t = property.contentsTransform;
        // The 2D affine part of the contents transform, acting on (u, v, 1).
        result.map.transform = {t.m[0], t.m[1], 0, t.m[4], t.m[5], 0, t.m[12], t.m[13], 1};
        result.map.wrapS = wrap(property.wrapS);
        result.map.wrapT = wrap(property.wrapT);
        result.map.minification = minification(property.minificationFilter, property.mipFilter);
        result.map.magnification =
            property.magnificationFilter == FilterMode::linear ? GL_LINEAR : GL_NEAREST;
        if (property.backing) {
            // Stored premultiplied: red 1 at alpha 0.5 is kept as 0.5.
            const Color& b = *property.backing;
            result.map.backing = {b.red * b.alpha, b.green * b.alpha, b.blue * b.alpha, b.alpha};
        }
        // When the cache gives no texture, the slot acts as if it had no source: the fallback
        // replaces the intensity factor, and the backing goes because there is no map to lay over
        // it.
        if (result.map.texture == nullptr) {
            result.factor = fallback;
            result.map.backing.reset();
        }
    } else if (property.color) {
        const Color& c = *property.color;
        result.factor = {c.red * k, c.green * k, c.blue * k, c.alpha};
    } else if (property.number) {
        const float n = *property.number * k;
        result.factor = {n, n, n, 1};
    }
    return result;
}

// The second argument of each slot call is the value used when the property is unset: white base
// colour, metalness 0, roughness 0.5, full occlusion factor, black emission. Metalness and
// roughness take the first channel of the factor, so a colour set there counts by its red alone.
SurfaceMaterial surfaceMaterial(const Material& material, ResourceCache& resources) {
    SurfaceMaterial m;
    m.model = material.lightingModel == LightingModel::constant
                  ? SurfaceMaterial::Model::constant
                  : SurfaceMaterial::Model::physicallyBased;
    const Slot base = slot(material.baseColor, {1, 1, 1, 1}, resources);
    m.baseColour = base.factor;
    m.baseColourMap = base.map;
    const Slot metal = slot(material.metalness, {0, 0, 0, 1}, resources);
    m.metalness = metal.factor[0];
    m.metalnessMap = metal.map;
    const Slot rough = slot(material.roughness, {0.5f, 0.5f, 0.5f, 1}, resources);
    m.roughness = rough.factor[0];
    m.roughnessMap = rough.map;
    const Slot occlusion = slot(material.ambientOcclusion, {1, 1, 1, 1}, resources);
    m.occlusionMap = occlusion.map;
    // With a map, the intensity becomes the strength and the plain factor stays 1; without one,
    // the strength is 1 and the factor carries the value. A map at intensity 0.5 gives strength
    // 0.5 and factor 1, while a number of 0.8 at intensity 0.5 gives strength 1 and factor 0.4.
    // The intensity is thus applied once in either case.
    m.occlusionStrength =
        occlusion.map.texture != nullptr ? material.ambientOcclusion.intensity : 1;
    m.occlusion = occlusion.map.texture != nullptr ? 1 : occlusion.factor[0];
    const Slot normal = slot(material.normal, {0, 0, 1, 1}, resources);
    m.normalMap = normal.map;
    // Taken from the property itself, since the normal slot contributes nothing but its map.
    m.normalStrength = material.normal.intensity;
    const Slot emission = slot(material.emission, {0, 0, 0, 1}, resources);
    m.emission = {emission.factor[0], emission.factor[1], emission.factor[2]};
    m.emissionMap = emission.map;
    m.transmission = std::clamp(material.transmission, 0.0f, 1.0f);
    m.litByLights = material.isLitByLights;
    m.display = material.isDisplay;
    m.doubleSided = material.isDoubleSided;
    // Says only what the material itself asks for; addSurfaces also sets it when the node's or the
    // material's opacity makes the draw translucent.
    m.blended = material.isTransparent();
    // Blend modes other than add and replace end up as alpha.
    m.blend = material.blendMode == BlendMode::add       ? SurfaceMaterial::Blend::add
              : material.blendMode == BlendMode::replace ? SurfaceMaterial::Blend::replace
                                                         : SurfaceMaterial::Blend::alpha;
    m.depthTest = material.readsFromDepthBuffer;
    m.depthWrite = material.writesToDepthBuffer;
    const std::uint8_t mask = material.colorWriteMask;
    m.colourWrite = {(mask & colorMaskRed) != 0, (mask & colorMaskGreen) != 0,
                     (mask & colorMaskBlue) != 0, (mask & colorMaskAlpha) != 0};
    return m;
}

// Resolves the snapshot's nodes, in drawing order, into the frame's lights, probe and surfaces.
struct FrameSceneResolve {
    // The reference members point at objects owned by SceneFrameBuilder::resolve or its caller, so
    // this must not outlive that call. The previous matrices are only read and the current ones
    // only written, which keeps the two frames apart during the walk.
    const FrameSnapshot& snapshot;
    ResourceCache& resources;
    FrameScene& frame;
    const std::unordered_map<std::uint64_t, Matrix4>& previousWorlds;
    std::unordered_map<std::uint64_t, Matrix4>& currentWorlds;

    // Nodes with a reflection probe, in drawing order: the first whose environment has a source
    // lights the frame, resolved after the surfaces.
    std::vector<const FrameSnapshotNode*> probeNodes;

    // The pointers in probeNodes lead into the snapshot's node list, which must therefore stay
    // unchanged until this has run. When no candidate has an environment, frame.probe stays empty.
    void resolveProbe() {
        for (const FrameSnapshotNode* node : probeNodes) {
            const ReflectionProbe& probe = *node->reflectionProbe;
            const PrefilteredEnvironment* environment = resources.environment(probe.environment);
            if (environment == nullptr) {
                continue;
            }
            // The extent is in the node's own space, while the frame wants the box and the probe
            // position in world space.
            const Box box = probe.extent.transformed(node->world);
            FrameProbe p;
            p.environment = environment;
            p.position = node->world.translationPart();
            p.boxMin = box.minimum;
            p.boxMax = box.maximum;
            // Both intensities apply: a probe at 2 with an environment at 0.5 gives 1.
            p.intensity = probe.intensity * probe.environment.intensity;
            p.parallaxCorrection = probe.parallaxCorrection;
            frame.probe = p;
            return;
        }
    }

    void resolve(const FrameSnapshotNode& node) {
        const Matrix4& world = node.world;
        // Recorded for every node visited, even one with nothing to draw now, so that geometry it
        // gains by the next frame already has a previous matrix.
        currentWorlds[node.id] = world;
        if (node.light && !node.overlay) {
            const Light& light = *node.light;
            FrameLight l;
            l.kind = FrameLight::Kind::directional;
            // By kLightScale an intensity of 1000 gives pi and 500 gives about 1.57 for a white
            // light.
            const float k = light.intensity * kLightScale;
            l.colour = {light.color.red * k, light.color.green * k, light.color.blue * k};
            // A light shines along its node's negative z axis. The result is normalised because
            // the world matrix may scale.
            l.direction = world.transformDirection({0, 0, -1}).normalized();
            l.castsShadow = light.castsShadow;
            // Of the shadow colour only the alpha counts, as the darkness of the shadow.
            l.shadowDarkness = std::clamp(light.shadowColor.alpha, 0.0f, 1.0f);
            l.shadowMapSize = light.shadowMapSize;
            l.shadowRadius = light.shadowRadius;
            l.shadowBias = light.shadowBias;
            l.orthographicScale = light.orthographicScale;
            l.categoryMask = light.categoryMask;
            frame.lights.push_back(l);
        }
        if (node.reflectionProbe && !node.overlay) {
            probeNodes.push_back(&node);
        }
        if (node.geometry) {
            addSurfaces(node, *node.geometry);
        }
    }

    // Makes one draw for each element that has indices. All draws of a node share its bounds,
    // centre and radius, which later serve for sorting, row culling and fitting the shadow map.
    void addSurfaces(const FrameSnapshotNode& node, const FrameSnapshotGeometry& geometry) {
        const MeshData* data = geometry.mesh.get();
        // Data that is present but has no elements or positions ends here, before any upload. A
        // null pointer is a different case and goes on to the cache.
        if (data != nullptr && (data->elements.empty() || data->positions.empty())) {
            return;
        }
        // Without data the geometry released it to the GPU copy made before.
        const GPUMesh* uploaded =
            resources.mesh(geometry.id, geometry.version, data, geometry.releasing.get());
        if (uploaded == nullptr || uploaded->vertexCount() == 0) {
            return;
        }
        const GPUMesh& mesh = *uploaded;
        const Box bounds = geometry.bounds.transformed(node.world);
        const Vector3 centre = bounds.center();
        // Half the diagonal of the world box, so the sphere encloses it: a box of side 2 gives
        // about 1.73. Empty bounds give 0, which the surface pass reads as unknown and never
        // culls.
        const float radius = bounds.isEmpty() ? 0 : bounds.size().length() / 2;
        const auto previous = previousWorlds.find(node.id);
        // Each material is resolved once per frame however many elements use it.
        std::unordered_map<int, SurfaceMaterial> resolved;
        for (int i = 0; i < mesh.elementCount(); ++i) {
            if (mesh.elementIndexCount(i) == 0) {
                continue;
            }
            SurfaceDraw s;
            s.mesh = &mesh;
            s.element = i;
            s.world = node.world;
            // A node not seen in the last stored frame uses its current matrix as the previous one
            // and so shows no motion, instead of streaking in from somewhere else.
            s.previousWorld = previous != previousWorlds.end() ? previous->second : node.world;
            // Elements wrap around the material list: with two materials, element 4 uses entry 0.
            // Without materials the index is -1, and the draw keeps a default SurfaceMaterial and
            // a transparency of 1.
            const int index =
                geometry.materials.empty()
                    ? -1
                    : geometry.materials[static_cast<size_t>(i) % geometry.materials.size()];
            const Material* material = index >= 0 ? &snapshot.materials[index] : nullptr;
            if (material != nullptr) {
                auto found = resolved.find(index);
                if (found == resolved.end()) {
                    found = resolved.emplace(index, surfaceMaterial(*material, resources)).first;
                }
                s.material = found->second;
            }
            const float transparency = material != nullptr ? material->transparency : 1;
            // Node and material opacity multiply, so 0.5 and 0.5 give 0.25.
            s.opacity = node.opacity * transparency;
            // s.material is a copy, so marking it blended here leaves the entry in resolved as the
            // material gave it.
            s.material.blended = s.material.blended || s.opacity < 1;
            s.renderingOrder = node.renderingOrder;
            s.castsShadow = node.castsShadow;
            s.categoryMask = node.categoryMask;
            s.centre = centre;
            s.radius = radius;
            s.bounds = geometry.bounds;
            (node.overlay ? frame.overlays : frame.surfaces).push_back(s);
        }
    }
};

}  // namespace

SceneFrameBuilder::SceneFrameBuilder(ResourceCache& resources) : resources_(resources) {}

// Both parts are cleared together; clearing one alone would leave the next frame with either
// camera motion or object motion.
void SceneFrameBuilder::forgetMotion() {
    previousWorlds_.clear();
    previousView_.reset();
}

// The temporary snapshot lives until resolve has returned, long enough for the node pointers kept
// during the walk.
FrameScene SceneFrameBuilder::build(const Scene& scene, const Node& cameraNode,
                                    MotionHistory history) {
    return resolve(FrameSnapshot::take(scene, cameraNode), history);
}

FrameScene SceneFrameBuilder::resolve(
    const FrameSnapshot& snapshot, MotionHistory history,
    const std::function<void(const FrameScene&)>& surfacesResolved) {
    // Images are uploaded as the snapshot saw them, so a frame shows one instant of the scene.
    std::unordered_map<std::uint64_t, Image::Snapshot> pinned;
    // emplace keeps the first entry for an image id, so repeated uses of one image all resolve to
    // the same data and version.
    for (const FrameSnapshot::ImageUse& use : snapshot.images) {
        pinned.emplace(use.image->id(), Image::Snapshot{use.data, use.version});
    }
    resources_.pinImages(std::move(pinned));
    // The destructor unpins on every way out, including an exception from the surfacesResolved
    // callback, so the cache is not left with this frame's images pinned.
    struct Unpin {
        ResourceCache& resources;
        ~Unpin() { resources.unpinImages(); }
    } unpin{resources_};
    FrameScene frame;
    const Camera& camera = snapshot.camera;
    const Matrix4& cameraWorld = snapshot.cameraWorld;
    frame.camera.view = cameraWorld.inverse();
    // Without a stored view the previous view equals the current one, which means no camera
    // motion.
    frame.camera.previousView = previousView_.value_or(frame.camera.view);
    // Converted to radians: 60 degrees becomes about 1.047.
    frame.camera.verticalFieldOfView = camera.fieldOfViewDegrees * std::numbers::pi_v<float> / 180;
    frame.camera.near = snapshot.zNear;
    frame.camera.far = snapshot.zFar;
    frame.camera.effects = camera.effects;

    std::unordered_map<std::uint64_t, Matrix4> currentWorlds;
    FrameSceneResolve walk{snapshot, resources_, frame, previousWorlds_, currentWorlds, {}};
    for (const FrameSnapshotNode& node : snapshot.nodes) {
        walk.resolve(node);
    }

    if (snapshot.defaultLightingEnabled) {
        // A key light from the camera and a soft ambient term.
        FrameLight key;
        // Shines the way the camera looks. Its 0.9 pi per channel is what kLightScale gives a
        // white light of intensity 900, and the ambient term below adds 0.1.
        key.direction = cameraWorld.transformDirection({0, 0, -1}).normalized();
        key.colour = {0.9f * std::numbers::pi_v<float>, 0.9f * std::numbers::pi_v<float>,
                      0.9f * std::numbers::pi_v<float>};
        // The default lights go in front of the scene's own, at 0 and 1, so they stay within the
        // limited number of lights the surface pass takes. This moves the scene's lights up by
        // two, so an index into the list is valid only from here on.
        frame.lights.insert(frame.lights.begin(), key);
        FrameLight ambient;
        ambient.kind = FrameLight::Kind::ambient;
        ambient.colour = {0.1f, 0.1f, 0.1f};
        frame.lights.insert(frame.lights.begin() + 1, ambient);
    }

    if (surfacesResolved) {
        surfacesResolved(frame);
    }
    walk.resolveProbe();
    frame.environment = resources_.environment(snapshot.lightingEnvironment);
    frame.environmentIntensity = snapshot.lightingEnvironment.intensity;

    const Background& background = snapshot.background;
    frame.background.intensity = background.intensity;
    frame.background.colour = {background.color.red, background.color.green, background.color.blue,
                               background.color.alpha};
    switch (background.kind) {
        case BackgroundKind::none:
            frame.background.kind = FrameBackground::Kind::none;
            break;
        case BackgroundKind::color:
            frame.background.kind = FrameBackground::Kind::colour;
            break;
        case BackgroundKind::image:
        case BackgroundKind::equirectangular:
        case BackgroundKind::cubeMap: {
            const GLTexture* texture =
                background.image ? resources_.texture(*background.image) : nullptr;
            frame.background.texture = texture;
            const bool cube = texture != nullptr && texture->kind() == GLTexture::Kind::cube;
            if (background.kind == BackgroundKind::image) {
                frame.background.kind = FrameBackground::Kind::image;
            } else {
                // The kind follows the texture that was obtained, not the one declared: a cubeMap
                // background whose texture is not a cube is treated as equirectangular.
                frame.background.kind =
                    cube ? FrameBackground::Kind::cube : FrameBackground::Kind::equirectangular;
            }
            // Overrides the kind chosen above, so a background with no image or no texture becomes
            // none and no later pass has to draw from a null texture.
            if (texture == nullptr) {
                frame.background.kind = FrameBackground::Kind::none;
            }
            break;
        }
    }
    // Done last, because the walk reads previousWorlds_ through a reference. Replacing the whole
    // map also drops nodes that were not in this snapshot. With keep, the matrices gathered here
    // are discarded, and a redraw sees the same motion as before.
    if (history == MotionHistory::advance) {
        previousWorlds_ = std::move(currentWorlds);
        previousView_ = frame.camera.view;
    }
    return frame;
}

}  // namespace mirel::engine
