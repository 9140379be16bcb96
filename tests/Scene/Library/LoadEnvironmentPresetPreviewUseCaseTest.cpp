/*
 * Checks how the preview image of an environment preset is loaded and which failure is given when
 * it cannot be. A fake provider supplies the descriptor, and the preview files are real ones in a
 * temporary folder, so size, file type and leading bytes are tested against the file system.
 * Results fall into three groups: the bytes of the file, a preset that is not installed, and a
 * preview that fails validation. Provider errors and cancellation are covered last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "LibraryTestDoubles.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using testing::projectFailure;
using UseCase = LoadEnvironmentPresetPreviewUseCase;

// The length is given explicitly so that the string holds exactly the eight signature bytes; the
// sizes below are computed from it.
const std::string kPNGSignature("\x89PNG\r\n\x1a\n", 8);

class FakePresetProvider : public EnvironmentPresetDescriptorProviding, public testing::CallHook {
public:
    std::optional<EnvironmentPresetAssetDescriptor> descriptor;
    int calls = 0;

    std::optional<EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view, std::stop_token) override {
        // Counted before the hook, so a call that throws is included.
        ++calls;
        run();
        return descriptor;
    }
};

class LoadEnvironmentPresetPreviewUseCaseTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory folder;
    FakePresetProvider provider;

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder.path() / name;
        // Binary mode keeps the line breaks inside the signature from being translated on
        // platforms that do so. The temporary stream is closed at the end of the statement, so the
        // bytes are written before the path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The .hdr file is named but not created; loading a preview has to work without it. Passing
    // nullopt describes an installed preset that has no preview.
    void offerPreview(std::optional<std::filesystem::path> preview) {
        provider.descriptor =
            EnvironmentPresetAssetDescriptor{{"mirel.environment.studio", "Studio", "1.0", 0},
                                             folder.path() / "studio.hdr",
                                             std::move(preview)};
    }

    LoadEnvironmentPresetPreviewResult load(std::stop_token stop = {}) {
        // A new use case is built for each load, so nothing carries over between calls except the
        // state of the provider.
        return UseCase(provider).execute({"mirel.environment.studio"}, std::move(stop));
    }
};

TEST_F(LoadEnvironmentPresetPreviewUseCaseTest, ReturnsAPreviewOfTheLargestSizeWhole) {
    // Signature and filler together are exactly kMaximumPreviewBytes long, which makes the limit
    // inclusive. The first case of the next test is one byte longer and is refused.
    const std::string largest =
        kPNGSignature + std::string(UseCase::kMaximumPreviewBytes - kPNGSignature.size(), 'x');
    offerPreview(write("preview.png", largest));
    const LoadEnvironmentPresetPreviewResult result = load();
    EXPECT_EQ(result.presetID, "mirel.environment.studio");
    EXPECT_EQ(result.pngData, largest);
}

TEST_F(LoadEnvironmentPresetPreviewUseCaseTest, RefusesPreviewsThatAreNotSmallRegularPNGFiles) {
    const std::filesystem::path valid = write("valid.png", kPNGSignature + "data");
    // The link points to a file with a proper signature, so the refusal is due to the link itself
    // and not to its content.
    const std::filesystem::path link = folder.path() / "link.png";
    std::filesystem::create_symlink(valid, link);
    std::filesystem::create_directory(folder.path() / "folder.png");
    // The JPEG case is named photo.png, which shows that the leading bytes decide and not the
    // extension. The four-byte file holds a correct but incomplete signature and must be refused
    // too.
    const std::vector<std::pair<const char*, std::filesystem::path>> cases = {
        {"one byte too large",
         write("large.png",
               kPNGSignature +
                   std::string(UseCase::kMaximumPreviewBytes - kPNGSignature.size() + 1, 'x'))},
        {"empty", write("empty.png", "")},
        {"symbolic link to a valid PNG", link},
        {"JPEG", write("photo.png", std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body")},
        {"shorter than the signature", write("short.png", kPNGSignature.substr(0, 4))},
        {"missing", folder.path() / "missing.png"},
        {"folder", folder.path() / "folder.png"},
    };
    for (const auto& [name, path] : cases) {
        // The descriptor is replaced for each path, and all of these causes lead to the same
        // failure, so the caller does not learn which one applied.
        offerPreview(path);
        EXPECT_EQ(projectFailure([&] { load(); }), UseCase::integrityFailure()) << name;
    }
    const ProjectOperationFailure& integrity = UseCase::integrityFailure();
    EXPECT_EQ(toString(integrity.code), "resource_integrity_failed");
    EXPECT_EQ(integrity.message, "The environment preset preview could not be validated.");
    EXPECT_EQ(integrity.suggestedAction, "Reinstall Mirel or choose another installed preset.");
    EXPECT_FALSE(integrity.retryable);
}

TEST_F(LoadEnvironmentPresetPreviewUseCaseTest, UnknownPresetsAreNotInstalled) {
    const ProjectOperationFailure& notInstalled = UseCase::notInstalledFailure();
    EXPECT_EQ(toString(notInstalled.code), "invalid_environment");
    EXPECT_EQ(notInstalled.message, "The requested environment preset is not installed.");
    EXPECT_EQ(notInstalled.suggestedAction, "Choose an installed environment preset.");
    // Unlike the integrity failure, this one is retryable.
    EXPECT_TRUE(notInstalled.retryable);

    // An ID shaped like a path is refused before the provider is asked, as the count of 0 shows.
    EXPECT_EQ(projectFailure([&] { UseCase(provider).execute({"../secret"}, {}); }), notInstalled);
    EXPECT_EQ(provider.calls, 0);

    // The provider first knows no descriptor, then offers one without a preview. Both are reported
    // as not installed, and both reach the provider, giving two calls.
    EXPECT_EQ(projectFailure([&] { load(); }), notInstalled);
    offerPreview(std::nullopt);
    EXPECT_EQ(projectFailure([&] { load(); }), notInstalled);
    EXPECT_EQ(provider.calls, 2);
}

TEST_F(LoadEnvironmentPresetPreviewUseCaseTest, MapsProviderFailuresAndCancellation) {
    // An exception of a foreign type is replaced by the integrity failure, so its text does not
    // reach the caller.
    provider.onCall = [] { throw std::runtime_error("catalog unreadable"); };
    EXPECT_EQ(projectFailure([&] { load(); }), UseCase::integrityFailure());

    // It carries the code of the integrity failure but another message, so the comparison can tell
    // that the provider's own failure was passed on and not replaced.
    const ProjectOperationFailure catalogFailure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The bundled environment preset catalog could not be validated.", false, true);
    provider.onCall = [&] { throw catalogFailure; };
    EXPECT_EQ(projectFailure([&] { load(); }), catalogFailure);

    std::stop_source source;
    offerPreview(write("preview.png", kPNGSignature));
    // The stop is requested while the provider is running and the provider still returns a
    // descriptor, so the use case itself has to notice the stop afterwards.
    provider.onCall = [&] { source.request_stop(); };
    EXPECT_EQ(projectFailure([&] { load(source.get_token()); }),
              ProjectRequestValidator::cancelledFailure());
}

}  // namespace
}  // namespace mirel::scene
