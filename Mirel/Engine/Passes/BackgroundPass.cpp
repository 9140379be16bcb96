/*
 * Prepares the scene image before the surfaces are drawn and fills what they leave bare
 * afterwards. `clear` has to come first, since `run` depends on the far depth it leaves in
 * untouched pixels. Both consult fillsUncovered, so the colour clear is skipped only for a
 * background that `run` will draw. Shader programs are built on first use and kept for later
 * frames.
 */
#include "Mirel/Engine/Passes/BackgroundPass.h"

#include <string>
#include <vector>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"

namespace mirel::engine {

BackgroundPass::BackgroundPass() = default;

BackgroundPass::~BackgroundPass() = default;

ShaderProgram& BackgroundPass::program(int kind) {
    // The kind's value is the array index, so it must stay below the array's size of 5.
    auto& program = programs_[static_cast<size_t>(kind)];
    if (!program) {
        program = std::make_unique<ShaderProgram>(
            "BackgroundVertex.glsl", "Background.glsl",
            std::vector<std::string>{"BACKGROUND_KIND " + std::to_string(kind)});
        // Sampler units are program state that persists, so setting them once is enough. They have
        // to agree with the unit `run` chooses for the texture.
        program->use();
        program->set("image", 0);
        program->set("equirectangular", 1);
        program->set("cube", 2);
    }
    return *program;
}

bool BackgroundPass::fillsUncovered(const FrameBackground& background) {
    using Kind = FrameBackground::Kind;
    return (background.kind == Kind::image || background.kind == Kind::equirectangular ||
            background.kind == Kind::cube) &&
           background.texture != nullptr;
}

void BackgroundPass::clear(const FrameBackground& background, const ViewMatrices& view,
                           bool surfacesWriteColourWithDepth) {
    glDisable(GL_BLEND);
    // glClear obeys the write masks; one left off by earlier drawing would keep old contents in
    // the image.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (background.kind == FrameBackground::Kind::colour) {
        // Premultiplied, like everything the passes carry.
        const auto& c = background.colour;
        // A colour of (1, 0.5, 0, 0.5) at intensity 2 gives k = 1 and clears to (1, 0.5, 0, 0.5).
        // Intensity brightens the colour but leaves alpha alone.
        const float k = background.intensity * c[3];
        glClearColor(c[0] * k, c[1] * k, c[2] * k, c[3]);
    } else {
        glClearColor(0, 0, 0, 0);
    }
    glClearDepth(view.farDepth());
    // Clearing the multisampled colour is a full pass over its memory; skipped where the
    // background overwrites it anyway.
    const bool colourOverwritten = surfacesWriteColourWithDepth && fillsUncovered(background);
    glClear(colourOverwritten ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!colourOverwritten) {
        // The display share (fragment output 2, where the scene writes it) starts at none.
        const GLfloat none[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 2, none);
    }
    // Back to OpenGL's default for other clears, in this context or a view's shared one.
    glClearDepth(1);
}

void BackgroundPass::run(const FrameBackground& background, const ViewMatrices& view,
                         const FullscreenTriangle& triangle) {
    using Kind = FrameBackground::Kind;
    if (!fillsUncovered(background)) {
        return;
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // Equality has to pass, because uncovered pixels still hold the cleared far depth. The
    // direction follows the mapping, as reversed depth grows towards the camera.
    glDepthFunc(view.depthMapping == DepthMapping::reversed ? GL_GEQUAL : GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The local variable hides the method's name, so `this->` is required.
    ShaderProgram& program = this->program(static_cast<int>(background.kind));
    program.use();
    program.set("backgroundColour", background.colour[0], background.colour[1],
                background.colour[2], background.colour[3]);
    program.set("intensity", background.intensity);
    program.setMatrix3("imageTransform", background.imageTransform.data());
    const Matrix4 inverse = view.viewProjection.inverse();
    program.setMatrix("inverseViewProjection", inverse.m);
    program.set("nearClipDepth", view.nearClipDepth());
    program.set("farClipDepth", view.farClipDepth());
    if (background.texture != nullptr) {
        const int unit = background.kind == Kind::image ? 0 : background.kind == Kind::cube ? 2 : 1;
        background.texture->bind(unit);
        // Unbinds any sampler object, which would override the texture's own filtering and
        // wrapping.
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    triangle.draw();
    // Depth writes are turned back on for whatever draws or clears next, since the mask is global
    // state.
    glDepthMask(GL_TRUE);
}

}  // namespace mirel::engine
