#pragma once

#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

// The images one frame draws into, remade only when the size, sample count or output format
// changes: the multisampled scene (HDR colour, motion, display share, depth), its single-sample
// resolve, two HDR images the post passes alternate between, and the output image. The images
// only some frames read (motion, the display share, the resolved colour and depth, the post
// images) are made the first time a frame asks for them and then kept, so a frame without those
// effects holds none of their memory.
// The multisampled scene may cover only a band of the frame's rows, drawn band after band.
class FrameTargets {
public:
    enum class OutputFormat { srgb8, float16 };
    // The optional images a frame reads.
    struct Extras {
        bool motion = false;   // the scene writes motion and a later pass reads it
        bool depth = false;    // a later pass reads the single-sample depth
        bool display = false;  // the scene writes the display share (HDR tone mapping reads it)
        // A later pass reads the single-sample colour rather than the multisampled scene (always
        // so with one sample, and whenever motion or depth is resolved).
        bool resolvedColour = false;
        int postImages = 0;  // post passes that each write an HDR image (0, 1 or 2)
    };

    // `sceneRows` (0: all) is how many rows of the frame the multisampled scene holds at once.
    void ensure(int width, int height, int samples, OutputFormat format, Extras extras,
                int sceneRows = 0);
    // Which of its optional outputs the scene pass writes: motion (only motion blur reads it) and
    // the display share (only HDR tone mapping reads it). Fragment outputs 1 and 2 are motion and
    // the display share, whichever attachments hold them.
    void setSceneOutputs(bool writesMotion, bool writesDisplay);
    // Averages the multisampled scene into the single-sample images (nothing with one sample);
    // depth and motion only when a later pass reads them.
    struct ResolvedImages {
        bool depth = false;
        bool motion = false;
        bool display = false;
    };
    void resolve(ResolvedImages images);

    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    int sceneRows() const { return sceneRows_; }
    OutputFormat format() const { return format_; }

    const GLFramebuffer& sceneFramebuffer() const {
        return samples_ > 1 ? multisampled_ : resolved_;
    }
    const GLTexture& colour() const { return colour_; }
    // The scene colour before its resolve (with more than one sample), and the samples it holds:
    // the driver may store more than were asked for (the software rasterizer keeps four for two).
    const GLTexture& multisampledColour() const { return multisampledColour_; }
    int storedSamples() const { return storedSamples_; }
    const GLTexture& motion() const { return motion_; }
    // The share of each pixel's coverage that a display's picture gives (red), single-sample
    // after a resolve, else as the scene stored it.
    const GLTexture& display() const { return display_; }
    const GLTexture& multisampledDisplay() const { return multisampledDisplay_; }
    bool hasDisplay() const { return static_cast<bool>(display_); }
    const GLTexture& depth() const { return depth_; }
    // The HDR image the next post pass should write, not `source` (made by `ensure` as asked).
    const GLTexture& spare(const GLTexture& source) const {
        return &source == &postA_ ? postB_ : postA_;
    }
    const GLFramebuffer& framebufferFor(const GLTexture& postImage) const {
        return &postImage == &postA_ ? postAFramebuffer_ : postBFramebuffer_;
    }
    const GLTexture& output() const { return output_; }
    const GLFramebuffer& outputFramebuffer() const { return outputFramebuffer_; }

private:
    void addColour();
    void addMotion();
    void addDisplay();
    void addDepth();
    void addPostImages(int count);
    void makeSceneFramebuffers();

    int width_ = 0;
    int height_ = 0;
    int samples_ = 0;
    int sceneRows_ = 0;
    int storedSamples_ = 1;
    OutputFormat format_ = OutputFormat::srgb8;
    GLTexture multisampledColour_;
    GLTexture multisampledMotion_;
    GLTexture multisampledDisplay_;
    GLTexture multisampledDepth_;
    GLFramebuffer multisampled_;
    GLTexture colour_;
    GLTexture motion_;
    GLTexture display_;
    GLTexture depth_;
    GLFramebuffer resolved_;
    GLFramebuffer resolvedColourOnly_;
    GLFramebuffer resolvedMotionOnly_;
    GLFramebuffer multisampledColourOnly_;
    GLFramebuffer multisampledMotionOnly_;
    GLFramebuffer resolvedDisplayOnly_;
    GLFramebuffer multisampledDisplayOnly_;
    GLTexture postA_;
    GLTexture postB_;
    GLFramebuffer postAFramebuffer_;
    GLFramebuffer postBFramebuffer_;
    GLTexture output_;
    GLFramebuffer outputFramebuffer_;
};

}  // namespace mirel::engine
