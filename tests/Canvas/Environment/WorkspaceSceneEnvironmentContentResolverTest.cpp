/*
 * Checks how environment settings become images: how keys are formed, how pictures are rendered or
 * loaded, cached, let go and made again, and how failure and cancellation show. The fixture writes
 * small PNG files into a temporary folder, some reached as presets through FakePresets and one as
 * an imported picture inside a project package. Tests call image() repeatedly and compare
 * pointers, where the same pointer means that nothing was made anew, while the preset call counter
 * shows when the resolver had to look a preset up. Released pixels are read back from the same
 * files, which a test may overwrite or remove in between.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <fstream>
#include <map>
#include <stop_token>
#include <vector>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentError.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentKey.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using Key = WorkspaceSceneEnvironmentContentKey;
using scene::SceneEnvironmentMode;
using scene::SceneEnvironmentSettings;

// Serves presets from a plain map and counts how often it is asked. It ignores the stop token, so
// a cancelled request is not noticed here.
class FakePresets : public scene::EnvironmentPresetDescriptorProviding {
public:
    std::optional<scene::EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view presetID, std::stop_token) override {
        // Counted before the search, so a request for an unknown id counts too.
        ++calls;
        // The map's default ordering compares strings only, so the view has to be copied into one
        // for the lookup.
        const auto found = files.find(std::string(presetID));
        if (found == files.end()) {
            return std::nullopt;
        }
        scene::EnvironmentPresetAssetDescriptor descriptor;
        descriptor.summary.id = std::string(presetID);
        descriptor.environmentURL = found->second;
        return descriptor;
    }

    std::map<std::string, std::filesystem::path> files;
    int calls = 0;
};

// Creates the parent folders and replaces a file already there, which lets a test change a picture
// between two reads. The ASSERT ends only this helper on failure; the calling test goes on.
void writePNG(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class WorkspaceSceneEnvironmentContentResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        presets_.files["studio"] = folder_.path() / "Presets" / "studio" / "environment.png";
        writePNG(presets_.files["studio"], 8, 4, QColor(10, 20, 30));
        // This file exists and has a picture's extension but holds text, so it fails at decoding
        // and not at lookup.
        presets_.files["broken"] = folder_.path() / "Presets" / "broken" / "environment.png";
        std::filesystem::create_directories(presets_.files["broken"].parent_path());
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before a test reads it.
        std::ofstream(presets_.files["broken"]) << "not a picture";
        package_ = folder_.path() / "Project.mirel";
        // 20 by 10 differs from the 64 by 32 that resolver() asks for, so a test can tell whether
        // the picture was resized.
        writePNG(package_ / "Assets" / "Backgrounds" / "env.png", 20, 10, QColor(255, 0, 0));
    }

    // Both limits can be lowered to force eviction: capacity counts pictures, bytes counts their
    // pixels. The resolver is returned as a temporary, so it is built directly in the caller's
    // variable without a copy or move.
    WorkspaceSceneEnvironmentContentResolver resolver(
        std::size_t capacity = 8,
        std::size_t bytes = WorkspaceSceneEnvironmentContentResolver::kMaximumCachedBytes) {
        return WorkspaceSceneEnvironmentContentResolver(
            presets_, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(), {64, 32}, capacity,
            WorkspaceSceneEnvironmentContentResolver::Retention::kept, bytes);
    }

    // The asset ID does not lead to the file here; its path is passed separately, from
    // imageFile().
    SceneEnvironmentSettings imageSettings() const {
        SceneEnvironmentSettings settings;
        settings.mode = SceneEnvironmentMode::image;
        scene::SceneBackgroundMediaSettings media;
        media.reference.assetID = "asset-1";
        settings.image = media;
        return settings;
    }

    // The package root goes with the file because the read is confined to that root.
    WorkspaceSceneProjectFile imageFile() const {
        return {package_, package_ / "Assets" / "Backgrounds" / "env.png"};
    }

    mirel::testing::TemporaryDirectory folder_;
    // Resolvers refer to this object and do not copy it, so changes to files and calls are seen on
    // both sides. As a fixture member it outlives the resolvers that are local to a test.
    FakePresets presets_;
    std::filesystem::path package_;
};

TEST_F(WorkspaceSceneEnvironmentContentResolverTest, KeysLeaveOutWhatDoesNotChangeTheImage) {
    auto a = imageSettings();
    auto b = a;
    // In image mode the preset, the lighting, the probe and the linear settings have no part in
    // the picture. If one of them entered the key, changing it would make the same picture again.
    b.presetID = "other";
    b.simpleLightingEnabled = !a.simpleLightingEnabled;
    b.reflectionProbeIntensity = 5;
    b.linear.noiseEnabled = true;
    EXPECT_EQ(Key::make(a, imageFile()), Key::make(b, imageFile()));
    // Two spellings of one file are one key; another file is another key.
    const WorkspaceSceneProjectFile spelled{
        package_ / ".", package_ / "Assets" / ".." / "Assets" / "Backgrounds" / "env.png"};
    EXPECT_EQ(Key::make(a, imageFile()), Key::make(b, spelled));
    EXPECT_NE(Key::make(a, imageFile()),
              Key::make(a, WorkspaceSceneProjectFile{package_, package_ / "Assets" / "x.png"}));
    // The URL counts only in image mode; the transparent key keeps the probe preset only when
    // the probe is on.
    SceneEnvironmentSettings preset;
    preset.mode = SceneEnvironmentMode::environmentPreset;
    preset.presetID = "studio";
    // The file is passed on one side only, yet the keys match.
    EXPECT_EQ(Key::make(preset, imageFile()), Key::make(preset, std::nullopt));
    SceneEnvironmentSettings transparent = preset;
    transparent.mode = SceneEnvironmentMode::transparent;
    // A transparent scene draws no picture, but its reflection probe needs the preset, so the id
    // belongs in the key.
    EXPECT_EQ(Key::make(transparent, std::nullopt).source, Key::Source(Key::Transparent{"studio"}));
    transparent.reflectionProbeEnabled = false;
    // With the probe off the preset has no use, and the key is the same whichever one is set.
    EXPECT_EQ(Key::make(transparent, std::nullopt).source, Key::Source(Key::Transparent{}));
}

TEST_F(WorkspaceSceneEnvironmentContentResolverTest, ResolvesEverySourceAndCachesByKey) {
    auto resolve = resolver();
    SceneEnvironmentSettings linear;
    linear.mode = SceneEnvironmentMode::linear;
    const auto gradient = resolve.image(linear, std::nullopt);
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->width(), 64);
    EXPECT_EQ(gradient->height(), 32);
    // The same pointer, so the second call came from the cache and did not render again.
    EXPECT_EQ(resolve.image(linear, std::nullopt), gradient);

    SceneEnvironmentSettings preset;
    preset.mode = SceneEnvironmentMode::gradientPreset;
    ASSERT_TRUE(resolve.image(preset, std::nullopt));

    SceneEnvironmentSettings studio;
    studio.mode = SceneEnvironmentMode::environmentPreset;
    studio.presetID = "studio";
    const auto picture = resolve.image(studio, std::nullopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 8);  // presets keep their own size
    EXPECT_EQ(resolve.image(studio, std::nullopt), picture);
    // The two studio requests cost a single lookup.
    EXPECT_EQ(presets_.calls, 1);

    const auto imported = resolve.image(imageSettings(), imageFile());
    ASSERT_TRUE(imported);
    // The 20 by 10 file comes out at the resolver's width, unlike the preset above.
    EXPECT_EQ(imported->width(), 64);
    EXPECT_EQ(imported->snapshot().data->format, engine::PixelFormat::rgba8SRGB);

    SceneEnvironmentSettings transparent = studio;
    transparent.mode = SceneEnvironmentMode::transparent;
    // Null is a proper answer here: the scene has no backdrop. A source that cannot be used throws
    // instead.
    EXPECT_EQ(resolve.image(transparent, std::nullopt), nullptr);
    // The probe gets the very picture already cached for the studio preset, not a second decode.
    EXPECT_EQ(resolve.reflectionProbeImage(transparent), picture);
    // Outside transparent mode there is no separate probe picture, even though the probe is on in
    // these settings.
    EXPECT_EQ(resolve.reflectionProbeImage(studio), nullptr);
    transparent.reflectionProbeEnabled = false;
    EXPECT_EQ(resolve.reflectionProbeImage(transparent), nullptr);
}

// A preset's picture lets its pixels go once a renderer has prefiltered them and is decoded again
// from its file as it was; once the file holds other bytes they are its next version, never
// taken for the first, and a file that holds no picture is told.
// Pictures the resolver renders or composes keep their pixels.
TEST_F(WorkspaceSceneEnvironmentContentResolverTest, APresetPictureIsDecodedAgainFromItsFile) {
    auto resolve = resolver();
    std::vector<std::filesystem::path> told;
    // Collects only the reports of unreadable files; a call that says a file is readable is passed
    // over.
    resolve.imageLoader().setUnreadableHandler(
        [&](const std::filesystem::path& file, bool readable) {
            if (!readable) {
                told.push_back(file);
            }
        });
    SceneEnvironmentSettings studio;
    studio.mode = SceneEnvironmentMode::environmentPreset;
    studio.presetID = "studio";
    const auto picture = resolve.image(studio, std::nullopt);
    ASSERT_TRUE(picture);
    // The test's own reference keeps the first pixels alive after the picture lets them go, so
    // later decodes can be compared with them.
    const std::shared_ptr<const engine::ImageData> first = picture->snapshot().data;
    ASSERT_TRUE(first);
    EXPECT_TRUE(picture->releasesPixelsOncePrefiltered());
    const std::uint64_t version = picture->version();
    // The release names the version that was prefiltered, and true means that the pixels were let
    // go.
    ASSERT_TRUE(picture->releasePrefilteredPixels(version));
    EXPECT_EQ(picture->snapshot().data, nullptr);

    const std::shared_ptr<const engine::ImageData> again = picture->pixels(version);
    ASSERT_TRUE(again);
    // A new object with equal bytes: the pixels really were decoded again and not kept somewhere.
    // The picture does not take them back either, as its snapshot stays empty.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->bytes, first->bytes);
    EXPECT_EQ(picture->snapshot().data, nullptr);
    // An image sharing its pixels (an export's own), which lets them go too.
    const std::shared_ptr<engine::Image> shared = picture->sharingPixels();
    ASSERT_TRUE(shared);
    shared->setReleasesPixelsOncePrefiltered(true);
    // The sharing image counts its versions separately, so it has to be released and remade by its
    // own number.
    const std::uint64_t sharedVersion = shared->version();
    ASSERT_TRUE(shared->releasePrefilteredPixels(sharedVersion));

    // Other bytes (a different colour, another size): never taken for the first pixels, but a
    // renderer that needs them gets them as the picture's next version, and nothing is told;
    // so does one that needs those of the image sharing them, after the picture took them.
    writePNG(presets_.files["studio"], 16, 8, QColor(200, 20, 30));
    // pixels() gives the version asked for or nothing, whereas remadePixels() accepts the changed
    // file and moves the version on by one.
    EXPECT_EQ(picture->pixels(version), nullptr);
    const engine::Image::Snapshot changed = picture->remadePixels(version);
    ASSERT_TRUE(changed.data);
    EXPECT_EQ(changed.version, version + 1);
    EXPECT_EQ(picture->version(), version + 1);
    EXPECT_EQ(changed.data->width, 16);
    EXPECT_NE(changed.data->bytes, first->bytes);
    // The picture has already moved on, but the sharing image has not: it still refuses its old
    // version until it is remade itself.
    EXPECT_EQ(shared->pixels(sharedVersion), nullptr);
    const engine::Image::Snapshot sharedChanged = shared->remadePixels(sharedVersion);
    ASSERT_TRUE(sharedChanged.data);
    EXPECT_EQ(sharedChanged.version, sharedVersion + 1);
    EXPECT_EQ(sharedChanged.data->bytes, changed.data->bytes);
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(picture->releasePrefilteredPixels(version + 1));
    // The file has not changed since version + 1 was read, so remaking gives the same bytes and
    // the version stays.
    EXPECT_EQ(picture->remadePixels(version + 1).data->bytes, changed.data->bytes);
    EXPECT_EQ(picture->version(), version + 1);

    // A file that no longer makes a picture, or is gone, is told with its file each time.
    std::ofstream(presets_.files["studio"], std::ios::trunc) << "not a picture";
    // No data comes back and the version does not move, so the unreadable file does not become a
    // version of the picture.
    EXPECT_EQ(picture->remadePixels(version + 1).data, nullptr);
    std::filesystem::remove(presets_.files["studio"]);
    EXPECT_EQ(picture->pixels(version + 1), nullptr);
    // Two entries for the same path: one from remadePixels() on the text, one from pixels() on the
    // removed file.
    EXPECT_EQ(told, (std::vector<std::filesystem::path>(2, presets_.files["studio"])));
    EXPECT_EQ(picture->version(), version + 1);

    SceneEnvironmentSettings linear;
    linear.mode = SceneEnvironmentMode::linear;
    EXPECT_FALSE(resolve.image(linear, std::nullopt)->releasesPixelsOncePrefiltered());
    EXPECT_FALSE(resolve.image(imageSettings(), imageFile())->releasesPixelsOncePrefiltered());
}

TEST_F(WorkspaceSceneEnvironmentContentResolverTest, UnusableSourcesAreUnavailable) {
    auto resolve = resolver();
    // Expects the resolver's own error type; another exception, such as one from the file system,
    // would fail the test.
    const auto expectUnavailable = [&](const SceneEnvironmentSettings& settings,
                                       const std::optional<WorkspaceSceneProjectFile>& file) {
        EXPECT_THROW(resolve.image(settings, file), WorkspaceSceneEnvironmentContentError);
    };
    SceneEnvironmentSettings preset;
    preset.mode = SceneEnvironmentMode::gradientPreset;
    preset.gradientPreset.presetID = {"Not Built In"};
    expectUnavailable(preset, std::nullopt);

    auto video = imageSettings();
    // From here each copy of the valid image settings has one thing wrong, so the refusal can be
    // traced to that change. The file passed with it is a good picture.
    video.image->reference.kind = scene::SceneBackgroundMediaKind::video;
    expectUnavailable(video, imageFile());
    auto snapshot = imageSettings();
    snapshot.image->reference.origin = scene::SceneBackgroundMediaOrigin::desktopSnapshot;
    expectUnavailable(snapshot, imageFile());
    auto noMedia = imageSettings();
    // Image mode with no media at all: the optional is empty and must be checked before it is
    // read.
    noMedia.image.reset();
    expectUnavailable(noMedia, imageFile());
    expectUnavailable(imageSettings(), std::nullopt);
    // A file outside the package is refused by the safe read.
    expectUnavailable(imageSettings(),
                      WorkspaceSceneProjectFile{package_ / "Assets", presets_.files["studio"]});

    SceneEnvironmentSettings missing;
    missing.mode = SceneEnvironmentMode::environmentPreset;
    missing.presetID = "missing";
    expectUnavailable(missing, std::nullopt);
    // The missing id has no descriptor, while this one has a descriptor whose file does not
    // decode. Both end in the same error.
    missing.presetID = "broken";
    expectUnavailable(missing, std::nullopt);
    // A failure leaves no entry behind, so asking again tries the source anew.
    EXPECT_TRUE(resolve.cachedKeys().empty());
}

TEST_F(WorkspaceSceneEnvironmentContentResolverTest,
       RetainedWhileHeldPicturesAreMadeAgainOnceLetGo) {
    // Built directly because resolver() always asks for Retention::kept, where the cache itself
    // holds on to pictures.
    WorkspaceSceneEnvironmentContentResolver resolve(
        presets_, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(), {64, 32}, 8,
        WorkspaceSceneEnvironmentContentResolver::Retention::whileHeld);
    SceneEnvironmentSettings studio;
    studio.mode = SceneEnvironmentMode::environmentPreset;
    studio.presetID = "studio";
    // Watches the image without keeping it alive.
    std::weak_ptr<engine::Image> released;
    {
        const auto picture = resolve.image(studio, std::nullopt);
        ASSERT_TRUE(picture);
        // While the caller holds the picture, a second request finds it and needs no lookup.
        EXPECT_EQ(resolve.image(studio, std::nullopt), picture);
        EXPECT_EQ(presets_.calls, 1);
        released = picture;
    }
    EXPECT_TRUE(released.expired());  // the resolver kept no reference of its own
    // The entry is dead by now, so the preset is looked up and decoded a second time.
    const auto again = resolve.image(studio, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 8);
    EXPECT_EQ(presets_.calls, 2);
    // One key and not two: the new picture takes the place of the expired entry.
    EXPECT_EQ(resolve.cachedKeys(), std::vector<Key>{Key::make(studio, std::nullopt)});
}

TEST_F(WorkspaceSceneEnvironmentContentResolverTest, EvictsTheLeastRecentlyUsedBeyondCapacity) {
    // Room for two pictures; the byte limit stays at its default, so only the count can evict.
    auto resolve = resolver(2);
    SceneEnvironmentSettings a;
    a.mode = SceneEnvironmentMode::linear;
    auto b = a;
    // A different start colour is enough for a key of its own, so a, b and c are three entries of
    // the same mode.
    b.linear.startColor = {0, 0, 1, 1};
    auto c = a;
    c.linear.startColor = {0, 1, 0, 1};
    const auto first = resolve.image(a, std::nullopt);
    resolve.image(b, std::nullopt);
    EXPECT_EQ(resolve.image(a, std::nullopt), first);  // a is now the most recent
    resolve.image(c, std::nullopt);                    // evicts b
    const auto keys = resolve.cachedKeys();
    ASSERT_EQ(keys.size(), 2u);
    // Keys are listed from the least to the most recently used. Without the second request for a,
    // it would have been evicted in place of b.
    EXPECT_EQ(keys[0], Key::make(a, std::nullopt));
    EXPECT_EQ(keys[1], Key::make(c, std::nullopt));
}

// The cache keeps at most its bytes of pictures, the newest however large; one let go while
// someone holds it (a scene lit by it) is given again, the same image, never made a second time.
TEST_F(WorkspaceSceneEnvironmentContentResolverTest, BoundsItsBytesAndGivesAgainAPictureInUse) {
    std::vector<SceneEnvironmentSettings> settings;
    for (const char* name : {"p1", "p2", "p3"}) {
        presets_.files[name] = folder_.path() / "Presets" / name / "environment.png";
        // The pictures are alike in size and colour, so they cost the same and are told apart only
        // by preset id.
        writePNG(presets_.files[name], 8, 4, QColor(40, 50, 60));
        SceneEnvironmentSettings preset;
        preset.mode = SceneEnvironmentMode::environmentPreset;
        preset.presetID = name;
        settings.push_back(preset);
    }
    // Width times height times 4 bytes a pixel is 128, so the bound of 256 below holds exactly two
    // pictures while the capacity of 8 is never reached.
    const std::size_t pictureBytes = 8 * 4 * 4;
    auto resolve = resolver(8, 2 * pictureBytes);
    const auto keyOf = [](const SceneEnvironmentSettings& one) {
        return Key::make(one, std::nullopt);
    };
    std::shared_ptr<engine::Image> inUse = resolve.image(settings[0], std::nullopt);
    resolve.image(settings[1], std::nullopt);
    resolve.image(settings[2], std::nullopt);  // beyond the bytes: p1 is let go, still held
    EXPECT_EQ(presets_.calls, 3);
    // p1 is still listed: the keys include a picture the cache has let go but someone else keeps
    // alive.
    EXPECT_EQ(resolve.cachedKeys(),
              (std::vector<Key>{keyOf(settings[0]), keyOf(settings[1]), keyOf(settings[2])}));
    // Found through the copy in use, so the lookup count stays at 3. Two images of one preset
    // would otherwise exist side by side.
    EXPECT_EQ(resolve.image(settings[0], std::nullopt), inUse);
    EXPECT_EQ(presets_.calls, 3);
    // Kept again as the newest: p2, held by nobody, goes.
    EXPECT_EQ(resolve.cachedKeys(), (std::vector<Key>{keyOf(settings[2]), keyOf(settings[0])}));
    const std::weak_ptr<engine::Image> released = inUse;
    // The cache now holds the only reference to p1.
    inUse.reset();
    EXPECT_FALSE(released.expired());  // still within the bound
    // p2 was dropped, so it is looked up again as the fourth call. The order was p3, p1, so p3 is
    // the oldest and makes room.
    resolve.image(settings[1], std::nullopt);
    EXPECT_EQ(presets_.calls, 4);
    EXPECT_EQ(resolve.cachedKeys(), (std::vector<Key>{keyOf(settings[0]), keyOf(settings[1])}));

    // A picture larger than the whole bound is still kept while it is the newest.
    auto small = resolver(8, 1);
    // 128 bytes against a bound of 1: evicting down to the bound without sparing the newest would
    // leave nothing cached.
    const auto only = small.image(settings[0], std::nullopt);
    EXPECT_EQ(small.image(settings[0], std::nullopt), only);
    // This resolver has a cache of its own, so p1 is looked up once more, from 4 to 5, and the
    // repeated request adds nothing.
    EXPECT_EQ(presets_.calls, 5);
}

TEST_F(WorkspaceSceneEnvironmentContentResolverTest, CancellationCachesNothing) {
    auto resolve = resolver();
    std::stop_source stop;
    // Stopped before the request begins, so the outcome does not depend on timing.
    stop.request_stop();
    SceneEnvironmentSettings linear;
    linear.mode = SceneEnvironmentMode::linear;
    // Cancellation has its own exception type, so a caller can tell it from a source that cannot
    // be used.
    EXPECT_THROW(resolve.image(linear, std::nullopt, stop.get_token()),
                 support::OperationCancelled);
    // Had an entry been left for the unfinished picture, a later request could meet it in the
    // cache.
    EXPECT_TRUE(resolve.cachedKeys().empty());
}

}  // namespace
}  // namespace mirel::canvas
