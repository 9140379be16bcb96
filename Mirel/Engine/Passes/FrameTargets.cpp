/*
 * Allocates and wires up the images a frame is drawn into, and resolves the multisampled scene
 * into single-sample ones. A frame first calls ensure, which rebuilds everything when the basic
 * shape changes and otherwise only adds what is lacking. setSceneOutputs then picks which
 * attachments the scene pass writes, and resolve averages the result afterwards. The attachment
 * order chosen when the framebuffers are made is shared knowledge: setSceneOutputs counts through
 * it again, so the two must change together.
 */
#include "Mirel/Engine/Passes/FrameTargets.h"

#include <algorithm>
#include <vector>

namespace mirel::engine {

void FrameTargets::ensure(int width, int height, int samples, OutputFormat format, Extras extras,
                          int sceneRows) {
    // Bands apply only with multisampling. At height 1080 and 4 samples, 256 rows stay 256 and
    // 2000 become 1080; with 1 sample, or 0 rows, it is the full 1080.
    sceneRows = sceneRows > 0 && samples > 1 ? std::min(sceneRows, height) : height;
    // The extras are left out of this comparison, so asking for another optional image does not
    // throw away the existing ones.
    const bool remade = width != width_ || height != height_ || samples != samples_ ||
                        format != format_ || sceneRows != sceneRows_;
    if (remade) {
        *this = FrameTargets();
        // These are set before any add method runs, because those size their textures from the
        // members.
        width_ = width;
        height_ = height;
        samples_ = samples;
        sceneRows_ = sceneRows;
        format_ = format;
        storedSamples_ = 1;
        if (samples > 1) {
            multisampledColour_ = GLTexture::makeMultisample(width, sceneRows, GL_RGBA16F, samples);
            // The driver may store more samples than asked for; reading them directly averages
            // every one it stores.
            GLint stored = samples;
            // The query concerns the texture bound to the target, so it comes before the depth
            // texture is made. On a GL error the value stays at the count asked for.
            glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &stored);
            storedSamples_ = std::max(stored, samples);
            multisampledDepth_ =
                GLTexture::makeMultisample(width, sceneRows, GL_DEPTH_COMPONENT32F, samples);
        }
        output_ = GLTexture::make2D(width, height,
                                    format == OutputFormat::srgb8 ? GL_SRGB8_ALPHA8 : GL_RGBA16F);
        outputFramebuffer_ = GLFramebuffer::make({&output_});
    }
    // Without multisampling the single-sample colour and depth are the scene's own; resolved
    // motion and depth go with a resolved colour.
    const bool addsColour =
        (extras.resolvedColour || extras.motion || extras.depth || samples <= 1) && !colour_;
    const bool addsMotion = extras.motion && !motion_;
    const bool addsDisplay = extras.display && !display_;
    const bool addsDepth = (extras.depth || samples <= 1) && !depth_;
    if (addsColour) {
        addColour();
    }
    if (addsMotion) {
        addMotion();
    }
    if (addsDisplay) {
        addDisplay();
    }
    if (addsDepth) {
        addDepth();
    }
    // A newly added image is missing from the existing framebuffers' attachments, so they are
    // built again. The post images have framebuffers of their own and need no such step.
    if (remade || addsColour || addsMotion || addsDisplay || addsDepth) {
        makeSceneFramebuffers();
    }
    addPostImages(extras.postImages);
}

void FrameTargets::addColour() {
    colour_ = GLTexture::make2D(width_, height_, GL_RGBA16F);
}

void FrameTargets::addMotion() {
    motion_ = GLTexture::make2D(width_, height_, GL_RG16F);
    motion_.setFilter(GL_NEAREST, GL_NEAREST);
    if (samples_ > 1) {
        // Only the multisampled image is limited to the band's rows; the single-sample one covers
        // the full height.
        multisampledMotion_ = GLTexture::makeMultisample(width_, sceneRows_, GL_RG16F, samples_);
    }
}

void FrameTargets::addDisplay() {
    display_ = GLTexture::make2D(width_, height_, GL_R8);
    display_.setFilter(GL_NEAREST, GL_NEAREST);
    if (samples_ > 1) {
        multisampledDisplay_ = GLTexture::makeMultisample(width_, sceneRows_, GL_R8, samples_);
    }
}

void FrameTargets::addDepth() {
    depth_ = GLTexture::make2D(width_, height_, GL_DEPTH_COMPONENT32F);
    depth_.setFilter(GL_NEAREST, GL_NEAREST);
}

// A count of 1 makes the first image and 2 makes both; a smaller count later frees nothing.
void FrameTargets::addPostImages(int count) {
    if (count >= 1 && !postA_) {
        postA_ = GLTexture::make2D(width_, height_, GL_RGBA16F);
        postAFramebuffer_ = GLFramebuffer::make({&postA_});
    }
    if (count >= 2 && !postB_) {
        postB_ = GLTexture::make2D(width_, height_, GL_RGBA16F);
        postBFramebuffer_ = GLFramebuffer::make({&postB_});
    }
}

void FrameTargets::makeSceneFramebuffers() {
    // Without a depth image the framebuffers that take this get no depth attachment. With one
    // sample, ensure has already made it.
    const GLTexture* depth = depth_ ? &depth_ : nullptr;
    // Colour, then motion and the display share where the frame has them.
    const auto attachments = [this](const GLTexture& colour, const GLTexture& motion,
                                    const GLTexture& display) {
        // The display share lands on attachment 2 when there is a motion image and on attachment 1
        // when there is none.
        std::vector<const GLTexture*> list{&colour};
        if (motion_) {
            list.push_back(&motion);
        }
        if (display_) {
            list.push_back(&display);
        }
        return list;
    };
    if (samples_ <= 1) {
        resolved_ = GLFramebuffer::make(attachments(colour_, motion_, display_), depth);
        return;
    }
    multisampled_ = GLFramebuffer::make(
        attachments(multisampledColour_, multisampledMotion_, multisampledDisplay_),
        &multisampledDepth_);
    // Blits resolve one colour attachment at a time; these single-attachment views do that.
    multisampledColourOnly_ = GLFramebuffer::make({&multisampledColour_}, &multisampledDepth_);
    // Depth is attached beside colour so that one blit can resolve both.
    if (colour_) {
        resolvedColourOnly_ = GLFramebuffer::make({&colour_}, depth);
    }
    if (motion_) {
        multisampledMotionOnly_ = GLFramebuffer::make({&multisampledMotion_});
        resolvedMotionOnly_ = GLFramebuffer::make({&motion_});
    }
    if (display_) {
        multisampledDisplayOnly_ = GLFramebuffer::make({&multisampledDisplay_});
        resolvedDisplayOnly_ = GLFramebuffer::make({&display_});
    }
}

// Call after ensure: draw buffers are state of the framebuffer object, and rebuilding it loses
// them. The scene framebuffer is left bound.
void FrameTargets::setSceneOutputs(bool writesMotion, bool writesDisplay) {
    GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE};
    GLenum next = GL_COLOR_ATTACHMENT1;
    // The attachment is counted even when motion is not written, since the image still occupies
    // it. With both images and only the display share written, the list is attachment 0, none,
    // attachment 2.
    if (motion_) {
        buffers[1] = writesMotion ? next : GL_NONE;
        ++next;
    }
    if (display_ && writesDisplay) {
        buffers[2] = next;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer().name());
    glDrawBuffers(buffers[2] != GL_NONE ? 3 : buffers[1] != GL_NONE ? 2 : 1, buffers);
}

// The images asked for here must have been requested from ensure, which also makes the resolved
// colour that the first blit writes.
void FrameTargets::resolve(ResolvedImages images) {
    if (samples_ <= 1) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledColourOnly_.name());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedColourOnly_.name());
    // A multisampled blit needs source and destination rectangles of equal size, and including
    // depth rules out any filter but GL_NEAREST.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_,
                      GL_COLOR_BUFFER_BIT | (images.depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    if (images.motion) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledMotionOnly_.name());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedMotionOnly_.name());
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    if (images.display && display_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledDisplayOnly_.name());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedDisplayOnly_.name());
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    // This clears both the read and draw bindings, so the next pass must bind its own target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace mirel::engine
