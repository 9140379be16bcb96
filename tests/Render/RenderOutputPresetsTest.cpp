#include <gtest/gtest.h>

#include "Mirel/Render/Output/RenderDeliveryPresets.h"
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
    EXPECT_EQ(resolvedSize(P::movie2391, R::p720, {}), (WorkspaceRenderSize{1722, 720}));
    EXPECT_EQ(resolvedSize(P::movie2391, R::p8K, {}), (WorkspaceRenderSize{10326, 4320}));
    EXPECT_EQ(resolvedSize(P::screen169, R::p8K, {}), (WorkspaceRenderSize{7680, 4320}));
    EXPECT_EQ(resolvedSize(P::screen43, R::p2K, {}), (WorkspaceRenderSize{1536, 1152}));
    EXPECT_EQ(resolvedSize(P::appleWatch, R::p8K, {}), (WorkspaceRenderSize{368, 484}));
    EXPECT_EQ(resolvedSize(P::custom, R::p720, {1001, 333}), (WorkspaceRenderSize{1001, 333}));
}

TEST(WorkspaceRenderPresetTest, CatalogGroupsAndListedSizes) {
    const auto catalog = ListRenderOutputPresetsUseCase().execute();
    std::vector<std::size_t> counts;
    for (const auto& group : catalog.presetGroups) {
        counts.push_back(group.presets.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{4, 2, 5, 4, 3, 1}));
    EXPECT_EQ(catalog.resolutionGroups.size(), 3u);
    EXPECT_EQ(catalog.preset(P::movie2391)->resolvedSizes.size(), 5u);
    EXPECT_EQ(catalog.preset(P::screen169)->resolvedSizes.back().width, 7680);
    for (int index = 0; index <= static_cast<int>(P::custom); ++index) {
        const auto preset = static_cast<P>(index);
        ASSERT_NE(catalog.preset(preset), nullptr);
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
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 1, 3}));
    EXPECT_NE(listing.preset(RenderDeliveryPresetID::socialPostSquare), nullptr);
    EXPECT_EQ(toString(RenderDeliveryPresetID::landscapeVideo169),
              "landscape_video.landscape_16_9");
}

TEST(RenderDeliveryPresetsTest, ResolvesWorkedExamples) {
    using ID = RenderDeliveryPresetID;
    using C = RenderDeliveryClarityID;
    struct Case {
        ID preset;
        C clarity;
        WorkspaceRenderSize canvas;
        WorkspaceRenderSize expected;
        bool review;
        bool adjusted;
    };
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
        const auto result = ResolveRenderDeliveryPresetUseCase().execute(
            {testCase.preset, testCase.clarity, testCase.canvas, 10, 30, false});
        EXPECT_EQ(result.targetSize, testCase.expected) << toString(testCase.preset);
        EXPECT_EQ(result.requiresCompositionReview, testCase.review) << toString(testCase.preset);
        EXPECT_EQ(result.didAdjustDimensionsForEncoding, testCase.adjusted);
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
    const std::string text = LosslessJSONValueCodec::encode(toJSON(resolved));
    EXPECT_NE(text.find(R"("preset":{"aspectRatio":{"heightUnits":1,"widthUnits":1},)"
                        R"("displayName":"Square","id":"social_post.square","layoutID":"square",)"
                        R"("targetID":"social_post"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("targetSize":{"height":720,"width":720})"), std::string::npos);
    EXPECT_NE(text.find(R"("outputKind":"movie")"), std::string::npos);
    EXPECT_NE(text.find(R"("requiresCompositionReview":true)"), std::string::npos);

    // The canvas preset has no aspect ratio, so its summary has no such key; a fixed-size
    // preset writes its size and no ratio.
    const auto listing = ListRenderDeliveryTargetsUseCase().execute();
    const std::string canvas = LosslessJSONValueCodec::encode(
        toJSON(*listing.preset(RenderDeliveryPresetID::canvasSource)));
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

TEST(RenderDeliveryPresetsTest, RefusesBadRequests) {
    const auto code = [](ResolveRenderDeliveryPresetRequest request) {
        try {
            ResolveRenderDeliveryPresetUseCase().execute(request);
        } catch (const ProjectOperationFailure& failure) {
            return failure.code;
        }
        return ProjectOperationFailure::Code::internalError;
    };
    const ResolveRenderDeliveryPresetRequest valid{RenderDeliveryPresetID::socialPostSquare,
                                                   RenderDeliveryClarityID::compact720p,
                                                   {1920, 1080},
                                                   10,
                                                   30,
                                                   false};
    auto request = valid;
    request.sourceCanvasSize = {15, 100};
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::invalidOperation);
    request = valid;
    request.frameRateFPS = 29.97;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::invalidOperation);
    request = valid;
    request.hasTransparentBackground = true;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
    request = valid;
    request.presetID = RenderDeliveryPresetID::canvasSource;
    request.sourceCanvasSize = {16384, 16};
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
    request = valid;
    request.duration = 301;
    request.frameRateFPS = 120;
    EXPECT_EQ(code(request), ProjectOperationFailure::Code::unsupportedFormat);
}

}  // namespace
}  // namespace mirel::render
