#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/ImageData.h"

namespace mirel::engine {

class Image;
class Node;
class Scene;
struct FrameSnapshot;

// How one frame is drawn.
struct RenderRequest {
    int width = 0;
    int height = 0;
    // rgba8SRGB (8-bit sRGB) or rgba16Float (linear half floats); both premultiplied alpha.
    PixelFormat format = PixelFormat::rgba8SRGB;
    // Absent: the camera's own setting.
    std::optional<Multisampling> multisampling;
    // Scene time in seconds. Exposure adaptation advances by the time since the previous frame;
    // a time earlier than the previous frame's starts it afresh.
    double time = 0;
    // The camera node to look through; absent: the scene's point of view.
    const Node* pointOfView = nullptr;
    // When not 0, the most memory in bytes the multisampled scene may take at once: a larger
    // frame draws it in bands of rows where its effects allow (the picture is the same).
    std::size_t multisampledSceneBudget = 0;
};

// Draws scenes with OpenGL 3.3. A renderer owns its context: by default a headless one of its
// own (EGL, no display server), usable from any one thread at a time; or the context current on
// the creating thread (a view's), used only while current. Public calls are serialised. The scene
// must not change while a call that reads it runs.
//
// While the graphics driver's shader cache lacks the renderer's code (a new home, driver or build;
// see GL/DriverShaderCacheMarker.h), threads with contexts of their own build each frame's
// driver code before the frame draws, which changes no pixel.
//
// Rendering on demand: `needsDisplay` tells whether anything drawn would differ from the last
// frame (changed nodes, materials, images, camera, size) or a redraw was asked for; with
// `rendersContinuously` it is always true.
class Renderer {
public:
    enum class Context { ownHeadless, current };

    explicit Renderer(Context context = Context::ownHeadless);  // throws EngineFailure
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Renders off screen and reads the image back: rows from the top, RGBA, premultiplied.
    // The long edge may be up to 8192 pixels. Throws EngineFailure for an empty or oversized
    // request, a scene without a usable camera, or a graphics failure.
    ImageData renderImage(const Scene& scene, const RenderRequest& request);
    // The same from a snapshot (Passes/FrameSnapshot.h) taken with `snapshot`, on any thread;
    // the request's point of view is the one the snapshot was taken through.
    ImageData renderImage(const FrameSnapshot& snapshot, const RenderRequest& request);

    // What a frame of `scene` through the request's point of view needs, taken without the
    // graphics context, so it can be drawn on another thread while the scene changes. Call it
    // on the thread that edits the scene. Throws EngineFailure for a scene without a camera.
    static FrameSnapshot snapshot(const Scene& scene, const RenderRequest& request);

    // Whether a headless renderer can be made here (EGL with OpenGL 3.3); asked once per
    // process.
    static bool isHeadlessAvailable();

    // Renders into a framebuffer of the renderer's context, for a view. With a headless renderer
    // (which has no framebuffer of a caller's) 0 draws into the renderer's own output image
    // without reading it back.
    void render(const Scene& scene, const RenderRequest& request, unsigned framebuffer);

    // Uploads everything the scene needs (meshes, textures, prefiltered environments) without
    // drawing, then calls `completion` with null or the failure. A headless renderer does this
    // on a thread of its own and returns at once (from a snapshot of the scene taken before it
    // returns); a renderer on the current context does it before returning.
    void prepare(const Scene& scene, std::function<void(std::exception_ptr)> completion);
    // Uploads the image's pixels to its texture now, as the next frame would (an image that lets
    // its pixels go once uploaded lets them go here): a producer of several streamed pictures a
    // frame then holds one CPU copy at a time instead of all of them until the frame is drawn.
    void upload(const Image& image);

    bool needsDisplay(const Scene& scene, const RenderRequest& request);
    bool needsDisplay(const FrameSnapshot& snapshot, const RenderRequest& request);
    void setNeedsDisplay();
    bool rendersContinuously() const;
    void setRendersContinuously(bool continuous);

    // A frame that shows the same scene as the last one through the same camera at the same size,
    // with only pictures' pixels changed (a screen's video frame), draws again only the window
    // pixels of the surfaces showing them, over the last frame (where every pass works pixel by
    // pixel: no HDR exposure, depth of field, motion blur or colour fringe); the image is the
    // one a whole frame gives. The part the last frame drew again (x, y, width, height in pixels
    // from the bottom-left corner), or nothing when it was drawn whole.
    std::optional<std::array<int, 4>> lastRedrawnPart() const;

    // Waits until the graphics system has finished everything asked of it so far.
    void finish();

    // Exposure adaptation and motion start afresh at the next frame.
    void resetTemporalState();

    // Readies, while nothing waits for it, what the first frame over a picture background (a
    // gradient or wallpaper, an image, a video) would otherwise build on the spot: a software
    // renderer spends a few hundred milliseconds on each kind, which a view shows as an edit
    // that lags. Each call readies one kind by drawing the last frame over it into small images
    // of the renderer's own, which nobody sees (the last frame's image is kept); it returns
    // whether a kind is left. Before the first frame it readies nothing (and returns true).
    bool preparePictureBackground();

    static constexpr int kMaximumImageSide = 8192;

private:
    class Implementation;
    std::unique_ptr<Implementation> implementation_;
};

}  // namespace mirel::engine
