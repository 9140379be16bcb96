#include "Mirel/Engine/GL/EnvironmentPrefilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/ShaderProgram.h"

namespace mirel::engine {
namespace {

constexpr int kBRDFSize = 64;
constexpr int kSHLevelSize = 16;  // the radiance mip read back for the harmonics

// Direction through texel centre (x, y) of a cube face; the same layout as CubeFace.glsl.
std::array<float, 3> faceDirection(int face, float u, float v) {
    const float px = u * 2 - 1;
    const float py = v * 2 - 1;
    std::array<float, 3> d{};
    switch (face) {
        case 0:
            d = {1, -py, -px};
            break;
        case 1:
            d = {-1, -py, px};
            break;
        case 2:
            d = {px, 1, py};
            break;
        case 3:
            d = {px, -1, -py};
            break;
        case 4:
            d = {px, -py, 1};
            break;
        default:
            d = {-px, -py, -1};
            break;
    }
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / length, d[1] / length, d[2] / length};
}

// Projects the cube's radiance onto the first nine real spherical harmonics, weighting each texel
// by its solid angle, then applies the cosine-lobe convolution (pi, 2pi/3, pi/4 per band) and
// divides by pi.
std::array<float, 27> irradianceHarmonics(const GLTexture& radiance, int level) {
    const int size = std::max(1, radiance.width() >> level);
    std::vector<float> face(static_cast<size_t>(size * size) * 4);
    std::array<double, 27> sh{};
    double totalWeight = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, radiance.name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int f = 0; f < 6; ++f) {
        glGetTexImage(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), level, GL_RGBA,
                      GL_FLOAT, face.data());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
                const float px = u * 2 - 1;
                const float py = v * 2 - 1;
                // Solid angle of a texel: proportional to (1 + px^2 + py^2)^(-3/2).
                const double weight = std::pow(1.0 + px * px + py * py, -1.5);
                const auto d = faceDirection(f, u, v);
                const double basis[9] = {0.282095,
                                         0.488603 * d[1],
                                         0.488603 * d[2],
                                         0.488603 * d[0],
                                         1.092548 * d[0] * d[1],
                                         1.092548 * d[1] * d[2],
                                         0.315392 * (3.0 * d[2] * d[2] - 1.0),
                                         1.092548 * d[0] * d[2],
                                         0.546274 * (d[0] * d[0] - d[1] * d[1])};
                const float* texel = &face[static_cast<size_t>(y * size + x) * 4];
                for (int i = 0; i < 9; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        sh[static_cast<size_t>(i * 3 + c)] += texel[c] * basis[i] * weight;
                    }
                }
                totalWeight += weight;
            }
        }
    }
    const double normalisation = 4.0 * M_PI / totalWeight;
    const double band[9] = {1.0, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25};
    std::array<float, 27> result{};
    for (size_t i = 0; i < 27; ++i) {
        result[i] = static_cast<float>(sh[i] * normalisation * band[i / 3]);
    }
    return result;
}

// Draws one face and waits for it. The software driver keeps each batch of drawing, with
// references to the textures it read and wrote, until that batch is reused; a burst of short
// passes left to run ahead fills batches the frames after it never reuse, and the scratch cube
// would stay allocated for as long as the context lives. Finishing each face keeps to one batch.
void drawFinished(const FullscreenTriangle& triangle) {
    triangle.draw();
    glFinish();
}

// Source reads one slice of a prefilter pass makes: a few milliseconds of the software driver.
constexpr long long kReadsPerSlice = 1 << 18;

// Draws the bound face, `side` texels square with `reads` source reads a texel, in horizontal
// bands of about `kReadsPerSlice` reads, each finished: another context waiting for the driver (a
// card's or a preview's frame) draws between two of them rather than after the whole prefilter.
void drawSliced(const FullscreenTriangle& triangle, int side, int reads) {
    const long long total = static_cast<long long>(side) * side * std::max(reads, 1);
    const int bands = static_cast<int>(
        std::clamp<long long>((total + kReadsPerSlice - 1) / kReadsPerSlice, 1, std::max(side, 1)));
    if (bands == 1) {
        drawFinished(triangle);
        GLDriverScope::letWaitingThreadsIn();
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (int band = 0; band < bands; ++band) {
        const int top = side * band / bands;
        glScissor(0, top, side, side * (band + 1) / bands - top);
        drawFinished(triangle);
        GLDriverScope::letWaitingThreadsIn();
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

EnvironmentPrefilter::EnvironmentPrefilter()
    : triangle_(std::make_unique<FullscreenTriangle>()),
      toCube_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "EnvironmentToCube.glsl")),
      specular_(
          std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "PrefilterSpecular.glsl")) {
    brdfLookup_ = GLTexture::make2D(kBRDFSize, kBRDFSize, GL_RG16F);
    ShaderProgram integration("FullscreenVertex.glsl", "BRDFIntegration.glsl");
    const GLFramebuffer target = GLFramebuffer::make({&brdfLookup_});
    target.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    integration.use();
    triangle_->draw();
}

EnvironmentPrefilter::~EnvironmentPrefilter() = default;

int EnvironmentPrefilter::radianceSize(EnvironmentPrefilterSource::Kind kind, int sourceWidth) {
    switch (kind) {
        case EnvironmentPrefilterSource::Kind::equirectangular:
            return std::clamp(sourceWidth / 4, 16, 512);
        case EnvironmentPrefilterSource::Kind::cube:
            return std::clamp(sourceWidth, 16, 512);
        case EnvironmentPrefilterSource::Kind::colour:
            break;
    }
    return 16;
}

int EnvironmentPrefilter::radianceSize(const EnvironmentPrefilterSource& source) {
    return source.texture != nullptr ? radianceSize(source.kind, source.texture->width()) : 16;
}

GLTexture EnvironmentPrefilter::makeRadiance(const EnvironmentPrefilterSource& source,
                                             const std::function<void()>& sourceRead) {
    const int size = radianceSize(source);
    GLTexture radiance = GLTexture::makeCube(size, GL_RGBA16F, GLTexture::fullMipCount(size, size));
    useRadianceProgram(source);
    for (int face = 0; face < 6; ++face) {
        const GLFramebuffer target = GLFramebuffer::makeCubeFace(radiance, face, 0);
        target.bind();
        toCube_->set("face", face);
        drawSliced(*triangle_, size, 1);
    }
    // Nothing reads the source after its faces are drawn (each draw is finished).
    if (sourceRead) {
        sourceRead();
    }
    // The driver's own generation would build a blit shader at every start.
    radiance.generateHalfMipmapsOnCPU([] {
        glFinish();
        GLDriverScope::letWaitingThreadsIn();
    });
    return radiance;
}

void EnvironmentPrefilter::useRadianceProgram(const EnvironmentPrefilterSource& source) {
    toCube_->use();
    toCube_->set("sourceKind", static_cast<int>(source.kind));
    toCube_->set("flatColour", source.colour[0], source.colour[1], source.colour[2]);
    toCube_->set("intensity", source.intensity);
    toCube_->set("equirectangular", 0);
    toCube_->set("cube", 1);
    // Each of the two samplers sees the source or no texture, never one an earlier pass left on
    // its unit: the driver builds its code for what is bound there, and the same state every
    // time lets its cache serve any context.
    const auto sourceOf = [&source](EnvironmentPrefilterSource::Kind kind) {
        return source.texture != nullptr && source.kind == kind ? source.texture->name() : 0u;
    };
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sourceOf(EnvironmentPrefilterSource::Kind::equirectangular));
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, sourceOf(EnvironmentPrefilterSource::Kind::cube));
    glBindSampler(1, 0);
}

namespace {

void prefilterState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

}  // namespace

void EnvironmentPrefilter::rehearse(const EnvironmentPrefilterSource& source, Step step,
                                    bool radiancePowerOfTwo) {
    prefilterState();
    const int side = GLTexture::standInSide(true);
    if (step == Step::radiance) {
        const GLTexture target = GLTexture::makeCube(side, GL_RGBA16F);
        useRadianceProgram(source);
        const GLFramebuffer framebuffer = GLFramebuffer::makeCubeFace(target, 0, 0);
        framebuffer.bind();
        toCube_->set("face", 0);
        drawFinished(*triangle_);
        return;
    }
    const int radianceSide = GLTexture::standInSide(radiancePowerOfTwo);
    const GLTexture radiance = GLTexture::makeCube(
        radianceSide, GL_RGBA16F, GLTexture::fullMipCount(radianceSide, radianceSide));
    const GLTexture target = GLTexture::makeCube(side, GL_R11F_G11F_B10F);
    specular_->use();
    specular_->set("source", 0);
    specular_->set("sourceSize", static_cast<float>(radianceSide));
    specular_->set("roughness", 0.5f);
    specular_->set("sampleCount", 1);
    radiance.bind(0);
    glBindSampler(0, 0);
    const GLFramebuffer framebuffer = GLFramebuffer::makeCubeFace(target, 0, 0);
    framebuffer.bind();
    specular_->set("face", 0);
    drawFinished(*triangle_);
}

PrefilteredEnvironment EnvironmentPrefilter::prefilter(const EnvironmentPrefilterSource& source,
                                                       const std::function<void()>& sourceRead) {
    prefilterState();
    PrefilteredEnvironment result;
    const GLTexture radiance = makeRadiance(source, sourceRead);
    result.specular = GLTexture::makeCube(kSpecularSize, GL_R11F_G11F_B10F, kSpecularLevels);
    specular_->use();
    specular_->set("source", 0);
    specular_->set("sourceSize", static_cast<float>(radiance.width()));
    radiance.bind(0);
    glBindSampler(0, 0);
    for (int level = 0; level < kSpecularLevels; ++level) {
        specular_->set("roughness", static_cast<float>(level) / (kSpecularLevels - 1));
        // The large, nearly mirror-like levels need few samples: each reads a mip of the source
        // as wide as its share of the lobe.
        const int sampleCount = level == 0 ? 1 : level <= 2 ? 24 : 64;
        specular_->set("sampleCount", sampleCount);
        for (int face = 0; face < 6; ++face) {
            const GLFramebuffer target = GLFramebuffer::makeCubeFace(result.specular, face, level);
            target.bind();
            specular_->set("face", face);
            drawSliced(*triangle_, std::max(1, kSpecularSize >> level), sampleCount);
        }
    }
    const int shLevel =
        std::max(0, static_cast<int>(std::bit_width(static_cast<unsigned>(radiance.width()))) -
                        static_cast<int>(std::bit_width(static_cast<unsigned>(kSHLevelSize))));
    result.irradianceSH = irradianceHarmonics(radiance, shLevel);
    // The harmonics were read back: nothing of the prefilter is pending any more.
    GLDriverScope::letWaitingThreadsIn();
    return result;
}

}  // namespace mirel::engine
