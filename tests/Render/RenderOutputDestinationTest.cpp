/*
 * Checks which output locations are accepted, refused or chosen by the resolver itself. An
 * authorized destination takes two steps: the registry issues a reference for a path, and the
 * resolver later turns it back into a location and holds it against the output kind and the
 * protected folders. A managed destination needs no reference and is named after the job. Each
 * test has its own temporary folder, so records and files do not carry over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"
#include "RenderJobTestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;
using Code = scene::ProjectOperationFailure::Code;
using testing::failureCode;

// `temporary` has to come before `environment`, which is built on its path. The job identifier is
// fixed, so two managed resolves of the same kind within a test aim at the same name.
class RenderOutputDestinationTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment{temporary.path()};
    const std::string jobID = "job_render_" + std::string(64, 'c');

    ResolvedRenderOutputDestination resolve(const RenderOutputDestinationIntentV2& intent,
                                            const RenderOutputDefinitionV2& requestedOutput) {
        return environment.resolver.resolveDestination(intent, jobID, "project_render", "request-1",
                                                       requestedOutput,
                                                       environment.snapshots.packagePath);
    }
    // Registers and resolves in one go, so a refusal may come from either step; the tests that use
    // it look only at the resulting failure.
    ResolvedRenderOutputDestination resolveAt(const std::filesystem::path& location,
                                              const RenderOutputDefinitionV2& requestedOutput) {
        return resolve(RenderOutputDestinationIntentV2::authorized(
                           environment.registry.registerOutput(location), false),
                       requestedOutput);
    }
};

RenderOutputDefinitionV2 stillOutput(RenderStillImageFormat format) {
    return {RenderStillImageDefinitionV2{{64, 64}, 0, format, 1, true}};
}
RenderOutputDefinitionV2 movie(RenderMovieContainer container) {
    return {
        RenderMovieDefinitionV2{{{64, 64}, 30, 1, true, false}, RenderMovieCodec::h264, container}};
}
const RenderOutputDefinitionV2 kSequence{RenderImageSequenceDefinitionV2{
    {{64, 64}, 30, 1, true, false}, RenderImageSequenceFormat::png}};
const RenderOutputDefinitionV2 kWeb{RenderWebDefinitionV2{{{64, 64}, 30, 1, true, false}}};

// The file "a.png" is never created: a location can be registered before its file exists, while
// its parent folder must be there, as the "missing" case shows.
TEST_F(RenderOutputDestinationTest, RegistryIssuesFreshReferencesAndRevalidates) {
    const auto location = environment.outputs / "a.png";
    const std::string first = environment.registry.registerOutput(location);
    const std::string second = environment.registry.registerOutput(location);
    // Separate references have separate records, so the first can be spoiled below while the
    // second stays intact.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 47u);
    EXPECT_EQ(environment.registry.resolveAuthorizedOutputReference(first), location);

    EXPECT_EQ(failureCode([&] { environment.registry.registerOutput("relative/a.png"); }),
              Code::permissionDenied);
    EXPECT_THROW(environment.registry.registerOutput(temporary.path() / "missing/a.png"),
                 std::exception);
    // The link's target does not exist, so it is the link itself that is refused.
    std::filesystem::create_symlink(environment.outputs / "a.png", environment.outputs / "l.png");
    EXPECT_EQ(
        failureCode([&] { environment.registry.registerOutput(environment.outputs / "l.png"); }),
        Code::permissionDenied);
    // A malformed reference has its own code, unlike a well-formed one whose record or location no
    // longer holds.
    EXPECT_EQ(failureCode([&] { environment.registry.resolveAuthorizedOutputReference("a/../b"); }),
              Code::invalidRequestID);

    // The inner block closes the record before `rewrite` truncates the same file.
    std::string record;
    {
        std::ifstream stream(environment.registry.recordPath(first));
        std::getline(stream, record);
    }
    const auto rewrite = [&](const std::string& text) {
        std::ofstream(environment.registry.recordPath(first), std::ios::trunc) << text;
    };
    // The replaced text `"schemaVersion":1` is 17 characters long. The change is made on a copy of
    // `record`; if the field were not found, `replace` would throw and the test would fail.
    rewrite(
        std::string(record).replace(record.find("\"schemaVersion\":1"), 17, "\"schemaVersion\":2"));
    EXPECT_EQ(failureCode([&] { environment.registry.resolveAuthorizedOutputReference(first); }),
              Code::permissionDenied);
    rewrite("");
    EXPECT_EQ(failureCode([&] { environment.registry.resolveAuthorizedOutputReference(first); }),
              Code::permissionDenied);
    // Uses the second reference because its record is still whole: the refusal can only come from
    // the missing folder, which shows that the location is checked again on each resolve.
    std::filesystem::remove_all(environment.outputs);
    EXPECT_EQ(failureCode([&] { environment.registry.resolveAuthorizedOutputReference(second); }),
              Code::permissionDenied);
}

// The registry keeps the location with its parent's links resolved.
TEST_F(RenderOutputDestinationTest, LinkedParentIsStoredResolved) {
    // Only links in the parent are resolved; a link as the last element is refused, as the test
    // above shows. The expected path goes through `canonical` since the temporary path may itself
    // contain links.
    std::filesystem::create_directory_symlink(environment.outputs, temporary.path() / "linked");
    const std::string id =
        environment.registry.registerOutput(temporary.path() / "linked" / "a.mp4");
    EXPECT_EQ(environment.registry.resolveAuthorizedOutputReference(id),
              std::filesystem::canonical(environment.outputs) / "a.mp4");
}

TEST_F(RenderOutputDestinationTest, ShapesFitTheOutputKind) {
    struct Case {
        const char* name;
        RenderOutputDefinitionV2 requestedOutput;
        bool accepted;
    };
    // Extensions are compared without regard to case, and both "tif" and "jpeg" pass beside the
    // formats' own names. A movie's extension has to fit its container, so ".mp4" fails for mov.
    // An image sequence is a folder and needs no extension.
    const std::vector<Case> cases{
        {"x.TIF", stillOutput(RenderStillImageFormat::tiff), true},
        {"x.png", stillOutput(RenderStillImageFormat::jpg), false},
        {"x.jpeg", stillOutput(RenderStillImageFormat::jpg), true},
        {"x.mp4", movie(RenderMovieContainer::mov), false},
        {"x.mov", movie(RenderMovieContainer::mov), true},
        {"x.JSON", kWeb, true},
        {"frames", kSequence, true},
    };
    for (const Case& testCase : cases) {
        const auto location = environment.outputs / testCase.name;
        if (testCase.accepted) {
            const auto resolved = resolveAt(location, testCase.requestedOutput);
            EXPECT_EQ(resolved.recoveryPolicy, RenderOutputRecoveryPolicy::none);
            // The location comes back as it was registered, with the case of "x.TIF" kept.
            EXPECT_EQ(RenderFileURL::toPath(resolved.url), location) << testCase.name;
        } else {
            // Caught by hand and not through failureCode, because the message is checked as well.
            try {
                resolveAt(location, testCase.requestedOutput);
                ADD_FAILURE() << testCase.name << " was accepted";
            } catch (const scene::ProjectOperationFailure& failure) {
                EXPECT_EQ(failure.code, Code::permissionDenied) << testCase.name;
                EXPECT_EQ(failure.message,
                          "The file name does not end with the export format's extension.");
            }
        }
    }
}

TEST_F(RenderOutputDestinationTest, ProtectedRootsAreRefused) {
    const auto data = temporary.path() / "data/Mirel";
    std::filesystem::create_directories(data);
    // Reaches the data folder by a path that does not begin with it, so comparing the paths as
    // written would miss it.
    std::filesystem::create_directory_symlink(data, environment.outputs / "into-data");
    // The package folder is not among the roots given to the resolver; it is protected because
    // `resolve` passes it along with each call.
    for (const auto& location : {environment.snapshots.packagePath / "x.mp4", data / "x.mp4",
                                 environment.outputs / "into-data" / "x.mp4"}) {
        EXPECT_EQ(failureCode([&] { resolveAt(location, movie(RenderMovieContainer::mp4)); }),
                  Code::permissionDenied)
            << location;
    }
    // An image sequence folder that would contain the application's folders.
    EXPECT_EQ(failureCode([&] { resolveAt(temporary.path() / "data", kSequence); }),
              Code::permissionDenied);
    // No protected roots are given either, so the refusal stems from the missing registry.
    MirelRenderOutputDestinationResolver withoutRegistry(temporary.path() / "cache/Mirel/Out",
                                                         nullptr, {});
    EXPECT_EQ(failureCode([&] {
                  withoutRegistry.resolveDestination(
                      RenderOutputDestinationIntentV2::authorized("output_ref_1", false), jobID,
                      "project_render", "request-1", kWeb, environment.snapshots.packagePath);
              }),
              Code::permissionDenied);
}

TEST_F(RenderOutputDestinationTest, ManagedDestinationsArePrivateAndNeverReused) {
    const auto resolved = resolve(RenderOutputDestinationIntentV2::managed(),
                                  stillOutput(RenderStillImageFormat::tiff));
    EXPECT_EQ(resolved.recoveryPolicy, RenderOutputRecoveryPolicy::exclusiveManagedCreation);
    EXPECT_FALSE(resolved.allowsOverwrite);
    const auto location = *RenderFileURL::toPath(resolved.url);
    EXPECT_EQ(location.filename(), jobID + ".tiff");
    struct stat status {};
    // The folder exists as soon as the destination is resolved. The mask 0777 drops the file type
    // bits, which leaves 0700: access for the owner only.
    ASSERT_EQ(::stat(location.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Takes the name that was just handed out. Resolving again for the same job then has to fail
    // with a conflict and leave this file where it is.
    std::ofstream(location) << "taken";
    EXPECT_EQ(failureCode([&] {
                  resolve(RenderOutputDestinationIntentV2::managed(),
                          stillOutput(RenderStillImageFormat::tiff));
              }),
              Code::destinationConflict);
    EXPECT_TRUE(std::filesystem::exists(location));
    // The sequence gets a name of its own, so the taken ".tiff" does not stand in its way.
    const auto sequence = resolve(RenderOutputDestinationIntentV2::managed(), kSequence);
    EXPECT_EQ(RenderFileURL::toPath(sequence.url)->filename(), jobID + "-frames");
    // The closing slash marks the URL as a folder. The path made from it carries none, or its
    // `filename` above would be empty.
    EXPECT_EQ(sequence.url.back(), '/');
}

}  // namespace
}  // namespace mirel::render
