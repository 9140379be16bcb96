/*
 * Checks which identifiers, names, canvases and whole requests ProjectRequestValidator accepts,
 * and which failure it throws for the rest. Most tests run the call inside failureOf, which turns
 * a thrown ProjectOperationFailure into an optional, so an empty result means the input was
 * accepted. Table tests compare that verdict for each input and then look into the failure. The
 * request tests also pass several bad fields at once, and the code that comes back shows which
 * check ran first.
 */
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

#include <gtest/gtest.h>

#include <string>

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;

// Catches ProjectOperationFailure only. Another exception type leaves this function and makes
// GoogleTest fail the test, so an empty result means that check returned normally.
std::optional<ProjectOperationFailure> failureOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int index = 0; index < count; ++index) {
        result += text;
    }
    return result;
}

TEST(ProjectRequestValidator, RequestIdentifierRule) {
    struct Case {
        std::string identifier;
        bool valid;
    };
    // The length limit counts characters, not bytes: 129 letters are refused, yet 128 three-byte
    // characters, 384 bytes, pass. Two dots in a row are refused where a single dot passes.
    // Letters outside ASCII are allowed here, unlike in project identifiers, but a byte that is
    // not valid UTF-8 is not.
    const Case cases[] = {
        {"a", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {repeated("\xE6\xB1\x89", 128), true},  // 128 Chinese characters
        {"a..b", false},
        {"..", false},
        {"a.b-c_d", true},
        {"a b", false},
        {"a/b", false},
        {"a:b", false},
        {"\xE8\xAF\xB7\xE6\xB1\x82", true},
        {"", false},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {"e\xCC\x81", true},  // letter and combining mark
        {"a\x01", false},
        {"\xFF", false},
    };
    for (const auto& testCase : cases) {
        const auto failure =
            failureOf([&] { ProjectRequestValidator::validateRequestID(testCase.identifier); });
        EXPECT_EQ(!failure.has_value(), testCase.valid) << testCase.identifier;
        // One and the same failure is expected for a bad length, a bad character and an empty
        // identifier, so callers cannot learn from it which rule was broken.
        if (failure) {
            EXPECT_EQ(*failure,
                      ProjectOperationFailure(
                          Code::invalidRequestID, "The request identifier is invalid.", false, true,
                          std::nullopt, "Create a new request identifier and retry."));
        }
    }
}

TEST(ProjectRequestValidator, ProjectIdentifierRule) {
    struct Case {
        std::string identifier;
        bool valid;
    };
    // The limit includes the prefix: project_ has 8 characters, so 8 + 172 = 180 is accepted and
    // 181 is refused. The prefix alone is not enough, and its case matters.
    const Case cases[] = {
        {"project_", false},
        {"project_a", true},
        {"Project_a", false},
        {"project_" + std::string(172, 'a'), true},
        {"project_" + std::string(173, 'a'), false},
        {"project_a..b", false},
        {"project_\xC3\xA9", false},
        {"project_a-b.c_D9", true},
        {"project_a b", false},
    };
    for (const auto& testCase : cases) {
        const auto failure =
            failureOf([&] { ProjectRequestValidator::validateProjectID(testCase.identifier); });
        EXPECT_EQ(!failure.has_value(), testCase.valid) << testCase.identifier;
        if (failure) {
            EXPECT_EQ(
                *failure,
                ProjectOperationFailure(
                    Code::projectNotFound, "The selected project identity is invalid.", false, true,
                    std::nullopt, "Reload the Dashboard and choose the project again."));
        }
    }
}

TEST(ProjectRequestValidator, NamesAreTrimmedAndBounded) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // Trimming works on the ends only, so "In  side" keeps both inner spaces. The bound of 120
    // counts visible characters: 120 four-byte emoji, 480 bytes, pass. It is not the only bound,
    // because 120 letters with four combining marks each also show as 120 characters but take 120
    // x 9 = 1080 bytes and are refused. A tab or zero-width character inside a name is refused,
    // not removed.
    const Case cases[] = {
        {"  Launch Film \n", "Launch Film"},
        {"\tTabbed\t", "Tabbed"},
        {"\xE2\x80\xA8Line\xC2\x85", "Line"},
        {"\xE3\x80\x80Wide\xC2\xA0", "Wide"},  // ideographic and no-break spaces
        {"In  side", "In  side"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {std::string(120, 'n'), std::string(120, 'n')},
        {std::string(121, 'n'), std::nullopt},
        {repeated("\xF0\x9F\x98\x80", 120), repeated("\xF0\x9F\x98\x80", 120)},
        {repeated("e\xCC\x81\xCC\x81\xCC\x81\xCC\x81", 120), std::nullopt},  // 1080 bytes
        {"Tab\tinside", std::nullopt},
        {"Zero\xE2\x80\x8Bwidth", std::nullopt},
    };
    for (const auto& testCase : cases) {
        // Stays empty when validatedName throws, because the assignment in the lambda is then
        // never reached. One comparison thus covers both a trimmed name and a refusal.
        std::optional<std::string> result;
        const auto failure =
            failureOf([&] { result = ProjectRequestValidator::validatedName(testCase.name); });
        EXPECT_EQ(result, testCase.expected) << testCase.name;
        if (failure) {
            EXPECT_EQ(failure->code, Code::invalidProjectName);
            EXPECT_EQ(failure->message,
                      "The project name must contain 1 to 120 visible characters.");
            EXPECT_TRUE(failure->retryable);
            EXPECT_EQ(failure->suggestedAction, "Choose a shorter project name.");
        }
    }
}

TEST(ProjectRequestValidator, CanvasFailuresBecomeProjectFailures) {
    SceneDocument::Canvas canvas = SceneDocument::Canvas::workspaceDefault();
    // The default canvas has to pass first, so that the failure below can come only from the
    // changed frame rate.
    EXPECT_FALSE(failureOf([&] { ProjectRequestValidator::validateCanvas(canvas); }));
    canvas.frameRate = 0;
    const auto failure = failureOf([&] { ProjectRequestValidator::validateCanvas(canvas); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::invalidCanvas);
    EXPECT_TRUE(failure->retryable);
    EXPECT_EQ(failure->suggestedAction, "Choose a valid canvas size, frame rate, and duration.");
}

TEST(ProjectRequestValidator, OpenAndTrashRequestsCheckRevision) {
    const auto revisionFailure = ProjectOperationFailure(
        Code::revisionConflict, "The selected project revision is invalid.", true, true,
        std::nullopt, "Reload the Dashboard and choose the project again.");
    // An open request may leave its revision out, and 0 is the lowest revision accepted.
    for (const auto revision : {std::optional<std::int64_t>(0), std::optional<std::int64_t>()}) {
        const OpenLibraryProjectRequest request{"project_a", revision};
        EXPECT_EQ(ProjectRequestValidator::validated(request), request);
    }
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(OpenLibraryProjectRequest{"project_a", -1});
              }),
              revisionFailure);
    // Both fields are bad, and the identifier is the one reported, so it is checked before the
    // revision.
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(OpenLibraryProjectRequest{"bad", -1});
              })->code,
              Code::projectNotFound);

    const MoveProjectToTrashRequest trash{"project_a", 0, "request_1"};
    EXPECT_EQ(ProjectRequestValidator::validated(trash), trash);
    // The revision is checked before the request identifier: "bad id" goes unreported while the
    // revision is -1 and is reported once the revision is 1.
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(
                      MoveProjectToTrashRequest{"project_a", -1, "bad id"});
              }),
              revisionFailure);
    EXPECT_EQ(
        failureOf([] {
            ProjectRequestValidator::validated(MoveProjectToTrashRequest{"project_a", 1, "bad id"});
        })->code,
        Code::invalidRequestID);
}

TEST(ProjectRequestValidator, ImportRequestChecksSourceThenIdentifierThenName) {
    struct Case {
        std::string sourceURL;
        bool accepted;
    };
    // The extension matches in either case, a trailing slash is tolerated, and the host may be
    // empty or localhost. A bare .mirel has no name before the extension and is refused, as is a
    // plain path without the file scheme.
    const Case cases[] = {
        {"file:///home/user/Film.mirel", true},
        {"file:///home/user/Film.MIREL/", true},
        {"file://localhost/home/user/My%20Film.mirel", true},
        {"file:///home/user/Film.zip", false},
        {"file:///home/user/Film", false},
        {"file:///home/user/.mirel", false},
        {"https://example.com/Film.mirel", false},
        {"/home/user/Film.mirel", false},
    };
    for (const auto& testCase : cases) {
        const auto failure = failureOf([&] {
            ProjectRequestValidator::validated(
                ImportMirelProjectCopyRequest{testCase.sourceURL, std::nullopt, "request_1"});
        });
        EXPECT_EQ(!failure.has_value(), testCase.accepted) << testCase.sourceURL;
        if (failure) {
            EXPECT_EQ(*failure, ProjectOperationFailure(Code::unsupportedFormat,
                                                        "The selected item is not a Mirel project.",
                                                        false, true, std::nullopt,
                                                        "Choose a .mirel project package."));
        }
    }
    // The next three requests start with every field bad and repair one at a time, so the source,
    // the identifier and the name are reported in turn. Reordering the checks would change which
    // code a caller receives.
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(
                      ImportMirelProjectCopyRequest{"file:///a.zip", "  ", "bad id"});
              })->code,
              Code::unsupportedFormat);
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(
                      ImportMirelProjectCopyRequest{"file:///a.mirel", "  ", "bad id"});
              })->code,
              Code::invalidRequestID);
    EXPECT_EQ(failureOf([] {
                  ProjectRequestValidator::validated(
                      ImportMirelProjectCopyRequest{"file:///a.mirel", "  ", "request_1"});
              })->code,
              Code::invalidProjectName);
    // The cleaned name exists only in the returned request, so callers must go on with the result
    // rather than their own input.
    const auto normalized = ProjectRequestValidator::validated(
        ImportMirelProjectCopyRequest{"file:///a.mirel", " Copy \n", "request_1"});
    EXPECT_EQ(normalized, (ImportMirelProjectCopyRequest{"file:///a.mirel", "Copy", "request_1"}));
}

TEST(ProjectRequestValidator, CancelledFailureIsShared) {
    // Bound as a reference because the last check compares addresses: a copy here would have its
    // own address and fail.
    const auto& failure = ProjectRequestValidator::cancelledFailure();
    EXPECT_EQ(failure,
              ProjectOperationFailure(Code::cancelled, "The project operation was cancelled.", true,
                                      true, std::nullopt, "Retry the operation when ready."));
    EXPECT_EQ(&failure, &ProjectRequestValidator::cancelledFailure());
}

}  // namespace
}  // namespace mirel::scene
