/*
 * Checks listing and opening the user's audio library, the first against an in-memory library that
 * counts its loads and the second against a real temporary folder. A helper runs a callable and
 * hands back the code of the project failure it throws, so each refusal is compared by its code.
 * The load counter tells a call refused up front from one that failed after reading the library.
 */
#include "Mirel/Scene/Audio/UserBackgroundAudioUseCases.h"

#include <gtest/gtest.h>

#include "Mirel/Catalog/Music/DesktopUserBackgroundAudioLibraryOpener.h"
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryScanner.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
using Code = ProjectOperationFailure::Code;

class FixedLibrary final : public UserBackgroundAudioLibraryProviding {
public:
    explicit FixedLibrary(int tracks) {
        std::vector<UserBackgroundAudioLibraryResource> resources;
        for (int index = 0; index < tracks; ++index) {
            const std::string name = "t" + std::to_string(index) + ".mp3";
            // Five tracks give the titles Track 100 to Track 104; with three digits throughout,
            // sorting them as text or by number gives the same order.
            resources.push_back({{catalog::UserBackgroundAudioLibraryScanner::stableAudioID(name),
                                  "Track " + std::to_string(100 + index), 2.0, "public.mp3", 10},
                                 "/music/" + name});
        }
        index_ = ValidatedUserBackgroundAudioIndex(std::move(resources));
    }
    ValidatedUserBackgroundAudioIndex loadUserBackgroundAudioLibrary(
        std::stop_token) const override {
        ++loads;
        return index_;
    }
    // Mutable because the load it counts is a const method.
    mutable int loads = 0;

private:
    ValidatedUserBackgroundAudioIndex index_;
};

Code failureCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProjectOperationFailure& failure) {
        return failure.code;
    }
    // Reached only when the body returns normally; other exception types pass through to the test
    // framework. The value returned below could equal the expected code, so this recorded failure
    // is what fails the test.
    ADD_FAILURE() << "expected a failure";
    return Code::cancelled;
}

TEST(UserBackgroundAudioUseCasesTest, ListingAppliesTheLimit) {
    const FixedLibrary library(5);
    const ListUserBackgroundAudioUseCase useCase(library);
    const ListUserBackgroundAudioResult result = useCase.execute({3});
    ASSERT_EQ(result.audio.size(), 3u);
    EXPECT_EQ(result.totalCount, 5);
    EXPECT_EQ(result.audio[0].title, "Track 100");
    EXPECT_EQ(useCase.execute({128}).audio.size(), 5u);

    // These sit just outside the accepted range of 1 to 128, whose upper end is listed above.
    for (const std::int64_t limit : {0, -1, 129}) {
        EXPECT_EQ(failureCode([&] { useCase.execute({limit}); }), Code::invalidAudio) << limit;
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(failureCode([&] { useCase.execute({1}, stop.get_token()); }), Code::cancelled);
    // The limits 3 and 128 account for both loads, so the three refused limits and the cancelled
    // call ended before the library was asked.
    EXPECT_EQ(library.loads, 2);
}

TEST(UserBackgroundAudioUseCasesTest, OpeningPreparesTheFolderPrivately) {
    const mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "Background Audio";
    const catalog::DesktopUserBackgroundAudioLibraryOpener opener(folder);
    const OpenUserBackgroundAudioLibraryUseCase useCase(opener);
    // Without a desktop session nothing can show the folder, but it is created private first.
    EXPECT_EQ(failureCode([&] { useCase.execute(); }), Code::resourceUnavailable);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // The link leads to the folder just found to be private, so the target's permissions give no
    // reason for a refusal.
    fs::create_directory_symlink(folder, temporary.path() / "link");
    const catalog::DesktopUserBackgroundAudioLibraryOpener linked(temporary.path() / "link");
    try {
        linked.openUserBackgroundAudioLibrary({});
        ADD_FAILURE() << "a linked folder must be refused";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The user audio library is unavailable.");
    }
}

}  // namespace
}  // namespace mirel::scene
