#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GLObject.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/Image.h"

namespace mirel::engine {

class EnvironmentPrefilter;
class Geometry;
class GPUMesh;
class Image;
class TextureMipRenderer;
struct MeshData;
struct LightingEnvironment;

// The GPU copies of what scenes draw, keyed by the identity of their source and refreshed when
// its version changes: meshes of geometries, textures of images, prefiltered environments.
// Images replaced after their first upload count as streamed (video): each frame goes straight to
// its texture, and a texture made with mipmaps gets them made again from it. Entries unused for a
// while are dropped, except the textures of images that released their pixels once uploaded, kept
// while those images live, and likewise the meshes of geometries that released their data, and the
// prefiltered environments of images that released theirs once prefiltered for good (not those
// that make their pixels again, made again when needed). An environment's source
// texture lives only while it is prefiltered, unless something else draws it. Needs the
// renderer's context current.
class ResourceCache {
public:
    explicit ResourceCache(EnvironmentPrefilter& prefilter);
    ~ResourceCache();

    // The internal format a picture of `format` is uploaded as.
    static GLenum textureFormat(PixelFormat format);

    const GPUMesh& mesh(const Geometry& geometry);
    // The GPU copy of mesh data that belongs to the geometry `geometryID` at `version`.
    const GPUMesh& mesh(std::uint64_t geometryID, std::uint64_t version, const MeshData& data);
    // The same for a frame's view of a geometry: `data` is null once the geometry released it,
    // and then the copy made before is returned (null without one). Uploading the data of a
    // `releasing` geometry lets it release the data; its GPU copy is then kept while it lives.
    const GPUMesh* mesh(std::uint64_t geometryID, std::uint64_t version, const MeshData* data,
                        const Geometry* releasing);
    // Null while the image has no pixels yet. An image pinned with `pinImages` is uploaded with
    // the pixels pinned, not those it holds now.
    const GLTexture* texture(const Image& image);
    // Images the next uploads read as they were when a frame's snapshot was taken, by image
    // identity, until `unpinImages`.
    void pinImages(std::unordered_map<std::uint64_t, Image::Snapshot> pinned);
    void unpinImages();
    // Null for an environment without a source (or an image without pixels yet).
    const PrefilteredEnvironment* environment(const LightingEnvironment& environment);
    // Makes again, before the frame takes the graphics driver, the pixels its next call of
    // `environment` would have made on the spot (an image that let them go once prefiltered, not
    // prefiltered here at its version): decoding a picture takes a while, and every other
    // context waits while the driver is held. Needs no context. Those of a rewritten file come
    // as the image's next version. Takes every environment of the coming frame at once: pixels
    // that cannot be made are tried once for them all, and not again during the frame.
    void remakeEnvironmentPixels(const std::vector<const LightingEnvironment*>& environments);

    // Marks the start of a frame; entries not used for `kFramesKept` frames are released.
    void beginFrame();
    void endFrame();
    // Rises with every upload, so a caller can tell that what it drew has changed.
    std::uint64_t uploadCount() const { return uploads_; }
    // What the uploads since the last call changed: the textures given new pixels, and whether
    // anything else was made (a mesh, a prefiltered environment), whose contents a frame cannot
    // tell from its pointers.
    struct Changes {
        std::vector<const GLTexture*> textures;
        bool other = false;
    };
    Changes takeChanges() { return std::exchange(changes_, {}); }

    static constexpr std::uint64_t kFramesKept = 120;

private:
    // `baseLevelOnly`: a first upload makes level 0 alone (a picture only the prefilter reads,
    // which samples nothing but that level).
    const GLTexture* texture(const Image& image, bool baseLevelOnly);
    void remakeEnvironmentPixels(const LightingEnvironment& environment);

    struct MeshEntry {
        std::uint64_t version = 0;
        std::unique_ptr<GPUMesh> mesh;
        std::uint64_t lastUsed = 0;
        // Set once the geometry released its data after this upload: kept while it lives.
        bool onlyCopy = false;
        std::weak_ptr<const void> owner;
    };
    struct TextureEntry {
        std::uint64_t version = 0;
        GLTexture texture;
        bool streamed = false;
        // Set by the first upload: a later version counts as streamed even after the texture
        // was let go in between.
        bool uploaded = false;
        std::uint64_t lastUsed = 0;
        // Set once the image released its pixels after their upload: this texture is then their
        // only copy, kept while the image lives however long it goes undrawn.
        bool onlyCopy = false;
        std::weak_ptr<const void> owner;
    };
    struct EnvironmentEntry {
        std::tuple<int, std::uint64_t, std::uint64_t, float, float, float> key;
        PrefilteredEnvironment prefiltered;
        std::uint64_t lastUsed = 0;
        // Set once the image released its pixels after this prefilter: kept while it lives.
        bool onlyCopy = false;
        std::weak_ptr<const void> owner;
    };
    EnvironmentPrefilter& prefilter_;
    // Made on the first streamed texture with mip levels.
    std::unique_ptr<TextureMipRenderer> mipRenderer_;
    std::unordered_map<std::uint64_t, MeshEntry> meshes_;
    std::unordered_map<std::uint64_t, TextureEntry> textures_;
    std::unordered_map<std::uint64_t, EnvironmentEntry> environments_;
    std::unordered_map<std::uint64_t, Image::Snapshot> pinned_;
    // Pixels made again ahead of the frame, by image identity, until uploaded or the frame ends.
    std::unordered_map<std::uint64_t, Image::Snapshot> remade_;
    std::uint64_t frame_ = 1;
    std::uint64_t uploads_ = 0;
    Changes changes_;
};

}  // namespace mirel::engine
