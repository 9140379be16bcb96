#pragma once

#include <array>
#include <functional>
#include <memory>

#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

class ShaderProgram;
class FullscreenTriangle;

// Where image-based lighting comes from: a flat colour, an equirectangular 2:1 image or a cube map
// (both already uploaded as textures), scaled by an intensity.
struct EnvironmentPrefilterSource {
    enum class Kind { colour, equirectangular, cube };
    Kind kind = Kind::colour;
    std::array<float, 3> colour{1, 1, 1};
    const GLTexture* texture = nullptr;
    float intensity = 1;
};

// The lighting an environment gives a surface: the specular radiance prefiltered for rising
// roughness down its mip chain, and the irradiance as nine spherical-harmonic coefficients per
// channel, already convolved with the cosine lobe and divided by pi (so the shader multiplies them
// by the diffuse colour). The radiance cube both are made from is scratch, gone once they are.
struct PrefilteredEnvironment {
    GLTexture specular;
    std::array<float, 27> irradianceSH{};
};

// Builds prefiltered environments and owns the BRDF lookup table they are used with. Needs the
// renderer's context current.
class EnvironmentPrefilter {
public:
    EnvironmentPrefilter();
    ~EnvironmentPrefilter();

    // `sourceRead` runs once the source has been drawn into the radiance cube, before the rest
    // is made from that cube: its owner may let the source texture go there, so that it and what
    // the prefilter makes next are never held at once.
    PrefilteredEnvironment prefilter(const EnvironmentPrefilterSource& source,
                                     const std::function<void()>& sourceRead = {});

    // The two steps of prefiltering: the source drawn into a radiance cube of half floats, then
    // that cube filtered into the specular cube.
    enum class Step { radiance, specular };
    // Draws one face of `step` for `source` into a small cube of its own, in the state
    // `prefilter` draws it with, so the driver builds that step's code ahead of a prefilter.
    // `radiancePowerOfTwo`: whether the side of the radiance cube `prefilter` would make for the
    // real source is a power of two (the specular step samples it).
    void rehearse(const EnvironmentPrefilterSource& source, Step step, bool radiancePowerOfTwo);
    // The side of the radiance cube made for `source`.
    static int radianceSize(const EnvironmentPrefilterSource& source);
    static int radianceSize(EnvironmentPrefilterSource::Kind kind, int sourceWidth);
    const GLTexture& brdfLookup() const { return brdfLookup_; }

    // The mirror level is sharp enough for glass and polished metal to show an environment of
    // 2048 x 1024 crisply; each level halves down to 4 texels.
    static constexpr int kSpecularSize = 512;
    static constexpr int kSpecularLevels = 8;

private:
    GLTexture makeRadiance(const EnvironmentPrefilterSource& source,
                           const std::function<void()>& sourceRead);
    void useRadianceProgram(const EnvironmentPrefilterSource& source);
    std::unique_ptr<FullscreenTriangle> triangle_;
    std::unique_ptr<ShaderProgram> toCube_;
    std::unique_ptr<ShaderProgram> specular_;
    GLTexture brdfLookup_;
};

}  // namespace mirel::engine
