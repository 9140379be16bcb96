/*
 * Checks the conversation records in memory, without a store: their JSON coding, the operations on
 * a snapshot, and the bounds that validation enforces. The coding tests decode hand-written JSON,
 * some of it in older forms, and encode it again to see which defaults are filled in and which
 * fields stay absent. The operation tests rely on snapshots being values: an operation returns a
 * changed copy, so one starting snapshot can serve several expectations. The bounds test breaks
 * one rule at a time in a valid empty snapshot and compares the failure code.
 */
#include <gtest/gtest.h>

#include "Conversation/ConversationFailureCode.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::conversation {
namespace {

using namespace std::chrono_literals;
using Code = ProjectConversationFailure::Code;
using testing::failureCode;
namespace Bounds = agent::ProjectConversationBounds;

// The JSON literals below spell this ID out, so a change here has to be made there too.
const std::string kRecordsProject = "project_records";
// 64 characters, a length that validation accepts; the bounds test shows a 3-character fingerprint
// being refused.
const std::string kFingerprint(64, 'a');

// Counts from a fixed whole second, so a time made here survives encoding, which drops fractions,
// and compares equal after a round trip.
RuntimeDate at(int seconds) {
    return *support::parseISO8601("2025-05-06T07:08:09Z") + std::chrono::seconds(seconds);
}

// Builds a receipt that is consistent for its state: a completed one carries a result, a reserved
// one has none. The result is a cancel result whatever the kind, so a test that wants a completed
// receipt of another kind must replace it.
ProjectConversationCommandReceipt receipt(ProjectConversationCommandKind kind, std::string id,
                                          ProjectConversationCommandReceiptState state) {
    ProjectConversationCommandReceipt r;
    r.kind = kind;
    r.requestID = std::move(id);
    r.reservationToken = "token";
    r.targetID = "turn-1";
    r.requestFingerprint = kFingerprint;
    r.state = state;
    if (state == ProjectConversationCommandReceiptState::completed) {
        // Reads the ID back from the receipt, because the parameter was moved from above.
        r.result =
            CancelProjectConversationTurnResult{kRecordsProject, r.requestID, "turn-1", true};
    }
    r.createdAt = at(0);
    r.updatedAt = at(0);
    return r;
}

TEST(ProjectConversationRecordCodingTest, LegacyFileReadsWithDefaultsAndWritesCurrentForm) {
    const std::string legacy = R"({
      "schemaVersion": {"major": 1, "minor": 2},
      "projectID": "project_records", "runtimeID": "codex",
      "messages": [{"id": "m1", "role": "user", "text": "hi", "createdAt": "2025-05-06T07:08:09Z"}],
      "turns": [], "tools": [], "updatedAt": "2025-05-06T07:08:09Z"})";
    const auto snapshot = decodeConversationSnapshotText(legacy);
    // A missing receipt list stays absent and does not become an empty one, so a reader can tell
    // an older file from one that has no receipts.
    EXPECT_FALSE(snapshot.commandReceipts.has_value());
    EXPECT_FALSE(snapshot.storageRevision.has_value());
    EXPECT_TRUE(snapshot.messages.front().attachments.empty());
    const std::string written = encodeConversationSnapshotText(snapshot);
    // Absent and empty optional parts are left out of the text altogether, which keeps the round
    // trip equal to what was read.
    EXPECT_EQ(written.find("commandReceipts"), std::string::npos);
    EXPECT_EQ(written.find("attachments"), std::string::npos);
    EXPECT_EQ(decodeConversationSnapshotText(written), snapshot);
}

TEST(ProjectConversationRecordCodingTest, LegacyReceiptTakesItsDefaultsFromTheResult) {
    const auto json = scene::LosslessJSONValueCodec::decode(R"({
      "kind": "steer_turn", "requestID": "request-1", "createdAt": "2025-05-06T07:08:09Z",
      "requestFingerprint": ")" + kFingerprint + R"(",
      "result": {"steerTurn": {"_0": {"projectID": "project_records", "requestID": "request-1",
                 "runtimeTurnID": "turn-7", "accepted": true}}}})");
    // The JSON has no state, token, target or update time. Having a result makes the receipt
    // completed, the token is "legacy-" plus the request ID, the target is the result's runtime
    // turn, and the update time repeats the creation time.
    const auto r = decodeCommandReceipt(json);
    EXPECT_EQ(r.state, ProjectConversationCommandReceiptState::completed);
    EXPECT_EQ(r.reservationToken, "legacy-request-1");
    EXPECT_EQ(r.targetID, "turn-7");
    EXPECT_EQ(r.updatedAt, r.createdAt);
}

TEST(ProjectConversationRecordCodingTest, ApprovalReceiptNeverKeepsAFingerprint) {
    const auto json = scene::LosslessJSONValueCodec::decode(R"({
      "kind": "respond_to_approval", "requestID": "r", "reservationToken": "t", "targetID": "a",
      "requestFingerprint": "abc", "state": "reserved", "createdAt": "2025-05-06T07:08:09Z",
      "updatedAt": "2025-05-06T07:08:09Z"})");
    // The fingerprint in the JSON is dropped on reading rather than reported, even though "abc" is
    // far too short, and writing the receipt does not bring the key back.
    const auto r = decodeCommandReceipt(json);
    EXPECT_FALSE(r.requestFingerprint.has_value());
    EXPECT_EQ(toJSON(r).object()->find("requestFingerprint"), nullptr);
}

TEST(ProjectConversationRecordCodingTest, RefusesMalformedFiles) {
    // Apart from the fault noted above it, each text is a complete file, so a throw can be put
    // down to that one fault.
    const std::vector<std::string> texts = {
        // a fractional second
        R"({"schemaVersion":{"major":1,"minor":6},"projectID":"project_records","runtimeID":"codex",
            "messages":[],"turns":[],"tools":[],"updatedAt":"2025-05-06T07:08:09.5Z"})",
        // a missing list
        R"({"schemaVersion":{"major":1,"minor":6},"projectID":"project_records","runtimeID":"codex",
            "messages":[],"tools":[],"updatedAt":"2025-05-06T07:08:09Z"})",
        // an unknown runtime
        R"({"schemaVersion":{"major":1,"minor":6},"projectID":"project_records","runtimeID":"x",
            "messages":[],"turns":[],"tools":[],"updatedAt":"2025-05-06T07:08:09Z"})",
    };
    for (const auto& text : texts) {
        EXPECT_THROW(decodeConversationSnapshotText(text), scene::JSONDecodingFailure) << text;
    }
    // A command result is an object whose single key names its kind. With two keys the kind would
    // be ambiguous, so the decoder refuses it; the message is checked as well, since the empty
    // payloads could fail for other reasons.
    try {
        decodeCommandResult(scene::LosslessJSONValueCodec::decode(
            R"({"steerTurn": {"_0": {}}, "cancelTurn": {"_0": {}}})"));
        FAIL();
    } catch (const scene::JSONDecodingFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("Invalid number of keys found, expected one."),
                  std::string::npos);
    }
}

TEST(ProjectConversationRecordCodingTest, DatesAreWrittenInWholeSeconds) {
    // The fraction is cut, not rounded: 09.750 seconds reads back as 09, where rounding would give
    // 10.
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0) + 750ms);
    const auto back = decodeConversationSnapshotText(encodeConversationSnapshotText(snapshot));
    EXPECT_EQ(back.updatedAt, at(0));
}

TEST(ProjectConversationSnapshotOperationsTest, ReceiptBoundKeepsReservedReceipts) {
    using S = ProjectConversationCommandReceiptState;
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    // A new snapshot already has a receipt list, unlike one decoded from an older file, so it can
    // be dereferenced here.
    snapshot.commandReceipts->clear();
    // Fills the list to its limit of 1000: r0 and r1 are completed, the other 998 are reserved.
    for (int index = 0; index < 1000; ++index) {
        snapshot.commandReceipts->push_back(receipt(ProjectConversationCommandKind::cancelTurn,
                                                    "r" + std::to_string(index),
                                                    index < 2 ? S::completed : S::reserved));
    }
    const auto fresh = receipt(ProjectConversationCommandKind::cancelTurn, "new", S::reserved);
    // Making room drops the oldest completed receipt, r0, and nothing more, so r1 moves to the
    // front and the size stays 1000.
    const auto next = snapshot.reservingCommand(fresh, at(1));
    ASSERT_EQ(next.commandReceipts->size(), 1000U);
    EXPECT_EQ(next.commandReceipts->front().requestID, "r1");
    EXPECT_EQ(next.commandReceipts->back().requestID, "new");

    // With all 1000 reserved there is nothing that may be dropped: a reserved receipt stands for a
    // command still without an answer. The new command is refused as busy instead.
    for (auto& r : *snapshot.commandReceipts) {
        r.state = S::reserved;
        r.result.reset();
    }
    EXPECT_EQ(failureCode([&] { (void)snapshot.reservingCommand(fresh, at(1)); }),
              Code::conversationBusy);
    // The list is still full of reserved receipts, yet the code is internalError and not
    // conversationBusy: the state of the new receipt is checked before room is looked for.
    EXPECT_EQ(failureCode([&] {
                  (void)snapshot.reservingCommand(
                      receipt(ProjectConversationCommandKind::cancelTurn, "x", S::completed),
                      at(1));
              }),
              Code::internalError);
}

TEST(ProjectConversationSnapshotOperationsTest, MessagesAreStoredOnceAndBounded) {
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    ProjectConversationMessage steer;
    steer.id = "m";
    steer.requestID = "request";
    steer.text = "guidance";
    auto once = snapshot.appending(steer, at(1));
    // The request ID, not the message ID, marks a repeat. The result equals the earlier snapshot
    // in full, so its update time stays at(1) as well.
    steer.id = "other";
    EXPECT_EQ(once.appending(steer, at(2)), once);
    // This message has no request ID and no text; the time passed with it, at(5), does not reach
    // the snapshot.
    ProjectConversationMessage anonymous;
    anonymous.id = "x";
    EXPECT_EQ(snapshot.appending(anonymous, at(5)).updatedAt, at(0));

    // Starts from the snapshot without "m", since the earlier append went into a separate copy.
    // Both IDs change each round, as a repeated request ID would be taken for a repeat. The loop
    // leaves exactly 400 messages, m0 to m399.
    for (int index = 0; index < 400; ++index) {
        steer.id = "m" + std::to_string(index);
        steer.requestID = "r" + std::to_string(index);
        snapshot = snapshot.appending(steer, at(1));
    }
    steer.id = "last";
    steer.requestID = "last";
    snapshot = snapshot.appending(steer, at(2));
    // The 401st message pushes out the oldest, m0, so m1 is now first.
    EXPECT_EQ(snapshot.messages.size(), 400U);
    EXPECT_EQ(snapshot.messages.front().id, "m1");
}

TEST(ProjectConversationSnapshotOperationsTest, FinalizingAndUpsertingTools) {
    using agent::ProjectConversationToolState;
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    agent::ProjectConversationToolSummary tool;
    tool.id = "tool-1";
    // The turn passed to upsertingTool wins over the one in the summary.
    tool.turnID = "ignored";
    tool.toolName = "mirel.project.inspect";
    tool.startedAt = at(0);
    // Oversized parts are shortened, not refused: 5000 characters become 4000, and 20 artifacts
    // become 16.
    tool.failureMessage = std::string(5000, 'x');
    tool.artifacts = std::vector<agent::ProjectConversationArtifact>(20);
    snapshot = snapshot.upsertingTool(tool, "turn", at(0));
    EXPECT_EQ(snapshot.tools.front().turnID, "turn");
    EXPECT_EQ(snapshot.tools.front().failureMessage->size(), 4000U);
    EXPECT_EQ(snapshot.tools.front().artifacts->size(), 16U);

    // The same tool ID replaces the stored entry but keeps its first start time, at(0), so a later
    // duration still covers the whole run. An empty failure message is stored as none.
    tool.startedAt = at(9);
    tool.failureMessage = "";
    snapshot = snapshot.upsertingTool(tool, "turn", at(0));
    ASSERT_EQ(snapshot.tools.size(), 1U);
    EXPECT_EQ(snapshot.tools.front().startedAt, at(0));
    EXPECT_FALSE(snapshot.tools.front().failureMessage);

    // A turn that is still running has not ended, so its tools are left alone and the snapshot
    // comes back unchanged.
    EXPECT_EQ(
        snapshot.finalizingRunningTools("turn", ProjectConversationTurnState::running, "x", at(2)),
        snapshot);
    // A lost connection fails the running tool and records the message. The duration runs from the
    // kept start, at(0), to 1.999 seconds later, which gives 1999 milliseconds.
    const auto done = snapshot.finalizingRunningTools(
        "turn", ProjectConversationTurnState::disconnected, std::string("lost"), at(1) + 999ms);
    EXPECT_EQ(done.tools.front().state, ProjectConversationToolState::failed);
    EXPECT_EQ(done.tools.front().failureMessage, "lost");
    EXPECT_EQ(done.tools.front().durationMilliseconds, 1999);
    // The tool is still running in this snapshot because the call above returned a copy. A
    // completed turn completes its tools and ignores the message. The end lies 5 seconds before
    // the start, as after a clock change, and the duration stops at 0 instead of going negative.
    const auto completed = snapshot.finalizingRunningTools(
        "turn", ProjectConversationTurnState::completed, std::string("ignored"), at(0) - 5s);
    EXPECT_EQ(completed.tools.front().state, ProjectConversationToolState::completed);
    EXPECT_FALSE(completed.tools.front().failureMessage);
    EXPECT_EQ(completed.tools.front().durationMilliseconds, 0);
    // No tool belongs to this turn, so there is nothing to finalize and the update time does not
    // move.
    EXPECT_EQ(
        snapshot.finalizingRunningTools("other", ProjectConversationTurnState::failed, "x", at(3))
            .updatedAt,
        snapshot.updatedAt);
}

TEST(ProjectConversationSnapshotOperationsTest, StoredRecordsKeepTheOrderTheyArrivedIn) {
    // A question, a tool use and the answer within one second share a time; their positions
    // keep them apart, and a tool's later update keeps its first position.
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    ProjectConversationMessage question;
    question.id = "question";
    question.requestID = "request";
    question.createdAt = at(1);
    snapshot = snapshot.appending(question, at(1));
    agent::ProjectConversationToolSummary tool;
    tool.id = "read";
    tool.toolName = "mirel.project.read";
    tool.section = "devices";
    tool.startedAt = at(1);
    snapshot = snapshot.upsertingTool(tool, "turn", at(1));
    ProjectConversationMessage answer;
    answer.id = "answer";
    answer.requestID = "answer-request";
    answer.role = ProjectConversationMessageRole::assistant;
    answer.createdAt = at(1);
    snapshot = snapshot.appending(answer, at(1));
    // Messages and tools are kept in separate lists but draw their positions from one counter:
    // question 1, tool 2, answer 3. This update reuses position 2, so the next free one is 4, not
    // 5.
    tool.state = agent::ProjectConversationToolState::completed;
    snapshot = snapshot.upsertingTool(tool, "turn", at(1));
    EXPECT_EQ(snapshot.messages[0].sequence, 1U);
    EXPECT_EQ(snapshot.tools[0].sequence, 2U);
    EXPECT_EQ(snapshot.messages[1].sequence, 3U);
    EXPECT_EQ(snapshot.nextSequence(), 4U);

    // Positions and the read's section are written and read back; a record written before
    // either was kept reads without them, and one that does not know them still finds every
    // field it knows.
    const std::string written = encodeConversationSnapshotText(snapshot);
    const auto read = decodeConversationSnapshotText(written);
    EXPECT_EQ(read, snapshot);
    EXPECT_EQ(read.tools[0].section, "devices");
    const std::string legacy = R"({
      "schemaVersion": {"major": 1, "minor": 6},
      "projectID": "project_records", "runtimeID": "codex",
      "messages": [{"id": "m1", "role": "user", "text": "hi", "createdAt": "2025-05-06T07:08:09Z"}],
      "turns": [], "updatedAt": "2025-05-06T07:08:09Z",
      "tools": [{"id": "t1", "turnID": "turn", "kind": "mcp", "toolName": "mirel.project.read",
                 "state": "completed", "startedAt": "2025-05-06T07:08:09Z"}]})";
    const auto old = decodeConversationSnapshotText(legacy);
    EXPECT_FALSE(old.messages.front().sequence);
    EXPECT_FALSE(old.tools.front().sequence);
    EXPECT_FALSE(old.tools.front().section);
    // With no stored position to continue from, numbering starts at 1.
    EXPECT_EQ(old.nextSequence(), 1U);
    // Encoding does not invent positions for old records; they stay without one.
    EXPECT_EQ(encodeConversationSnapshotText(old).find("sequence"), std::string::npos);
}

// A notice line and the messages' positions are what 1.6 readers cannot take: every save is
// stamped 1.7, and a file an earlier build stamped 1.6 while holding them still reads.
TEST(ProjectConversationRecordCodingTest, SavesAreStampedWithTheVersionThatHoldsNotices) {
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    EXPECT_EQ(snapshot.schemaVersion, (ProjectConversationSchemaVersion{1, 7}));
    ProjectConversationMessage notice;
    notice.id = std::string(kFreshThreadNoticeIDPrefix) + "1";
    notice.role = ProjectConversationMessageRole::notice;
    notice.text = kFreshThreadNoticeText;
    notice.sequence = 1;
    notice.unfinished = true;
    notice.createdAt = at(0);
    snapshot.messages.push_back(notice);
    const std::string written = encodeConversationSnapshotText(snapshot);
    // Decodes the text as plain JSON to see the version as it stands in the file, without the
    // record decoder in between.
    const scene::JSONValue file = scene::LosslessJSONValueCodec::decode(written);
    const auto* version = file.object()->at("schemaVersion").object();
    EXPECT_EQ(version->at("major").int64Value(), 1);
    EXPECT_EQ(version->at("minor").int64Value(), 7);
    EXPECT_NO_THROW(Bounds::validateSnapshot(decodeConversationSnapshotText(written)));

    auto stampedEarlier = snapshot;
    stampedEarlier.schemaVersion = {1, 6};
    const auto earlier =
        decodeConversationSnapshotText(encodeConversationSnapshotText(stampedEarlier));
    EXPECT_NO_THROW(Bounds::validateSnapshot(earlier));
    EXPECT_EQ(earlier.messages, snapshot.messages);
}

TEST(ProjectConversationSnapshotOperationsTest, ActiveTurnIsTheLastOpenOne) {
    auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
    for (const auto state :
         {ProjectConversationTurnState::running, ProjectConversationTurnState::completed,
          ProjectConversationTurnState::starting}) {
        // Gives t0 running, t1 completed and t2 starting; the ID uses the list's size before the
        // turn is added.
        ProjectConversationTurnRecord turn;
        turn.id = "t" + std::to_string(snapshot.turns.size());
        turn.state = state;
        snapshot.turns.push_back(turn);
    }
    // Both t0 and t2 are open, and the later one wins. Once those two are closed no turn is
    // active, since t1 had already completed.
    EXPECT_EQ(snapshot.activeTurn()->id, "t2");
    snapshot.turns.back().state = ProjectConversationTurnState::failed;
    snapshot.turns.front().state = ProjectConversationTurnState::cancelled;
    EXPECT_FALSE(snapshot.activeTurn());
}

TEST(ProjectConversationSnapshotBoundsTest, RefusesUnsupportedAndCorruptSnapshots) {
    // One rule to try: change edits a valid empty snapshot, and expected holds the failure code,
    // or nothing when the result must still be accepted. The name is printed with a failed
    // expectation, as the cases share one loop.
    struct Case {
        std::string name;
        std::function<void(ProjectConversationSnapshot&)> change;
        std::optional<Code> expected;
    };
    // The version cases mark the edges of what is read: major 1 with minor 0 to 7. A minor of 8 or
    // -1, or a major of 2, is reported as unsupported and not as corrupt.
    const std::vector<Case> cases = {
        {"1.0 accepted",
         [](auto& s) {
             s.schemaVersion = {1, 0};
         },
         std::nullopt},
        {"1.6 accepted",
         [](auto& s) {
             s.schemaVersion = {1, 6};
         },
         std::nullopt},
        {"1.7 accepted",
         [](auto& s) {
             s.schemaVersion = {1, 7};
         },
         std::nullopt},
        {"1.8 refused",
         [](auto& s) {
             s.schemaVersion = {1, 8};
         },
         Code::unsupportedSchema},
        {"negative minor refused",
         [](auto& s) {
             s.schemaVersion = {1, -1};
         },
         Code::unsupportedSchema},
        {"2.0 refused",
         [](auto& s) {
             s.schemaVersion = {2, 0};
         },
         Code::unsupportedSchema},
        {"bad project", [](auto& s) { s.projectID = "nope"; }, Code::invalidProjectID},
        {"duplicate receipts",
         [](auto& s) {
             // The receipt is used twice unchanged, so the two share kind and request ID.
             const auto r = receipt(ProjectConversationCommandKind::cancelTurn, "r",
                                    ProjectConversationCommandReceiptState::completed);
             s.commandReceipts = {r, r};
         },
         Code::sideStoreCorrupt},
        {"completed steer not accepted",
         [](auto& s) {
             auto r = receipt(ProjectConversationCommandKind::steerTurn, "r",
                              ProjectConversationCommandReceiptState::completed);
             // Replaces the cancel result from the helper with one of the matching kind, leaving
             // accepted = false as the fault under test: a steer that was not accepted must not be
             // stored as completed.
             r.result = SteerProjectConversationTurnResult{kRecordsProject, "r", "turn-1", false};
             s.commandReceipts = {r};
         },
         Code::sideStoreCorrupt},
        {"reserved with result",
         [](auto& s) {
             // Built as completed to get a result, then switched back to reserved; asking the
             // helper for a reserved receipt would leave the result out.
             auto r = receipt(ProjectConversationCommandKind::cancelTurn, "r",
                              ProjectConversationCommandReceiptState::completed);
             r.state = ProjectConversationCommandReceiptState::reserved;
             s.commandReceipts = {r};
         },
         Code::sideStoreCorrupt},
        {"empty user message",
         [](auto& s) {
             ProjectConversationMessage m;
             m.id = "m";
             // Blanks alone count as empty, so checking the length would not be enough.
             m.text = "  ";
             s.messages = {m};
         },
         Code::sideStoreCorrupt},
        {"short fingerprint",
         [](auto& s) {
             ProjectConversationTurnRecord t;
             t.id = "t";
             t.requestID = "r";
             // Three characters, where the fingerprint used for the receipts has 64.
             t.requestFingerprint = "abc";
             s.turns = {t};
         },
         Code::sideStoreCorrupt},
    };
    for (const auto& test : cases) {
        // A new snapshot for each case keeps one case's damage out of the next.
        auto snapshot = ProjectConversationSnapshot::empty(kRecordsProject, at(0));
        test.change(snapshot);
        if (test.expected) {
            EXPECT_EQ(failureCode([&] { Bounds::validateSnapshot(snapshot); }), *test.expected)
                << test.name;
        } else {
            EXPECT_NO_THROW(Bounds::validateSnapshot(snapshot)) << test.name;
        }
    }
}

}  // namespace
}  // namespace mirel::conversation
