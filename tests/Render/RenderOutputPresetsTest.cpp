/*
 * Pins down the render output presets, the delivery presets and their JSON form with exact sizes,
 * counts and names. The listing use cases supply the catalogs, ResolveRenderDeliveryPresetUseCase
 * turns a preset, a clarity and a canvas into a target size and settings, and toJSON and fromJSON
 * carry the results out and back. The tests for malformed records start from real encoded text and
 * swap one fragment at a time, so they depend on the encoder's key order and spacing. Tests share
 * no state and build their own values.
 */
#include <gtest/gtest.h>

#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/RenderOutputPresetJSON.h"
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using P = WorkspaceRenderPreset;
using R = WorkspaceRenderResolution;

TEST(WorkspaceRenderPresetTest, ResolvedSizes) {
    using WorkspaceRenderPresetSemantics::resolvedSize;
    // The resolution sets the height and the ratio gives the width, which must come out even. Both
    // wide movie sizes agree with 2.39 times the height rounded up to an even number: 1720.8
    // becomes 1722 here, and 10324.8 becomes 10326 below.
    EXPECT_EQ(resolvedSize(P::movie2391, R::p720, {}), (WorkspaceRenderSize{1722, 720}));
    EXPECT_EQ(resolvedSize(P::movie2391, R::p8K, {}), (WorkspaceRenderSize{10326, 4320}));
    EXPECT_EQ(resolvedSize(P::screen169, R::p8K, {}), (WorkspaceRenderSize{7680, 4320}));
    // At p2K the height is 1152, and 1152 * 4 / 3 = 1536, so a narrower ratio shrinks the width
    // and keeps the height.
    EXPECT_EQ(resolvedSize(P::screen43, R::p2K, {}), (WorkspaceRenderSize{1536, 1152}));
    // A fixed-size preset ignores the resolution: even p8K leaves it at 368 by 484.
    EXPECT_EQ(resolvedSize(P::appleWatch, R::p8K, {}), (WorkspaceRenderSize{368, 484}));
    // A custom size also ignores the resolution and comes back untouched. Both sides are odd here,
    // so rounding to even at this stage would fail the check.
    EXPECT_EQ(resolvedSize(P::custom, R::p720, {1001, 333}), (WorkspaceRenderSize{1001, 333}));
}

TEST(WorkspaceRenderPresetTest, CatalogGroupsAndListedSizes) {
    const auto catalog = ListRenderOutputPresetsUseCase().execute();
    std::vector<std::size_t> counts;
    for (const auto& group : catalog.presetGroups) {
        counts.push_back(group.presets.size());
    }
    // Comparing the whole vector checks the number of groups, their order and the size of each in
    // one go. Adding or moving a preset means changing these numbers; they add up to 19 now.
    EXPECT_EQ(counts, (std::vector<std::size_t>{4, 2, 5, 4, 3, 1}));
    EXPECT_EQ(catalog.resolutionGroups.size(), 3u);
    EXPECT_EQ(catalog.preset(P::movie2391)->resolvedSizes.size(), 5u);
    // The sizes are listed in ascending order at least as far as the last one, which is the p8K
    // width.
    EXPECT_EQ(catalog.preset(P::screen169)->resolvedSizes.back().width, 7680);
    // The cast walks the enum by number, so this needs contiguous values from 0 with custom as the
    // last one. A preset added after custom would not be visited.
    for (int index = 0; index <= static_cast<int>(P::custom); ++index) {
        const auto preset = static_cast<P>(index);
        ASSERT_NE(catalog.preset(preset), nullptr);
        // The text name must lead back to the same value, which also proves that no two presets
        // share a name.
        EXPECT_EQ(workspaceRenderPresetFromString(toString(preset)), preset);
    }
    EXPECT_EQ(catalog.preset(P::custom)->sizingMode, RenderOutputPresetSizingMode::custom);
}

TEST(RenderDeliveryPresetsTest, ListingHoldsTheCatalog) {
    const auto listing = ListRenderDeliveryTargetsUseCase().execute();
    EXPECT_EQ(listing.clarityChoices.size(), 3u);
    EXPECT_EQ(listing.frameRateChoicesFPS, (std::vector<double>{24, 30, 60, 120}));
    std::vector<std::size_t> counts;
    for (const auto& target : listing.targets) {
        counts.push_back(target.presets.size());
    }
    // Four targets hold seven presets between them. As above, the vector comparison fixes the
    // target order too.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 1, 3}));
    EXPECT_NE(listing.preset(RenderDeliveryPresetID::socialPostSquare), nullptr);
    EXPECT_EQ(toString(RenderDeliveryPresetID::landscapeVideo169),
              "landscape_video.landscape_16_9");
}

TEST(RenderDeliveryPresetsTest, ResolvesWorkedExamples) {
    using ID = RenderDeliveryPresetID;
    using C = RenderDeliveryClarityID;
    // canvas is the scene's own size and expected the size to render. review is the wanted
    // requiresCompositionReview, and adjusted tells whether a side had to change to suit the
    // encoder.
    struct Case {
        ID preset;
        C clarity;
        WorkspaceRenderSize canvas;
        WorkspaceRenderSize expected;
        bool review;
        bool adjusted;
    };
    // The clarity names the short edge and the preset's ratio gives the long one: 2160 * 16 / 9 =
    // 3840, 1080 * 5 / 4 = 1350, 2160 * 4 / 3 = 2880. The canvas preset scales the canvas instead:
    // 1366 * 1080 / 768 = 1920.94, which ends at 1920 and counts as adjusted, while 1080 by 1920
    // scales by 2/3 to exactly 720 by 1280. The composition flag is set in the rows whose target
    // ratio differs from the canvas ratio.
    const std::vector<Case> cases{
        {ID::landscapeVideo169, C::highDefinition1080p, {1920, 1080}, {1920, 1080}, false, false},
        {ID::shortVideoPortrait916,
         C::ultraHighDefinition4K,
         {1920, 1080},
         {2160, 3840},
         true,
         false},
        {ID::socialPostPortrait45, C::highDefinition1080p, {1920, 1080}, {1080, 1350}, true, false},
        {ID::landscapeVideo43, C::ultraHighDefinition4K, {1920, 1080}, {2880, 2160}, true, false},
        {ID::canvasSource, C::highDefinition1080p, {1366, 768}, {1920, 1080}, false, true},
        {ID::canvasSource, C::compact720p, {1080, 1920}, {720, 1280}, false, false},
    };
    for (const Case& testCase : cases) {
        // The last three values are the duration in seconds, the frame rate and the transparency
        // flag. They stay the same in each row, so only preset, clarity and canvas can explain a
        // difference.
        const auto result = ResolveRenderDeliveryPresetUseCase().execute(
            {testCase.preset, testCase.clarity, testCase.canvas, 10, 30, false});
        EXPECT_EQ(result.targetSize, testCase.expected) << toString(testCase.preset);
        EXPECT_EQ(result.requiresCompositionReview, testCase.review) << toString(testCase.preset);
        EXPECT_EQ(result.didAdjustDimensionsForEncoding, testCase.adjusted);
        // Exact comparison of a double works because the quality has to be this very constant, not
        // a computed value; it does not vary with preset or clarity in these rows.
        EXPECT_EQ(result.settings.quality, 0.72);
    }
}

TEST(RenderDeliveryPresetsTest, SummariesEncodeTheirFieldsAndOnlyPresentOptionals) {
    using scene::LosslessJSONValueCodec;
    const auto resolved =
        ResolveRenderDeliveryPresetUseCase().execute({RenderDeliveryPresetID::socialPostSquare,
                                                      RenderDeliveryClarityID::compact720p,
                                                      {1920, 1080},
                                                      10,
                                                      30,
                                                      false});
    // The encoder writes keys in alphabetical order without spaces, and the searches below rely on
    // that. Another order or added spacing would fail them although the data were right.
    const std::string text = LosslessJSONValueCodec::encode(toJSON(resolved));
    EXPECT_NE(text.find(R"("preset":{"aspectRatio":{"heightUnits":1,"widthUnits":1},)"
                        R"("displayName":"Square","id":"social_post.square","layoutID":"square",)"
                        R"("targetID":"social_post"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("targetSize":{"height":720,"width":720})"), std::string::npos);
    EXPECT_NE(text.find(R"("outputKind":"movie")"), std::string::npos);
    // The canvas is 16:9 and the target is square, so the content no longer fits its frame as
    // composed and the flag must be true.
    EXPECT_NE(text.find(R"("requiresCompositionReview":true)"), std::string::npos);

    // The canvas preset has no aspect ratio, so its summary has no such key; a fixed-size
    // preset writes its size and no ratio.
    const auto listing = ListRenderDeliveryTargetsUseCase().execute();
    const std::string canvas = LosslessJSONValueCodec::encode(
        toJSON(*listing.preset(RenderDeliveryPresetID::canvasSource)));
    // Searching the text for the bare key name tells an omitted key from one written as null,
    // which would also be found.
    EXPECT_EQ(canvas.find("aspectRatio"), std::string::npos) << canvas;
    const auto catalog = ListRenderOutputPresetsUseCase().execute();
    const std::string watch =
        LosslessJSONValueCodec::encode(toJSON(*catalog.preset(P::appleWatch)));
    EXPECT_NE(watch.find(R"("fixedSize":{)"), std::string::npos) << watch;
    EXPECT_EQ(watch.find("aspectRatio"), std::string::npos) << watch;
    const std::string whole = LosslessJSONValueCodec::encode(toJSON(catalog));
    EXPECT_NE(whole.find(R"("resolutionGroups":[)"), std::string::npos);
    EXPECT_NE(LosslessJSONValueCodec::encode(toJSON(listing)).find(R"("defaultClarityID":)"),
              std::string::npos);
}

TEST(RenderOutputPresetJSONTest, CatalogsAndResolutionsReadBackEqual) {
    const auto catalog = ListRenderOutputPresetsUseCase().execute();
    // Equality covers the nested groups, presets and sizes, so a field that toJSON drops or
    // fromJSON forgets shows up here, provided its value differs from the default.
    EXPECT_EQ(fromJSON<ListRenderOutputPresetsResult>(toJSON(catalog)), catalog);
    const auto listing = ListRenderDeliveryTargetsUseCase().execute();
    EXPECT_EQ(fromJSON<ListRenderDeliveryTargetsResult>(toJSON(listing)), listing);
    // The canvas preset has no aspect ratio; an opaque resolution that had to be made even.
    const auto resolved =
        ResolveRenderDeliveryPresetUseCase().execute({RenderDeliveryPresetID::canvasSource,
                                                      RenderDeliveryClarityID::highDefinition1080p,
                                                      {1366, 768},
                                                      10,
                                                      60,
                                                      false});
    // Makes sure the sample really has the flag set. With false, a reader that skipped the field
    // and left it at a false default could still pass the comparison below.
    ASSERT_TRUE(resolved.didAdjustDimensionsForEncoding);
    EXPECT_EQ(fromJSON<ResolveRenderDeliveryPresetResult>(toJSON(resolved)), resolved);
}

TEST(RenderOutputPresetJSONTest, OutputKindReadsMovAndRefusesOtherNames) {
    using scene::JSONDecodingFailure;
    for (const auto kind : {RenderOutputKind::image, RenderOutputKind::png, RenderOutputKind::movie,
                            RenderOutputKind::imageSequence, RenderOutputKind::web}) {
        EXPECT_EQ(fromJSON<RenderOutputKind>(toJSON(kind)), kind);
    }
    // The written name uses an underscore. The enumerator's own spelling, imageSequence, is among
    // the refused names below.
    EXPECT_EQ(*toJSON(RenderOutputKind::imageSequence).string(), "image_sequence");
    EXPECT_EQ(fromJSON<RenderOutputKind>(scene::JSONValue("mov")), RenderOutputKind::movie);
    // Reading accepts mov as a second name, but writing always gives movie, so a record that held
    // mov changes its text after one read and write.
    EXPECT_EQ(*toJSON(fromJSON<RenderOutputKind>(scene::JSONValue("mov"))).string(), "movie");
    // Matching is exact: case, a leading space and the empty string each lead to refusal, with no
    // trimming or folding.
    for (const char* text : {"gif", "Movie", "imageSequence", "", " movie"}) {
        try {
            // The second argument is the path of the place being read. The failure has to carry it
            // unchanged, since the value itself does not know its key.
            fromJSON<RenderOutputKind>(scene::JSONValue(text), {"outputKind"});
            // Reached only when decoding returned normally; without this line an accepted name
            // would pass unnoticed.
            ADD_FAILURE() << "accepted " << text;
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
            EXPECT_EQ(failure.description, "Unsupported render output kind.");
            EXPECT_EQ(failure.codingPath, (scene::JSONCodingPath{"outputKind"}));
        }
    }
    EXPECT_THROW(fromJSON<RenderOutputKind>(scene::JSONValue(2)), JSONDecodingFailure);
}

TEST(RenderOutputPresetJSONTest, RefusesMalformedRecords) {
    using scene::JSONDecodingFailure;
    using scene::LosslessJSONValueCodec;
    using Kind = JSONDecodingFailure::Kind;
    const auto resolved =
        ResolveRenderDeliveryPresetUseCase().execute({RenderDeliveryPresetID::socialPostSquare,
                                                      RenderDeliveryClarityID::compact720p,
                                                      {1920, 1080},
                                                      10,
                                                      30,
                                                      false});
    // The base text for the edits below. Since it decodes to a known record, a refusal after an
    // edit can be put down to that edit.
    const std::string valid = LosslessJSONValueCodec::encode(toJSON(resolved));
    const auto decode = [](const std::string& text) {
        return fromJSON<ResolveRenderDeliveryPresetResult>(LosslessJSONValueCodec::decode(text));
    };
    // Unknown keys are ignored; an absent or null aspect ratio is no ratio.
    std::string extra = valid;
    // Position 1 is just after the opening brace, and the inserted text ends in a comma, so the
    // result stays well-formed JSON.
    extra.insert(1, R"("future":{"x":1},)");
    EXPECT_EQ(decode(extra), resolved);
    auto ratioless = resolved;
    ratioless.preset.aspectRatio.reset();
    std::string nullRatio = valid;
    // 32 is the length of the ratio object with both braces. It must follow any change to the
    // searched text, or the replacement would leave stray characters or eat the next key.
    nullRatio.replace(nullRatio.find(R"({"heightUnits":1,"widthUnits":1})"), 32, "null");
    EXPECT_EQ(decode(nullRatio), ratioless);

    // from is the fragment to look for in the valid text and to its replacement. path is the
    // failure's coding path joined with dots, as describeCodingPath gives it.
    struct Case {
        std::string from;
        std::string to;
        Kind kind;
        std::string path;
    };
    // The kinds divide the faults: an unknown name or a fraction such as 720.5 where a whole
    // number belongs is dataCorrupted, an absent key is keyNotFound, another JSON type is
    // typeMismatch, and null for a required value is valueNotFound. For an absent key the path
    // includes that key, as in targetSize.width.
    const std::vector<Case> cases{
        {R"("outputKind":"movie")", R"("outputKind":"gif")", Kind::dataCorrupted, "outputKind"},
        {R"("id":"social_post.square")", R"("id":"social_post.circle")", Kind::dataCorrupted,
         "preset.id"},
        {R"("targetID":"social_post")", R"("targetID":"socialPost")", Kind::dataCorrupted,
         "preset.targetID"},
        {R"("layoutID":"square")", R"("layoutID":"round")", Kind::dataCorrupted, "preset.layoutID"},
        {R"("id":"compact_720p")", R"("id":"720p")", Kind::dataCorrupted, "clarity.id"},
        {R"("shortEdgePixels":720)", R"("shortEdgePixels":720.5)", Kind::dataCorrupted,
         "clarity.shortEdgePixels"},
        {R"("targetSize":{"height":720,"width":720})", R"("targetSize":{"height":720})",
         Kind::keyNotFound, "targetSize.width"},
        {R"("targetSize":{"height":720,"width":720})", R"("targetSize":[720,720])",
         Kind::typeMismatch, "targetSize"},
        {R"("requiresCompositionReview":true)", R"("requiresCompositionReview":"true")",
         Kind::typeMismatch, "requiresCompositionReview"},
        {R"("didAdjustDimensionsForEncoding":false)", R"("didAdjustDimensionsForEncoding":null)",
         Kind::valueNotFound, "didAdjustDimensionsForEncoding"},
        {R"("movieCodec":"h264")", R"("movieCodec":"vp9")", Kind::dataCorrupted,
         "settings.movieCodec"},
        {R"("heightUnits":1,"widthUnits":1)", R"("heightUnits":1)", Kind::keyNotFound,
         "preset.aspectRatio.widthUnits"},
    };
    for (const Case& entry : cases) {
        std::string text = valid;
        const std::size_t at = text.find(entry.from);
        // Stops if the encoder no longer writes this fragment. Going on would call replace with
        // npos, which throws std::out_of_range and hides the cause.
        ASSERT_NE(at, std::string::npos) << entry.from;
        text.replace(at, entry.from.size(), entry.to);
        try {
            decode(text);
            ADD_FAILURE() << "accepted " << entry.to;
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, entry.kind) << entry.to;
            EXPECT_EQ(scene::describeCodingPath(failure.codingPath), entry.path) << entry.to;
        }
    }

    // Catalog records: a bad sizing mode or resolution deep in a list names its place.
    const auto catalog = ListRenderOutputPresetsUseCase().execute();
    std::string text = LosslessJSONValueCodec::encode(toJSON(catalog));
    // 20 is the length of the searched fragment, quotes included. The check below asks only for
    // the failure type, not for its path.
    text.replace(text.find(R"("sizingMode":"fixed")"), 20, R"("sizingMode":"fixedSize")");
    EXPECT_THROW(fromJSON<ListRenderOutputPresetsResult>(LosslessJSONValueCodec::decode(text)),
                 JSONDecodingFailure);
    const auto listing = ListRenderDeliveryTargetsUseCase().execute();
    text = LosslessJSONValueCodec::encode(toJSON(listing));
    // 26 characters reach through the comma after 24, and the new text puts that comma back. The
    // search also relies on the whole number 24 being written without a decimal point.
    text.replace(text.find(R"("frameRateChoicesFPS":[24,)"), 26, R"("frameRateChoicesFPS":["24",)");
    try {
        fromJSON<ListRenderDeliveryTargetsResult>(LosslessJSONValueCodec::decode(text));
        ADD_FAILURE() << "accepted a text frame rate";
    } catch (const JSONDecodingFailure& failure) {
        // List positions appear in the path as indexes from zero, so the first rate is 0.
        EXPECT_EQ(scene::describeCodingPath(failure.codingPath), "frameRateChoicesFPS.0");
    }
}

TEST(RenderDeliveryPresetsTest, RefusesBadRequests) {
    const auto code = [](ResolveRenderDeliveryPresetRequest request) {
        try {
            ResolveRenderDeliveryPresetUseCase().execute(request);
        } catch (const ProjectOperationFailure& failure) {
            return failure.code;
        }
        // Stands for a request that was accepted. No case below expects internalError, so an
        // accepted request fails its comparison.
        return ProjectOperationFailure::Code::internalError;
    };
    const ResolveRenderDeliveryPresetRequest valid{RenderDeliveryPresetID::socialPostSquare,
                                                   RenderDeliveryClarityID::compact720p,
                                                   {1920, 1080},
                                                   10,
                                                   30,
                                                   false};
    // Each case starts again from valid and changes only what it tests, so an earlier fault cannot
    // cause the refusal.
    auto request = valid;
    request.sourceCanvasSize = {15, 100};
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::invalidOperation);
    request = valid;
    // The rate must be one of the listed choices, 24, 30, 60 or 120; a value close to one of them
    // is not rounded to it.
    request.frameRateFPS = 29.97;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::invalidOperation);
    request = valid;
    request.hasTransparentBackground = true;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
    request = valid;
    request.presetID = RenderDeliveryPresetID::canvasSource;
    // A side of 16 is accepted as a canvas, so the refusal has another code than the one for 15.
    // Scaled to a short edge of 720, this 1024:1 canvas would be 737280 pixels wide.
    request.sourceCanvasSize = {16384, 16};
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
    request = valid;
    // Both values are plausible alone, but 301 * 120 = 36120 frames, more than the 36000 that
    // frameCount still accepts.
    request.duration = 301;
    request.frameRateFPS = 120;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
}

}  // namespace
}  // namespace mirel::render
