/*
 * Tests the loader on small glTF binaries assembled in memory. GLBBuilder collects aligned binary
 * data and wraps it with JSON text in a container, and QuadModel uses it to describe a textured
 * quad whose parts a test can alter before asking for the bytes. Those bytes go either straight to
 * GLBModelLoader::loadBytes, where the resulting node tree is inspected, or through failureCode,
 * which turns the outcome into a string to compare. Extra binary data such as an image must be
 * appended to the model's builder before bytes() is called, because that call fixes the buffer
 * length and offsets written into the JSON.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::engine {
namespace {

// Builds a glTF binary in memory: JSON text plus one binary buffer, each chunk padded to four
// bytes as the container requires.
class GLBBuilder {
public:
    // Appends data to the binary chunk (aligned to four bytes) and returns its offset.
    template <typename T>
    std::size_t append(const std::vector<T>& values) {
        // Padding goes in before the offset is taken, so the returned offset is itself a multiple
        // of four. After a 6-byte index list ending at 134, the next data starts at 136.
        while (bin_.size() % 4 != 0) {
            bin_.push_back(0);
        }
        const std::size_t offset = bin_.size();
        // The values are copied in the host's own byte layout, and glTF reads them as
        // little-endian, so the result is right on little-endian machines.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
        bin_.insert(bin_.end(), bytes, bytes + values.size() * sizeof(T));
        return offset;
    }
    std::size_t appendBytes(const std::vector<std::uint8_t>& bytes) { return append(bytes); }
    // Size without trailing padding: it counts the gaps that append inserted, but not the bytes
    // build adds to round up the chunk.
    std::size_t binSize() const { return bin_.size(); }

    // Wraps the JSON and the collected data into a complete file. Both are padded in copies, so
    // the builder itself stays unchanged. The JSON is not checked, which lets a test pass broken
    // text inside a well-formed container.
    std::vector<std::uint8_t> build(std::string json) const {
        while (json.size() % 4 != 0) {
            // JSON is padded with spaces because trailing whitespace keeps the text valid, where
            // zero bytes would not.
            json.push_back(' ');
        }
        std::vector<std::uint8_t> bin = bin_;
        while (bin.size() % 4 != 0) {
            bin.push_back(0);
        }
        std::vector<std::uint8_t> out;
        // Writes the lowest byte first, the order the container uses whatever the host's own is:
        // 0x01020304 becomes 04 03 02 01.
        const auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        };
        // The total covers the 12-byte file header, an 8-byte header for each chunk and the padded
        // contents. It must be computed after both paddings, or the declared length would disagree
        // with the bytes written.
        const std::size_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        put32(2);
        put32(static_cast<std::uint32_t>(total));
        put32(static_cast<std::uint32_t>(json.size()));
        out.insert(out.end(), {'J', 'S', 'O', 'N'});
        out.insert(out.end(), json.begin(), json.end());
        // With no data the binary chunk is left out entirely, and the total above leaves out its
        // header by the same condition.
        if (!bin.empty()) {
            put32(static_cast<std::uint32_t>(bin.size()));
            out.insert(out.end(), {'B', 'I', 'N', 0});
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return out;
    }

private:
    std::vector<std::uint8_t> bin_;
};

// Encodes tightly packed RGBA rows, four bytes per pixel, as a PNG held in memory. The writer
// hands its output to the callback, which appends to the vector passed as context; the callback
// captures nothing because the C interface takes a plain function pointer.
std::vector<std::uint8_t> encodePNG(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

// A unit quad in the XY plane split into two triangles, one per primitive and material, used by
// two nodes: "Body" at the origin and its child "Screen" moved along Z.
struct QuadModel {
    // Holds the binary data. Anything a test appends before calling bytes() lands ahead of the
    // geometry, which does no harm because every offset is recorded as the data goes in.
    GLBBuilder glb;
    std::string positionsJSON = "[0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]";
    // Four corners of three floats, 48 bytes. They travel as raw floats in the binary chunk, so a
    // test can place NaN or infinity here, which JSON numbers cannot express.
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Spliced in just before the closing brace of the second material, so a non-empty value must
    // start with a comma.
    std::string extraMaterial;
    // The whole node array. The scene lists node 0 as its only root, so a replacement has to keep
    // its entry point there.
    std::string nodes =
        R"([{"name": "Body", "mesh": 0, "children": [1]},
            {"name": "Screen", "mesh": 0, "translation": [0, 0, 0.5]}])";
    // Further top-level members placed right after the node array; a non-empty value must start
    // with a comma.
    std::string texturesJSON;
    // The count declared by the position accessor alone. It does not change the data, so raising
    // it makes the accessor claim more than its view holds.
    int vertexCount = 4;

    // Appends the geometry and writes JSON that matches the recorded offsets. Unaltered, positions
    // start at 0, normals at 48, texture coordinates at 96 and the index lists at 128 and 136, for
    // 142 bytes in all, which build pads to 144. Each call appends the geometry again, so a model
    // is meant to produce its bytes once.
    std::vector<std::uint8_t> bytes() {
        const std::size_t p = glb.append(positions);
        const std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const std::size_t n = glb.append(normals);
        const std::vector<float> uvs{0, 1, 1, 1, 1, 0, 0, 0};
        const std::size_t t = glb.append(uvs);
        // The two index lists share the corners 0 and 2, the quad's diagonal, and each becomes its
        // own primitive.
        const std::vector<std::uint16_t> first{0, 1, 2};
        const std::size_t i0 = glb.append(first);
        const std::vector<std::uint16_t> second{0, 2, 3};
        const std::size_t i1 = glb.append(second);
        // Indices in this text depend on order: views 0 to 4 are positions, normals, texture
        // coordinates and the two index lists, and accessors 0 to 4 follow them one to one.
        const std::string json =
            R"({"asset": {"version": "2.0"},
  "buffers": [{"byteLength": )" +
            std::to_string(glb.binSize()) + R"(}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": )" +
            std::to_string(p) + R"(, "byteLength": )" + std::to_string(positions.size() * 4) + R"(},
    {"buffer": 0, "byteOffset": )" +
            std::to_string(n) + R"(, "byteLength": 48},
    {"buffer": 0, "byteOffset": )" +
            std::to_string(t) + R"(, "byteLength": 32},
    {"buffer": 0, "byteOffset": )" +
            std::to_string(i0) + R"(, "byteLength": 6},
    {"buffer": 0, "byteOffset": )" +
            std::to_string(i1) + R"(, "byteLength": 6})" + imageBufferView + R"(],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": )" +
            std::to_string(vertexCount) +
            R"(, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"},
    {"bufferView": 4, "componentType": 5123, "count": 3, "type": "SCALAR"}],
  "materials": [
    {"name": "Body_Colorable", "pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.25, 1, 1],
      "metallicFactor": 0.8, "roughnessFactor": 0.3}, "doubleSided": true},
    {"name": "Screen", "pbrMetallicRoughness": {"metallicFactor": 0, "roughnessFactor": 0.1},
      "emissiveFactor": [0.2, 0.2, 0.2], "alphaMode": "BLEND")" +
            extraMaterial + R"(}],
  "meshes": [{"name": "Quad", "primitives": [
    {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 0},
    {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 4, "material": 1}]}],
  "nodes": )" +
            nodes + texturesJSON + R"(,
  "scenes": [{"nodes": [0]}], "scene": 0})";
        return glb.build(json);
    }

    // An optional entry added at the end of the buffer views, starting with a comma. It follows
    // the five geometry views, so images refer to it as view 5.
    std::string imageBufferView;
};

// Returns the code of the EngineFailure raised by loading, or "loaded" when nothing is thrown.
// Other exception types are not caught here, so an error the loader lets through from its parser
// fails the test instead of passing as a refusal.
std::string failureCode(const std::vector<std::uint8_t>& bytes,
                        const ModelLoadLimits& limits = {}) {
    try {
        GLBModelLoader::loadBytes(bytes, limits);
    } catch (const EngineFailure& failure) {
        return failure.code;
    }
    return "loaded";
}

TEST(GLBModelLoaderTest, KeepsNamesHierarchyMaterialsAndBounds) {
    QuadModel model;
    const auto root = GLBModelLoader::loadBytes(model.bytes());
    ASSERT_EQ(root->children().size(), 1u);
    // The file's root node is a child of the returned node, not the returned node itself.
    const Node& body = *root->children()[0];
    EXPECT_EQ(body.name, "Body");
    const Node* screen = body.childNode("Screen", false);
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->position.z, 0.5f);
    // Both nodes use one mesh: one shared geometry.
    ASSERT_TRUE(body.geometry);
    EXPECT_EQ(body.geometry, screen->geometry);
    const Geometry& quad = *body.geometry;
    EXPECT_EQ(quad.name, "Quad");
    ASSERT_EQ(quad.mesh().elements.size(), 2u);
    ASSERT_EQ(quad.materials.size(), 2u);
    const Material& paint = *quad.material(0);
    EXPECT_EQ(paint.name, "Body_Colorable");
    EXPECT_EQ(paint.baseColor.color, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(paint.metalness.number, 0.8f);
    EXPECT_EQ(paint.roughness.number, 0.3f);
    EXPECT_TRUE(paint.isDoubleSided);
    const Material& glass = *quad.material(1);
    EXPECT_EQ(glass.name, "Screen");
    EXPECT_TRUE(glass.usesAlphaBlending);
    EXPECT_EQ(glass.emission.color, (Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(quad.boundingBox(), Box::fromCorners({0, 0, 0}, {1, 1, 0}));
    // The quad is flat at z = 0, so the depth of 0.5 comes from the child's translation alone; the
    // mesh's own box checked above must not include it.
    const Box all = root->subtreeBoundingBox();
    EXPECT_EQ(all, Box::fromCorners({0, 0, 0}, {1, 1, 0.5f}));
    // The fourth pair in the file is (0, 0) and must arrive as written. Flipping the vertical
    // coordinate would give (0, 1).
    EXPECT_EQ(quad.mesh().textureCoordinates[3], (Vector2{0, 0}));
}

TEST(GLBModelLoaderTest, DecodesTexturesWithTheirSamplerAndFactor) {
    QuadModel model;
    // A 2x1 image: opaque white, then half-transparent red.
    const std::vector<std::uint8_t> rgba{255, 255, 255, 255, 255, 0, 0, 128};
    const std::vector<std::uint8_t> png = encodePNG(2, 1, rgba);
    // The image goes in before bytes() runs, so the buffer length written there includes it.
    const std::size_t offset = model.glb.appendBytes(png);
    model.imageBufferView = R"(, {"buffer": 0, "byteOffset": )" + std::to_string(offset) +
                            R"(, "byteLength": )" + std::to_string(png.size()) + "}";
    // Both slots name texture 0, yet they need different pixels: one tinted and marked sRGB, the
    // other untouched linear data. A decoded image shared between the two would break one of them.
    model.extraMaterial = R"(, "emissiveTexture": {"index": 0},
        "normalTexture": {"index": 0, "scale": 0.5})";
    model.texturesJSON = R"(,
  "images": [{"bufferView": 5, "mimeType": "image/png"}],
  "samplers": [{"wrapS": 33071, "wrapT": 33648, "magFilter": 9728, "minFilter": 9729}],
  "textures": [{"source": 0, "sampler": 0}])";
    const auto root = GLBModelLoader::loadBytes(model.bytes());
    const Material& glass = *root->children()[0]->geometry->material(1);
    ASSERT_TRUE(glass.emission.image);
    const auto emission = glass.emission.image->snapshot().data;
    ASSERT_TRUE(emission);
    EXPECT_EQ(emission->width, 2);
    EXPECT_EQ(emission->format, PixelFormat::rgba8SRGB);
    // The emissive factor 0.2 multiplies the texture in linear light: white becomes sRGB 124.
    EXPECT_NEAR(emission->bytes[0], std::lround(linearToSRGB(0.2f) * 255), 1);
    // Each expected value answers one sampler entry above: wrapS 33071 gives clamp, wrapT 33648
    // gives mirror, magFilter 9728 gives nearest, and minFilter 9729 asks for no mipmaps.
    EXPECT_EQ(glass.emission.wrapS, WrapMode::clamp);
    EXPECT_EQ(glass.emission.wrapT, WrapMode::mirror);
    EXPECT_EQ(glass.emission.magnificationFilter, FilterMode::nearest);
    EXPECT_EQ(glass.emission.mipFilter, FilterMode::none);
    // The normal map reads the same image as linear data, untinted.
    ASSERT_TRUE(glass.normal.image);
    const auto normal = glass.normal.image->snapshot().data;
    EXPECT_EQ(normal->format, PixelFormat::rgba8Linear);
    EXPECT_EQ(normal->bytes, rgba);
    EXPECT_FLOAT_EQ(glass.normal.intensity, 0.5f);
    // A normal map asks for tangents.
    EXPECT_EQ(root->children()[0]->geometry->mesh().tangents.size(), 4u);
}

TEST(GLBModelLoaderTest, ReadsTransmissionAndANodesOpacityFromItsExtras) {
    QuadModel model;
    model.extraMaterial = R"(, "extensions": {"KHR_materials_transmission":
        {"transmissionFactor": 1.5}})";
    model.nodes = R"([{"name": "Body", "mesh": 0, "children": [1], "extras": {"opacity": 0.7}},
            {"name": "Screen", "mesh": 0, "extras": {"opacity": "dim", "note": 1}}])";
    const auto root = GLBModelLoader::loadBytes(model.bytes());
    const Node& body = *root->children()[0];
    EXPECT_FLOAT_EQ(body.opacity, 0.7f);
    // Extras that are not a number leave the opacity alone.
    EXPECT_FLOAT_EQ(body.childNode("Screen", false)->opacity, 1.0f);
    const Material& glass = *body.geometry->material(1);
    // The factor is clamped to 1; a clear surface draws in the blended pass.
    EXPECT_FLOAT_EQ(glass.transmission, 1.0f);
    EXPECT_TRUE(glass.isTransparent());
    // The first material has no transmission extension and stays at zero.
    EXPECT_FLOAT_EQ(body.geometry->material(0)->transmission, 0.0f);
}

TEST(GLBModelLoaderTest, RefusesMalformedFiles) {
    EXPECT_EQ(failureCode({}), "model_malformed");
    // Twenty bytes of text, as many as a file header and one chunk header take together (12 + 8),
    // but without the leading glTF signature.
    EXPECT_EQ(failureCode({'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e',
                           'l', ' ', 'a', 't', ' ', 'a', 'l', 'l', '!', '!'}),
              "model_malformed");
    // The container is well formed and has no binary chunk, so the refusal comes from the JSON
    // text.
    GLBBuilder empty;
    EXPECT_EQ(failureCode(empty.build("{ not json")), "model_malformed");

    QuadModel overrun;  // an accessor longer than its buffer view
    // Forty vertices of 12 bytes need 480 bytes, while the view holds 48.
    overrun.vertexCount = 40;
    EXPECT_EQ(failureCode(overrun.bytes()), "model_malformed");

    QuadModel cycle;
    // The scene starts at A, whose child B leads back to A, so following children without a check
    // would never end.
    cycle.nodes = R"([{"name": "A", "children": [1]}, {"name": "B", "children": [0]}])";
    EXPECT_EQ(failureCode(cycle.bytes()), "model_malformed");

    QuadModel dangling;
    // The file has a single mesh, index 0, so index 7 points past the end of the list.
    dangling.nodes = R"([{"name": "A", "mesh": 7}])";
    EXPECT_EQ(failureCode(dangling.bytes()), "model_malformed");

    // Everything must be inside the file: a buffer naming another file is refused.
    GLBBuilder external;
    EXPECT_EQ(failureCode(external.build(
                  R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 12,
                      "uri": "../../../etc/passwd"}]})")),
              "model_malformed");

    // A binary chunk claimed by a second embedded buffer (tinygltf throws on this one).
    GLBBuilder twoBuffers;
    // Twelve zero floats make a 48-byte chunk, although both buffers declare a length of zero.
    twoBuffers.append(std::vector<float>(12, 0));
    EXPECT_EQ(failureCode(twoBuffers.build(
                  R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 0},
                      {"byteLength": 0}]})")),
              "model_malformed");

    // The unaltered model loads, which shows that the refusals of the altered ones come from their
    // changes.
    EXPECT_EQ(failureCode(QuadModel().bytes()), "loaded");
}

TEST(GLBModelLoaderTest, RefusesModelsBeyondTheLimits) {
    // Each case tightens one limit below what the quad needs and leaves the others roomy: 100
    // bytes against more than 142, 3 vertices against 4, 1 triangle against 2, and 1 node against
    // 2.
    const struct {
        ModelLoadLimits limits;
    } cases[] = {
        {{.maximumFileBytes = 100,
          .maximumVertices = 16u << 20,
          .maximumTriangles = 16u << 20,
          .maximumNodes = 65536,
          .maximumImageSide = 8192,
          .maximumImagePixels = 1u << 20,
          .maximumCoordinate = 1e6f}},
        {{.maximumFileBytes = 1u << 20,
          .maximumVertices = 3,
          .maximumTriangles = 16u << 20,
          .maximumNodes = 65536,
          .maximumImageSide = 8192,
          .maximumImagePixels = 1u << 20,
          .maximumCoordinate = 1e6f}},
        {{.maximumFileBytes = 1u << 20,
          .maximumVertices = 1000,
          .maximumTriangles = 1,
          .maximumNodes = 65536,
          .maximumImageSide = 8192,
          .maximumImagePixels = 1u << 20,
          .maximumCoordinate = 1e6f}},
        {{.maximumFileBytes = 1u << 20,
          .maximumVertices = 1000,
          .maximumTriangles = 1000,
          .maximumNodes = 1,
          .maximumImageSide = 8192,
          .maximumImagePixels = 1u << 20,
          .maximumCoordinate = 1e6f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode(QuadModel().bytes(), c.limits), "model_too_large");
    }
    // No material refers to this texture, so the image limits must hold for images that are merely
    // present in the file.
    QuadModel bigImage;
    const std::vector<std::uint8_t> png =
        encodePNG(64, 2, std::vector<std::uint8_t>(64 * 2 * 4, 9));
    const std::size_t offset = bigImage.glb.appendBytes(png);
    bigImage.imageBufferView = R"(, {"buffer": 0, "byteOffset": )" + std::to_string(offset) +
                               R"(, "byteLength": )" + std::to_string(png.size()) + "}";
    bigImage.texturesJSON = R"(, "images": [{"bufferView": 5, "mimeType": "image/png"}],
        "textures": [{"source": 0}])";
    ModelLoadLimits smallImages;
    // The image is 64 pixels wide, over the side limit of 32, and its 2-pixel height is well under
    // it.
    smallImages.maximumImageSide = 32;
    EXPECT_EQ(failureCode(bigImage.bytes(), smallImages), "model_too_large");
    ModelLoadLimits fewPixels;
    // 64 x 2 is 128 pixels, over 100, while the side limit keeps its default. The last check loads
    // the same image with default limits.
    fewPixels.maximumImagePixels = 100;
    EXPECT_EQ(failureCode(bigImage.bytes(), fewPixels), "model_too_large");
    EXPECT_EQ(failureCode(bigImage.bytes()), "loaded");
}

TEST(GLBModelLoaderTest, RefusesNonFiniteOrFarOutCoordinates) {
    QuadModel nan;
    // Element 4 is the y coordinate of the second corner.
    nan.positions[4] = NAN;
    EXPECT_EQ(failureCode(nan.bytes()), "model_invalid_bounds");
    QuadModel infinite;
    infinite.positions[0] = INFINITY;
    EXPECT_EQ(failureCode(infinite.bytes()), "model_invalid_bounds");
    QuadModel overflowing;  // a translation too big for single precision
    // The largest float is about 3.4e38, so 1e39 is a valid number in the JSON but becomes
    // infinite once narrowed.
    overflowing.nodes = R"([{"name": "A", "mesh": 0, "translation": [1e39, 0, 0]}])";
    EXPECT_EQ(failureCode(overflowing.bytes()), "model_invalid_bounds");
    QuadModel farAway;
    // This value is finite as a float and the vertices stay between 0 and 1, so the refusal
    // depends on applying the node's translation and comparing it with the default coordinate
    // limit.
    farAway.nodes = R"([{"name": "A", "mesh": 0, "translation": [2e6, 0, 0]}])";
    EXPECT_EQ(failureCode(farAway.bytes()), "model_invalid_bounds");
}

TEST(GLBModelLoaderTest, ReportsAFileThatCannotBeOpened) {
    try {
        GLBModelLoader::loadFile("/nonexistent/folder/device.glb");
        // Reached only if loading returns normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE();
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code, "model_unreadable");
    }
}

}  // namespace
}  // namespace mirel::engine
