/*
 * Covers three things: saving and restoring a material property by value, which settings count as
 * transparent, and how an image publishes successive pixel frames. Pixels come from one helper
 * that gives all bytes of a frame the same value, so a frame can be recognised by its first or
 * last byte. An image starts at version 1 and each accepted replacement adds one; the streaming
 * and refusal cases count their expected versions from that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"

namespace mirel::engine {
namespace {

// Four bytes per pixel, so a 4 by 4 image holds 64. The cast comes first so that the product is
// worked out in size_t. Cube cases must set faceCount and grow the bytes themselves.
ImageData solid(int width, int height, std::uint8_t value) {
    ImageData data;
    data.width = width;
    data.height = height;
    data.bytes.assign(static_cast<std::size_t>(width) * height * 4, value);
    return data;
}

TEST(MaterialTest, SwappedImageRestoresEverythingThePropertyHeld) {
    auto material = Material::make("Screen");
    material->baseColor = MaterialProperty::ofImage(Image::make(solid(2, 2, 10)));
    material->baseColor.contentsTransform = Matrix4::scaling({2, 2, 1});
    material->baseColor.wrapS = WrapMode::repeat;
    material->baseColor.mipFilter = FilterMode::none;
    // Copied before the fields change, so that one assignment later brings back image, transform,
    // wrap and filter together.
    const MaterialProperty original = material->baseColor;

    // Install a screen image the way screen media does, then put the model's own back.
    material->baseColor.image = Image::make(solid(4, 4, 200));
    material->baseColor.contentsTransform = Matrix4::identity();
    material->baseColor.wrapS = WrapMode::clamp;
    material->baseColor.mipFilter = FilterMode::linear;
    EXPECT_NE(material->baseColor, original);
    material->baseColor = original;
    EXPECT_EQ(material->baseColor, original);
    EXPECT_EQ(material->baseColor.image->width(), 2);
}

TEST(MaterialTest, TransparencyDecidesTheBlendedPass) {
    const struct {
        const char* name;
        void (*change)(Material&);
        bool transparent;
    } cases[] = {
        {"opaque", [](Material&) {}, false},
        {"transparency", [](Material& m) { m.transparency = 0.5f; }, true},
        {"translucent colour",
         [](Material& m) {
             // The alpha of 0.4 in the colour is enough by itself; m.transparency is left alone.
             m.baseColor = MaterialProperty::ofColor({1, 0, 0, 0.4f});
         },
         true},
        {"alpha blended image", [](Material& m) { m.usesAlphaBlending = true; }, true},
        {"additive", [](Material& m) { m.blendMode = BlendMode::add; }, true},
        {"invisible hit shape",
         [](Material& m) {
             // A material that writes no colour has nothing to blend, so the mask outweighs the
             // transparency of 0.2.
             m.colorWriteMask = colorMaskNone;
             m.transparency = 0.2f;
         },
         false},
    };
    for (const auto& c : cases) {
        Material material;
        c.change(material);
        EXPECT_EQ(material.isTransparent(), c.transparent) << c.name;
    }
}

TEST(MaterialTest, StreamedImageKeepsEachFrameWhileAReaderHoldsIt) {
    const auto image = Image::make(solid(2, 2, 0));
    const Image::Snapshot first = image->snapshot();
    EXPECT_EQ(first.version, 1u);
    image->replace(solid(3, 1, 7));
    EXPECT_EQ(first.data->width, 2);  // the reader's frame is untouched
    EXPECT_EQ(image->snapshot().version, 2u);
    EXPECT_EQ(image->width(), 3);

    // A producer thread publishes frames while a reader takes snapshots: every snapshot is a
    // whole frame whose pixels match its version.
    std::atomic<bool> done{false};
    // The image is at version 2 here, so frame n becomes version n + 2. Frame 256 wraps to the
    // value 0 and has version 258, and (258 - 2) % 256 is 0 too.
    std::thread producer([&] {
        for (int frame = 1; frame <= 300; ++frame) {
            image->replace(solid(4, 4, static_cast<std::uint8_t>(frame % 256)));
        }
        done = true;
    });
    std::uint64_t lastVersion = 0;
    while (!done) {
        const Image::Snapshot snapshot = image->snapshot();
        EXPECT_GE(snapshot.version, lastVersion);
        lastVersion = snapshot.version;
        ASSERT_TRUE(snapshot.data->isValid());
        // Skips the 3 by 1 frame of version 2, whose bytes are 7 and do not follow the formula.
        if (snapshot.data->width == 4) {
            EXPECT_EQ(snapshot.data->bytes.front(), snapshot.data->bytes.back());
            EXPECT_EQ(snapshot.data->bytes.front(), (snapshot.version - 2) % 256);
        }
    }
    producer.join();
    // Two versions from before the thread plus its 300 frames, however few of them the reader saw.
    EXPECT_EQ(image->version(), 302u);
}

TEST(MaterialTest, MalformedPixelsAreRefusedAndTheOldFrameKept) {
    const auto image = Image::make(solid(2, 2, 5));
    ImageData shortData = solid(2, 2, 5);
    shortData.bytes.pop_back();
    EXPECT_THROW(image->replace(shortData), EngineFailure);
    // Six faces of 4 by 2 take 192 bytes, which is what the resize gives, so only the shape can be
    // the cause of the refusal.
    ImageData cube = solid(4, 2, 0);
    cube.faceCount = 6;  // faces must be square
    cube.bytes.resize(cube.bytes.size() * 6);
    EXPECT_THROW(image->replace(cube), EngineFailure);
    EXPECT_THROW(Image::make(solid(0, 0, 0)), EngineFailure);
    EXPECT_EQ(image->version(), 1u);
    EXPECT_EQ(image->width(), 2);
    ImageData squareCube = solid(2, 2, 0);
    squareCube.faceCount = 6;
    squareCube.bytes.resize(squareCube.bytes.size() * 6);
    EXPECT_NO_THROW(image->replace(squareCube));
    // Each image has its own identity for the renderer's texture cache.
    EXPECT_NE(Image::make(solid(1, 1, 0))->id(), image->id());
}

}  // namespace
}  // namespace mirel::engine
