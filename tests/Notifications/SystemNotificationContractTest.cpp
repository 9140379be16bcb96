/*
 * Pins down the rules that a notification request must meet and the formats it is carried in.
 * Validation comes first, then the string map posted with a notification, then the way back from a
 * clicked notification's map to a destination, and finally the JSON form of destinations and
 * requests. The keys and values are spelled out as literals because the posting side and the click
 * side must agree on them.
 */
#include <gtest/gtest.h>

#include "Mirel/Notifications/System/SystemNotificationRecords.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "TestSupport/TestSupport.h"

namespace mirel::notifications {
namespace {

using Destination = MirelSystemNotificationDestination;

using mirel::testing::repeated;

// A request that passes validation as it stands; tests alter one part of it, so a refusal can only
// come from that part.
ScheduleSystemNotificationRequest validRequest() {
    return {"export-completed-1", MirelSystemNotificationKind::exportCompleted, "Export finished",
            "Your video is ready.", Destination::revealFile("/home/ada/Movies/Clip.mp4")};
}

// Texts are trimmed before they are checked and are counted in visible characters, not bytes or
// code points. The identifier "ab\n" passes because its line break is trimmed away, while "a\nb"
// keeps its own and fails.
TEST(SystemNotificationContract, ValidatesTrimmedCountedTextsAndDestinations) {
    struct Case {
        const char* name;
        std::function<void(ScheduleSystemNotificationRequest&)> change;
        bool valid;
    };
    // Most limits appear as a pair, the longest accepted and one more: 512 and 513 for
    // identifiers, 120 and 121 for titles, 4000 and 4001 for bodies. The emoji is three code
    // points joined into one character, so 120 of them are 360 code points and still fit.
    const std::vector<Case> cases = {
        {"identifier with spaces around", [](auto& r) { r.notificationID = "  abc  "; }, true},
        {"line break inside identifier", [](auto& r) { r.notificationID = "a\nb"; }, false},
        {"CR LF inside identifier", [](auto& r) { r.notificationID = "a\r\nb"; }, false},
        {"line break only at the end", [](auto& r) { r.notificationID = "ab\n"; }, true},
        {"identifier of 512", [](auto& r) { r.notificationID = repeated("x", 512); }, true},
        {"identifier of 513", [](auto& r) { r.notificationID = repeated("x", 513); }, false},
        {"title of 120", [](auto& r) { r.title = repeated("t", 120); }, true},
        {"title of 121", [](auto& r) { r.title = repeated("t", 121); }, false},
        {"title of 120 emoji", [](auto& r) { r.title = repeated("👩‍💻", 120); }, true},
        {"title of 120 Chinese", [](auto& r) { r.title = repeated("通", 120); }, true},
        {"empty title", [](auto& r) { r.title = ""; }, false},
        {"body of 4000", [](auto& r) { r.body = repeated("b", 4000); }, true},
        {"body of 4001", [](auto& r) { r.body = repeated("b", 4001); }, false},
        {"body of spaces", [](auto& r) { r.body = "    "; }, false},
        {"app message of five digits",
         [](auto& r) { r.destination = Destination::appMessage("12345"); }, true},
        {"app message with a letter",
         [](auto& r) { r.destination = Destination::appMessage("12a45"); }, false},
        {"empty app message", [](auto& r) { r.destination = Destination::appMessage(""); }, false},
        {"app message of 33 digits",
         [](auto& r) { r.destination = Destination::appMessage(repeated("1", 33)); }, false},
        {"conversation without turn",
         [](auto& r) { r.destination = Destination::workspaceConversation("p1", std::nullopt); },
         true},
        {"turn of 513",
         [](auto& r) {
             // A turn may be absent, but one that is given has to meet the identifier rules:
             // empty, 513 long or broken over lines is refused.
             r.destination = Destination::workspaceConversation("p1", repeated("t", 513));
         },
         false},
        {"turn with a line break",
         [](auto& r) { r.destination = Destination::workspaceConversation("p1", "a\nb"); }, false},
        {"empty turn",
         [](auto& r) { r.destination = Destination::workspaceConversation("p1", ""); }, false},
        {"project of 201",
         [](auto& r) { r.destination = Destination::workspaceExport(repeated("p", 201), "j"); },
         false},
        {"reveal a relative path",
         [](auto& r) { r.destination = Destination::revealFile("Movies/a.mp4"); }, false},
        {"support", [](auto& r) { r.destination = Destination::of(Destination::Kind::support); },
         true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh request, so no change leaks into the next one.
        ScheduleSystemNotificationRequest request = validRequest();
        c.change(request);
        if (c.valid) {
            EXPECT_NO_THROW(SystemNotificationContract::validate(request)) << c.name;
        } else {
            try {
                SystemNotificationContract::validate(request);
                ADD_FAILURE() << c.name << " validated";
            } catch (const SystemNotificationFailure& failure) {
                // Every broken rule gives the same failure, so callers cannot tell from it which
                // field was wrong.
                EXPECT_EQ(failure, SystemNotificationFailure::invalidArgument()) << c.name;
                EXPECT_EQ(failure.message, "系统通知内容无效。");
            }
        }
    }
}

TEST(SystemNotificationContract, PostedUserInfoCarriesRouteValueAndContextOnlyWhenPresent) {
    ScheduleSystemNotificationRequest request = validRequest();
    const auto info = MirelSystemNotificationMetadata::userInfo(request);
    EXPECT_EQ(info.at("mirelNotificationKind"), "export_completed");
    EXPECT_EQ(info.at("mirelNotificationRoute"), "reveal_file");
    // The path travels as a file URL, and the click side accepts no other scheme for this route.
    EXPECT_EQ(info.at("mirelNotificationRouteValue"), "file:///home/ada/Movies/Clip.mp4");
    // An absent context leaves its key out altogether; it is not sent as an empty string.
    EXPECT_FALSE(info.contains("mirelNotificationRouteContextValue"));

    request.destination = Destination::workspaceExport("p1", std::nullopt);
    EXPECT_FALSE(MirelSystemNotificationMetadata::userInfo(request).contains(
        "mirelNotificationRouteContextValue"));
    request.destination = Destination::of(Destination::Kind::support);
    // Support has neither a value nor a context, which leaves just the kind and the route.
    EXPECT_EQ(MirelSystemNotificationMetadata::userInfo(request).size(), 2u);
    EXPECT_EQ(MirelSystemNotificationMetadata::threadIdentifier(
                  MirelSystemNotificationKind::agentNeedsAttention),
              "mirel.system.agent_needs_attention");
    // Trimming serves validation only: the system identifier keeps the spaces, so "abc" and "  abc
    // " name different notifications.
    EXPECT_EQ(MirelSystemNotificationMetadata::systemIdentifier("  abc  "), "mirel.system.  abc  ");
}

TEST(SystemNotificationContract, ClicksRebuildDestinationsAndWidenBareWorkspaces) {
    using Info = std::map<std::string, std::string>;
    // Uses the category of posted system notifications unless a test passes another, because the
    // category decides which keys are read.
    const auto click = [](Info info, std::string_view category = "mirel.system-notification") {
        return MirelSystemNotificationMetadata::destinationOfClick(category, info);
    };
    EXPECT_EQ(click({{"mirelNotificationRoute", "workspace_conversation"},
                     {"mirelNotificationRouteValue", "p1"}}),
              Destination::workspaceConversation("p1", std::nullopt));
    // A route that needs a value gives no destination without one, and neither does an unknown
    // route.
    EXPECT_EQ(click({{"mirelNotificationRoute", "app_message"}}), std::nullopt);
    EXPECT_EQ(click({{"mirelNotificationRoute", "reveal_file"},
                     {"mirelNotificationRouteValue", "https://example.com/a.mp4"}}),
              std::nullopt);
    EXPECT_EQ(click({{"mirelNotificationRoute", "nowhere"}}), std::nullopt);
    // A bare workspace route names only the project, so the kind picks the more exact place:
    // agent_failed leads to the conversation and export_failed to the export. A completed export
    // is not widened and stays on the workspace.
    EXPECT_EQ(click({{"mirelNotificationRoute", "workspace"},
                     {"mirelNotificationRouteValue", "p1"},
                     {"mirelNotificationKind", "agent_failed"}}),
              Destination::workspaceConversation("p1", std::nullopt));
    EXPECT_EQ(click({{"mirelNotificationRoute", "workspace"},
                     {"mirelNotificationRouteValue", "p1"},
                     {"mirelNotificationKind", "export_failed"}}),
              Destination::workspaceExport("p1", std::nullopt));
    EXPECT_EQ(click({{"mirelNotificationRoute", "workspace"},
                     {"mirelNotificationRouteValue", "p1"},
                     {"mirelNotificationKind", "export_completed"}})
                  ->kind,
              Destination::Kind::workspace);
    // This category has its own key for the message and needs no route.
    EXPECT_EQ(click({{"mirelAppMessageID", "42"}}, "mirel.app-message"),
              Destination::appMessage("42"));
    // The route alone would be valid; the unknown category is what rejects the click.
    EXPECT_EQ(click({{"mirelNotificationRoute", "support"}}, "other.category"), std::nullopt);
}

TEST(SystemNotificationContract, DestinationJSONHasExactlyOneCase) {
    const auto decode = [](std::string_view text) {
        return Destination::fromJSON(scene::LosslessJSONValueCodec::decode(text));
    };
    try {
        // Both keys are known cases, so the decoder cannot choose and must fail rather than take
        // the first.
        decode(R"({"support":{},"updates":{}})");
        ADD_FAILURE() << "two cases decoded";
    } catch (const scene::JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.description, "Invalid number of keys found, expected one.");
    }
    // The unknown key "extra" does not count towards the single case, and the missing second field
    // decodes as absent.
    EXPECT_EQ(decode(R"({"workspaceExport":{"projectID":"p1"},"extra":1})"),
              Destination::workspaceExport("p1", std::nullopt));
    // Encoding and decoding must give back an equal value, also for a path with a space and for a
    // case that has no fields.
    for (const Destination& destination :
         {Destination::appMessage("7"), Destination::workspaceConversation("p", "t"),
          Destination::revealFile("/tmp/a b.mp4"), Destination::of(Destination::Kind::updates)}) {
        EXPECT_EQ(Destination::fromJSON(destination.toJSON()), destination);
    }
    const ScheduleSystemNotificationRequest request = validRequest();
    EXPECT_EQ(ScheduleSystemNotificationRequest::fromJSON(request.toJSON()), request);
}

}  // namespace
}  // namespace mirel::notifications
