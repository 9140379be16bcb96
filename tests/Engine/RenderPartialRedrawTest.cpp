#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/Background.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine {
namespace {

// The reference scene with one more device in front whose screen shows `screen`, under a
// half-clear pane standing out of that screen and past its edge: what is drawn over a screen
// and around it is drawn again with it.
struct PartialRedrawScene {
    std::unique_ptr<test::ReferenceScene> reference = test::makeReferenceScene(3);
    std::shared_ptr<Image> screen = test::referenceScreenImage(128, 256);
    Node* device = nullptr;
    Node* pane = nullptr;
    std::shared_ptr<Material> body;

    PartialRedrawScene() {
        auto model = test::deviceModel(screen);
        model->position = {0.2f, 0.05f, 0.8f};
        model->orientation = Quaternion::fromAxisAngle({0, 1, 0}, -0.2f);
        body = model->children().front()->geometry->materials.front();
        device = &reference->scene.root().addChild(std::move(model));
        auto glass = Node::make("pane");
        glass->geometry = shapes::plane(0.6f, 0.5f);
        auto tint = Material::make("pane");
        tint->baseColor = MaterialProperty::ofColor({0.2f, 0.5f, 0.9f, 1});
        glass->geometry->materials = {tint};
        glass->opacity = 0.45f;
        glass->position = {0.55f, 0.3f, 1.0f};
        pane = &reference->scene.root().addChild(std::move(glass));
    }
    Scene& scene() { return reference->scene; }
};

// Another picture for the screen: the reference one's colours turned about.
ImageData nextScreenPicture(int step) {
    ImageData data = *test::referenceScreenImage(128, 256)->snapshot().data;
    for (std::size_t i = 0; i + 3 < data.bytes.size(); i += 4) {
        const std::uint8_t r = data.bytes[i];
        data.bytes[i] = data.bytes[i + static_cast<std::size_t>(1 + step % 2)];
        data.bytes[i + static_cast<std::size_t>(1 + step % 2)] =
            static_cast<std::uint8_t>(r + 37 * step);
    }
    return data;
}

RenderRequest canvasRequest(int width = 240, int height = 180) {
    RenderRequest r;
    r.width = width;
    r.height = height;
    r.multisampling = Multisampling::x4;
    return r;
}

// The same state drawn whole by a renderer that has drawn nothing before.
ImageData wholeFrameOf(const Scene& scene, const RenderRequest& r) {
    Renderer fresh;
    const ImageData image = fresh.renderImage(scene, r);
    EXPECT_FALSE(fresh.lastRedrawnPart().has_value());
    return image;
}

int differingPixelCount(const ImageData& a, const ImageData& b) {
    int count = 0;
    for (std::size_t i = 0; i + 3 < a.bytes.size() && i + 3 < b.bytes.size(); i += 4) {
        if (a.bytes[i] != b.bytes[i] || a.bytes[i + 1] != b.bytes[i + 1] ||
            a.bytes[i + 2] != b.bytes[i + 2] || a.bytes[i + 3] != b.bytes[i + 3]) {
            ++count;
        }
    }
    return count;
}

TEST(RenderPartialRedrawTest, NewScreenPicturesRedrawOnlyTheirScreenAsAWholeFrameWould) {
    PartialRedrawScene s;
    Renderer renderer;
    const RenderRequest r = canvasRequest();
    const ImageData first = renderer.renderImage(s.scene(), r);
    for (int step = 1; step <= 3; ++step) {
        s.screen->replace(nextScreenPicture(step));
        const ImageData partial = renderer.renderImage(s.scene(), r);
        const std::optional<std::array<int, 4>> part = renderer.lastRedrawnPart();
        ASSERT_TRUE(part.has_value()) << "frame " << step;
        // The front device's screen, not the frame.
        EXPECT_GT((*part)[2] * (*part)[3], 0);
        EXPECT_LT((*part)[2] * (*part)[3], r.width * r.height / 2);
        EXPECT_GT(differingPixelCount(partial, first), 0) << "frame " << step;
        EXPECT_EQ(partial.bytes, wholeFrameOf(s.scene(), r).bytes) << "frame " << step;
    }
    // Nothing changed at all: nothing is drawn again, and the frame stays whole and right.
    const ImageData again = renderer.renderImage(s.scene(), r);
    ASSERT_TRUE(renderer.lastRedrawnPart().has_value());
    EXPECT_EQ((*renderer.lastRedrawnPart())[2] * (*renderer.lastRedrawnPart())[3], 0);
    EXPECT_EQ(again.bytes, wholeFrameOf(s.scene(), r).bytes);
}

// Anything besides a screen's pixels changing with the picture draws the whole frame: a kept
// last frame would show the old camera, device, material, size or exposure around the screen.
TEST(RenderPartialRedrawTest, OtherChangesWithANewPictureDrawTheWholeFrame) {
    using Step = std::function<void(PartialRedrawScene&, RenderRequest&)>;
    const Step nothing = [](PartialRedrawScene&, RenderRequest&) {};
    struct Case {
        std::string name;
        Step before;  // how the scene is before its first frame
        Step change;  // what changes with the picture
    };
    const std::vector<Case> cases = {
        {"camera moves", nothing,
         [](PartialRedrawScene& s, RenderRequest&) { s.reference->camera->position.x += 0.05f; }},
        {"device moves", nothing,
         [](PartialRedrawScene& s, RenderRequest&) { s.device->position.y += 0.02f; }},
        {"pane over the screen moves", nothing,
         [](PartialRedrawScene& s, RenderRequest&) { s.pane->position.x -= 0.03f; }},
        {"material edited", nothing,
         [](PartialRedrawScene& s, RenderRequest&) {
             s.body->baseColor = MaterialProperty::ofColor({0.8f, 0.2f, 0.2f, 1});
         }},
        {"resized", nothing,
         [](PartialRedrawScene&, RenderRequest& r) {
             r.width = 232;
             r.height = 176;
         }},
        {"background shows the picture too",
         [](PartialRedrawScene& s, RenderRequest&) {
             s.scene().background = Background::ofImage(s.screen);
         },
         nothing},
        {"HDR exposure measures the frame",
         [](PartialRedrawScene& s, RenderRequest&) {
             s.reference->camera->camera->effects.wantsHDR = true;
         },
         nothing},
        {"colour fringe reads neighbours",
         [](PartialRedrawScene& s, RenderRequest&) {
             s.reference->camera->camera->effects.colorFringeStrength = 0.4f;
             s.reference->camera->camera->effects.colorFringeIntensity = 1;
         },
         nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartialRedrawScene s;
        Renderer renderer;
        RenderRequest r = canvasRequest();
        c.before(s, r);
        renderer.renderImage(s.scene(), r);
        s.screen->replace(nextScreenPicture(1));
        c.change(s, r);
        const ImageData drawn = renderer.renderImage(s.scene(), r);
        EXPECT_FALSE(renderer.lastRedrawnPart().has_value());
        EXPECT_EQ(drawn.bytes, wholeFrameOf(s.scene(), r).bytes);
    }
}

}  // namespace
}  // namespace mirel::engine
