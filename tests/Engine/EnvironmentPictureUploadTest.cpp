#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/GL/TextureMipChain.h"
#include "Mirel/Engine/HalfFloat.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "RenderTestSupport.h"

namespace mirel::engine {
namespace {

// Linear light over a wide range, with values a half cannot hold and non-finite ones.
std::vector<float> environmentUploadNoise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> exponent(-20.0f, 12.0f);
    std::vector<float> values(static_cast<std::size_t>(width) * height * 4);
    for (float& value : values) {
        value = std::exp2(exponent(random));
    }
    const float specials[] = {1e6f, -3.0f, std::numeric_limits<float>::infinity(), std::nanf(""),
                              -1e7f};
    for (std::size_t index = 0; index < std::size(specials) && index * 3 + 1 < values.size();
         ++index) {
        values[index * 3 + 1] = specials[index];
    }
    return values;
}

// The floats as the texture held them when uploaded as floats: clamped to the half range,
// non-finite ones as 0, each rounded as the driver rounds.
std::vector<float> environmentUploadHeld(std::vector<float> values) {
    for (float& value : values) {
        value = std::isfinite(value) ? halfPrecision(std::clamp(value, -65504.0f, 65504.0f)) : 0.0f;
    }
    return values;
}

ImageData environmentUploadPicture(const std::vector<float>& values, int width, int height,
                                   PixelFormat format) {
    ImageData data;
    data.width = width;
    data.height = height;
    data.format = format;
    if (format == PixelFormat::rgba32Float) {
        data.bytes.resize(values.size() * sizeof(float));
        std::memcpy(data.bytes.data(), values.data(), data.bytes.size());
        return data;
    }
    std::vector<std::uint16_t> halves(values.size());
    std::transform(values.begin(), values.end(), halves.begin(), halfOf);
    data.bytes.resize(halves.size() * sizeof(std::uint16_t));
    std::memcpy(data.bytes.data(), halves.data(), data.bytes.size());
    return data;
}

std::vector<std::uint16_t> environmentUploadLevel(const GLTexture& texture, int level) {
    const int width = std::max(1, texture.width() >> level);
    const int height = std::max(1, texture.height() >> level);
    std::vector<std::uint16_t> halves(static_cast<std::size_t>(width) * height * 4);
    texture.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_HALF_FLOAT, halves.data());
    return halves;
}

std::vector<float> environmentUploadSpecular(const GLTexture& cube, int level) {
    const int side = std::max(1, cube.width() >> level);
    std::vector<float> values(static_cast<std::size_t>(side) * side * 4 * 6);
    cube.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face) {
        glGetTexImage(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA,
                      GL_FLOAT, values.data() + static_cast<std::size_t>(face) * side * side * 4);
    }
    return values;
}

// Levels made from halves are those made from the floats that are their values, to the bit,
// for even and odd sides alike.
TEST(EnvironmentPictureUpload, HalfLevelsMatchThoseMadeFromTheirValues) {
    for (const auto& [width, height] : {std::pair{64, 32}, std::pair{75, 38}, std::pair{1, 9},
                                        std::pair{33, 7}, std::pair{2, 1}}) {
        const std::vector<float> values =
            environmentUploadHeld(environmentUploadNoise(width, height, 3));
        std::vector<std::uint16_t> halves(values.size());
        std::transform(values.begin(), values.end(), halves.begin(), halfOf);
        const HalfFloatMipLevel fromFloats = nextHalfFloatMipLevel(values.data(), width, height);
        const HalfMipLevel fromHalves = nextHalfMipLevel(halves.data(), width, height);
        ASSERT_EQ(fromHalves.width, fromFloats.width);
        ASSERT_EQ(fromHalves.height, fromFloats.height);
        std::vector<std::uint16_t> expected(fromFloats.values.size());
        std::transform(fromFloats.values.begin(), fromFloats.values.end(), expected.begin(),
                       halfOf);
        EXPECT_EQ(fromHalves.halves, expected) << width << "x" << height;
    }
}

// An environment picture, given as 32-bit floats or as the halves the decoder keeps, is uploaded
// to the same texture, level by level, as its floats uploaded as floats were, and lights the
// same: the prefiltered specular cube and the irradiance are those of that texture.
TEST(EnvironmentPictureUpload, TextureAndLightingAreThoseOfTheFloatsUploadedAsFloats) {
    test::RenderHarness harness;
    EnvironmentPrefilter& prefilter = harness.pipeline().environmentPrefilter();
    const int width = 128;
    const int height = 64;
    const std::vector<float> floats = environmentUploadNoise(width, height, 7);
    const std::vector<float> held = environmentUploadHeld(floats);

    const int levels = GLTexture::fullMipCount(width, height);
    GLTexture reference = GLTexture::make2D(width, height, GL_RGBA16F, levels);
    reference.setWrap(GL_REPEAT, GL_REPEAT);
    reference.uploadFloatsWithHalfMipmaps(held.data());
    EnvironmentPrefilterSource source;
    source.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    source.texture = &reference;
    const PrefilteredEnvironment expected = prefilter.prefilter(source);

    for (const PixelFormat format : {PixelFormat::rgba32Float, PixelFormat::rgba16Float}) {
        ResourceCache resources(prefilter);
        const auto image = Image::make(environmentUploadPicture(
            format == PixelFormat::rgba32Float ? floats : held, width, height, format));
        const GLTexture* texture = resources.texture(*image);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->levels(), levels);
        for (int level = 0; level < levels; ++level) {
            EXPECT_EQ(environmentUploadLevel(*texture, level),
                      environmentUploadLevel(reference, level))
                << static_cast<int>(format) << " level " << level;
        }
        const PrefilteredEnvironment* lit =
            resources.environment(LightingEnvironment::ofEquirectangular(image));
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->irradianceSH, expected.irradianceSH) << static_cast<int>(format);
        for (const int level : {0, EnvironmentPrefilter::kSpecularLevels - 1}) {
            EXPECT_EQ(environmentUploadSpecular(lit->specular, level),
                      environmentUploadSpecular(expected.specular, level))
                << static_cast<int>(format) << " level " << level;
        }
    }
}

// Another thread waiting for the graphics driver while an environment is prefiltered (a card's
// frame beside the canvas's) gets it between two of the prefilter's passes, not only once the
// whole prefilter has ended; the lighting made is the same as without anyone waiting.
TEST(EnvironmentPictureUpload, AThreadWaitingForTheDriverGetsItDuringAPrefilter) {
    test::RenderHarness harness;
    EnvironmentPrefilter& prefilter = harness.pipeline().environmentPrefilter();
    const int width = 1024;
    const int height = 512;
    const std::vector<float> values =
        environmentUploadHeld(environmentUploadNoise(width, height, 3));
    GLTexture picture = GLTexture::make2D(width, height, GL_RGBA16F);
    picture.setWrap(GL_REPEAT, GL_REPEAT);
    picture.uploadFloatsWithHalfMipmaps(values.data());
    EnvironmentPrefilterSource source;
    source.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    source.texture = &picture;
    const PrefilteredEnvironment alone = prefilter.prefilter(source);

    const GLDriverScope held;
    std::atomic<bool> prefiltering = true;
    std::atomic<bool> waiting = false;
    std::atomic<bool> inDuringPrefilter = false;
    std::thread other([&] {
        waiting = true;
        const GLDriverScope driver;
        inDuringPrefilter = prefiltering.load();
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    const PrefilteredEnvironment beside = prefilter.prefilter(source);
    prefiltering = false;
    EXPECT_TRUE(GLDriverScope::isHeldByThisThread());
    {
        // Given up, so the other thread ends even if it never got in.
        const GLDriverPause pause;
        other.join();
    }
    EXPECT_TRUE(inDuringPrefilter);
    EXPECT_EQ(beside.irradianceSH, alone.irradianceSH);
    for (int level = 0; level < EnvironmentPrefilter::kSpecularLevels; ++level) {
        EXPECT_EQ(environmentUploadSpecular(beside.specular, level),
                  environmentUploadSpecular(alone.specular, level))
            << "level " << level;
    }
}

// Four renderers, each with its own context and picture, light their scenes at once, each with
// the driver held and some from inside a nested hold: every prefilter lets the others in between
// its passes and converts its floats with the driver given up, and each still gets the lighting
// it gets alone, none stuck waiting for another.
TEST(EnvironmentPictureUpload, RenderersPrefilteringAtOnceEachGetTheirOwnLighting) {
    constexpr int kRenderers = 4;
    constexpr int kRounds = 3;
    const int width = 256;
    const int height = 128;
    struct Lighting {
        std::vector<float> irradiance;
        std::vector<std::vector<float>> specular;
        bool operator==(const Lighting&) const = default;
    };
    const auto read = [](const PrefilteredEnvironment& lit) {
        Lighting lighting;
        lighting.irradiance.assign(std::begin(lit.irradianceSH), std::end(lit.irradianceSH));
        for (int level = 0; level < EnvironmentPrefilter::kSpecularLevels; ++level) {
            lighting.specular.push_back(environmentUploadSpecular(lit.specular, level));
        }
        return lighting;
    };
    std::mutex referenceTurn;
    std::latch referencesMade(kRenderers);
    std::atomic<int> mismatches = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> renderers;
    for (int index = 0; index < kRenderers; ++index) {
        renderers.emplace_back([&, index] {
            const std::vector<float> floats =
                environmentUploadNoise(width, height, 100 + static_cast<unsigned>(index));
            // Every context's work, its making and its end too, is done with the driver held.
            std::optional<test::RenderHarness> harness;
            {
                const GLDriverScope driver;
                harness.emplace();
            }
            EnvironmentPrefilter& prefilter = harness->pipeline().environmentPrefilter();
            Lighting alone;
            {
                // Made one renderer at a time, with no one else drawing.
                const std::lock_guard turn(referenceTurn);
                const GLDriverScope driver;
                ResourceCache resources(prefilter);
                const auto image = Image::make(
                    environmentUploadPicture(floats, width, height, PixelFormat::rgba32Float));
                const PrefilteredEnvironment* lit =
                    resources.environment(LightingEnvironment::ofEquirectangular(image));
                if (lit == nullptr) {
                    ++failures;
                } else {
                    alone = read(*lit);
                }
            }
            referencesMade.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const GLDriverScope driver;
                const auto nested = (index + round) % 2 == 0 ? std::make_unique<GLDriverScope>()
                                                             : std::unique_ptr<GLDriverScope>();
                ResourceCache resources(prefilter);
                const auto image = Image::make(
                    environmentUploadPicture(floats, width, height, PixelFormat::rgba32Float));
                const PrefilteredEnvironment* lit =
                    resources.environment(LightingEnvironment::ofEquirectangular(image));
                if (lit == nullptr) {
                    ++failures;
                } else if (!(read(*lit) == alone)) {
                    ++mismatches;
                }
                if (!GLDriverScope::isHeldByThisThread()) {
                    ++failures;
                }
            }
            const GLDriverScope driver;
            harness.reset();
        });
    }
    for (std::thread& renderer : renderers) {
        renderer.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches, 0);
}

// A cube of halves (a sky's) and 2D pictures of odd sides get the same texture, level by level
// and face by face, as their values uploaded as floats: each face is read from its own halves.
TEST(EnvironmentPictureUpload, CubesAndOddSidesAreThoseOfTheirFloats) {
    test::RenderHarness harness;
    ResourceCache resources(harness.pipeline().environmentPrefilter());
    const auto levelOf = [](const GLTexture& texture, int face, int level) {
        const int width = std::max(1, texture.width() >> level);
        const int height = std::max(1, texture.height() >> level);
        std::vector<std::uint16_t> halves(static_cast<std::size_t>(width) * height * 4);
        texture.bind(0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(face >= 0 ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                : static_cast<GLenum>(GL_TEXTURE_2D),
                      level, GL_RGBA, GL_HALF_FLOAT, halves.data());
        return halves;
    };
    struct Case {
        int width;
        int height;
        int faces;
    };
    for (const Case& shape : {Case{6, 6, 6}, Case{1, 1, 1}, Case{75, 38, 1}}) {
        const std::size_t faceValues = static_cast<std::size_t>(shape.width) * shape.height * 4;
        const std::vector<float> held = environmentUploadHeld(
            environmentUploadNoise(shape.width, shape.height * shape.faces, 11));
        ImageData data =
            environmentUploadPicture(held, shape.width, shape.height, PixelFormat::rgba16Float);
        data.faceCount = shape.faces;
        const auto image = Image::make(std::move(data));
        const GLTexture* texture = resources.texture(*image);
        ASSERT_NE(texture, nullptr);
        const int levels = GLTexture::fullMipCount(shape.width, shape.height);
        GLTexture reference =
            shape.faces == 6 ? GLTexture::makeCube(shape.width, GL_RGBA16F, levels)
                             : GLTexture::make2D(shape.width, shape.height, GL_RGBA16F, levels);
        ASSERT_EQ(texture->levels(), levels);
        for (int face = 0; face < shape.faces; ++face) {
            const int target = shape.faces == 6 ? face : -1;
            reference.uploadFloatsWithHalfMipmaps(held.data() + faceValues * face, target);
            for (int level = 0; level < levels; ++level) {
                EXPECT_EQ(levelOf(*texture, target, level), levelOf(reference, target, level))
                    << shape.width << "x" << shape.height << " face " << face << " level " << level;
            }
        }
    }
}

}  // namespace
}  // namespace mirel::engine
