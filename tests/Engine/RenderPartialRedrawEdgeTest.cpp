/*
 * Checks that a renderer which redraws only part of a frame after a picture change still returns
 * the bytes of a frame drawn whole. A scene with two devices is drawn once so that the renderer
 * has a last frame. The tests then replace pictures in place, draw again with the same renderer
 * and compare with a renderer made for that one frame. The first test runs a table of scene setups
 * and also states for each whether a partial redraw is expected. The second puts other renderer
 * calls between the frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine {
namespace {

// The reference scene with a device in front and another to the left, each showing a picture
// of its own.
struct TwoScreenScene {
    std::unique_ptr<test::ReferenceScene> reference = test::makeReferenceScene(3);
    std::shared_ptr<Image> front = test::referenceScreenImage(128, 256);
    std::shared_ptr<Image> left = test::referenceScreenImage(128, 256);
    // Points into the scene that `reference` owns, so it is valid only while this struct lives.
    Node* device = nullptr;
    std::shared_ptr<Material> glass;

    TwoScreenScene() {
        auto model = test::deviceModel(front);
        model->position = {0.2f, 0.05f, 0.8f};
        model->orientation = Quaternion::fromAxisAngle({0, 1, 0}, -0.2f);
        // Taken while `model` still holds the node, because the next line moves it into the scene.
        // The material is shared, so a later edit through `glass` reaches the drawn device.
        glass = model->children()[1]->geometry->materials.front();
        device = &reference->scene.root().addChild(std::move(model));
        auto other = test::deviceModel(left);
        other->position = {-1.3f, 0.1f, 0.2f};
        reference->scene.root().addChild(std::move(other));
    }
    Scene& scene() { return reference->scene; }
    // A flat shape over the front screen, drawn as an overlay or, unlike the scene around it,
    // without depth and after it.
    void addOver(bool overlay) {
        // The overlay sits at z 1.2, in front of the device at 0.8, and is blended at opacity 0.6.
        // The box sits at z 0, so it shows over the screen only because it ignores depth and its
        // order of 100 draws it late.
        auto shape = Node::make("over");
        shape->geometry =
            overlay ? shapes::plane(0.3f, 0.2f) : shapes::box(0.5f, 0.05f, 0.05f, 0, 1);
        auto colour = Material::make("over");
        colour->baseColor = MaterialProperty::ofColor({0.9f, 0.3f, 0.1f, 1});
        colour->readsFromDepthBuffer = overlay;
        colour->writesToDepthBuffer = overlay;
        shape->geometry->materials = {colour};
        shape->opacity = overlay ? 0.6f : 1;
        shape->isOverlay = overlay;
        shape->renderingOrder = overlay ? 0 : 100;
        shape->position = overlay ? Vector3{0.25f, 0.1f, 1.2f} : Vector3{0.2f, 0.1f, 0};
        reference->scene.root().addChild(std::move(shape));
    }
};

// The reference picture with its colours turned about by `step`; with `clearTop` its top half
// fully transparent.
ImageData turnedPicture(int step, int width = 128, int height = 256, bool clearTop = false) {
    // A copy of the pixels, so the edits below leave the source image alone.
    ImageData data = *test::referenceScreenImage(width, height)->snapshot().data;
    for (std::size_t i = 0; i + 3 < data.bytes.size(); i += 4) {
        const std::uint8_t r = data.bytes[i];
        data.bytes[i] = data.bytes[i + 1];
        // Red takes the old green, and green takes the old red plus 37 per step, wrapping at 256:
        // with step 1 a red of 230 gives 267, stored as 11. Different steps therefore give
        // different pictures.
        data.bytes[i + 1] = static_cast<std::uint8_t>(r + 37 * step);
        if (clearTop && i < data.bytes.size() / 2) {
            data.bytes[i] = data.bytes[i + 1] = data.bytes[i + 2] = data.bytes[i + 3] = 0;
        }
    }
    return data;
}

RenderRequest smallRequest() {
    RenderRequest r;
    r.width = 240;
    r.height = 180;
    r.multisampling = Multisampling::x4;
    return r;
}

// The expected result: with no last frame to keep, this renderer has to draw everything. It takes
// the same request, so size, samples and format match the frame under test.
ImageData drawnAfresh(const Scene& scene, const RenderRequest& r) {
    Renderer fresh;
    return fresh.renderImage(scene, r);
}

// Frames whose pictures change at the edges of what a partial redraw can tell: each is the
// frame a renderer that drew nothing before gives, byte for byte, and draws only a part where
// the case says it may.
TEST(RenderPartialRedrawEdgeTest, NewPicturesAtTheEdgesGiveTheWholeFrame) {
    using Step = std::function<void(TwoScreenScene&, RenderRequest&, int)>;
    const Step nothing = [](TwoScreenScene&, RenderRequest&, int) {};
    const Step frontPicture = [](TwoScreenScene& s, RenderRequest&, int step) {
        s.front->replace(turnedPicture(step));
    };
    struct Case {
        std::string name;
        // `before` runs once, ahead of the first frame, so its edits are not a change between
        // frames. `change` runs ahead of each later frame.
        Step before;
        Step change;
        bool partial;
    };
    const std::vector<Case> cases = {
        {"two screens far apart", nothing,
         [](TwoScreenScene& s, RenderRequest&, int step) {
             s.front->replace(turnedPicture(step));
             // The offset of 5 keeps the two screens apart: at step 1 green shifts by 37 in front
             // and by 222 on the left.
             s.left->replace(turnedPicture(step + 5));
         },
         true},
        {"picture turns partly transparent",
         [](TwoScreenScene& s, RenderRequest&, int) {
             s.glass->baseColor = MaterialProperty::ofImage(s.front);
             s.glass->usesAlphaBlending = true;
         },
         [](TwoScreenScene& s, RenderRequest&, int step) {
             // Step 1 clears the top half and step 2 makes it opaque again, so both directions are
             // covered.
             s.front->replace(turnedPicture(step, 128, 256, step % 2 == 1));
         },
         true},
        {"picture of another size", nothing,
         [](TwoScreenScene& s, RenderRequest&, int step) {
             // Gives 96 by 120 at step 1 and 128 by 140 at step 2.
             s.front->replace(turnedPicture(step, 64 + 32 * step, 100 + 20 * step));
         },
         true},
        {"screen partly out of the frame",
         [](TwoScreenScene& s, RenderRequest&, int) {
             s.device->position = {1.2f, 0.4f, 0.8f};
         },
         frontPicture, true},
        {"device reaching behind the camera",
         [](TwoScreenScene& s, RenderRequest&, int) {
             s.device->position = {0.1f, 0.2f, 3.0f};
             s.device->orientation = Quaternion::fromAxisAngle({0, 1, 0}, -1.2f);
         },
         frontPicture, false},
        {"device cut by the near plane",
         [](TwoScreenScene& s, RenderRequest&, int) {
             s.reference->camera->camera->zNear = 0.6f;
             s.device->position = {0.0f, 0.3f, 2.6f};
             s.device->orientation = Quaternion::fromAxisAngle({0, 1, 0}, -1.0f);
         },
         frontPicture, true},
        {"overlay over the screen", [](TwoScreenScene& s, RenderRequest&, int) { s.addOver(true); },
         frontPicture, true},
        {"handle drawn after the scene without depth",
         [](TwoScreenScene& s, RenderRequest&, int) { s.addOver(false); }, frontPicture, true},
        {"lighting changes too", nothing,
         [](TwoScreenScene& s, RenderRequest&, int step) {
             s.front->replace(turnedPicture(step));
             // Red is 0.2, then 0.4, so the lighting differs from the last frame at both steps and
             // neither may be partial.
             s.scene().lightingEnvironment =
                 LightingEnvironment::ofColor({0.2f * static_cast<float>(step), 0.4f, 0.6f, 1});
         },
         false},
        {"vignette and contrast",
         [](TwoScreenScene& s, RenderRequest&, int) {
             // These effects depend on a pixel's own place and colour, not on its neighbours, so a
             // part can still be drawn alone.
             CameraEffects& e = s.reference->camera->camera->effects;
             e.vignettingPower = 1;
             e.vignettingIntensity = 0.5f;
             e.contrast = 0.2f;
         },
         frontPicture, true},
        {"single samples",
         [](TwoScreenScene&, RenderRequest& r, int) { r.multisampling = Multisampling::none; },
         frontPicture, true},
        {"half floats",
         [](TwoScreenScene&, RenderRequest& r, int) { r.format = PixelFormat::rgba16Float; },
         frontPicture, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene, renderer and request for each case, since `before` edits them.
        TwoScreenScene s;
        Renderer renderer;
        RenderRequest r = smallRequest();
        c.before(s, r, 0);
        // The result is dropped; the call only gives the renderer a last frame to build on.
        renderer.renderImage(s.scene(), r);
        // The second step starts from a frame that may itself be partly redrawn, so a stale pixel
        // left by the first would show.
        for (int step = 1; step <= 2; ++step) {
            c.change(s, r, step);
            const ImageData drawn = renderer.renderImage(s.scene(), r);
            EXPECT_EQ(renderer.lastRedrawnPart().has_value(), c.partial) << "frame " << step;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both byte arrays.
            EXPECT_TRUE(drawn.bytes == drawnAfresh(s.scene(), r).bytes) << "frame " << step;
        }
    }
}

// What other calls do between two frames counts as well: a display check that uploads the new
// picture first, a prepared background, an upload, and a second renderer drawing the same scene.
TEST(RenderPartialRedrawEdgeTest, CallsBetweenFramesLeaveNoOldPicture) {
    TwoScreenScene s;
    Renderer renderer;
    Renderer other;
    const RenderRequest r = smallRequest();
    renderer.renderImage(s.scene(), r);
    // Gives the second renderer its own last frame, showing the picture from before the first
    // replacement.
    other.renderImage(s.scene(), r);
    for (int step = 1; step <= 3; ++step) {
        s.front->replace(turnedPicture(step));
        // Has to come before the draw, while the new picture is still undrawn.
        EXPECT_TRUE(renderer.needsDisplay(s.scene(), r));
        renderer.preparePictureBackground();
        renderer.upload(*s.left);
        const ImageData drawn = renderer.renderImage(s.scene(), r);
        EXPECT_TRUE(renderer.lastRedrawnPart().has_value()) << "frame " << step;
        const ImageData whole = drawnAfresh(s.scene(), r);
        EXPECT_TRUE(drawn.bytes == whole.bytes) << "frame " << step;
        // `other` draws only at step 2, having missed the picture of step 1, so its last frame is
        // two pictures behind. What the first renderer already uploaded or drew must not make it
        // keep old pixels.
        if (step % 2 == 0) {
            EXPECT_TRUE(other.renderImage(s.scene(), r).bytes == whole.bytes) << "frame " << step;
        }
    }
}

}  // namespace
}  // namespace mirel::engine
