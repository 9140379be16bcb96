/*
 * Checks the records that describe a render request and the rules that settings must meet before
 * rendering. Definitions are decoded by their kind, converted to and from the older flat
 * RenderSceneOutputSettings, and validated against a scene or a duration. Structural faults in
 * JSON surface as JSONDecodingFailure, while unusable settings surface as ProjectOperationFailure.
 * The interface language is the one piece of process-wide state touched here, and the test that
 * changes it puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Mirel/Render/Output/RenderOutputCapability.h"
#include "Mirel/Render/Output/SubmitRenderOutputRequest.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "RenderJobTestSupport.h"

namespace mirel::render {
namespace {

using scene::JSONDecodingFailure;
using scene::JSONValue;
using scene::LosslessJSONValueCodec;
using scene::ProjectOperationFailure;

// Parses handwritten text, which lets a test hold records that toJSON would not produce, such as
// unknown keys or a payload of the wrong kind.
JSONValue json(const std::string& text) {
    return LosslessJSONValueCodec::decode(text);
}

// A complete frames object with both braces, so it can be pasted after a key without further
// punctuation.
const char* kFrames =
    R"({"size":{"widthPixels":1920,"heightPixels":1080},"frameRateFPS":30,"quality":0.8,)"
    R"("antialiasing":true,"jittering":false})";

TEST(RenderOutputRequestRecordsTest, MovieRoundTripsWithOnlyItsPayloadKey) {
    const RenderOutputDefinitionV2 movie{
        RenderMovieDefinitionV2{{{1920, 1080}, 30, 0.8, true, true},
                                RenderMovieCodec::proRes4444,
                                RenderMovieContainer::mov}};
    const JSONValue encoded = movie.toJSON();
    EXPECT_EQ(*encoded.object()->at("kind").string(), "movie");
    // Only the payload named by kind is written; the others are left out, not set to null.
    EXPECT_FALSE(encoded.object()->contains("stillImage"));
    EXPECT_EQ(RenderOutputDefinitionV2::fromJSON(encoded), movie);
    EXPECT_EQ(LosslessJSONValueCodec::encode(encoded).find("pro_res_4444") != std::string::npos,
              true);
}

TEST(RenderOutputRequestRecordsTest, DecodingFollowsTheDiscriminator) {
    const std::string still =
        R"("stillImage":{"size":{"widthPixels":64,"heightPixels":64},"timeSeconds":1,)"
        R"("format":"png","quality":1,"antialiasing":false})";
    // The broken movie payload must do no harm: kind picks stillImage, and the other payload is
    // not looked at. Note that the kind is spelled still_image while its payload key is
    // stillImage.
    const auto decoded = RenderOutputDefinitionV2::fromJSON(
        json(R"({"kind":"still_image",)" + still + R"(,"movie":{"broken":true}})"));
    ASSERT_TRUE(decoded.stillImage());
    EXPECT_EQ(decoded.stillImage()->format, RenderStillImageFormat::png);

    // The first text has a good payload but uses the payload key's spelling as its kind. The
    // second has a valid kind without the payload it calls for. Neither may be guessed right.
    for (const std::string& text :
         {R"({"kind":"stillImage",)" + still + "}", std::string(R"({"kind":"image_sequence"})")}) {
        EXPECT_THROW(RenderOutputDefinitionV2::fromJSON(json(text)), JSONDecodingFailure) << text;
    }
    // Unknown keys are ignored at both levels, x inside the web payload and y beside it.
    EXPECT_NO_THROW(RenderOutputDefinitionV2::fromJSON(
        json(R"({"kind":"web","web":{"frames":)" + std::string(kFrames) + R"(,"x":1},"y":{}})")));
}

TEST(RenderOutputRequestRecordsTest, DestinationAndRequestDecoding) {
    // A managed destination needs no reference, so a stray referenceID is ignored and does not
    // turn it into an authorized one.
    EXPECT_TRUE(
        RenderOutputDestinationIntentV2::fromJSON(json(R"({"kind":"managed","referenceID":"x"})"))
            .isManaged());
    // For an authorized file the referenceID alone is not enough, so a partial record is refused
    // instead of being completed with a default.
    EXPECT_THROW(RenderOutputDestinationIntentV2::fromJSON(
                     json(R"({"kind":"authorized_file_reference","referenceID":"x"})")),
                 JSONDecodingFailure);
    const SubmitRenderOutputRequest request = testing::movieRequest(
        "request-1", RenderOutputDestinationIntentV2::authorized("output_ref_1", true));
    EXPECT_EQ(SubmitRenderOutputRequest::fromJSON(request.toJSON()), request);
    // The first version is another number and the second is the right number as text. Both are
    // refused, so no conversion between types takes place. The 19 below is the length of the
    // searched key and value.
    for (const char* version : {"1", "\"2\""}) {
        std::string text = LosslessJSONValueCodec::encode(request.toJSON());
        text.replace(text.find("\"contractVersion\":2"), 19,
                     std::string("\"contractVersion\":") + version);
        EXPECT_THROW(SubmitRenderOutputRequest::fromJSON(json(text)), JSONDecodingFailure);
    }
    // The plain text lookup takes mov as well, but reports an unknown name through an empty
    // result, where the JSON reader throws.
    EXPECT_EQ(renderOutputKindFromString("mov"), RenderOutputKind::movie);
    EXPECT_EQ(toString(RenderOutputKind::movie), "movie");
    EXPECT_FALSE(renderOutputKindFromString("gif"));
}

TEST(RenderOutputRequestRecordsTest, LegacyFormBuildsAndFlattens) {
    RenderSceneOutputSettings settings;
    settings.stillImageFormat.reset();
    // True only for a refusal with unsupportedFormat. Another code, or no exception, gives false
    // and fails the check.
    const auto refused = [&](RenderOutputKind kind, std::optional<double> time) {
        try {
            RenderOutputDefinitionV2::fromLegacy(kind, time, settings);
        } catch (const ProjectOperationFailure& failure) {
            return failure.code == ProjectOperationFailure::Code::unsupportedFormat;
        }
        return false;
    };
    // An image needs both a time and a format. This call has neither, and the next one supplies
    // the time to show that the lack of a format is enough for refusal.
    EXPECT_TRUE(refused(RenderOutputKind::image, std::nullopt));
    EXPECT_TRUE(refused(RenderOutputKind::image, 1.0));
    // A time belongs to a single picture, so giving one for a movie is refused, not ignored.
    EXPECT_TRUE(refused(RenderOutputKind::movie, 1.0));
    // The png kind implies its format, which is why this succeeds with the same settings that
    // failed for image.
    const auto png = RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::png, 1.0, settings);
    EXPECT_EQ(png.stillImage()->format, RenderStillImageFormat::png);

    // A still has no frame rate, jitter or movie fields, so flattening must fill them with set
    // values. The rate becomes 1, which keeps the flat record usable by code that expects a
    // positive rate.
    const RenderSceneOutputSettings flat = png.legacySettings();
    EXPECT_EQ(flat.frameRate, 1.0);
    EXPECT_FALSE(flat.jittering);
    EXPECT_EQ(flat.movieCodec, RenderMovieCodec::h264);
    EXPECT_EQ(flat.movieContainer, RenderMovieContainer::mov);
    // Flattening wrote png into stillImageFormat, so the general image kind can now rebuild the
    // same definition.
    EXPECT_EQ(RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::image, 1.0, flat), png);

    settings.quality = 0.0;
    // 0.0 and -0.0 compare equal as doubles, and the definitions must too. A comparison by bytes
    // or by text would tell them apart.
    auto negativeZero = settings;
    negativeZero.quality = -0.0;
    EXPECT_EQ(
        RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::web, std::nullopt, settings),
        RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::web, std::nullopt, negativeZero));
    EXPECT_FALSE(RenderOutputDefinitionV2::fromLegacy(RenderOutputKind::web, std::nullopt, settings)
                     .legacySettings()
                     .stillImageFormat);
}

TEST(RenderOutputRequestRecordsTest, StillTimeMustLieWithinTheScene) {
    const scene::SceneDocument document = testing::makeDocument();
    // Both ends are included: 0 and 6 pass, while a thousandth of a second beyond either is
    // refused. Infinity is refused as well.
    for (const double time : {0.0, 6.0, -0.001, 6.001, std::numeric_limits<double>::infinity()}) {
        const RenderOutputDefinitionV2 still{RenderStillImageDefinitionV2{
            {1920, 1080}, time, RenderStillImageFormat::jpg, 0.8, true}};
        const bool valid = time >= 0 && time <= 6;
        if (valid) {
            EXPECT_NO_THROW(still.validate(document)) << time;
        } else {
            EXPECT_THROW(still.validate(document), ProjectOperationFailure) << time;
        }
    }
}

TEST(RenderSceneOutputSettingsTest, ValidationTable) {
    struct Case {
        const char* name;
        std::function<void(RenderSceneOutputSettings&)> change;
        RenderOutputKind kind;
        bool transparent;
        bool passes;
    };
    using K = RenderOutputKind;
    // Rows sit on either side of a limit. 7680 by 4320 passes and one more row of pixels fails;
    // 7681 by 100 has few pixels but fails on width alone. NaN needs a range check written so that
    // false comparisons mean refusal. Quality and rate are checked even for png. Rows that set
    // only a codec or container rely on the defaults, h264 in mp4, for the rest.
    const std::vector<Case> cases{
        {"16x16", [](auto& s) { s.width = s.height = 16; }, K::movie, false, true},
        {"8K", [](auto& s) { s.width = 7680, s.height = 4320; }, K::movie, false, true},
        {"15 wide", [](auto& s) { s.width = 15, s.height = 16; }, K::png, false, false},
        {"7681 wide", [](auto& s) { s.width = 7681, s.height = 100; }, K::png, false, false},
        {"too many pixels", [](auto& s) { s.width = 7680, s.height = 4321; }, K::png, false, false},
        {"quality 1", [](auto& s) { s.quality = 1; }, K::png, false, true},
        {"quality above 1", [](auto& s) { s.quality = 1.0000001; }, K::png, false, false},
        {"quality NaN", [](auto& s) { s.quality = std::nan(""); }, K::png, false, false},
        {"infinite rate still", [](auto& s) { s.frameRate = INFINITY; }, K::png, false, false},
        {"jittered still", [](auto& s) { s.jittering = true; }, K::png, false, false},
        {"image without format", [](auto& s) { s.stillImageFormat.reset(); }, K::image, false,
         false},
        {"transparent jpg", [](auto& s) { s.stillImageFormat = RenderStillImageFormat::jpg; },
         K::image, true, false},
        {"transparent tiff", [](auto& s) { s.stillImageFormat = RenderStillImageFormat::tiff; },
         K::image, true, true},
        {"transparent jpg sequence",
         [](auto& s) { s.imageSequenceFormat = RenderImageSequenceFormat::jpg; }, K::imageSequence,
         true, false},
        {"prores in mp4", [](auto& s) { s.movieCodec = RenderMovieCodec::proRes4444; }, K::movie,
         false, false},
        {"prores odd in mov",
         [](auto& s) {
             // Two odd sides pass with this codec, while a width of 1921 fails for h264 below, so
             // the even-size rule depends on the codec.
             s.movieCodec = RenderMovieCodec::proRes4444;
             s.movieContainer = RenderMovieContainer::mov;
             s.width = s.height = 1001;
         },
         K::movie, true, true},
        {"transparent hevc mov",
         [](auto& s) {
             // Transparency needs the right codec and container together. The next row keeps mov
             // but leaves the codec at h264, and is refused.
             s.movieCodec = RenderMovieCodec::hevc;
             s.movieContainer = RenderMovieContainer::mov;
         },
         K::movie, true, true},
        {"transparent h264", [](auto& s) { s.movieContainer = RenderMovieContainer::mov; },
         K::movie, true, false},
        {"odd h264", [](auto& s) { s.width = 1921; }, K::movie, false, false},
    };
    for (const Case& testCase : cases) {
        RenderSceneOutputSettings settings;
        // Gives image rows a format that allows transparency, so a row fails only for what its own
        // change does. It must come before change, which may reset or replace it.
        settings.stillImageFormat = RenderStillImageFormat::png;
        testCase.change(settings);
        bool passes = true;
        try {
            settings.validate(testCase.kind, 6, testCase.transparent);
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::unsupportedFormat);
            passes = false;
        }
        EXPECT_EQ(passes, testCase.passes) << testCase.name;
    }
}

TEST(RenderSceneOutputSettingsTest, RefusedSettingsSpeakTheInterfaceLanguage) {
    RenderSceneOutputSettings settings;
    settings.quality = 2;  // outside 0...1
    // Returns the failure by value, so its text can be compared after the language has moved on.
    // The throw at the end stops the test if the settings were accepted.
    const auto refusal = [&] {
        try {
            settings.validate(RenderOutputKind::image, 6, false);
        } catch (const ProjectOperationFailure& failure) {
            return failure;
        }
        throw std::logic_error("accepted");
    };
    // The setting is shared by the whole process, so the old value is kept and restored before
    // other tests read messages.
    const std::string language = support::InterfaceLanguage::currentLocaleIdentifier();
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    const ProjectOperationFailure chinese = refusal();
    support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    const ProjectOperationFailure english = refusal();
    support::InterfaceLanguage::setCurrentLocaleIdentifier(language);
    // By now the language has changed twice, so this also shows that the text is chosen when the
    // failure is made, not when it is read.
    EXPECT_EQ(chinese.message, "不支持这些导出设置。");
    EXPECT_EQ(chinese.suggestedAction, "请选择支持的尺寸、帧率、质量和格式。");
    EXPECT_EQ(english.message, "The export settings are not supported.");
    EXPECT_EQ(english.suggestedAction, "Choose a supported size, frame rate, quality and format.");
    EXPECT_EQ(english.code, ProjectOperationFailure::Code::unsupportedFormat);
    EXPECT_TRUE(english.retryable);
}

TEST(RenderSceneOutputSettingsTest, FrameCountAndWebBudget) {
    RenderSceneOutputSettings settings;
    // Writes the rate into the shared settings on each call, so later checks have to set their own
    // rate first.
    const auto frames = [&](double duration, double rate) {
        settings.frameRate = rate;
        return settings.frameCount(duration);
    };
    // In doubles 8.3 * 30 comes out slightly above 249 and 0.28 * 25 slightly above 7. Plain
    // rounding up would give 250 and 8, so the count has to tolerate such noise.
    EXPECT_EQ(frames(8.3, 30), 249);
    EXPECT_EQ(frames(0.28, 25), 7);
    EXPECT_EQ(frames(1200, 30), 36000);
    // 1200 * 30 = 36000 frames is still accepted; 1200.1 * 30 = 36003 gives no count.
    EXPECT_FALSE(frames(1200.1, 30));
    // Half a frame per second and 1001 are refused for the rate itself, since they would give only
    // 3 and 6006 frames. A zero duration has no count either.
    EXPECT_FALSE(frames(6, 0.5));
    EXPECT_FALSE(frames(6, 1001));
    EXPECT_FALSE(frames(0, 30));

    // One second at 1920 by 1080 gives 48 * 2073600 = 99532800 pixels, which passes; one more
    // frame makes 101606400 and is refused. The limit covers frames times area, so a smaller size
    // would leave room for more frames.
    settings.frameRate = 48;
    EXPECT_NO_THROW(settings.validate(RenderOutputKind::web, 1, false));
    settings.frameRate = 49;
    try {
        settings.validate(RenderOutputKind::web, 1, false);
        ADD_FAILURE() << "49 frames at 1080p are over the web budget";
    } catch (const ProjectOperationFailure& failure) {
        // Only the message separates this refusal from the general one. It is English text, so the
        // check needs the interface language to be English.
        EXPECT_EQ(failure.message, "The web animation would be too large.");
    }
}

TEST(RenderOutputCapabilityTest, EncodesReasonOnlyWhenPresent) {
    EXPECT_EQ(LosslessJSONValueCodec::encode(RenderOutputCapability::supported().toJSON()),
              R"({"isSupported":true})");
    const auto refused =
        RenderOutputCapability::unsupported(RenderOutputUnsupportedReason::encoderUnavailable);
    EXPECT_EQ(LosslessJSONValueCodec::encode(refused.toJSON()),
              R"({"isSupported":false,"reason":"encoderUnavailable"})");
    EXPECT_EQ(RenderOutputCapability::fromJSON(refused.toJSON()), refused);
    // An unknown reason makes the whole record fail to decode; it is not dropped to leave a
    // refusal without a reason.
    EXPECT_THROW(RenderOutputCapability::fromJSON(json(R"({"isSupported":false,"reason":"x"})")),
                 JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::render
