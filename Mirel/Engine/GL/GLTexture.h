#pragma once

#include <cstdint>
#include <functional>

#include "Mirel/Engine/GL/GLObject.h"

namespace mirel::engine {

// A texture with its size and format: 2D, cube map or multisampled 2D. Storage is immutable
// (glTexStorage), so the size and mip count never change after creation.
class GLTexture {
public:
    enum class Kind { texture2D, cube, multisample2D };

    GLTexture() = default;
    static GLTexture make2D(int width, int height, GLenum internalFormat, int levels = 1);
    static GLTexture makeCube(int size, GLenum internalFormat, int levels = 1);
    static GLTexture makeMultisample(int width, int height, GLenum internalFormat, int samples);

    // Number of mip levels down to 1x1 for a size.
    static int fullMipCount(int width, int height);
    // Whether a side is a power of two: a software driver builds its sampling code per
    // power-of-two-ness of each side.
    static bool isPowerOfTwoSide(int side) { return side > 0 && (side & (side - 1)) == 0; }
    // A small side that is a power of two or not as asked: stand-ins and rehearsals drawn in
    // such small images get the same driver code as the full-size images they stand for.
    static int standInSide(bool powerOfTwo) { return powerOfTwo ? 16 : 24; }

    // Uploads level 0 of a 2D texture (or a cube face when `face` >= 0) from tightly packed rows.
    void upload(GLenum format, GLenum type, const void* pixels, int face = -1);
    // Uploads level 0 of an 8-bit RGBA 2D texture (or a cube face when `face` >= 0) and makes its
    // other levels on the CPU (see nextTextureMipLevel), in place of `upload` and
    // `generateMipmaps`.
    void uploadWithMipmaps(const std::uint8_t* pixels, bool srgb, int face = -1);
    // The same for a half-float RGBA texture, from level 0 as floats that are each the value of a
    // half (see halfPrecision and nextHalfFloatMipLevel).
    void uploadFloatsWithHalfMipmaps(const float* values, int face = -1);
    // Makes the other levels of a half-float RGBA texture from the level 0 it holds, on the CPU,
    // for every face: what `generateMipmaps` makes, without the driver building a shader for it.
    // `afterEachFace` runs once each face's levels are uploaded.
    void generateHalfMipmapsOnCPU(const std::function<void()>& afterEachFace = {});
    void generateMipmaps();
    void setFilter(GLenum minification, GLenum magnification);
    void setWrap(GLenum s, GLenum t);
    void bind(int unit) const;

    GLuint name() const { return name_.get(); }
    GLenum target() const;
    Kind kind() const { return kind_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int levels() const { return levels_; }
    GLenum internalFormat() const { return internalFormat_; }
    explicit operator bool() const { return static_cast<bool>(name_); }

private:
    // A new texture name of `kind`, `width` by `height` with `levels` levels (clamped to the full
    // chain), bound to its target; the second also allocates immutable storage with linear
    // filtering and edges clamped.
    static GLTexture allocate(Kind kind, int width, int height, GLenum internalFormat, int levels);
    static GLTexture allocateWithStorage(Kind kind, int width, int height, GLenum internalFormat,
                                         int levels);
    // Uploads levels 1 and on of a half-float texture (or cube face) made from level 0's values.
    void uploadHalfMipmapsBelow(const float* levelZero, int face);

    GLTextureName name_;
    Kind kind_ = Kind::texture2D;
    int width_ = 0;
    int height_ = 0;
    int levels_ = 1;
    GLenum internalFormat_ = 0;
};

}  // namespace mirel::engine
