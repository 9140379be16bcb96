// Our renderer and Filament (Debian's libfilament-dev, used here only) drawing the same reference
// scene with the features both have: physically based materials, image-based lighting from the
// same sky, a shadow-casting sun, 4x multisampling and tone mapping. Filament needs an X display;
// bench/run-renderer-comparison runs this under Xvfb.
//
// The two are made to show the same picture before they are timed:
//   - both frames are read back upright (Filament's read-back already runs from the top row);
//   - each engine gets the screen pictures the way it samples them (Filament's materials flip the
//     V coordinate, so its pictures are uploaded bottom row first);
//   - Filament's camera is exposed kFilamentStopsDown stops below its default through its shutter
//     speed, which brings its mean brightness to ours (its one-argument exposure clamps the
//     sensitivity and cannot reach that far).
// BM_CompareToneMappedFrames renders one tone-mapped 1280 x 720 frame with each, saves them as
// ours.png and filament.png in $MIREL_COMPARISON_OUTPUT (else renderer-comparison/ in the working
// folder), and reports both mean brightnesses, their gap in percent (an error past 2%) and the
// mean difference per channel (8-bit sRGB levels). BM_FrameTimes then times both renderers in one
// run, one frame of each in turn, and reports our frame time over Filament's as `ratio`.
#include <benchmark/benchmark.h>
#include <filamat/MaterialBuilder.h>
#include <filament-iblprefilter/IBLPrefilterContext.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <geometry/SurfaceOrientation.h>
#include <stb_image_write.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/Renderer.h"

namespace {

namespace fl = filament;
using namespace filament::math;
using mirel::engine::Geometry;
using mirel::engine::Node;

// Filament's exposure below its default (f/16, 1/125 s, ISO 100) that matches our mean brightness.
constexpr double kFilamentStopsDown = 1.77;
// The camera's starting exposure. The constructor passes aperture and sensitivity on unchanged and
// shortens only the shutter time.
constexpr float kFilamentAperture = 16;
constexpr float kFilamentShutterSpeed = 1.0f / 125.0f;
constexpr float kFilamentSensitivity = 100;
// The largest gap between the two mean brightnesses, in percent, for the images to count as
// matched.
constexpr double kMatchedMeanGapPercent = 2;

// Fragment code for every surface without a picture. The names after materialParams must match the
// parameters declared in buildMaterial and set in addRenderable.
constexpr const char* kLitMaterial = R"(
void material(inout MaterialInputs material) {
    prepareMaterial(material);
    material.baseColor.rgb = materialParams.baseColor;
    material.metallic = materialParams.metallic;
    material.roughness = materialParams.roughness;
}
)";
// As the lit material, with the picture added as emitted light. The fourth component of emissive
// is Filament's exposure weight: 0 keeps the picture's brightness independent of the camera's
// exposure, so the stops taken off for matching do not darken it.
constexpr const char* kScreenMaterial = R"(
void material(inout MaterialInputs material) {
    prepareMaterial(material);
    material.baseColor.rgb = materialParams.baseColor;
    material.metallic = materialParams.metallic;
    material.roughness = materialParams.roughness;
    material.emissive = vec4(texture(materialParams_screen, getUV0()).rgb, 0.0);
}
)";

// Compiles a material from source at run time, for desktop OpenGL only, which is the backend the
// engine is created with. MaterialBuilder::init() must have run before. The engine owns the
// returned material.
fl::Material* buildMaterial(fl::Engine& engine, const char* source, bool screen) {
    filamat::MaterialBuilder builder;
    builder.name(screen ? "screen" : "lit")
        .targetApi(filamat::MaterialBuilder::TargetApi::OPENGL)
        .platform(filamat::MaterialBuilder::Platform::DESKTOP)
        .shading(fl::Shading::LIT)
        .parameter(filamat::MaterialBuilder::UniformType::FLOAT3, "baseColor")
        .parameter(filamat::MaterialBuilder::UniformType::FLOAT, "metallic")
        .parameter(filamat::MaterialBuilder::UniformType::FLOAT, "roughness")
        .material(source);
    // Only the screen material asks for texture coordinates and a sampler, so the "screen"
    // parameter exists on its instances alone.
    if (screen) {
        builder.require(fl::VertexAttribute::UV0)
            .parameter(filamat::MaterialBuilder::SamplerType::SAMPLER_2D, "screen");
    }
    filamat::Package package = builder.build(engine.getJobSystem());
    return fl::Material::Builder().package(package.getData(), package.getSize()).build(engine);
}

// Copies column by column, since r[c] is a column in Filament's matrices and the source is read as
// c * 4 + row. Element 12, for example, lands in column 3, row 0.
mat4f toFilament(const mirel::engine::Matrix4& m) {
    mat4f r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r[c][row] = m.m[c * 4 + row];
        }
    }
    return r;
}

// The reference scene rebuilt in Filament.
class FilamentScene {
public:
    // Builds everything in the order it depends on: engine, view and camera, then the materials,
    // then the light, and last the renderables, which need the materials to exist. The reference
    // is only read here and no reference to it is kept.
    FilamentScene(const mirel::engine::test::ReferenceScene& reference, int width, int height)
        : width_(width), height_(height) {
        engine_ = fl::Engine::create(fl::Engine::Backend::OPENGL);
        // Given a size instead of a native window, Filament makes a headless swap chain, so no
        // window has to be opened.
        swapChain_ = engine_->createSwapChain(static_cast<uint32_t>(width),
                                              static_cast<uint32_t>(height), 0);
        renderer_ = engine_->createRenderer();
        scene_ = engine_->createScene();
        view_ = engine_->createView();
        cameraEntity_ = utils::EntityManager::get().create();
        camera_ = engine_->createCamera(cameraEntity_);
        view_->setScene(scene_);
        view_->setCamera(camera_);
        view_->setViewport({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
        // Four samples match the x4 multisampling of our request. Post-process anti-aliasing and
        // dithering are switched off because either would change pixels and add work beyond the
        // features being compared.
        view_->setSampleCount(4);
        view_->setAntiAliasing(fl::View::AntiAliasing::NONE);
        view_->setDithering(fl::View::Dithering::NONE);
        camera_->setProjection(60, double(width) / height, 0.1, 50, fl::Camera::Fov::VERTICAL);
        // Filament takes the camera's place in the world here, not the view matrix, so the world
        // transform goes in without being inverted.
        camera_->setModelMatrix(toFilament(reference.camera->worldTransform()));
        // Each stop halves the light. 2 to the power 1.77 is about 3.41, so 1/125 s becomes about
        // 1/426 s.
        camera_->setExposure(
            kFilamentAperture,
            kFilamentShutterSpeed / static_cast<float>(std::exp2(kFilamentStopsDown)),
            kFilamentSensitivity);

        // The material compiler has to be initialised before the first buildMaterial; the
        // destructor holds the matching shutdown.
        filamat::MaterialBuilder::init();
        lit_ = buildMaterial(*engine_, kLitMaterial, false);
        screen_ = buildMaterial(*engine_, kScreenMaterial, true);
        addEnvironment(*reference.scene.lightingEnvironment.image);
        addSun();
        // Walks the node tree and turns each node with geometry into one flat Filament entity.
        // Nodes without geometry, such as one that only groups others, add nothing.
        reference.scene.root().visit([this](const Node& node) {
            if (node.geometry) {
                addRenderable(node);
            }
            return true;
        });
    }

    // Entities go first, while the engine that holds their components is still alive. Buffers,
    // textures, materials and the view have no destroy call of their own: they are released with
    // the engine.
    ~FilamentScene() {
        for (utils::Entity entity : entities_) {
            engine_->destroy(entity);
        }
        fl::Engine::destroy(&engine_);
        filamat::MaterialBuilder::shutdown();
    }

    // Draws exactly one frame per call. beginFrame returns false when Filament would rather skip a
    // frame, so it is asked again until it agrees; a skipped frame would otherwise count as a very
    // fast one. The wait at the end keeps the frame's submitted work inside the time that
    // secondsOf measures.
    void render() {
        while (!renderer_->beginFrame(swapChain_)) {
        }
        renderer_->render(view_);
        renderer_->endFrame();
        engine_->flushAndWait();
    }

    // One frame read back: 8-bit sRGB RGBA rows from the top.
    std::vector<std::uint8_t> capture() {
        // The destination of the asynchronous read-back. Filament writes into `pixels` and then
        // calls back with the address of this struct, so neither may move or be resized until
        // `done` is set.
        struct ReadBack {
            std::vector<std::uint8_t> pixels;
            bool done = false;
        } readBack;
        readBack.pixels.resize(static_cast<size_t>(width_) * height_ * 4);
        while (!renderer_->beginFrame(swapChain_)) {
        }
        renderer_->render(view_);
        // The read has to be requested between beginFrame and endFrame, while the frame's swap
        // chain is current. It only queues the copy: the bytes are valid once the callback has
        // run.
        renderer_->readPixels(
            0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
            fl::backend::PixelBufferDescriptor(
                readBack.pixels.data(), readBack.pixels.size(), fl::backend::PixelDataFormat::RGBA,
                fl::backend::PixelDataType::UBYTE,
                [](void*, size_t, void* user) { static_cast<ReadBack*>(user)->done = true; },
                &readBack));
        renderer_->endFrame();
        // Each flush gives Filament a chance to finish the copy and run the callback on this
        // thread. The bound of 100 turns a read-back that never arrives into an exception instead
        // of an endless loop.
        for (int attempt = 0; attempt < 100 && !readBack.done; ++attempt) {
            engine_->flushAndWait();
        }
        if (!readBack.done) {
            throw std::runtime_error("Filament did not read the frame back");
        }
        // Filament's read-back runs from the top row, as images do.
        return std::move(readBack.pixels);
    }

private:
    // Turns the sky picture into Filament's two forms of it: a sharp cube map for the background
    // and a prefiltered one for reflections. The picture has to hold four 32-bit floats per pixel,
    // since it is uploaded as RGBA FLOAT.
    void addEnvironment(const mirel::engine::Image& sky) {
        const auto snapshot = sky.snapshot();
        const auto& data = *snapshot.data;
        // setImage returns before the pixels are consumed, so the upload gets a heap copy of its
        // own, which the callback deletes once Filament is done with it.
        auto* pixels = new std::vector<std::uint8_t>(data.bytes);
        fl::Texture* equirectangular = fl::Texture::Builder()
                                           .width(static_cast<uint32_t>(data.width))
                                           .height(static_cast<uint32_t>(data.height))
                                           .levels(0xff)
                                           .format(fl::Texture::InternalFormat::RGBA16F)
                                           .sampler(fl::Texture::Sampler::SAMPLER_2D)
                                           .build(*engine_);
        equirectangular->setImage(
            *engine_, 0,
            fl::Texture::PixelBufferDescriptor(
                pixels->data(), pixels->size(), fl::Texture::Format::RGBA, fl::Texture::Type::FLOAT,
                [](void*, size_t, void* user) {
                    delete static_cast<std::vector<std::uint8_t>*>(user);
                },
                pixels));
        // The smaller levels must exist before the conversion to a cube map below, which samples
        // this texture; level 0 has to be uploaded first.
        equirectangular->generateMipmaps(*engine_);
        // The context and its two filters are needed only for this conversion and end with the
        // function. The cube maps they fill belong to the engine and live on.
        IBLPrefilterContext context(*engine_);
        IBLPrefilterContext::EquirectangularToCubemap toCube(context);
        IBLPrefilterContext::SpecularFilter specular(context);
        // The cubes are colour attachments as well as textures because the filters render into
        // their faces.
        const auto makeCube = [this](uint8_t levels) {
            return fl::Texture::Builder()
                .sampler(fl::Texture::Sampler::SAMPLER_CUBEMAP)
                .format(fl::Texture::InternalFormat::R11F_G11F_B10F)
                .usage(fl::Texture::Usage::SAMPLEABLE | fl::Texture::Usage::COLOR_ATTACHMENT)
                .width(256)
                .height(256)
                .levels(levels)
                .build(*engine_);
        };
        // Nine levels are the full chain of a 256-pixel face, from 256 down to 1. The reflection
        // cube has five, 256 down to 16, which hold the increasingly blurred reflections of
        // rougher surfaces.
        fl::Texture* cube = toCube(equirectangular, makeCube(9));
        fl::Texture* reflections = specular({}, cube, makeCube(5));
        // A sky-blue ambient term as the irradiance; only its cost matters here.
        const float3 sh[9] = {{0.5f, 0.6f, 0.8f}, {0, 0.1f, 0}, {}, {}, {}, {}, {}, {}, {}};
        // Three bands of spherical harmonics need exactly the nine coefficients of `sh`.
        indirect_ = fl::IndirectLight::Builder()
                        .reflections(reflections)
                        .irradiance(3, sh)
                        .intensity(30000)
                        .build(*engine_);
        scene_->setIndirectLight(indirect_);
        // The background uses the unfiltered cube, so the sky is drawn sharp while the surfaces
        // reflect the filtered one.
        skybox_ = fl::Skybox::Builder().environment(cube).build(*engine_);
        scene_->setSkybox(skybox_);
    }

    void addSun() {
        utils::Entity sun = utils::EntityManager::get().create();
        fl::LightManager::ShadowOptions shadows;
        shadows.mapSize = 2048;
        // The direction is the way the light travels: a negative y sends it downwards. The sun is
        // recorded in entities_ like the renderables, so the destructor removes it too.
        fl::LightManager::Builder(fl::LightManager::Type::DIRECTIONAL)
            .color({1, 1, 1})
            .intensity(70000)
            .direction({0.6f, -0.75f, -0.3f})
            .castShadows(true)
            .shadowOptions(shadows)
            .build(*engine_, sun);
        scene_->addEntity(sun);
        entities_.push_back(sun);
    }

    // The Filament side of one geometry: a vertex buffer shared by all its elements, and for each
    // element an index buffer with its number of indices, in the order of the mesh's elements.
    struct Buffers {
        fl::VertexBuffer* vertices = nullptr;
        std::vector<std::pair<fl::IndexBuffer*, size_t>> elements;
    };

    // Uploads a geometry the first time it is met and returns the cached buffers for every later
    // node that shares it. The returned reference stays valid while others are added, because a
    // std::map does not move its entries.
    const Buffers& buffers(const Geometry& geometry) {
        auto found = buffers_.find(geometry.id());
        if (found != buffers_.end()) {
            return found->second;
        }
        const auto& mesh = geometry.mesh();
        const size_t count = mesh.positions.size();
        std::vector<uint3> triangles;
        for (const auto& element : mesh.elements) {
            for (size_t i = 0; i + 2 < element.indices.size(); i += 3) {
                triangles.push_back(
                    {element.indices[i], element.indices[i + 1], element.indices[i + 2]});
            }
        }
        // Positions and texture coordinates are on the heap because their upload outlives this
        // function; the callbacks delete them. The normals stay local, as they are used up before
        // it returns.
        auto* positions = new std::vector<float3>(count);
        auto* uvs = new std::vector<float2>(count);
        std::vector<float3> normals(count);
        for (size_t i = 0; i < count; ++i) {
            (*positions)[i] = {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z};
            normals[i] = {mesh.normals[i].x, mesh.normals[i].y, mesh.normals[i].z};
            // A mesh without texture coordinates keeps zeros here, so that one vertex layout
            // serves every mesh.
            if (!mesh.textureCoordinates.empty()) {
                (*uvs)[i] = {mesh.textureCoordinates[i].x, mesh.textureCoordinates[i].y};
            }
        }
        // Filament's lit materials take no plain normals but tangent frames packed into
        // quaternions. They are derived here from the normals alone and stored as four normalised
        // shorts each.
        auto* orientation = fl::geometry::SurfaceOrientation::Builder()
                                .vertexCount(count)
                                .normals(normals.data())
                                .build();
        auto* quats = new std::vector<short4>(count);
        orientation->getQuats(quats->data(), count);
        delete orientation;
        Buffers b;
        b.vertices =
            fl::VertexBuffer::Builder()
                .vertexCount(static_cast<uint32_t>(count))
                .bufferCount(3)
                .attribute(fl::VertexAttribute::POSITION, 0,
                           fl::VertexBuffer::AttributeType::FLOAT3)
                .attribute(fl::VertexAttribute::TANGENTS, 1,
                           fl::VertexBuffer::AttributeType::SHORT4)
                .normalized(fl::VertexAttribute::TANGENTS)
                .attribute(fl::VertexAttribute::UV0, 2, fl::VertexBuffer::AttributeType::FLOAT2)
                .build(*engine_);
        // Yields the deleting callback for a vector of the argument's type. The argument serves
        // only to name that type: the inner lambda captures nothing, so it converts to the plain
        // function pointer Filament expects, and gets the vector back through `user`.
        const auto release = [](auto* vector) {
            using Vector = std::remove_pointer_t<decltype(vector)>;
            return [](void*, size_t, void* user) { delete static_cast<Vector*>(user); };
        };
        // Buffer slots 0, 1 and 2 must agree with the attributes declared above: positions,
        // tangent frames, texture coordinates. From each call on, the vector belongs to its
        // callback and must not be touched here.
        b.vertices->setBufferAt(
            *engine_, 0,
            {positions->data(), positions->size() * sizeof(float3), release(positions), positions});
        b.vertices->setBufferAt(
            *engine_, 1, {quats->data(), quats->size() * sizeof(short4), release(quats), quats});
        b.vertices->setBufferAt(*engine_, 2,
                                {uvs->data(), uvs->size() * sizeof(float2), release(uvs), uvs});
        // Every element gets its own index buffer, because each is drawn as a separate primitive
        // with its own material.
        for (const auto& element : mesh.elements) {
            auto* indices = new std::vector<uint32_t>(element.indices);
            fl::IndexBuffer* buffer = fl::IndexBuffer::Builder()
                                          .indexCount(static_cast<uint32_t>(indices->size()))
                                          .bufferType(fl::IndexBuffer::IndexType::UINT)
                                          .build(*engine_);
            buffer->setBuffer(*engine_, {indices->data(), indices->size() * sizeof(uint32_t),
                                         release(indices), indices});
            b.elements.emplace_back(buffer, element.indices.size());
        }
        return buffers_.emplace(geometry.id(), std::move(b)).first->second;
    }

    // Adds one node as an entity with one primitive per element of its geometry. Nodes that share
    // a geometry share its buffers but get material instances of their own.
    void addRenderable(const Node& node) {
        const Geometry& geometry = *node.geometry;
        const Buffers& b = buffers(geometry);
        utils::Entity entity = utils::EntityManager::get().create();
        fl::RenderableManager::Builder builder(b.elements.size());
        const auto bounds = geometry.boundingBox();
        builder
            .boundingBox({{bounds.minimum.x, bounds.minimum.y, bounds.minimum.z},
                          {bounds.maximum.x, bounds.maximum.y, bounds.maximum.z}})
            .castShadows(true)
            .receiveShadows(true)
            .culling(false);
        for (size_t i = 0; i < b.elements.size(); ++i) {
            // Material i belongs to element i. An emission picture selects the screen material;
            // every other element uses the lit one.
            const auto& material = *geometry.material(i);
            const bool screen = material.emission.image != nullptr;
            fl::MaterialInstance* instance = (screen ? screen_ : lit_)->createInstance();
            // A property that holds no plain colour or number falls back to a constant: white,
            // metalness 0, roughness 0.5.
            const auto base = material.baseColor.color.value_or(mirel::engine::Color::white());
            instance->setParameter("baseColor", float3{base.red, base.green, base.blue});
            instance->setParameter("metallic", material.metalness.number.value_or(0));
            instance->setParameter("roughness", material.roughness.number.value_or(0.5f));
            // Only the screen material declares this parameter, so it must not be set on an
            // instance of the lit one.
            if (screen) {
                instance->setParameter(
                    "screen", screenTexture(*material.emission.image),
                    fl::TextureSampler(fl::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                       fl::TextureSampler::MagFilter::LINEAR));
            }
            builder
                .geometry(i, fl::RenderableManager::PrimitiveType::TRIANGLES, b.vertices,
                          b.elements[i].first, 0, b.elements[i].second)
                .material(i, instance);
        }
        builder.build(*engine_, entity);
        auto& transforms = engine_->getTransformManager();
        // Set after build, which gives the entity its transform component. The entities have no
        // parents in Filament, so each takes the node's whole world transform, not the one
        // relative to its parent.
        transforms.setTransform(transforms.getInstance(entity), toFilament(node.worldTransform()));
        scene_->addEntity(entity);
        entities_.push_back(entity);
    }

    // Uploads a picture once per image id, so several screens showing the same image share one
    // texture.
    fl::Texture* screenTexture(const mirel::engine::Image& image) {
        auto found = textures_.find(image.id());
        if (found != textures_.end()) {
            return found->second;
        }
        const auto& data = *image.snapshot().data;
        // Filament's materials sample at 1 - v, so the picture goes in bottom row first to show
        // upright where our renderer shows it.
        auto* pixels = new std::vector<std::uint8_t>(data.bytes.size());
        const size_t row = static_cast<size_t>(data.width) * 4;
        // Copies whole rows in reverse order: with four rows, row 0 of the upload comes from row 3
        // of the picture and row 3 from row 0.
        for (int y = 0; y < data.height; ++y) {
            std::copy_n(data.bytes.data() + static_cast<size_t>(data.height - 1 - y) * row, row,
                        pixels->data() + static_cast<size_t>(y) * row);
        }
        // The sRGB format makes the sampler return linear values, which the lighting computes in.
        // Filament cuts 0xff levels down to the full chain for the size.
        fl::Texture* texture = fl::Texture::Builder()
                                   .width(static_cast<uint32_t>(data.width))
                                   .height(static_cast<uint32_t>(data.height))
                                   .levels(0xff)
                                   .format(fl::Texture::InternalFormat::SRGB8_A8)
                                   .build(*engine_);
        texture->setImage(
            *engine_, 0,
            fl::Texture::PixelBufferDescriptor(
                pixels->data(), pixels->size(), fl::Texture::Format::RGBA, fl::Texture::Type::UBYTE,
                [](void*, size_t, void* user) {
                    delete static_cast<std::vector<std::uint8_t>*>(user);
                },
                pixels));
        // The sampler set in addRenderable blends between mipmap levels, so the levels below the
        // uploaded one have to be filled.
        texture->generateMipmaps(*engine_);
        textures_[image.id()] = texture;
        return texture;
    }

    int width_ = 0;
    int height_ = 0;
    // The engine owns what the pointers below refer to; none of them may be used after
    // Engine::destroy.
    fl::Engine* engine_ = nullptr;
    fl::SwapChain* swapChain_ = nullptr;
    fl::Renderer* renderer_ = nullptr;
    fl::Scene* scene_ = nullptr;
    fl::View* view_ = nullptr;
    fl::Camera* camera_ = nullptr;
    utils::Entity cameraEntity_;
    fl::Material* lit_ = nullptr;
    fl::Material* screen_ = nullptr;
    fl::IndirectLight* indirect_ = nullptr;
    fl::Skybox* skybox_ = nullptr;
    // The sun and every renderable, kept so the destructor can destroy them before the engine.
    std::vector<utils::Entity> entities_;
    // Both caches are keyed by the id of the source object, geometry or image, and keep their
    // entries as long as the scene.
    std::map<std::uint64_t, Buffers> buffers_;
    std::map<std::uint64_t, fl::Texture*> textures_;
};

// A variable that is set but empty counts as not set. The fallback is relative to the working
// folder.
std::filesystem::path comparisonFolder() {
    const char* chosen = std::getenv("MIREL_COMPARISON_OUTPUT");
    return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                                : std::filesystem::path("renderer-comparison");
}

// Expects tightly packed rows of four bytes per pixel. stb returns 0 on failure, which becomes an
// exception so that a missing picture cannot go unnoticed.
void savePNG(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba, int width,
             int height) {
    if (stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// The unweighted mean of red, green and blue on the 0 to 255 scale, with alpha left out: a single
// pixel of 30, 60, 90 gives 60. The frame must hold at least one pixel.
double meanBrightness(const std::vector<std::uint8_t>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        sum += (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3.0;
    }
    return sum / double(rgba.size() / 4);
}

// Our renderer set up on the reference scene as the timings draw it: tone-mapped, 4x multisampled.
struct OurScene {
    std::unique_ptr<mirel::engine::test::ReferenceScene> reference =
        mirel::engine::test::makeReferenceScene();
    mirel::engine::Renderer renderer;
    mirel::engine::RenderRequest request;

    OurScene(int width, int height) {
        reference->camera->camera->effects.wantsHDR = true;  // tone mapping, as Filament does
        request.width = width;
        request.height = height;
        request.multisampling = mirel::engine::Multisampling::x4;
    }
    // Draws and then calls finish(), in the place where the Filament side calls flushAndWait(), so
    // both timings end at a comparable point.
    void render() {
        renderer.render(reference->scene, request, 0);
        renderer.finish();
    }
    std::vector<std::uint8_t> capture() {
        return renderer.renderImage(reference->scene, request).bytes;
    }
};

// One tone-mapped frame of each renderer, saved side by side for a look, with their mean
// brightness and mean difference as counters. Our frame is premultiplied over an opaque sky, so
// its alpha is 1 everywhere, as Filament's is.
void BM_CompareToneMappedFrames(benchmark::State& state) {
    const int width = 1280;
    const int height = 720;
    std::vector<std::uint8_t> ours;
    std::vector<std::uint8_t> theirs;
    for (auto _ : state) {
        // Both scenes are built from the same reference, so geometry, camera and sky agree. Ours
        // comes first because it owns that reference.
        OurScene our(width, height);
        ours = our.capture();
        FilamentScene filament(*our.reference, width, height);
        // capture() draws a frame of its own, so the saved picture is the second frame Filament
        // draws.
        filament.render();
        theirs = filament.capture();
    }
    const std::filesystem::path folder = comparisonFolder();
    std::filesystem::create_directories(folder);
    savePNG(folder / "ours.png", ours, width, height);
    savePNG(folder / "filament.png", theirs, width, height);
    double difference = 0;
    // Sums the absolute differences of the three colour channels, skipping alpha. Both frames must
    // have the same size, as the index runs over ours and reads both. The int casts keep a
    // negative difference from wrapping.
    for (size_t i = 0; i < ours.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            difference += std::abs(int(ours[i + c]) - int(theirs[i + c]));
        }
    }
    const double ourMean = meanBrightness(ours);
    const double theirMean = meanBrightness(theirs);
    // The gap is relative to our mean: 100 against 101.5 gives 1.5 percent. The lower bound keeps
    // an all-black frame from dividing by zero.
    const double gapPercent = 100 * std::abs(ourMean - theirMean) / std::max(ourMean, 1e-9);
    state.counters["ours_mean"] = ourMean;
    state.counters["filament_mean"] = theirMean;
    state.counters["mean_gap_percent"] = gapPercent;
    state.counters["mean_difference"] = difference / double(ours.size() / 4 * 3);
    state.SetLabel("frames in " + std::filesystem::absolute(folder).string());
    // Checked last, so the pictures and counters are already there to show what differs. A gap of
    // exactly 2 percent still passes.
    if (gapPercent > kMatchedMeanGapPercent) {
        state.SkipWithError("the two frames' mean brightness differ by more than 2%");
    }
}

using Clock = std::chrono::steady_clock;

// Measures wall time around one call. `draw` has to wait for its own work to finish, as both
// render() methods do, or only the submission would be timed.
double secondsOf(const std::function<void()>& draw) {
    const auto start = Clock::now();
    draw();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both renderers in one run, a frame of each in turn (the one going first alternates), so a
// drift in the machine's speed reaches both alike. The iteration time is the pair's; the counters
// give each side's mean frame time and ours over Filament's.
void BM_FrameTimes(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    OurScene ours(width, height);
    FilamentScene filament(*ours.reference, width, height);
    // One untimed frame each, so that work done only on a first frame stays out of the measured
    // ones.
    ours.render();
    filament.render();
    double ourSeconds = 0;
    double theirSeconds = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        // Even pairs draw ours first, odd pairs Filament first. Each side still gets exactly one
        // frame per pair, so the two sums cover the same number of frames.
        if (pairs % 2 == 0) {
            ourSeconds += secondsOf([&] { ours.render(); });
            theirSeconds += secondsOf([&] { filament.render(); });
        } else {
            theirSeconds += secondsOf([&] { filament.render(); });
            ourSeconds += secondsOf([&] { ours.render(); });
        }
        ++pairs;
    }
    // With 100 pairs, 0.6 s in total against 0.4 s gives 6 ms, 4 ms and a ratio of 1.5. Below 1,
    // our renderer is the faster one.
    state.counters["ours_ms"] = 1000 * ourSeconds / static_cast<double>(pairs);
    state.counters["filament_ms"] = 1000 * theirSeconds / static_cast<double>(pairs);
    state.counters["ratio"] = ourSeconds / theirSeconds;
}

// A single iteration is enough, as this compares pictures and not speed.
BENCHMARK(BM_CompareToneMappedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
// Real time is used because a thread waiting for the graphics card spends little processor time,
// which would hide most of a frame's cost. Each size runs for at least 6 seconds.
BENCHMARK(BM_FrameTimes)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(6);

}  // namespace
