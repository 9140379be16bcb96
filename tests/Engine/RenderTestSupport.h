/*
 * Gives render tests their meshes, camera and a way to read pixels as numbers. A test builds a
 * TestMesh, uploads it while a context is current, puts it in a FrameScene and passes that to
 * RenderHarness::renderLinear. The harness draws in a 16-bit float format, reads the bytes back
 * and hands them to LinearImage::from, which decodes each channel through halfToFloat. The harness
 * owns both context and pipeline, so its lifetime must cover the GL work done with them.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/Passes/FrameMath.h"
#include "Mirel/Engine/Passes/FramePipeline.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine::test {

// CPU copies of small meshes for render tests, kept alive while the GPU mesh is used.
struct TestMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texcoords;
    std::vector<std::uint32_t> indices;
    std::vector<MeshStreams::Element> elements;
    std::unique_ptr<GPUMesh> upload() const {
        MeshStreams streams;
        streams.positions = positions;
        streams.normals = normals;
        streams.texcoords = texcoords;
        streams.indices = indices;
        streams.elements = elements;
        return std::make_unique<GPUMesh>(streams);
    }
};

// A rectangle in the z = 0 plane facing +Z, spanning x0..x1, y0..y1.
inline TestMesh rectangle(float x0, float y0, float x1, float y1) {
    TestMesh m;
    m.positions = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // v runs against y: the corners at y0 get v = 1 and those at y1 get v = 0, so an image's first
    // row lands on the upper edge.
    m.texcoords = {0, 1, 1, 1, 1, 0, 0, 0};
    // Both triangles run counter-clockwise seen from +Z as long as x0 < x1 and y0 < y1. Swapping
    // one pair reverses the winding while the normals still say +Z.
    m.indices = {0, 1, 2, 0, 2, 3};
    m.elements = {{0, 6}};
    return m;
}

// A UV sphere of radius r at the origin.
inline TestMesh sphere(float r, int rings = 32, int segments = 48) {
    TestMesh m;
    // Both loops include their upper bound, so the seam column exists twice, with u = 0 and u = 1,
    // and the texture does not wrap back across one segment. The defaults give 33 * 49 = 1617
    // vertices.
    for (int i = 0; i <= rings; ++i) {
        const float v = static_cast<float>(i) / static_cast<float>(rings);
        const float theta = v * 3.14159265f;
        for (int j = 0; j <= segments; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(segments);
            const float phi = u * 2 * 3.14159265f;
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                -std::sin(theta) * std::sin(phi)};
            for (float c : n) {
                m.normals.push_back(c);
                m.positions.push_back(c * r);
            }
            m.texcoords.push_back(u);
            m.texcoords.push_back(v);
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * (segments + 1) + j);
            const auto b = a + static_cast<std::uint32_t>(segments + 1);
            // Two triangles join each ring to the next, wound counter-clockwise from outside
            // because phi turns towards -Z. At the poles one triangle of each pair shrinks to
            // practically no area.
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    m.elements = {{0, static_cast<std::uint32_t>(m.indices.size())}};
    return m;
}

inline float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1f;
    const std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits = 0;
    if (exponent == 0) {
        // Exponent 0 means zero or a subnormal, which has no implied leading 1: the value is
        // mantissa * 2^-24. Negating the float keeps the sign of a negative zero.
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        // 112 is the difference of the exponent biases, 127 - 15. For 0x3c00 the exponent 15
        // becomes 127 and the result is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A linear RGBA image read back as half floats.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    static LinearImage from(const std::vector<std::uint8_t>& bytes, int width, int height) {
        LinearImage image{width, height,
                          std::vector<float>(static_cast<size_t>(width * height) * 4)};
        for (size_t i = 0; i < image.rgba.size(); ++i) {
            std::uint16_t h = 0;
            // Each channel takes two bytes, so the buffer must hold width * height * 8 bytes.
            std::memcpy(&h, bytes.data() + i * 2, 2);
            image.rgba[i] = halfToFloat(h);
        }
        return image;
    }
    float at(int x, int y, int channel) const {
        return rgba[static_cast<size_t>(y * width + x) * 4 + static_cast<size_t>(channel)];
    }
};

// A headless context with the frame pipeline, current for the test's lifetime.
class RenderHarness {
public:
    explicit RenderHarness(DepthMapping depthMapping = DepthMapping::reversed)
        : current_(context_), pipeline_(std::make_unique<FramePipeline>(depthMapping)) {}
    FramePipeline& pipeline() { return *pipeline_; }
    LinearImage renderLinear(const FrameScene& scene, int width, int height, int samples = 1,
                             float elapsed = -1) {
        FrameRequest request;
        request.width = width;
        request.height = height;
        request.samples = samples;
        // LinearImage::from decodes two bytes a channel, so the output format must stay float16.
        request.format = FrameTargets::OutputFormat::float16;
        request.elapsed = elapsed;
        pipeline_->draw(scene, request);
        return LinearImage::from(pipeline_->readBack(), width, height);
    }

private:
    // The order of these members matters: the context is made and made current before the pipeline
    // is built, and destruction in reverse releases the pipeline while the context is still
    // current.
    GLContext context_;
    GLContext::MakeCurrent current_;
    std::unique_ptr<FramePipeline> pipeline_;
};

// A camera at `eye` looking at `target`.
inline FrameCamera cameraLookingAt(Vector3 eye, Vector3 target, float fovDegrees = 60) {
    FrameCamera camera;
    camera.view = frame_math::lookAt(eye, target, {0, 1, 0});
    // An equal previous view means the camera itself has not moved since the last frame.
    camera.previousView = camera.view;
    camera.verticalFieldOfView = fovDegrees * 3.14159265f / 180;
    camera.near = 0.1f;
    camera.far = 100;
    return camera;
}

inline Matrix4 translation(float x, float y, float z) {
    return Matrix4::translation({x, y, z});
}

}  // namespace mirel::engine::test
