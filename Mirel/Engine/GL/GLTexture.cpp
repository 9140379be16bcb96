/*
 * Creates textures, fills them and builds their mip chains. `allocate` checks the size, records it
 * and leaves the texture bound; the factories then add storage and, except for multisampled
 * textures, sampling state. Mip levels come either from the driver or from CPU loops that make
 * each level from the one before. Most methods bind the texture to the active unit and leave it
 * there, and the private helper for half-float levels relies on its callers having done so.
 */
#include "Mirel/Engine/GL/GLTexture.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/TextureMipChain.h"

namespace mirel::engine {
namespace {

// Runs before a name is generated, so a rejected size creates nothing. The limit starts at 0, so
// every size is refused if the query writes no value.
void checkTextureSize(int width, int height) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (width <= 0 || height <= 0 || width > limit || height > limit) {
        throw EngineFailure("texture_size_unsupported",
                            "A texture of " + std::to_string(width) + " x " +
                                std::to_string(height) +
                                " pixels is outside what the graphics system supports.");
    }
}

// Where an upload of one 2D level, or of one face of a cube level, goes.
GLenum faceTarget(int face) {
    // A negative face, such as the default -1, selects the plain 2D target.
    return face >= 0 ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}

}  // namespace

// The bit width of the longer side is the number of halvings down to 1, plus one: 800 x 600 gives
// 10 (800, 400, 200, 100, 50, 25, 12, 6, 3, 1). The 1 in the maximum keeps the answer at least 1
// for sizes of zero or below.
int GLTexture::fullMipCount(int width, int height) {
    const auto longest = static_cast<unsigned>(std::max({width, height, 1}));
    return std::bit_width(longest);
}

GLTexture GLTexture::allocate(Kind kind, int width, int height, GLenum internalFormat, int levels) {
    checkTextureSize(width, height);
    GLTexture texture;
    texture.name_ = GLTextureName(makeTextureName());
    texture.kind_ = kind;
    texture.width_ = width;
    texture.height_ = height;
    // Storage allocation fails for more levels than the size can have: asking 20 for 256 x 64
    // yields 9, and asking 0 yields 1.
    texture.levels_ = std::clamp(levels, 1, fullMipCount(width, height));
    texture.internalFormat_ = internalFormat;
    // The first bind fixes the name's texture type, and the factories' storage calls act on this
    // binding.
    glBindTexture(texture.target(), texture.name());
    return texture;
}

GLTexture GLTexture::allocateWithStorage(Kind kind, int width, int height, GLenum internalFormat,
                                         int levels) {
    GLTexture texture = allocate(kind, width, height, internalFormat, levels);
    glTexStorage2D(texture.target(), texture.levels_, internalFormat, width, height);
    texture.setFilter(texture.levels_ > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, GL_LINEAR);
    texture.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    return texture;
}

GLTexture GLTexture::make2D(int width, int height, GLenum internalFormat, int levels) {
    return allocateWithStorage(Kind::texture2D, width, height, internalFormat, levels);
}

GLTexture GLTexture::makeCube(int size, GLenum internalFormat, int levels) {
    GLTexture texture = allocateWithStorage(Kind::cube, size, size, internalFormat, levels);
    // Cubes have a third coordinate that `setWrap` does not cover. The texture is still bound from
    // the allocation.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return texture;
}

// Skips the filter and wrap setup of the other factories, because OpenGL rejects sampling
// parameters on multisampled textures.
GLTexture GLTexture::makeMultisample(int width, int height, GLenum internalFormat, int samples) {
    GLTexture texture = allocate(Kind::multisample2D, width, height, internalFormat, 1);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height,
                            GL_TRUE);
    return texture;
}

GLenum GLTexture::target() const {
    switch (kind_) {
        case Kind::cube:
            return GL_TEXTURE_CUBE_MAP;
        case Kind::multisample2D:
            return GL_TEXTURE_2D_MULTISAMPLE;
        case Kind::texture2D:
            break;
    }
    return GL_TEXTURE_2D;
}

void GLTexture::upload(GLenum format, GLenum type, const void* pixels, int face) {
    glBindTexture(target(), name());
    // The default alignment of 4 would expect padded rows: three RGB byte pixels take 9 bytes, but
    // 12 would be stepped over. A row length of 0 means rows are as long as the image is wide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(faceTarget(face), 0, 0, 0, width_, height_, format, type, pixels);
}

void GLTexture::uploadWithMipmaps(const std::uint8_t* pixels, bool srgb, int face) {
    // Besides level 0, this sets the binding and unpacking state that the uploads in the loop
    // depend on.
    upload(GL_RGBA, GL_UNSIGNED_BYTE, pixels, face);
    // Each level is made from the one above it, as the driver's generation does.
    TextureMipLevel larger{width_, height_, {}};
    // Level 1 reads the caller's pixels directly; `larger` holds only the size until the loop
    // fills it.
    const std::uint8_t* largerBytes = pixels;
    for (int index = 1; index < levels_; ++index) {
        TextureMipLevel level = nextTextureMipLevel(largerBytes, larger.width, larger.height, srgb);
        glTexSubImage2D(faceTarget(face), index, 0, 0, level.width, level.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, level.bytes.data());
        larger = std::move(level);
        // Repointed after the move, because the assignment replaces the bytes the old pointer
        // referred to.
        largerBytes = larger.bytes.data();
    }
}

void GLTexture::uploadFloatsWithHalfMipmaps(const float* values, int face) {
    upload(GL_RGBA, GL_FLOAT, values, face);
    uploadHalfMipmapsBelow(values, face);
}

void GLTexture::uploadHalfMipmapsBelow(const float* levelZero, int face) {
    // The levels are handed over as halves, which the driver copies as they are.
    HalfFloatMipLevel larger{width_, height_, {}};
    // Levels are computed from floats; the halves are only a converted copy for upload, in a
    // buffer reused from level to level.
    const float* largerValues = levelZero;
    std::vector<std::uint16_t> halves;
    for (int index = 1; index < levels_; ++index) {
        HalfFloatMipLevel level = nextHalfFloatMipLevel(largerValues, larger.width, larger.height);
        halves.resize(level.values.size());
        std::transform(level.values.begin(), level.values.end(), halves.begin(), halfOf);
        glTexSubImage2D(faceTarget(face), index, 0, 0, level.width, level.height, GL_RGBA,
                        GL_HALF_FLOAT, halves.data());
        larger = std::move(level);
        largerValues = larger.values.data();
    }
}

void GLTexture::generateHalfMipmapsOnCPU(const std::function<void()>& afterEachFace) {
    if (levels_ <= 1) {
        return;
    }
    // Four channels per pixel, multiplied as size_t from the first factor on so large sizes do not
    // overflow int.
    const auto count = static_cast<std::size_t>(width_) * height_ * 4;
    std::vector<std::uint16_t> halves(count);
    std::vector<float> levelZero(count);
    glBindTexture(target(), name());
    // Packing governs the read of level 0 and unpacking the uploads below it; both are set here
    // because this path never goes through `upload`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const int faces = kind_ == Kind::cube ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
        const int uploadFace = kind_ == Kind::cube ? face : -1;
        // Read as the halves it holds, which the driver copies as they are.
        glGetTexImage(faceTarget(uploadFace), 0, GL_RGBA, GL_HALF_FLOAT, halves.data());
        std::transform(halves.begin(), halves.end(), levelZero.begin(), floatFromHalf);
        uploadHalfMipmapsBelow(levelZero.data(), uploadFace);
        if (afterEachFace) {
            afterEachFace();
            // The callback may have bound another texture, and the next face's read and uploads
            // need this one. The pixel storage settings are not set again, so the callback must
            // leave them alone.
            glBindTexture(target(), name());
        }
    }
}

// Level 0, on all faces of a cube, must be filled first, since the driver derives the rest from
// it.
void GLTexture::generateMipmaps() {
    if (levels_ > 1) {
        glBindTexture(target(), name());
        glGenerateMipmap(target());
    }
}

void GLTexture::setFilter(GLenum minification, GLenum magnification) {
    glBindTexture(target(), name());
    glTexParameteri(target(), GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minification));
    glTexParameteri(target(), GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magnification));
}

void GLTexture::setWrap(GLenum s, GLenum t) {
    glBindTexture(target(), name());
    glTexParameteri(target(), GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(target(), GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
}

// The unit stays active afterwards, so a later upload or filter change on any texture replaces the
// binding made here.
void GLTexture::bind(int unit) const {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(target(), name());
}

}  // namespace mirel::engine
