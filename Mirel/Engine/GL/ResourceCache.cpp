#include "Mirel/Engine/GL/ResourceCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/TextureMipChain.h"
#include "Mirel/Engine/GL/TextureMipRenderer.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/HalfFloat.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::engine {
namespace {

static_assert(sizeof(Vector3) == 3 * sizeof(float) && sizeof(Vector2) == 2 * sizeof(float) &&
              sizeof(Vector4) == 4 * sizeof(float));

std::unique_ptr<GPUMesh> upload(const MeshData& mesh) {
    std::vector<std::uint32_t> indices;
    std::vector<MeshStreams::Element> elements;
    for (const GeometryElement& element : mesh.elements) {
        elements.push_back({static_cast<std::uint32_t>(indices.size()),
                            static_cast<std::uint32_t>(element.indices.size())});
        indices.insert(indices.end(), element.indices.begin(), element.indices.end());
    }
    const auto floats = [](const auto& stream, size_t width) {
        return std::span<const float>(reinterpret_cast<const float*>(stream.data()),
                                      stream.size() * width);
    };
    MeshStreams streams;
    streams.positions = floats(mesh.positions, 3);
    streams.normals = floats(mesh.normals, 3);
    streams.texcoords = floats(mesh.textureCoordinates, 2);
    streams.tangents = floats(mesh.tangents, 4);
    streams.indices = indices;
    streams.elements = elements;
    return std::make_unique<GPUMesh>(streams);
}

struct UploadFormat {
    GLenum internalFormat;
    GLenum type;
};

UploadFormat uploadFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::rgba8SRGB:
            return {GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE};
        case PixelFormat::rgba8Linear:
            return {GL_RGBA8, GL_UNSIGNED_BYTE};
        case PixelFormat::rgba16Float:
            return {GL_RGBA16F, GL_HALF_FLOAT};
        case PixelFormat::rgba32Float:
            break;
    }
    // Float pictures are kept as half floats, which covers the range of real environments.
    return {GL_RGBA16F, GL_FLOAT};
}

// Float values beyond the half-float range would turn into infinities on upload.
const void* clampedForHalf(const ImageData& data, std::vector<float>& scratch) {
    if (data.format != PixelFormat::rgba32Float) {
        return data.bytes.data();
    }
    scratch.resize(data.bytes.size() / sizeof(float));
    std::memcpy(scratch.data(), data.bytes.data(), data.bytes.size());
    // Each value is kept as the texture will hold it, so the levels made from them on the CPU
    // start from the same values as the driver's would.
    for (float& value : scratch) {
        value = std::isfinite(value) ? halfPrecision(std::clamp(value, -65504.0f, 65504.0f)) : 0.0f;
    }
    return scratch.data();
}

// The half a float picture's value is uploaded as: values beyond the half-float range would turn
// into infinities, and non-finite ones light nothing or everything; each is kept as the texture
// will hold it, so the levels made from them on the CPU start from the same values as the
// driver's would.
std::uint16_t environmentUploadHalf(float value) {
    return std::isfinite(value) ? halfOf(halfPrecision(std::clamp(value, -65504.0f, 65504.0f)))
                                : std::uint16_t{0};
}

GLenum environmentFaceTarget(int face) {
    return face >= 0 ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                     : static_cast<GLenum>(GL_TEXTURE_2D);
}

// Uploads a float picture (a decoded environment, already halves or 32-bit floats) as halves with
// its levels made on the CPU, face by face: its halves are handed over as they are, 32-bit floats
// are converted a face at a time, and each level is made from the halves of the one above, so
// the only copies beside the picture are a face's halves and the levels below it.
void uploadEnvironmentHalves(GLTexture& texture, const ImageData& data, int face) {
    const auto texels = static_cast<std::size_t>(data.width) * data.height;
    const std::size_t values = texels * 4;
    std::vector<std::uint16_t> converted;
    const std::uint16_t* halves = nullptr;
    if (data.format == PixelFormat::rgba16Float) {
        halves = reinterpret_cast<const std::uint16_t*>(data.bytes.data()) +
                 values * static_cast<std::size_t>(std::max(face, 0));
    } else {
        const auto* floats = reinterpret_cast<const float*>(data.bytes.data()) +
                             values * static_cast<std::size_t>(std::max(face, 0));
        converted.resize(values);
        // The conversion reads and writes memory of ours alone: it runs with the driver given
        // up (once this context's drawing so far has ended), so other contexts' frames go on.
        glFinish();
        {
            const GLDriverPause pause;
            std::transform(floats, floats + values, converted.begin(), environmentUploadHalf);
        }
        halves = converted.data();
    }
    texture.upload(GL_RGBA, GL_HALF_FLOAT, halves, face);
    HalfMipLevel larger{data.width, data.height, {}};
    const std::uint16_t* largerHalves = halves;
    for (int index = 1; index < texture.levels(); ++index) {
        HalfMipLevel level = nextHalfMipLevel(largerHalves, larger.width, larger.height);
        glTexSubImage2D(environmentFaceTarget(face), index, 0, 0, level.width, level.height,
                        GL_RGBA, GL_HALF_FLOAT, level.halves.data());
        if (index == 1) {
            converted = {};  // level 0 is uploaded and level 1 made from it
        }
        larger = std::move(level);
        largerHalves = larger.halves.data();
    }
}

}  // namespace

ResourceCache::ResourceCache(EnvironmentPrefilter& prefilter) : prefilter_(prefilter) {}

GLenum ResourceCache::textureFormat(PixelFormat format) {
    return uploadFormat(format).internalFormat;
}

ResourceCache::~ResourceCache() = default;

void ResourceCache::beginFrame() {
    ++frame_;
}

void ResourceCache::endFrame() {
    // An entry holding its owner's only copy stays while the owner lives.
    const auto stale = [this](const auto& entry) {
        return frame_ - entry.second.lastUsed > kFramesKept &&
               (!entry.second.onlyCopy || entry.second.owner.expired());
    };
    std::erase_if(meshes_, stale);
    std::erase_if(textures_, stale);
    std::erase_if(environments_, stale);
    remade_.clear();
}

const GPUMesh& ResourceCache::mesh(const Geometry& geometry) {
    return mesh(geometry.id(), geometry.version(), geometry.mesh());
}

const GPUMesh& ResourceCache::mesh(std::uint64_t geometryID, std::uint64_t version,
                                   const MeshData& data) {
    MeshEntry& entry = meshes_[geometryID];
    if (!entry.mesh || entry.version != version) {
        entry.mesh = upload(data);
        ++uploads_;
        changes_.other = true;
        entry.version = version;
        entry.onlyCopy = false;
    }
    entry.lastUsed = frame_;
    return *entry.mesh;
}

const GPUMesh* ResourceCache::mesh(std::uint64_t geometryID, std::uint64_t version,
                                   const MeshData* data, const Geometry* releasing) {
    if (data == nullptr) {
        const auto found = meshes_.find(geometryID);
        if (found == meshes_.end() || !found->second.mesh || found->second.version != version) {
            return nullptr;
        }
        found->second.lastUsed = frame_;
        return found->second.mesh.get();
    }
    const GPUMesh& uploaded = mesh(geometryID, version, *data);
    if (releasing != nullptr && releasing->releaseUploadedMesh(version)) {
        MeshEntry& entry = meshes_[geometryID];
        entry.onlyCopy = true;
        entry.owner = releasing->lifetime();
    }
    return &uploaded;
}

void ResourceCache::pinImages(std::unordered_map<std::uint64_t, Image::Snapshot> pinned) {
    pinned_ = std::move(pinned);
}

void ResourceCache::unpinImages() {
    pinned_.clear();
}

const GLTexture* ResourceCache::texture(const Image& image) {
    return texture(image, false);
}

const GLTexture* ResourceCache::texture(const Image& image, bool baseLevelOnly) {
    const auto pin = pinned_.find(image.id());
    Image::Snapshot snapshot = pin != pinned_.end() ? pin->second : image.snapshot();
    auto found = textures_.find(image.id());
    if (!snapshot.data) {
        if (found != textures_.end() && found->second.texture) {
            found->second.lastUsed = frame_;
            return &found->second.texture;
        }
        // Pixels let go once prefiltered are made again for this upload alone: made ahead of
        // the frame where it could tell, else here. Those that could not be made ahead are not
        // tried again with the driver held.
        const auto remade = remade_.find(image.id());
        if (remade != remade_.end() && remade->second.version >= snapshot.version) {
            if (!remade->second.data) {
                return nullptr;
            }
            snapshot = std::move(remade->second);
            remade_.erase(remade);
        } else {
            snapshot.data = image.pixels(snapshot.version);
        }
        if (!snapshot.data) {
            return nullptr;
        }
    }
    TextureEntry& entry = textures_[image.id()];
    entry.lastUsed = frame_;
    if (entry.texture && entry.version == snapshot.version) {
        return &entry.texture;
    }
    const ImageData& data = *snapshot.data;
    const UploadFormat format = uploadFormat(data.format);
    const bool cube = data.isCubeMap();
    // A second version means the image is produced over time: stream it.
    entry.streamed = entry.streamed || ((entry.texture || entry.uploaded) &&
                                        entry.version != snapshot.version && !cube);
    entry.uploaded = true;
    const bool sameShape = entry.texture && entry.texture.width() == data.width &&
                           entry.texture.height() == data.height &&
                           entry.texture.internalFormat() == format.internalFormat &&
                           (entry.texture.kind() == GLTexture::Kind::cube) == cube;
    if (!sameShape) {
        // A stream remade at another size keeps having levels when it had them (a screen's
        // video frame as decoded after a composed raster, or back): without them a large
        // picture on a small screen shows single texels picked out of it.
        const bool mipmapped = !entry.streamed || (entry.texture && entry.texture.levels() > 1);
        const bool baseOnly = baseLevelOnly && !entry.streamed && !entry.texture;
        const int levels =
            mipmapped && !baseOnly ? GLTexture::fullMipCount(data.width, data.height) : 1;
        entry.texture =
            cube ? GLTexture::makeCube(data.width, format.internalFormat, levels)
                 : GLTexture::make2D(data.width, data.height, format.internalFormat, levels);
        if (!cube) {
            entry.texture.setWrap(GL_REPEAT, GL_REPEAT);
        }
    }
    // A still float picture is uploaded from its own values below, without a copy of them.
    std::vector<float> scratch;
    const auto* pixels = static_cast<const std::uint8_t*>(
        entry.streamed ? clampedForHalf(data, scratch) : data.bytes.data());
    const size_t faceBytes = data.faceByteCount();
    if (entry.streamed) {
        // Straight from the producer's pixels: on a software renderer a pixel buffer on the way
        // is one more copy of the frame, in time (a buffer made afresh costs several times the
        // copy) and, kept from frame to frame, in memory, and the texture waits for the frames
        // reading it all the same.
        entry.texture.upload(GL_RGBA, format.type, pixels);
        // A texture that turned into a stream keeps the levels it was made with; they are made
        // from the new level 0, the large ones drawn by a program the driver's shader cache keeps.
        if (entry.texture.levels() > 1) {
            if (!mipRenderer_) {
                mipRenderer_ = std::make_unique<TextureMipRenderer>();
            }
            mipRenderer_->generate(entry.texture);
        }
    } else if (format.type == GL_UNSIGNED_BYTE) {
        // Pictures get their levels from the CPU: the driver's generation compiles shaders on a
        // software renderer, and of kinds its shader cache never keeps, which holds back the
        // first frame that shows a picture or is lit by an environment.
        for (int face = 0; face < data.faceCount; ++face) {
            entry.texture.uploadWithMipmaps(pixels + faceBytes * static_cast<size_t>(face),
                                            format.internalFormat == GL_SRGB8_ALPHA8,
                                            cube ? face : -1);
        }
    } else {
        // Float pictures (environments) as halves, each level made from the halves above it.
        for (int face = 0; face < data.faceCount; ++face) {
            uploadEnvironmentHalves(entry.texture, data, cube ? face : -1);
        }
    }
    entry.version = snapshot.version;
    ++uploads_;
    if (std::find(changes_.textures.begin(), changes_.textures.end(), &entry.texture) ==
        changes_.textures.end()) {
        changes_.textures.push_back(&entry.texture);
    }
    if (image.releaseUploadedPixels(snapshot.version)) {
        entry.onlyCopy = true;
        entry.owner = image.lifetime();
    }
    return &entry.texture;
}

void ResourceCache::remakeEnvironmentPixels(
    const std::vector<const LightingEnvironment*>& environments) {
    // Those that could not be made for an earlier frame are tried again.
    std::erase_if(remade_, [](const auto& entry) { return !entry.second.data; });
    for (const LightingEnvironment* environment : environments) {
        remakeEnvironmentPixels(*environment);
    }
}

void ResourceCache::remakeEnvironmentPixels(const LightingEnvironment& environment) {
    if ((environment.source != EnvironmentSource::equirectangular &&
         environment.source != EnvironmentSource::cubeMap) ||
        !environment.image || !environment.image->makesPixelsAgain()) {
        return;
    }
    Image& image = *environment.image;
    // Another renderer may publish the image's next version, or let its pixels go, meanwhile:
    // pixels the image still holds are kept here for the upload, and a version that moved on is
    // followed for a few tries.
    std::uint64_t version = image.version();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const auto found = environments_.find(image.id());
            found != environments_.end() && std::get<1>(found->second.key) == image.id() &&
            std::get<2>(found->second.key) == version) {
            return;
        }
        if (const auto texture = textures_.find(image.id());
            texture != textures_.end() && texture->second.texture) {
            return;
        }
        if (const auto remade = remade_.find(image.id());
            remade != remade_.end() && remade->second.version == version) {
            return;
        }
        Image::Snapshot remade = image.remadePixels(version);
        if (remade.data || remade.version == version) {
            // Kept without pixels too: the upload then finds none rather than reading the file
            // again.
            remade.version = std::max(remade.version, version);
            remade_[image.id()] = std::move(remade);
            return;
        }
        version = remade.version;
    }
}

const PrefilteredEnvironment* ResourceCache::environment(const LightingEnvironment& environment) {
    EnvironmentPrefilterSource source;
    std::uint64_t imageID = 0;
    std::uint64_t version = 0;
    bool uploadedForPrefilter = false;
    bool releasedForPrefilter = false;
    switch (environment.source) {
        case mirel::engine::EnvironmentSource::none:
            return nullptr;
        case mirel::engine::EnvironmentSource::color:
            source.kind = EnvironmentPrefilterSource::Kind::colour;
            source.colour = {environment.color.red, environment.color.green,
                             environment.color.blue};
            break;
        case mirel::engine::EnvironmentSource::equirectangular:
        case mirel::engine::EnvironmentSource::cubeMap: {
            if (!environment.image) {
                return nullptr;
            }
            imageID = environment.image->id();
            // Once prefiltered, the environment no longer reads its image.
            if (const auto found = environments_.find(imageID);
                found != environments_.end() && std::get<1>(found->second.key) == imageID &&
                std::get<2>(found->second.key) == environment.image->version()) {
                found->second.lastUsed = frame_;
                return &found->second.prefiltered;
            }
            const auto before = textures_.find(imageID);
            uploadedForPrefilter = before == textures_.end() || !before->second.texture;
            // The prefilter samples the source's level 0 alone: a picture that only lights, its
            // texture gone once prefiltered, gets no other levels.
            source.texture =
                texture(*environment.image,
                        uploadedForPrefilter && environment.image->releasesPixelsOncePrefiltered());
            // What was made again goes with its upload; what could not be made stays known.
            if (const auto remade = remade_.find(imageID);
                remade != remade_.end() && remade->second.data) {
                remade_.erase(remade);
            }
            if (source.texture == nullptr) {
                return nullptr;
            }
            source.kind = source.texture->kind() == GLTexture::Kind::cube
                              ? EnvironmentPrefilterSource::Kind::cube
                              : EnvironmentPrefilterSource::Kind::equirectangular;
            version = textures_[imageID].version;
            // An image that only lights lets its pixels go as soon as its texture has them, so
            // that they and what the prefilter makes from the texture are never held at once.
            releasedForPrefilter =
                uploadedForPrefilter && environment.image->releasePrefilteredPixels(version);
            break;
        }
    }
    const auto key = std::make_tuple(static_cast<int>(source.kind), imageID, version,
                                     source.colour[0], source.colour[1], source.colour[2]);
    // Keyed by what it shows: the same image used by two environments is prefiltered once.
    std::uint64_t slot = imageID;
    if (slot == 0) {
        std::uint32_t bits[3];
        std::memcpy(bits, source.colour.data(), sizeof bits);
        slot =
            (1ull << 63) | (static_cast<std::uint64_t>(bits[0] ^ (bits[1] << 7) ^ (bits[2] << 13)));
    }
    auto found = environments_.find(slot);
    if (found != environments_.end() && found->second.key == key) {
        found->second.lastUsed = frame_;
        return &found->second.prefiltered;
    }
    // The source's upload has ended: a context waiting for the driver draws before the prefilter.
    glFinish();
    GLDriverScope::letWaitingThreadsIn();
    EnvironmentEntry& entry = environments_[slot];
    entry.key = key;
    // A source texture uploaded for the prefilter alone goes as soon as the prefilter has read
    // it, unless it is the image's only copy; whatever else draws the image uploads it again for
    // itself. That of an image that only lights the scene goes with its pixels.
    entry.prefiltered = prefilter_.prefilter(source, [&] {
        if (releasedForPrefilter) {
            textures_.erase(imageID);
        } else if (uploadedForPrefilter) {
            TextureEntry& used = textures_[imageID];
            if (!used.onlyCopy) {
                used.texture = GLTexture();
            }
        }
    });
    ++uploads_;
    changes_.other = true;
    entry.lastUsed = frame_;
    // The prefiltered lighting is then all that is left of an image that cannot make its pixels
    // again, kept while it lives; one that can is prefiltered again from them like any other.
    entry.onlyCopy = releasedForPrefilter && !environment.image->makesPixelsAgain();
    entry.owner.reset();
    if (entry.onlyCopy) {
        entry.owner = environment.image->lifetime();
    }
    return &entry.prefiltered;
}

}  // namespace mirel::engine
