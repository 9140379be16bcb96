/*
 * Turns the bytes of a binary glTF file into a tree of nodes with shared geometry, materials and
 * images. `loadFile` checks the size and reads the file, `loadBytes` checks the header and has
 * tinygltf parse it with callbacks that refuse outside files and limit image sizes, and `build`
 * walks the scene from its roots. Along the way a `Builder` keeps one result per mesh, per
 * material and per untinted image, and running totals that are held against the limits. Problems
 * in the model surface as an EngineFailure whose code tells malformed, too large and out of bounds
 * apart.
 */
#include "Mirel/Engine/GLBModelLoader.h"

#include <stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <set>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::engine {

namespace {

// Does not return, so a check that calls it needs no return after it: the code that follows can
// rely on the condition that was tested. "bad chunk.\n" loses its line break, then its full stop,
// before the sentence adds one.
[[noreturn]] void failMalformed(std::string problem) {
    // tinygltf's own messages end in a full stop or a line break; the sentence adds its own.
    while (!problem.empty() &&
           (problem.back() == '.' || problem.back() == '\n' || problem.back() == ' ')) {
        problem.pop_back();
    }
    throw EngineFailure("model_malformed",
                        "The model file is not a valid glTF binary: " + problem + ".");
}

[[noreturn]] void failTooLarge(const std::string& what) {
    throw EngineFailure("model_too_large", "The model is too large: " + what + ".");
}

[[noreturn]] void failBounds() {
    throw EngineFailure("model_invalid_bounds",
                        "The model's coordinates are not finite or lie too far out.");
}

// --- Reading the container -----------------------------------------------------------------

// External files are never opened: a model is one self-contained file.
bool refuseFileExists(const std::string&, void*) {
    return false;
}
// tinygltf asks for paths to be expanded through this callback; the path comes back as it is,
// since the read callback refuses whatever it names.
std::string keepPath(const std::string& path, void*) {
    return path;
}
// The text lands in tinygltf's error string, which `loadBytes` puts into its failure message.
bool refuseRead(std::vector<unsigned char>*, std::string* error, const std::string&, void*) {
    if (error != nullptr) {
        *error += "the model refers to an external file";
    }
    return false;
}
bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// Passed to the image callback as its user pointer, so one budget covers all images of a model.
// `tooLarge` carries the reason for a refusal out, as tinygltf itself only reports that loading
// failed.
struct ImageLoaderContext {
    ImageLoaderContext(int side, std::size_t pixels) : maximumSide(side), pixelBudget(pixels) {}
    int maximumSide;
    std::size_t pixelBudget;
    bool tooLarge = false;
};

// Decodes embedded PNG and JPEG images to 8-bit RGBA after checking their size.
bool decodeImage(tinygltf::Image* image, const int, std::string* error, std::string*, int, int,
                 const unsigned char* bytes, int size, void* user) {
    auto* context = static_cast<ImageLoaderContext*>(user);
    int width = 0, height = 0, components = 0;
    // Reads the image header only. The size is known before any pixels are decoded, so a small
    // file that claims a huge picture costs no memory.
    if (stbi_info_from_memory(bytes, size, &width, &height, &components) == 0) {
        if (error != nullptr) {
            *error += "an image cannot be decoded";
        }
        return false;
    }
    // A negative side would turn into a huge unsigned number, so it counts as 0 here; the test
    // below refuses it by its sign.
    const std::size_t pixelCount = static_cast<std::size_t>(std::max(width, 0)) *
                                   static_cast<std::size_t>(std::max(height, 0));
    if (width <= 0 || height <= 0 || width > context->maximumSide ||
        height > context->maximumSide || pixelCount > context->pixelBudget) {
        // Set for a side over the limit and for a used-up budget alike. With a budget of 1,000,000
        // pixels, one 800 x 800 image leaves 360,000 and a second one of that size is refused.
        context->tooLarge = true;
        if (error != nullptr) {
            *error += "an image is too large";
        }
        return false;
    }
    // Asks for 4 channels whatever the file has. `components` still receives the file's own count,
    // which is why the image is given a fixed 4 below.
    unsigned char* pixels = stbi_load_from_memory(bytes, size, &width, &height, &components, 4);
    if (pixels == nullptr) {
        if (error != nullptr) {
            *error += "an image cannot be decoded";
        }
        return false;
    }
    context->pixelBudget -= pixelCount;
    image->width = width;
    image->height = height;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    // The pixels are copied into the image's own vector, so stb's buffer can be freed at once.
    image->image.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}

// --- Accessors ----------------------------------------------------------------------------

struct AccessorView {
    // Points into a buffer of the tinygltf model and owns nothing, so a view must not outlive the
    // model.
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    // Bytes from the start of one element to the start of the next; more than an element's size
    // when attributes are interleaved.
    std::size_t stride = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
};

// Types not listed give 0, which `viewOf` refuses, so no reader meets a component of unknown size.
int componentSize(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Matrix accessors give 0 here and are refused by `viewOf` as well.
int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
            return 2;
        case TINYGLTF_TYPE_VEC3:
            return 3;
        case TINYGLTF_TYPE_VEC4:
            return 4;
        default:
            return 0;
    }
}

// Checks that every element of the accessor lies inside its buffer view and buffer.
AccessorView viewOf(const tinygltf::Model& model, int index, int wantedComponents) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
        failMalformed("an accessor index is out of range");
    }
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
    // A sparse accessor keeps replacement values elsewhere; reading its base data alone would give
    // wrong vertices without notice.
    if (accessor.sparse.isSparse) {
        failMalformed("sparse accessors are not supported");
    }
    AccessorView view;
    view.componentType = accessor.componentType;
    view.components = componentCount(accessor.type);
    view.normalized = accessor.normalized;
    view.count = accessor.count;
    const int size = componentSize(accessor.componentType);
    // A wanted count of 0 accepts any of the known shapes; the callers here pass the exact number.
    if (size == 0 || view.components == 0 ||
        (wantedComponents != 0 && view.components != wantedComponents)) {
        failMalformed("an accessor has the wrong type");
    }
    if (accessor.bufferView < 0 ||
        static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
        failMalformed("an accessor has no buffer view");
    }
    const tinygltf::BufferView& bufferView =
        model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (bufferView.buffer < 0 ||
        static_cast<std::size_t>(bufferView.buffer) >= model.buffers.size()) {
        failMalformed("a buffer view has no buffer");
    }
    const auto& buffer = model.buffers[static_cast<std::size_t>(bufferView.buffer)].data;
    const std::size_t elementSize = static_cast<std::size_t>(size) * view.components;
    // A stride of 0 means tightly packed, so the element size takes its place: 12 bytes for three
    // floats. Interleaved data names its own, say 32.
    view.stride = bufferView.byteStride != 0 ? bufferView.byteStride : elementSize;
    if (view.stride < elementSize) {
        failMalformed("a buffer view's stride is shorter than its elements");
    }
    // The length is compared with what is left after the offset. Adding offset and length could
    // wrap around and pass; the first test keeps the subtraction from wrapping.
    if (bufferView.byteOffset > buffer.size() ||
        bufferView.byteLength > buffer.size() - bufferView.byteOffset) {
        failMalformed("a buffer view lies outside its buffer");
    }
    // An empty accessor has no last element, and count - 1 would wrap around for it.
    if (view.count > 0) {
        // One past the final byte read, counted from the start of the view. Three elements of 12
        // bytes with stride 32 and offset 12 end at 12 + 64 + 12 = 88; the last one needs only its
        // own size, not a full stride.
        const std::size_t last = accessor.byteOffset + view.stride * (view.count - 1) + elementSize;
        // An element takes at least one byte, so a count above the view's length can't fit;
        // refusing it also catches huge counts whose product wraps. A sum that wrapped shows as an
        // end before the offset.
        if (accessor.byteOffset > bufferView.byteLength || view.count > bufferView.byteLength ||
            last > bufferView.byteLength || last < accessor.byteOffset) {
            failMalformed("an accessor lies outside its buffer view");
        }
    }
    view.data = buffer.data() + bufferView.byteOffset + accessor.byteOffset;
    return view;
}

// Reads one component as a float, with no range check: `viewOf` has proved the elements lie in the
// buffer, and the caller keeps `element` below the count. Values are copied with memcpy because
// nothing guarantees that the data is aligned for its type.
float readComponent(const AccessorView& view, std::size_t element, int component) {
    const std::uint8_t* p = view.data + element * view.stride +
                            static_cast<std::size_t>(component) * componentSize(view.componentType);
    switch (view.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return view.normalized ? *p / 255.0f : *p;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const auto v = static_cast<std::int8_t>(*p);
            // Signed types have one more negative value than positive ones: -128 / 127 is about
            // -1.008, so it is held at -1.
            return view.normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return view.normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return view.normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        default:
            return 0;
    }
}

std::vector<std::uint32_t> readIndices(const tinygltf::Model& model, int index,
                                       std::size_t maximumCount) {
    const AccessorView view = viewOf(model, index, 1);
    // Checked before the vector is made, so an oversized count doesn't allocate first.
    if (view.count > maximumCount) {
        failTooLarge("too many triangles");
    }
    std::vector<std::uint32_t> indices(view.count);
    for (std::size_t i = 0; i < view.count; ++i) {
        const std::uint8_t* p = view.data + i * view.stride;
        // Signed and floating-point components pass `viewOf` but can't be indices, so they are
        // refused here.
        switch (view.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                indices[i] = *p;
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                indices[i] = v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                std::memcpy(&indices[i], p, 4);
                break;
            }
            default:
                failMalformed("indices must be unsigned integers");
        }
    }
    return indices;
}

// --- Building ----------------------------------------------------------------------------

struct Builder {
    Builder(const tinygltf::Model& model, const ModelLoadLimits& limits)
        : model(model), limits(limits) {}

    // Both are references: the model and the limits must outlive the builder, as they do in
    // `build`.
    const tinygltf::Model& model;
    const ModelLoadLimits& limits;
    // Keyed by glTF index, so nodes that use one mesh, or primitives that use one material, share
    // a single object.
    std::map<int, std::shared_ptr<Geometry>> meshes;
    std::map<int, std::shared_ptr<Material>> materials;
    std::map<std::pair<int, bool>, std::shared_ptr<Image>> images;  // (image, sRGB)
    std::shared_ptr<Material> defaultMaterial;
    // Totals over the whole model, not per mesh. Vertices and triangles are counted when a mesh is
    // first built, nodes each time one is placed in the tree.
    std::size_t vertexCount = 0;
    std::size_t triangleCount = 0;
    std::size_t nodeCount = 0;

    // The image of a texture, converted once per colour space; `tint` multiplies its pixels
    // (glTF factors that apply on top of a texture).
    std::shared_ptr<Image> image(int textureIndex, bool srgb, const float* tint) {
        if (textureIndex < 0 || static_cast<std::size_t>(textureIndex) >= model.textures.size()) {
            failMalformed("a texture index is out of range");
        }
        const int source = model.textures[static_cast<std::size_t>(textureIndex)].source;
        if (source < 0 || static_cast<std::size_t>(source) >= model.images.size()) {
            failMalformed("a texture has no image");
        }
        // A tint of all ones changes nothing, so it counts as none and the image can be shared.
        const bool tinted =
            tint != nullptr && (tint[0] != 1 || tint[1] != 1 || tint[2] != 1 || tint[3] != 1);
        // Keyed by the image, not the texture: two textures that differ only in their sampler
        // share one result. The colour space belongs to the key because it sets the pixel format.
        const auto key = std::make_pair(source, srgb);
        if (!tinted) {
            if (const auto found = images.find(key); found != images.end()) {
                return found->second;
            }
        }
        const tinygltf::Image& decoded = model.images[static_cast<std::size_t>(source)];
        // The tint loop steps through the bytes four at a time and the image is built from these
        // sizes, so the byte count must match them exactly.
        if (decoded.width <= 0 || decoded.height <= 0 || decoded.component != 4 ||
            decoded.bits != 8 ||
            decoded.image.size() != static_cast<std::size_t>(decoded.width) * decoded.height * 4) {
            failMalformed("an image was not decoded");
        }
        ImageData data;
        data.width = decoded.width;
        data.height = decoded.height;
        data.format = srgb ? PixelFormat::rgba8SRGB : PixelFormat::rgba8Linear;
        // A copy, since the same decoded image may be needed again with another tint or colour
        // space.
        data.bytes = decoded.image;
        if (tinted) {
            for (std::size_t i = 0; i < data.bytes.size(); i += 4) {
                for (int c = 0; c < 4; ++c) {
                    float v = data.bytes[i + c] / 255.0f;
                    if (srgb && c < 3) {
                        // Factors apply to linear light. An sRGB 255 at factor 0.5 becomes light
                        // 0.5, which encodes to 188, not 128. Alpha and linear images are
                        // multiplied as they are, so an alpha of 255 at 0.5 gives 128.
                        v = linearToSRGB(srgbToLinear(v) * tint[c]);
                    } else {
                        v *= tint[c];
                    }
                    data.bytes[i + c] =
                        static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
                }
            }
        }
        auto result = Image::make(std::move(data));
        // Tinted copies stay out of the cache, as the key doesn't hold the tint; another material
        // would get the wrong colour.
        if (!tinted) {
            images.emplace(key, result);
        }
        return result;
    }

    // Repeat is glTF's default, so it also takes in values that are not one of the two other
    // modes.
    static WrapMode wrap(int mode) {
        switch (mode) {
            case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
                return WrapMode::clamp;
            case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
                return WrapMode::mirror;
            default:
                return WrapMode::repeat;
        }
    }

    // Sampler, texture transform and image of one texture reference.
    MaterialProperty textured(int textureIndex, bool srgb, const float* tint,
                              const tinygltf::ExtensionMap& extensions) {
        MaterialProperty property;
        // Goes first because it checks the texture index; the sampler lookup after it uses the
        // same index unchecked.
        property.image = image(textureIndex, srgb, tint);
        const int sampler = model.textures[static_cast<std::size_t>(textureIndex)].sampler;
        property.wrapS = WrapMode::repeat;
        property.wrapT = WrapMode::repeat;
        // A texture without a sampler, or with one out of range, is not an error: it keeps the
        // repeat set above and the property's own filters.
        if (sampler >= 0 && static_cast<std::size_t>(sampler) < model.samplers.size()) {
            const tinygltf::Sampler& s = model.samplers[static_cast<std::size_t>(sampler)];
            property.wrapS = wrap(s.wrapS);
            property.wrapT = wrap(s.wrapT);
            if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) {
                property.magnificationFilter = FilterMode::nearest;
            }
            // glTF puts the filter within a level and the filter between levels into one value,
            // which is split here. A case sets only what differs from the property's defaults;
            // linear within and between levels, or no value at all, changes nothing.
            switch (s.minFilter) {
                case TINYGLTF_TEXTURE_FILTER_NEAREST:
                    property.minificationFilter = FilterMode::nearest;
                    property.mipFilter = FilterMode::none;
                    break;
                case TINYGLTF_TEXTURE_FILTER_LINEAR:
                    property.mipFilter = FilterMode::none;
                    break;
                case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
                    property.minificationFilter = FilterMode::nearest;
                    property.mipFilter = FilterMode::nearest;
                    break;
                case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
                    property.mipFilter = FilterMode::nearest;
                    break;
                case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
                    property.minificationFilter = FilterMode::nearest;
                    break;
                default:
                    break;
            }
        }
        // KHR_texture_transform: offset, rotation (counter-clockwise) and scale of the UVs.
        if (const auto found = extensions.find("KHR_texture_transform");
            found != extensions.end() && found->second.IsObject()) {
            const tinygltf::Value& t = found->second;
            float offset[2] = {0, 0};
            float scale[2] = {1, 1};
            float rotation = 0;
            // A value of the wrong type or length is passed over and leaves the neutral offset,
            // scale or rotation in place, without failing the model.
            if (t.Has("offset") && t.Get("offset").IsArray() && t.Get("offset").ArrayLen() == 2) {
                offset[0] = static_cast<float>(t.Get("offset").Get(0).GetNumberAsDouble());
                offset[1] = static_cast<float>(t.Get("offset").Get(1).GetNumberAsDouble());
            }
            if (t.Has("scale") && t.Get("scale").IsArray() && t.Get("scale").ArrayLen() == 2) {
                scale[0] = static_cast<float>(t.Get("scale").Get(0).GetNumberAsDouble());
                scale[1] = static_cast<float>(t.Get("scale").Get(1).GetNumberAsDouble());
            }
            if (t.Has("rotation") && t.Get("rotation").IsNumber()) {
                rotation = static_cast<float>(t.Get("rotation").GetNumberAsDouble());
            }
            const float c = std::cos(rotation);
            const float s = std::sin(rotation);
            Matrix4 m;
            // Scale first, then rotation, then offset. With no rotation, scale 2 and offset 0.25,
            // u = 1 goes to 2.25. At a quarter turn c is 0 and s is 1, so (1, 0) goes to (0, -1)
            // before the offset. The signs differ from the usual rotation matrix because v runs
            // downwards in glTF.
            m.at(0, 0) = c * scale[0];
            m.at(0, 1) = s * scale[1];
            m.at(1, 0) = -s * scale[0];
            m.at(1, 1) = c * scale[1];
            m.at(0, 3) = offset[0];
            m.at(1, 3) = offset[1];
            // A transform with an infinite or undefined number is dropped, and the texture is used
            // without one.
            if (m.isFinite()) {
                property.contentsTransform = m;
            }
        }
        return property;
    }

    // A negative index stands for a primitive without a material. Those share one default, fully
    // metallic and fully rough as glTF lays down. Other indices are built once and then come from
    // the cache.
    std::shared_ptr<Material> material(int index) {
        if (index < 0) {
            if (!defaultMaterial) {
                defaultMaterial = Material::make();
                defaultMaterial->metalness = MaterialProperty::ofNumber(1);
                defaultMaterial->roughness = MaterialProperty::ofNumber(1);
            }
            return defaultMaterial;
        }
        if (static_cast<std::size_t>(index) >= model.materials.size()) {
            failMalformed("a material index is out of range");
        }
        if (const auto found = materials.find(index); found != materials.end()) {
            return found->second;
        }
        const tinygltf::Material& source = model.materials[static_cast<std::size_t>(index)];
        auto result = Material::make(source.name);
        const auto& pbr = source.pbrMetallicRoughness;
        // Starts as opaque white, and the loop stops at the shorter length, so a missing or short
        // factor keeps ones in the rest.
        float baseFactor[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i) {
            baseFactor[i] = static_cast<float>(pbr.baseColorFactor[i]);
        }
        // With a texture the factor is multiplied into the pixels; without one it is the colour
        // itself. Only the base colour and emission images are read as sRGB.
        if (pbr.baseColorTexture.index >= 0) {
            result->baseColor = textured(pbr.baseColorTexture.index, true, baseFactor,
                                         pbr.baseColorTexture.extensions);
        } else {
            result->baseColor = MaterialProperty::ofColor(
                {baseFactor[0], baseFactor[1], baseFactor[2], baseFactor[3]});
        }
        const auto metallic = static_cast<float>(pbr.metallicFactor);
        const auto roughness = static_cast<float>(pbr.roughnessFactor);
        if (pbr.metallicRoughnessTexture.index >= 0) {
            result->metalness = textured(pbr.metallicRoughnessTexture.index, false, nullptr,
                                         pbr.metallicRoughnessTexture.extensions);
            result->metalness.intensity = metallic;
            // Both values live in one glTF image, so roughness starts as a copy with the same
            // image, sampler and transform. The copy has to come before its own intensity is set,
            // or it would overwrite it.
            result->roughness = result->metalness;
            result->roughness.intensity = roughness;
        } else {
            result->metalness = MaterialProperty::ofNumber(metallic);
            result->roughness = MaterialProperty::ofNumber(roughness);
        }
        if (source.normalTexture.index >= 0) {
            result->normal = textured(source.normalTexture.index, false, nullptr,
                                      source.normalTexture.extensions);
            result->normal.intensity = static_cast<float>(source.normalTexture.scale);
        }
        if (source.occlusionTexture.index >= 0) {
            result->ambientOcclusion = textured(source.occlusionTexture.index, false, nullptr,
                                                source.occlusionTexture.extensions);
            result->ambientOcclusion.intensity =
                static_cast<float>(source.occlusionTexture.strength);
        }
        // Black is glTF's default, so a material with an emissive texture but no factor gets that
        // texture tinted to black. The fourth number stays 1 to leave alpha alone.
        float emissive[4] = {0, 0, 0, 1};
        for (std::size_t i = 0; i < 3 && i < source.emissiveFactor.size(); ++i) {
            emissive[i] = static_cast<float>(source.emissiveFactor[i]);
        }
        // Kept apart from the tint and passed on as intensity: tinted pixels are clamped to 1, so
        // a strength of 5 multiplied into them would be lost.
        float emissiveStrength = 1;
        if (const auto found = source.extensions.find("KHR_materials_emissive_strength");
            found != source.extensions.end() && found->second.Has("emissiveStrength")) {
            emissiveStrength =
                static_cast<float>(found->second.Get("emissiveStrength").GetNumberAsDouble());
        }
        if (source.emissiveTexture.index >= 0) {
            result->emission = textured(source.emissiveTexture.index, true, emissive,
                                        source.emissiveTexture.extensions);
            result->emission.intensity = emissiveStrength;
        } else if (emissive[0] > 0 || emissive[1] > 0 || emissive[2] > 0) {
            result->emission =
                MaterialProperty::ofColor({emissive[0], emissive[1], emissive[2], 1});
            result->emission.intensity = emissiveStrength;
        }
        if (source.extensions.count("KHR_materials_unlit") != 0) {
            result->lightingModel = LightingModel::constant;
        }
        // KHR_materials_transmission: thin clear glass without refraction (the factor only; a
        // transmission texture is not read).
        if (const auto found = source.extensions.find("KHR_materials_transmission");
            found != source.extensions.end() && found->second.Has("transmissionFactor") &&
            found->second.Get("transmissionFactor").IsNumber()) {
            const double factor = found->second.Get("transmissionFactor").GetNumberAsDouble();
            // Clamping leaves NaN as it is, so the factor is tested first; an unusable one leaves
            // the material's transmission untouched.
            if (std::isfinite(factor)) {
                result->transmission = static_cast<float>(std::clamp(factor, 0.0, 1.0));
            }
        }
        // Masked alpha has no cut-off test here; such materials blend like transparent ones.
        result->usesAlphaBlending = source.alphaMode == "BLEND" || source.alphaMode == "MASK";
        result->isDoubleSided = source.doubleSided;
        materials.emplace(index, result);
        return result;
    }

    // Appends one primitive's vertex streams; streams it lacks are filled so that all
    // primitives line up (normals are recomputed afterwards when any primitive had none).
    void appendVertices(MeshData& data, const AccessorView& positions,
                        const std::array<int, 4>& streams, bool& anyNormals, bool& allNormals,
                        bool& anyUVs, bool& anyTangents) {
        // Counted before anything is read, so the limit stops a model before its vertices take
        // memory. Primitives that share a range don't come here again and are counted once.
        vertexCount += positions.count;
        if (vertexCount > limits.maximumVertices) {
            failTooLarge("too many vertices");
        }
        const std::size_t base = data.positions.size();
        for (std::size_t i = 0; i < positions.count; ++i) {
            data.positions.push_back({readComponent(positions, i, 0),
                                      readComponent(positions, i, 1),
                                      readComponent(positions, i, 2)});
        }
        const auto readStream = [&](int accessor, int components, auto&& store) {
            const AccessorView view = viewOf(model, accessor, components);
            // All streams are indexed by the same vertex number; one with a different count would
            // shift the vertices of later primitives.
            if (view.count != positions.count) {
                failMalformed("a vertex attribute does not match the positions");
            }
            for (std::size_t i = 0; i < view.count; ++i) {
                store(view, i);
            }
        };
        // Brings the other streams to the length the positions had before this primitive, so that
        // entry base + i belongs to the same vertex in all of them.
        data.normals.resize(base);
        data.textureCoordinates.resize(base);
        data.tangents.resize(base);
        if (streams[1] >= 0) {
            anyNormals = true;
            readStream(streams[1], 3, [&](const AccessorView& v, std::size_t i) {
                data.normals.push_back(
                    {readComponent(v, i, 0), readComponent(v, i, 1), readComponent(v, i, 2)});
            });
        } else {
            // The entries added next only hold the places; one primitive without normals is enough
            // to have the whole mesh recomputed.
            allNormals = false;
            data.normals.resize(data.positions.size());
        }
        if (streams[2] >= 0) {
            anyUVs = true;
            readStream(streams[2], 2, [&](const AccessorView& v, std::size_t i) {
                data.textureCoordinates.push_back({readComponent(v, i, 0), readComponent(v, i, 1)});
            });
        } else {
            data.textureCoordinates.resize(data.positions.size());
        }
        if (streams[3] >= 0) {
            readStream(streams[3], 4, [&](const AccessorView& v, std::size_t i) {
                data.tangents.push_back({readComponent(v, i, 0), readComponent(v, i, 1),
                                         readComponent(v, i, 2), readComponent(v, i, 3)});
            });
        } else {
            // This flag starts as true and a single primitive without tangents clears it, so it
            // stays set only when all of them had some.
            anyTangents = false;
            data.tangents.resize(data.positions.size());
        }
    }

    // Merges a glTF mesh's primitives into one set of vertex streams with one element and one
    // material per drawn primitive. Positions are checked next, then missing normals and tangents
    // are made, and the finished geometry goes into the cache.
    std::shared_ptr<Geometry> mesh(int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= model.meshes.size()) {
            failMalformed("a mesh index is out of range");
        }
        if (const auto found = meshes.find(index); found != meshes.end()) {
            return found->second;
        }
        const tinygltf::Mesh& source = model.meshes[static_cast<std::size_t>(index)];
        MeshData data;
        std::vector<std::shared_ptr<Material>> elementMaterials;
        bool anyNormals = false, allNormals = true, anyUVs = false, anyTangents = true;
        bool needsTangents = false;
        // From the accessors for position, normal, texture coordinate and tangent (-1 for none) to
        // the first vertex of their copy. With 100 vertices in one set, two primitives that use it
        // both get base 0, and the next with another set gets base 100.
        std::map<std::array<int, 4>, std::uint32_t> vertexRanges;
        for (const tinygltf::Primitive& primitive : source.primitives) {
            // A negative mode means none was given, and glTF's default is a triangle list.
            const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                mode != TINYGLTF_MODE_TRIANGLE_FAN) {
                continue;  // points and lines have no surface to draw or hit
            }
            const auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end()) {
                failMalformed("a primitive has no positions");
            }
            const auto attribute = [&](const char* name) {
                const auto found = primitive.attributes.find(name);
                return found == primitive.attributes.end() ? -1 : found->second;
            };
            const AccessorView positions = viewOf(model, position->second, 3);
            // Primitives that read the same vertex accessors share one copy of the vertices.
            const std::array<int, 4> streams{position->second, attribute("NORMAL"),
                                             attribute("TEXCOORD_0"), attribute("TANGENT")};
            std::uint32_t base = 0;
            if (const auto shared = vertexRanges.find(streams); shared != vertexRanges.end()) {
                base = shared->second;
            } else {
                base = static_cast<std::uint32_t>(data.positions.size());
                vertexRanges.emplace(streams, base);
                appendVertices(data, positions, streams, anyNormals, allNormals, anyUVs,
                               anyTangents);
            }
            // The limit handed to `readIndices` can't wrap, since the running total fails as soon
            // as it passes the maximum. With 10 triangles left it allows 32 indices: 10 triangles
            // as a list, but 30 as a strip, so the real number is checked again once the element
            // is built.
            std::vector<std::uint32_t> indices;
            if (primitive.indices >= 0) {
                // A strip or fan of n indices makes n - 2 triangles, a list n / 3.
                indices = readIndices(model, primitive.indices,
                                      3 * (limits.maximumTriangles - triangleCount) + 2);
            } else {
                // Without indices the vertices are used in order, as if the list 0, 1, 2 and so on
                // had been given.
                indices.resize(positions.count);
                for (std::size_t i = 0; i < positions.count; ++i) {
                    indices[i] = static_cast<std::uint32_t>(i);
                }
            }
            GeometryElement element;
            const auto push = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                for (std::uint32_t v : {a, b, c}) {
                    // Compared before `base` is added. Afterwards an index too large for its own
                    // primitive could still hit another primitive's vertices and go unnoticed.
                    if (v >= positions.count) {
                        failMalformed("an index lies outside its primitive's vertices");
                    }
                }
                element.indices.insert(element.indices.end(), {base + a, base + b, base + c});
            };
            if (mode == TINYGLTF_MODE_TRIANGLES) {
                // One or two indices left over at the end make no triangle. Adding 2 to `i`, where
                // subtracting it from the size could wrap, keeps this right for an empty list.
                for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
                    push(indices[i], indices[i + 1], indices[i + 2]);
                }
            } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
                for (std::size_t i = 0; i + 2 < indices.size(); ++i) {
                    // Each step along a strip flips the winding, so odd triangles swap their first
                    // two corners to face the same way: indices 0, 1, 2, 3 give (0, 1, 2) and (2,
                    // 1, 3).
                    if (i % 2 == 0) {
                        push(indices[i], indices[i + 1], indices[i + 2]);
                    } else {
                        push(indices[i + 1], indices[i], indices[i + 2]);
                    }
                }
            } else {
                // The first index is common to all triangles: 0, 1, 2, 3 give (0, 1, 2) and (0, 2,
                // 3). With fewer than three indices the loop doesn't run, so indices[0] is not
                // touched on an empty list.
                for (std::size_t i = 1; i + 1 < indices.size(); ++i) {
                    push(indices[0], indices[i], indices[i + 1]);
                }
            }
            triangleCount += element.triangleCount();
            if (triangleCount > limits.maximumTriangles) {
                failTooLarge("too many triangles");
            }
            // The element and its material are added in the same pass, and skipped primitives add
            // neither, so both lists keep the same order and length.
            data.elements.push_back(std::move(element));
            auto elementMaterial = material(primitive.material);
            // Tangents serve normal maps, so they are worked out later only if some material here
            // has one.
            needsTangents = needsTangents || elementMaterial->normal.image != nullptr;
            elementMaterials.push_back(std::move(elementMaterial));
        }
        for (const Vector3& p : data.positions) {
            // The finite test comes first because comparisons with NaN are false and would let it
            // through.
            if (!p.isFinite() || std::fabs(p.x) > limits.maximumCoordinate ||
                std::fabs(p.y) > limits.maximumCoordinate ||
                std::fabs(p.z) > limits.maximumCoordinate) {
                failBounds();
            }
        }
        // Applies to the whole mesh, even when only one primitive lacked normals, as the gaps were
        // filled with placeholder entries.
        if (!anyNormals || !allNormals) {
            data.computeNormals();
        }
        if (!anyUVs) {
            data.textureCoordinates.clear();
        }
        if (!anyTangents) {
            // A partly filled stream is no use, so it is emptied in any case and worked out anew
            // only for normal maps. This comes after the normals, which may just have been
            // replaced.
            data.tangents.clear();
            if (needsTangents) {
                data.computeTangents();
            }
        }
        for (Vector3& n : data.normals) {
            if (!n.isFinite()) {
                // A bad normal only spoils shading, so it gets a fixed direction where a bad
                // position fails the model.
                n = {0, 0, 1};
            }
        }
        std::shared_ptr<Geometry> geometry;
        // Whatever the geometry refuses comes from the file's content, so its failure is passed on
        // under the code for malformed models.
        try {
            geometry = Geometry::make(std::move(data));
        } catch (const EngineFailure& failure) {
            failMalformed(failure.message);
        }
        geometry->name = source.name;
        geometry->materials = std::move(elementMaterials);
        meshes.emplace(index, geometry);
        return geometry;
    }

    // Builds a node and its subtree. `path` holds the nodes from the root down to this one:
    // meeting one again means a cycle such as A, B, A, which would recurse without end. A node is
    // taken out again on the way back, so one listed in two branches is allowed and built twice.
    std::unique_ptr<Node> node(int index, std::set<int>& path) {
        if (index < 0 || static_cast<std::size_t>(index) >= model.nodes.size()) {
            failMalformed("a node index is out of range");
        }
        if (!path.insert(index).second) {
            failMalformed("the node hierarchy has a cycle");
        }
        // Counts nodes placed, not nodes in the file. A chain in which each node lists the next
        // one twice doubles at every level, about a million nodes after 20, and this stops it.
        if (++nodeCount > limits.maximumNodes) {
            failTooLarge("too many nodes");
        }
        const tinygltf::Node& source = model.nodes[static_cast<std::size_t>(index)];
        auto result = Node::make(source.name);
        // A full matrix takes the place of separate translation, rotation and scale. glTF lists it
        // column by column, and the numbers are copied in that order.
        if (source.matrix.size() == 16) {
            Matrix4 m;
            for (int i = 0; i < 16; ++i) {
                m.m[i] = static_cast<float>(source.matrix[static_cast<std::size_t>(i)]);
            }
            if (!m.isFinite()) {
                failBounds();
            }
            result->setLocalTransform(m);
        } else {
            // Each part is optional; one that is missing or has the wrong length leaves the node's
            // initial value.
            if (source.translation.size() == 3) {
                result->position = {static_cast<float>(source.translation[0]),
                                    static_cast<float>(source.translation[1]),
                                    static_cast<float>(source.translation[2])};
            }
            if (source.rotation.size() == 4) {
                result->orientation = {
                    static_cast<float>(source.rotation[0]), static_cast<float>(source.rotation[1]),
                    static_cast<float>(source.rotation[2]), static_cast<float>(source.rotation[3])};
            }
            if (source.scale.size() == 3) {
                result->scale = {static_cast<float>(source.scale[0]),
                                 static_cast<float>(source.scale[1]),
                                 static_cast<float>(source.scale[2])};
            }
        }
        // Both ways of giving a transform meet here, so the parts are tested whether they came
        // from the file or from the matrix.
        if (!result->position.isFinite() || !result->orientation.isFinite() ||
            !result->scale.isFinite()) {
            failBounds();
        }
        // A node's opacity (0 to 1, multiplying down its subtree) travels in its extras, as
        // glTF has no field for it: device models give their shadow variants one below 1.
        if (source.extras.IsObject() && source.extras.Has("opacity") &&
            source.extras.Get("opacity").IsNumber()) {
            const double opacity = source.extras.Get("opacity").GetNumberAsDouble();
            // Clamping would let NaN through, so such a value is ignored and the node keeps its
            // initial opacity.
            if (std::isfinite(opacity)) {
                result->opacity = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
            }
        }
        if (source.mesh >= 0) {
            result->geometry = mesh(source.mesh);
        }
        for (int child : source.children) {
            result->addChild(node(child, path));
        }
        path.erase(index);
        return result;
    }
};

std::unique_ptr<Node> build(const tinygltf::Model& model, const ModelLoadLimits& limits) {
    Builder builder(model, limits);
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // Without a default scene the first one is shown.
        const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
        if (static_cast<std::size_t>(sceneIndex) >= model.scenes.size()) {
            failMalformed("the default scene does not exist");
        }
        roots = model.scenes[static_cast<std::size_t>(sceneIndex)].nodes;
    } else {
        // Without scenes, every node that is nobody's child is a root.
        std::vector<bool> isChild(model.nodes.size(), false);
        for (const auto& n : model.nodes) {
            for (int child : n.children) {
                // A child index out of range is only skipped while looking for roots; `node`
                // refuses it when it builds the parent.
                if (child >= 0 && static_cast<std::size_t>(child) < isChild.size()) {
                    isChild[static_cast<std::size_t>(child)] = true;
                }
            }
        }
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            if (!isChild[i]) {
                roots.push_back(static_cast<int>(i));
            }
        }
    }
    // The scene's roots hang under one extra node, so callers get a single tree even for several
    // roots or none.
    auto root = Node::make();
    std::set<int> path;
    for (int index : roots) {
        root->addChild(builder.node(index, path));
    }
    // The check in `mesh` sees raw positions only. Node transforms can still carry them far out,
    // as when a mesh 10 units wide sits under a scale of 1000, so the placed result is measured
    // again.
    const Box bounds = root->subtreeBoundingBox();
    // A model with nothing to draw has an empty box and no extent to check; it loads as a tree
    // without geometry.
    if (!bounds.isEmpty()) {
        const Vector3 size = bounds.size();
        const float limit = limits.maximumCoordinate;
        if (!bounds.isFinite() || !size.isFinite() || size.x > limit || size.y > limit ||
            size.z > limit || std::fabs(bounds.minimum.x) > limit ||
            std::fabs(bounds.minimum.y) > limit || std::fabs(bounds.minimum.z) > limit ||
            std::fabs(bounds.maximum.x) > limit || std::fabs(bounds.maximum.y) > limit ||
            std::fabs(bounds.maximum.z) > limit) {
            failBounds();
        }
    }
    return root;
}

}  // namespace

std::unique_ptr<Node> GLBModelLoader::loadBytes(const std::vector<std::uint8_t>& bytes,
                                                const ModelLoadLimits& limits) {
    if (bytes.size() > limits.maximumFileBytes) {
        failTooLarge("the file is too big");
    }
    // The binary container: "glTF", version 2, total length, then a JSON chunk.
    if (bytes.size() < 20 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
        failMalformed("it does not start with a glTF binary header");
    }
    std::uint32_t version = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    if (version != 2) {
        failMalformed("only version 2 is supported");
    }
    tinygltf::TinyGLTF reader;
    reader.SetFsCallbacks({refuseFileExists, keepPath, refuseRead, refuseWrite, nullptr});
    ImageLoaderContext imageContext(limits.maximumImageSide, limits.maximumImagePixels);
    // The context is handed over by address and has to live until parsing is done; the callback
    // writes its budget and flag there.
    reader.SetImageLoader(decodeImage, &imageContext);
    tinygltf::Model model;
    std::string error;
    std::string warning;
    bool loaded = false;
    // tinygltf reports most faults through its result but throws on some malformed
    // structures (an index it looks up with `at`); both are a malformed file here.
    try {
        loaded = reader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
                                             static_cast<unsigned int>(bytes.size()), "");
    } catch (const std::bad_alloc&) {
        // Has to stand before the general handler: bad_alloc derives from std::exception and would
        // be reported as a malformed file there.
        failTooLarge("it needs more memory than is available");
    } catch (const std::exception&) {
        failMalformed("its structure is inconsistent");
    }
    // Asked before `loaded`, because a refused image makes loading fail too and the general
    // message would hide the real reason.
    if (imageContext.tooLarge) {
        failTooLarge("an image is larger than " + std::to_string(limits.maximumImageSide) +
                     " pixels a side");
    }
    if (!loaded) {
        failMalformed(error.empty() ? "it cannot be parsed" : error);
    }
    return build(model, limits);
}

std::unique_ptr<Node> GLBModelLoader::loadFile(const std::string& path,
                                               const ModelLoadLimits& limits) {
    // Opened at its end, so the position is the file's size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        throw EngineFailure("model_unreadable", "The model file could not be opened.");
    }
    const std::streamoff size = file.tellg();
    if (size < 0) {
        throw EngineFailure("model_unreadable", "The model file could not be read.");
    }
    // `loadBytes` tests the size again, but only here does the test come before the memory is
    // allocated.
    if (static_cast<std::uintmax_t>(size) > limits.maximumFileBytes) {
        failTooLarge("the file is too big");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Back to the start, as opening left the position at the end and the read would get nothing.
    file.seekg(0);
    // Also fails when fewer bytes arrive than the size promised, so a file cut short in the
    // meantime isn't parsed with zeros at its end.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw EngineFailure("model_unreadable", "The model file could not be read.");
    }
    return loadBytes(bytes, limits);
}

}  // namespace mirel::engine
