/*
 * Renders small pictures and checks them against stored PAM files. Each picture gets its own scene
 * and its own Renderer, is drawn at one fixed size, and goes to compareWithReference, which either
 * rewrites the stored file or reads it back and measures the difference. The PAM writer and reader
 * form a pair: the reader relies on the four channels of one byte each that the writer puts out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/TextMeshBuilder.h"

namespace mirel::engine {
namespace {

// Small rendered pictures compared with stored references (binary PAM, RGBA, premultiplied
// sRGB). Setting MIREL_REGENERATE_ENGINE_REFERENCES=1 rewrites the references instead; only
// scripts/regenerate-engine-reference-images does that.
const std::filesystem::path kReferences =
    std::filesystem::path(MIREL_TEST_FIXTURES) / "Engine" / "RenderReference";
constexpr int kWidth = 120;
constexpr int kHeight = 90;

void writePAM(const std::filesystem::path& file, const ImageData& image) {
    std::ofstream out(file, std::ios::binary);
    out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(image.bytes.data()),
              static_cast<std::streamsize>(image.bytes.size()));
}

std::optional<ImageData> readPAM(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    ImageData image;
    std::string line;
    // Reading the ENDHDR line also consumes its newline, so the stream then stands on the first
    // pixel byte. Keys other than WIDTH and HEIGHT are skipped.
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") {
            fields >> image.width;
        } else if (key == "HEIGHT") {
            fields >> image.height;
        }
    }
    image.bytes.resize(static_cast<size_t>(image.width * image.height) * 4);
    in.read(reinterpret_cast<char*>(image.bytes.data()),
            static_cast<std::streamsize>(image.bytes.size()));
    return image;
}

void compareWithReference(const std::string& name, const ImageData& rendered) {
    const auto file = kReferences / (name + ".pam");
    // Only the exact value 1 rewrites; with 0 or true the comparison still runs. Rewriting returns
    // before any check is made.
    if (const char* regenerate = std::getenv("MIREL_REGENERATE_ENGINE_REFERENCES");
        regenerate != nullptr && std::string(regenerate) == "1") {
        std::filesystem::create_directories(kReferences);
        writePAM(file, rendered);
        return;
    }
    const auto reference = readPAM(file);
    ASSERT_TRUE(reference) << "missing reference " << file;
    // Sizes are checked apart from the byte count because 120 x 90 and 90 x 120 pictures hold
    // equally many bytes. A failed ASSERT leaves only this function, so the caller's loop goes on
    // to its next case.
    ASSERT_EQ(reference->width, rendered.width);
    ASSERT_EQ(reference->height, rendered.height);
    ASSERT_EQ(reference->bytes.size(), rendered.bytes.size());
    int largest = 0;
    double total = 0;
    for (size_t i = 0; i < rendered.bytes.size(); ++i) {
        const int difference = std::abs(int(rendered.bytes[i]) - int(reference->bytes[i]));
        largest = std::max(largest, difference);
        total += difference;
    }
    // Tolerance for rasteriser and driver versions: small everywhere, a little more at edges.
    EXPECT_LE(total / static_cast<double>(rendered.bytes.size()), 1.0) << name;
    // The two limits catch different changes: every byte off by 2 breaks the mean though the
    // largest is 2, while one byte off by 41 among 43,200 breaks this one though the mean is about
    // 0.001.
    EXPECT_LE(largest, 40) << name;
}

// Changes the scene it is given: the camera keeps the edited effects and the devices stay moved,
// so each picture needs a fresh scene. Only the last frame is returned, and `frames` must be at
// least 1 for anything to be drawn.
ImageData render(test::ReferenceScene& reference, const std::function<void(CameraEffects&)>& edit,
                 int frames = 1) {
    edit(reference.camera->camera->effects);
    Renderer renderer;
    RenderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    ImageData image;
    for (int frame = 0; frame < frames; ++frame) {
        request.time = frame / 30.0;
        if (frame > 0) {
            for (Node* device : reference.devices) {
                // Gives the second frame motion to blur: the first device goes from x = -1.5 to
                // -1.25 in 1/30 second.
                device->position.x += 0.25f;
            }
        }
        image = renderer.renderImage(reference.scene, request);
    }
    return image;
}

TEST(RenderReferenceImages, DeviceModelsUnderImageBasedLightingAndEachPostEffect) {
    struct Case {
        // Also the reference's file name, so it must differ from every other picture's,
        // "extruded-text" included.
        const char* name;
        std::function<void(CameraEffects&)> edit;
        int frames = 1;
    };
    const Case cases[] = {
        {"devices", [](CameraEffects&) {}},
        {"tone-mapping",
         [](CameraEffects& e) {
             e.wantsHDR = true;
             e.wantsExposureAdaptation = true;
             e.averageGray = 0.25f;
             e.whitePoint = 0.8f;
         }},
        {"depth-of-field",
         [](CameraEffects& e) {
             e.wantsDepthOfField = true;
             // The camera stands at z = 3.2 and the devices at 0 and -0.3, so both lie far behind
             // this distance.
             e.focusDistance = 0.25f;
             e.fStop = 0.7f;
             e.apertureBladeCount = 6;
         }},
        {"motion-blur", [](CameraEffects& e) { e.motionBlurIntensity = 1; }, 2},
        {"colour-fringe",
         [](CameraEffects& e) {
             e.colorFringeStrength = 1;
             e.colorFringeIntensity = 1;
         }},
        {"vignette",
         [](CameraEffects& e) {
             e.vignettingPower = 2;
             e.vignettingIntensity = 0.9f;
         }},
        {"grading",
         [](CameraEffects& e) {
             e.contrast = 0.4f;
             e.saturation = 0.3f;
         }},
    };
    for (const Case& c : cases) {
        auto reference = test::makeReferenceScene(2);
        compareWithReference(c.name, render(*reference, c.edit, c.frames));
    }
}

TEST(RenderReferenceImages, ExtrudedTextUnderImageBasedLighting) {
    constexpr const char* kFont = "DejaVuSans-Bold";
    // The outlines come from the installed font, so a substitute could not match the reference.
    if (!FontLibrary::shared().findByPostScriptName(kFont)) {
        GTEST_SKIP() << "font " << kFont << " is not installed";
    }
    Scene scene;
    scene.lightingEnvironment = LightingEnvironment::ofEquirectangular(test::referenceSky(), 1);
    scene.background = Background::ofColor({0.1f, 0.1f, 0.12f, 1});
    scene.defaultLightingEnabled = true;
    TextRun run;
    run.text = "Mirel";
    run.fontPostScriptName = kFont;
    run.fontSizePoints = 10;
    TextMeshSettings settings;
    settings.extrusionDepth = 2;
    settings.chamferRadius = 0.5f;
    settings.flatness = 0.05f;
    auto text = Node::make("text");
    text->geometry = TextMeshBuilder(FontLibrary::shared()).build({run}, settings);
    auto metal = Material::make();
    metal->baseColor = MaterialProperty::ofColor({0.95f, 0.7f, 0.3f, 1});
    metal->metalness = MaterialProperty::ofNumber(1);
    metal->roughness = MaterialProperty::ofNumber(0.3f);
    text->geometry->materials = {metal};
    const Box bounds = text->geometry->boundingBox();
    // Puts the middle of the text's box at the pivot's origin, so the pivot turns the word about
    // its centre.
    text->position = -bounds.center();
    Node& textNode = scene.root().addChild(Node::make("pivot"));
    textNode.addChild(std::move(text));
    textNode.orientation = Quaternion::fromAxisAngle({0, 1, 0}, 0.4f);
    auto camera = Node::make("camera");
    camera->camera.emplace();
    camera->camera->automaticallyAdjustsZRange = true;
    // The distance follows the text's width. With a 60-degree vertical view, 1.2 widths away shows
    // 1.2 x 2 tan 30 = 1.39 widths in height and, at 4:3, 1.85 across, so the word fills roughly
    // half the picture.
    camera->position = {0, 0, bounds.size().x * 1.2f};
    scene.setPointOfView(&scene.root().addChild(std::move(camera)));
    Renderer renderer;
    RenderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    compareWithReference("extruded-text", renderer.renderImage(scene, request));
}

}  // namespace
}  // namespace mirel::engine
