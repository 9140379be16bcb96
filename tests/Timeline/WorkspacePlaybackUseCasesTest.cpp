/*
 * Drives the playback and navigation use cases against one shared timeline model, then checks the
 * timecode texts. A request that succeeds leaves a receipt under its identifier, and repeating it
 * returns the stored result without moving the model, so the tests depend on the order in which
 * identifiers are used. The timecode table is run twice, once under the current locale and once
 * under one that writes decimals with a comma.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Timeline/UseCases/WorkspacePlaybackUseCases.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Timeline/TimelineTestFixture.h"

namespace mirel::timeline::testing {
namespace {

using Code = scene::ProjectOperationFailure::Code;
using State = WorkspacePlaybackDesiredState;
using Action = WorkspaceTimelineNavigationAction;

class PlaybackUseCasesTest : public TimelineModelFixture {
protected:
    // The default revision 3 is the fixture document's current one, so a test passes another only
    // to provoke a conflict.
    SetWorkspacePlaybackRequest playback(const std::string& id, State state,
                                         std::int64_t revision = 3) {
        return {kProject, revision, id, state};
    }
    // Runs the call and returns the code of the ProjectOperationFailure it throws. Another
    // exception type passes through to the test, and a call that throws nothing fails the test
    // here, whatever code the caller compares with.
    template <typename Call>
    Code failureCode(Call call) {
        try {
            call();
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.code;
        }
        ADD_FAILURE() << "no failure";
        return Code::internalError;
    }
    // Both are bound to the model the base fixture has already built, since base classes are
    // constructed before these members.
    SetWorkspacePlaybackUseCase setPlayback{*model};
    NavigateWorkspaceTimelineUseCase navigate{*model};
};

TEST_F(PlaybackUseCasesTest, ARepeatedRequestReplaysWithoutTouchingTheTimeline) {
    auto first = setPlayback.execute(playback("r1", State::playing));
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.state, State::playing);
    model->pause();
    std::stop_source cancelled;
    cancelled.request_stop();
    // The receipt is looked up before cancellation is checked: a stopped token still gets the
    // first answer, while the new identifier r2 below throws. The model stays paused although the
    // replayed result says playing.
    EXPECT_EQ(setPlayback.execute(playback("r1", State::playing), cancelled.get_token()), first);
    EXPECT_FALSE(model->isPlaying());
    // The same identifier with a different state is a misuse, not a replay.
    EXPECT_EQ(failureCode([&] { setPlayback.execute(playback("r1", State::paused)); }),
              Code::requestIDReused);
    EXPECT_THROW(setPlayback.execute(playback("r2", State::paused), cancelled.get_token()),
                 support::OperationCancelled);
    auto same = setPlayback.execute(playback("r3", State::paused));
    EXPECT_FALSE(same.changed);
}

TEST_F(PlaybackUseCasesTest, ChecksRequestsInOrder) {
    // Both the identifier and the revision are bad; the revision is the one reported.
    EXPECT_EQ(failureCode([&] { setPlayback.execute(playback("bad..id", State::paused, -1)); }),
              Code::revisionConflict);
    EXPECT_EQ(failureCode([&] {
                  setPlayback.execute({"other", 3, "r", State::paused});
              }),
              Code::projectNotFound);
    EXPECT_EQ(failureCode([&] {
                  setPlayback.execute({"project_other", 3, "r", State::paused});
              }),
              Code::projectNotFound);
    try {
        setPlayback.execute(playback("r", State::paused, 2));
        ADD_FAILURE();
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 3);
        EXPECT_EQ(failure.message, "The workspace changed before playback control.");
    }
    // A timeline of zero length has nothing to play, so the request is refused even though its
    // revision matches.
    setDocument(documentWithClips({}, 0));
    EXPECT_EQ(failureCode([&] { setPlayback.execute(playback("r", State::playing)); }),
              Code::invalidOperation);
    // Failures leave no receipt: the identifier can be used again.
    setDocument(documentWithClips({}));
    EXPECT_TRUE(setPlayback.execute(playback("r", State::playing)).changed);
}

TEST_F(PlaybackUseCasesTest, KeepsTheNewest128Receipts) {
    // 129 requests, n0 to n128, overflow the 128 receipts by one, so n0 is the one dropped.
    for (int i = 0; i < 129; ++i)
        navigate.execute({kProject, 3, "n" + std::to_string(i), Action::nextFrame});
    double now = model->currentTime();
    // With its receipt gone, n0 runs as a new request and moves the playhead one frame past now.
    auto again = navigate.execute({kProject, 3, "n0", Action::nextFrame});
    EXPECT_TRUE(again.changed);
    EXPECT_GT(again.currentTimeSeconds, now);
    // n128 still has its receipt and answers with the time stored then, not the later time n0 has
    // just reached.
    auto replay = navigate.execute({kProject, 3, "n128", Action::nextFrame});
    EXPECT_DOUBLE_EQ(replay.currentTimeSeconds, now);
}

TEST_F(PlaybackUseCasesTest, ImpossibleMovesAnswerUnchanged) {
    // The playhead is at 0 and there is no earlier keyframe, so both moves are answered as
    // unchanged results rather than failures.
    auto start = navigate.execute({kProject, 3, "a", Action::previousFrame});
    EXPECT_FALSE(start.changed);
    auto keyframe = navigate.execute({kProject, 3, "b", Action::previousKeyframe});
    EXPECT_FALSE(keyframe.changed);
    auto end = navigate.execute({kProject, 3, "c", Action::jumpToEnd});
    EXPECT_TRUE(end.changed);
    EXPECT_DOUBLE_EQ(end.currentTimeSeconds, 10);
}

TEST(WorkspacePlaybackRecords, JSONFormsUseTheRawValues) {
    NavigateWorkspaceTimelineRequest request{kProject, 4, "menu_timeline_x", Action::nextKeyframe};
    EXPECT_EQ(NavigateWorkspaceTimelineRequest::fromJSON(request.toJSON()), request);
    EXPECT_EQ(*request.toJSON().object()->find("action"), scene::JSONValue("next_keyframe"));
    SetWorkspacePlaybackResult result{kProject, 4, "r", true, State::playing, 1.5, 10};
    EXPECT_EQ(SetWorkspacePlaybackResult::fromJSON(result.toJSON()), result);
    scene::JSONObject unknown = *request.toJSON().object();
    // An action outside the known raw values must be rejected, not mapped to a default.
    unknown.set("action", "sideways");
    EXPECT_ANY_THROW(NavigateWorkspaceTimelineRequest::fromJSON(unknown));
}

// Every timecode format's texts, for the edge cases of each.
void expectTimecodeTable() {
    namespace T = WorkspaceTimelineTimecode;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string (*format)(double);
        double input;
        const char* expected;
    };
    // The rows sit on the edges where a format changes. preciseString never rolls minutes into
    // hours, and rounding carries, so 59.996 becomes 1:00.00. durationString picks its decimals
    // from the unrounded input: 0.00999 still gets three places and prints 0.010s. It drops them
    // close to a whole number, so 2.004 gives 2s but 2.006 gives 2.0s. rulerString truncates,
    // while wholeSecondDurationString rounds halves up and shows at least 1s for a positive
    // length.
    const Case cases[] = {
        {T::preciseString, 0, "0:00.00"},
        {T::preciseString, 5.5, "0:05.50"},
        {T::preciseString, 65.25, "1:05.25"},
        {T::preciseString, 3600, "60:00.00"},
        {T::preciseString, -3, "0:00.00"},
        {T::preciseString, 59.996, "1:00.00"},
        {T::durationString, 0.004, "0.004s"},
        {T::durationString, 0.00999, "0.010s"},
        {T::durationString, 0.0999, "0.10s"},
        {T::durationString, 2.004, "2s"},
        {T::durationString, 2.006, "2.0s"},
        {T::durationString, 12.996, "13s"},
        {T::durationString, nan, "0s"},
        {T::zoomString, 0.25, "0.25\u00d7"},
        {T::zoomString, 0.4, "0.40\u00d7"},
        {T::zoomString, 0.7, "0.7\u00d7"},
        {T::zoomString, 2.996, "3\u00d7"},
        {T::zoomString, -2, "0\u00d7"},
        {T::zoomString, nan, "1\u00d7"},
        {T::rulerString, 59.9, "0:59"},
        {T::rulerString, 125.7, "2:05"},
        {T::rulerString, -5, "0:00"},
        {T::wholeSecondDurationString, 0.3, "1s"},
        {T::wholeSecondDurationString, 1.49, "1s"},
        {T::wholeSecondDurationString, 2.5, "3s"},
        {T::wholeSecondDurationString, nan, "0s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(c.input), c.expected) << c.input;
    // The largest lengths are written out in full (whole numbers have no separator to change).
    char huge[400];
    // 1e300 has 301 digits; with the s and the terminator that is 303 characters, which fits the
    // 400 of the buffer.
    std::snprintf(huge, sizeof huge, "%.0fs", 1e300);
    EXPECT_EQ(T::durationString(1e300), huge);
}

TEST(WorkspaceTimelineTimecode, FormatsTable) {
    expectTimecodeTable();
}

// The application takes the C library's locale from the environment; a locale that writes
// decimals with a comma changes nothing. The locale is compiled for the test where the system has
// glibc's locale sources, and the test is skipped elsewhere.
TEST(WorkspaceTimelineTimecode, TextsKeepThePointUnderACommaLocale) {
    const mirel::testing::TemporaryDirectory folder;
    const std::string compile = "localedef -i de_DE -f UTF-8 '" +
                                (folder.path() / "de_DE.utf8").string() + "' >/dev/null 2>&1";
    // localedef can report a nonzero status and still write the locale, so the test is skipped
    // only when the folder is missing too.
    if (std::system(compile.c_str()) != 0 && !std::filesystem::exists(folder.path() / "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale can be made here";
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    // LOCPATH is needed only while setlocale loads the locale, so it is removed right after.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    if (!switched)
        GTEST_SKIP() << "the de_DE locale cannot be used here";
    // Without this probe the table could pass simply because the comma locale never took effect.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is in force
    expectTimecodeTable();
    // The locale is process-wide; left switched, it would reach the tests that run after this one.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace mirel::timeline::testing
