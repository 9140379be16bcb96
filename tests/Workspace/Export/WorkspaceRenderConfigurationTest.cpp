/*
 * Pins down how the export choices turn into render settings. Two paths are kept apart: settings()
 * works out a result and leaves the stored choices as they were, while synchronize() rewrites the
 * stored choices themselves. Both take a flag that says whether the background is transparent,
 * which moves codec, container and image format to ones that keep alpha. The remaining tests cover
 * the change signal, the mapping from a pixel size to a preset, and taking over a resolved
 * delivery.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"

namespace mirel::workspace {
namespace {

using render::RenderImageSequenceFormat;
using render::RenderMovieCodec;
using render::RenderMovieContainer;
using render::RenderStillImageFormat;
using render::WorkspaceRenderPreset;
using render::WorkspaceRenderResolution;
using render::WorkspaceRenderSize;

// A new configuration is in movie mode, so the still format is left empty in the result; in image
// mode the same field carries the chosen format.
TEST(WorkspaceRenderConfigurationTest, DefaultsDescribeAnOpaqueFullHDMovie) {
    WorkspaceRenderConfiguration configuration;
    const auto settings = configuration.settings(false);
    EXPECT_EQ(settings.width, 1920);
    EXPECT_EQ(settings.height, 1080);
    EXPECT_EQ(settings.frameRate, 60);
    EXPECT_EQ(settings.quality, 0.72);
    EXPECT_EQ(settings.movieCodec, RenderMovieCodec::h264);
    EXPECT_EQ(settings.movieContainer, RenderMovieContainer::mov);
    EXPECT_EQ(settings.imageSequenceFormat, RenderImageSequenceFormat::png);
    EXPECT_FALSE(settings.stillImageFormat);
    EXPECT_TRUE(settings.antialiasing);
    EXPECT_FALSE(settings.jittering);
}

TEST(WorkspaceRenderConfigurationTest, TransparencyAndStillsSubstituteInTheResultOnly) {
    WorkspaceRenderConfiguration configuration;
    // A transparent movie gets a codec this machine can write with alpha: HEVC where libx265 has
    // an alpha layer, ProRes 4444 otherwise, never a codec that leaves Export dimmed.
    const RenderMovieCodec transparent = configuration.settings(true).movieCodec;
    EXPECT_TRUE(render::MovieFrameEncoder::keepsAlpha(transparent));
    EXPECT_EQ(transparent, render::MovieFrameEncoder::keepsAlpha(RenderMovieCodec::hevc)
                               ? RenderMovieCodec::hevc
                               : RenderMovieCodec::proRes4444);
    // An explicit HEVC choice ends at the same codec as the default H.264 did: HEVC stays where it
    // keeps alpha, and gives way to ProRes 4444 elsewhere.
    configuration.setMovieCodec(RenderMovieCodec::hevc);
    EXPECT_EQ(configuration.settings(true).movieCodec, transparent);
    // ProRes forces the MOV container even for an opaque movie, so this substitution hangs on the
    // codec and not on transparency.
    configuration.setMovieCodec(RenderMovieCodec::proRes4444);
    configuration.setMovieContainer(RenderMovieContainer::mp4);
    EXPECT_EQ(configuration.settings(false).movieContainer, RenderMovieContainer::mov);
    EXPECT_EQ(configuration.settings(true).movieContainer, RenderMovieContainer::mov);

    // A still has no use for timing choices: the stored 24 fps and jittering are left out of the
    // result, which reports 60 fps and no jittering.
    configuration.setMode(WorkspaceRenderMode::image);
    configuration.setFrameRate(24);
    configuration.setJittering(true);
    for (auto format : {RenderStillImageFormat::jpg, RenderStillImageFormat::gif}) {
        configuration.setStillImageFormat(format);
        const auto opaque = configuration.settings(false);
        EXPECT_EQ(opaque.frameRate, 60);
        EXPECT_FALSE(opaque.jittering);
        EXPECT_EQ(opaque.stillImageFormat, format);
        // JPG and GIF both become PNG under transparency, yet the stored choice checked next is
        // still the original one, so it comes back once the background is opaque again.
        EXPECT_EQ(configuration.settings(true).stillImageFormat, RenderStillImageFormat::png);
        EXPECT_EQ(configuration.stillImageFormat(), format);
    }
}

// The defaults are applied by synchronize, not by setMode, so values set between the two calls are
// overwritten: quality 0.9 becomes 0.55 and the mac preset becomes screen169.
TEST(WorkspaceRenderConfigurationTest, WebDefaultsApplyOnEachEntryIntoWebMode) {
    WorkspaceRenderConfiguration configuration;
    configuration.setMode(WorkspaceRenderMode::web);
    configuration.setQuality(0.9);
    configuration.setPreset(WorkspaceRenderPreset::mac);
    configuration.synchronize(false);
    EXPECT_EQ(configuration.preset(), WorkspaceRenderPreset::screen169);
    EXPECT_EQ(configuration.resolution(), WorkspaceRenderResolution::thumb);
    EXPECT_EQ(configuration.frameRate(), 30);
    EXPECT_EQ(configuration.quality(), 0.55);

    // Synchronizing again without leaving web mode keeps a choice made after the entry, so 720
    // survives here.
    configuration.setResolution(WorkspaceRenderResolution::p720);
    configuration.synchronize(false);
    EXPECT_EQ(configuration.resolution(), WorkspaceRenderResolution::p720);

    // Leaving for movie mode and returning is a new entry: the 720 choice gives way to thumb
    // again. Quality 0.4, already below 0.55, is kept, whereas 0.9 was brought down above.
    configuration.setMode(WorkspaceRenderMode::movie);
    configuration.synchronize(false);
    configuration.setMode(WorkspaceRenderMode::web);
    configuration.setQuality(0.4);
    configuration.synchronize(false);
    EXPECT_EQ(configuration.resolution(), WorkspaceRenderResolution::thumb);
    EXPECT_EQ(configuration.quality(), 0.4);
}

// Covers two ways a resolution can be out of reach: a preset that does not offer it, and a custom
// size that offers none at all.
TEST(WorkspaceRenderConfigurationTest, SynchronizeFallsBackToFourKForAnUnreachableResolution) {
    WorkspaceRenderConfiguration configuration;
    configuration.setPreset(WorkspaceRenderPreset::movie2391);
    configuration.setResolution(WorkspaceRenderResolution::p8K);
    configuration.synchronize(false);
    EXPECT_EQ(configuration.resolution(), WorkspaceRenderResolution::p4K);

    configuration.setPreset(WorkspaceRenderPreset::custom);
    configuration.setCustomWidth(8000);
    configuration.setCustomHeight(100);
    // With 8000 × 100 the list is empty, so the 4K that follows is a fixed fallback and not an
    // entry picked from the list.
    EXPECT_TRUE(configuration.availableResolutions(WorkspaceRenderPreset::custom).empty());
    configuration.setResolution(WorkspaceRenderResolution::p720);
    configuration.synchronize(false);
    EXPECT_EQ(configuration.resolution(), WorkspaceRenderResolution::p4K);
}

// Unlike settings(true), synchronize(true) changes the stored choices: MP4 becomes MOV, and GIF
// and JPG become PNG in the getters too.
TEST(WorkspaceRenderConfigurationTest, TransparentSynchronizationKeepsAlphaFormats) {
    WorkspaceRenderConfiguration configuration;
    configuration.setMovieContainer(RenderMovieContainer::mp4);
    configuration.setStillImageFormat(RenderStillImageFormat::gif);
    configuration.setImageSequenceFormat(RenderImageSequenceFormat::jpg);
    configuration.synchronize(true);
    EXPECT_TRUE(render::MovieFrameEncoder::keepsAlpha(configuration.movieCodec()));
    EXPECT_EQ(configuration.movieContainer(), RenderMovieContainer::mov);
    EXPECT_EQ(configuration.stillImageFormat(), RenderStillImageFormat::png);
    EXPECT_EQ(configuration.imageSequenceFormat(), RenderImageSequenceFormat::png);
}

TEST(WorkspaceRenderConfigurationTest, OnlyRealChangesAreAnnounced) {
    WorkspaceRenderConfiguration configuration;
    QSignalSpy spy(&configuration, &WorkspaceRenderConfiguration::changed);
    // 0.72 is already the default quality, so setting it must emit nothing; the later 0.5 is the
    // one real change.
    configuration.setQuality(0.72);
    EXPECT_EQ(spy.count(), 0);
    configuration.setQuality(0.5);
    EXPECT_EQ(spy.count(), 1);
}

TEST(WorkspaceRenderConfigurationTest, PresetRepresentingASize) {
    struct Case {
        WorkspaceRenderSize size;
        WorkspaceRenderPreset preset;
        WorkspaceRenderResolution resolution;
    };
    // The shorter side decides the resolution and the shape decides the preset: 1080 × 1920 and
    // 1440 × 1080 are both p1080, but one is tikTok and the other screen43. At 3840 × 2160 the
    // short side of 2160 gives p4K.
    const Case cases[] = {
        {{1080, 1920}, WorkspaceRenderPreset::tikTok, WorkspaceRenderResolution::p1080},
        {{1920, 1080}, WorkspaceRenderPreset::screen169, WorkspaceRenderResolution::p1080},
        {{1440, 1080}, WorkspaceRenderPreset::screen43, WorkspaceRenderResolution::p1080},
        {{180, 180}, WorkspaceRenderPreset::square, WorkspaceRenderResolution::thumb},
        {{3840, 2160}, WorkspaceRenderPreset::screen169, WorkspaceRenderResolution::p4K},
    };
    for (const Case& c : cases) {
        // A new configuration for each case keeps the preset found for one size from passing the
        // next one by accident.
        WorkspaceRenderConfiguration configuration;
        configuration.applyPresetRepresenting(c.size);
        EXPECT_EQ(configuration.preset(), c.preset) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(configuration.resolution(), c.resolution);
    }
    // Sizes without a matching preset become custom and keep their exact pixels. 2582 / 1080 is
    // about 2.391, yet it is expected as custom and not as movie2391.
    for (WorkspaceRenderSize size : {WorkspaceRenderSize{2582, 1080}, {2880, 1800}}) {
        WorkspaceRenderConfiguration configuration;
        configuration.applyPresetRepresenting(size);
        EXPECT_EQ(configuration.preset(), WorkspaceRenderPreset::custom);
        EXPECT_EQ(configuration.size(), size);
    }
}

TEST(WorkspaceRenderConfigurationTest, ApplyingADeliveryMakesAMovieAndKeepsTheStillFormat) {
    WorkspaceRenderConfiguration configuration;
    // Starting from image mode with TIFF makes both effects visible: the mode has to change to
    // movie, and the still format has to survive the switch.
    configuration.setMode(WorkspaceRenderMode::image);
    configuration.setStillImageFormat(RenderStillImageFormat::tiff);
    const auto result = render::ResolveRenderDeliveryPresetUseCase().execute(
        {render::RenderDeliveryPresetID::canvasSource,
         render::RenderDeliveryClarityID::highDefinition1080p,
         {1920, 1080},
         10,
         30,
         false});
    configuration.apply(result);
    EXPECT_EQ(configuration.mode(), WorkspaceRenderMode::movie);
    // Size and container are compared with the resolved result, so this test checks the hand-over
    // and not the delivery rules themselves.
    EXPECT_EQ(configuration.size(), result.targetSize);
    EXPECT_EQ(configuration.frameRate(), 30);
    EXPECT_EQ(configuration.movieContainer(), result.settings.movieContainer);
    EXPECT_EQ(configuration.stillImageFormat(), RenderStillImageFormat::tiff);
}

}  // namespace
}  // namespace mirel::workspace
