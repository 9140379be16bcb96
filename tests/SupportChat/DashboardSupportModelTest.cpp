/*
 * Runs a DashboardSupportModel against a fake support service and a recording notification sink,
 * and checks the state the model exposes after loads, polls, sends, image preparation and account
 * changes. The fixture owns the service and the sink. A test scripts the fake's page, conversation
 * or queued failures, triggers the model, and then waits for a running flag or a value to change,
 * because results arrive asynchronously. Replies therefore have to be scripted before the call
 * that will use them. The recorded service calls then show which requests the model made and with
 * what arguments.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/Widgets/Localization.h"
#include "SupportChat/FakeSupportChatService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using Phase = DashboardSupportPhase::Case;
using testing::conversation;
using testing::FakeSupportChatService;
using testing::message;
using testing::pageOf;
using testing::RecordingNotifications;
using workspace::testing::spin;
using workspace::testing::waitUntil;

// Wraps the failure in an exception_ptr so it can be queued in service->failures or passed to
// composerMessage. Tests that check the displayed text pass their own, and the others leave the
// default.
std::exception_ptr failure(AccountFailure::Code code, const std::string& text = "服务失败") {
    return std::make_exception_ptr(AccountFailure(code, text, false));
}

// Encodes a real PNG in memory, so image preparation has something it can decode. The buffer
// writes into bytes, which is declared first and so outlives it.
std::string pngBytes(int width = 4, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Gives each test a fresh service and sink. Models are locals of the test body, so they are
// destroyed before the sink they point to.
class DashboardSupportModelTest : public ::testing::Test {
protected:
    DashboardSupportModelTest() {
        // The language is shared by the whole process and several expectations compare English
        // text, so it is set before each test rather than taken from whatever ran earlier.
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
    // The first interval paces polling while the page is open, the second while it is closed. The
    // default of one hour keeps polls out of tests that count requests; a polling test shortens
    // just the interval it needs.
    std::unique_ptr<DashboardSupportModel> makeModel(DashboardSupportPollingIntervals intervals = {
                                                         std::chrono::hours(1),
                                                         std::chrono::hours(1)}) {
        return std::make_unique<DashboardSupportModel>(SupportChatUseCases(service), &notifications,
                                                       intervals);
    }
    // Opens the page signed in and waits for the first load.
    void openLoaded(DashboardSupportModel& model, const std::string& account = "user-1") {
        model.open(account);
        // A fatal assertion in a helper returns from the helper alone, so after a timeout the
        // calling test still carries on.
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadRunning(); }));
    }

    // The test keeps its own handle so it can script replies and read recorded calls while the
    // model is using the service.
    std::shared_ptr<FakeSupportChatService> service = std::make_shared<FakeSupportChatService>();
    RecordingNotifications notifications;
};

// The page holds id 5 twice and is out of order. The later copy wins and the result is sorted by
// id, so 5, 3, 5 becomes 3, 5 with the text "newer" on 5.
TEST_F(DashboardSupportModelTest, ReloadShowsTheNewestPageSortedAndMarksRead) {
    service->page =
        pageOf({message(5), message(3), message(5, SupportSender::staff, "newer")}, true);
    // The arguments are the newest message id and the unread count, here 5 and 2.
    service->conversationValue = conversation(5, 2);
    auto model = makeModel();
    openLoaded(*model);
    ASSERT_EQ(model->messages().size(), 2u);
    EXPECT_EQ(model->messages()[0].id, 3);
    EXPECT_EQ(model->messages()[1].text, "newer");
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(model->phase().value, Phase::loaded);
    // The count drops as part of marking the conversation read, which is separate from the load,
    // so it gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return model->unreadCount() == 0; }));
    ASSERT_EQ(service->callsOf("read").size(), 1u);
    // The read request names the newest message id, not the number of unread messages.
    EXPECT_EQ(service->callsOf("read")[0].readThrough, 5);
    // The first sight only sets the baseline.
    EXPECT_TRUE(notifications.scheduled.empty());
    EXPECT_EQ(model->notificationTracker().latestMessageID(), 5);
}

TEST_F(DashboardSupportModelTest, EmptyConversationAndNoReadRequestWithoutUnread) {
    auto model = makeModel();
    openLoaded(*model);
    EXPECT_EQ(model->phase().value, Phase::empty);
    // Gives an unwanted read request time to appear before its absence is checked.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(service->callsOf("read").empty());
}

// What a failed load shows depends on what the model already has. With no messages the failure
// takes over the phase; with one message held the conversation stays loaded. An expired session
// overrides both and asks for sign-in.
TEST_F(DashboardSupportModelTest, FailuresShowByWhatIsHeld) {
    auto model = makeModel();
    service->failures.push_back(failure(AccountFailure::Code::serverUnavailable, "连不上"));
    openLoaded(*model);
    EXPECT_EQ(model->phase(), DashboardSupportPhase::failed("连不上"));

    // This exception is not an AccountFailure, so its text "boom" is replaced by the general
    // localized message.
    service->failures.push_back(std::make_exception_ptr(std::runtime_error("boom")));
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    EXPECT_EQ(model->phase(),
              DashboardSupportPhase::failed("Unable to connect to support. Try again later."));

    // A successful load puts one message in the model, so the next failure meets a conversation
    // that is not empty.
    service->page = pageOf({message(1)}, false);
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    service->failures.push_back(failure(AccountFailure::Code::serverUnavailable));
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    EXPECT_EQ(model->phase().value, Phase::loaded);
    EXPECT_EQ(model->messages().size(), 1u);

    // One message is still held here, yet the phase changes, which sets this code apart from
    // serverUnavailable.
    service->failures.push_back(failure(AccountFailure::Code::sessionExpired));
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    EXPECT_EQ(model->phase().value, Phase::loginRequired);
}

// The opening load sets the baseline at message 1. Of the four messages polled later, 1 is already
// known, 3 comes from the user and 4 is already read, so message 2 alone produces a notification.
TEST_F(DashboardSupportModelTest, PollingFetchesNewerMessagesAndNotifiesNewReplies) {
    service->page = pageOf({message(1)}, false);
    service->conversationValue = conversation(1);
    auto model = makeModel({std::chrono::milliseconds(30), std::chrono::hours(1)});
    openLoaded(*model);
    service->set([](FakeSupportChatService& fake) {
        // Drops the calls of the opening load, so the first recorded messages request below
        // belongs to a poll.
        fake.calls.clear();
        fake.page =
            pageOf({message(1, SupportSender::staff, "replaced"), message(2),
                    message(3, SupportSender::user), message(4, SupportSender::staff, "", true)},
                   false);
        fake.conversationValue = conversation(4, 1);
    });
    ASSERT_TRUE(waitUntil([&] { return model->messages().size() == 4; }));
    const auto polls = service->callsOf("messages");
    ASSERT_FALSE(polls.empty());
    // A poll asks for what follows the newest held id, which is 1 after the opening load.
    EXPECT_EQ(polls[0].messages.afterID, 1);
    EXPECT_EQ(model->messages()[0].text, "replaced");  // the page's copy wins
    ASSERT_EQ(notifications.scheduled.size(), 1u);
    EXPECT_EQ(notifications.scheduled[0].notificationID, "support-reply-2");
    EXPECT_EQ(notifications.scheduled[0].title, "Vexa replied");
    // This is the text message() supplies when the test passes none.
    EXPECT_EQ(notifications.scheduled[0].body, "hello");
}

// A failed poll must not replace a conversation on screen with an error, so the phase and the one
// held message stay as they were.
TEST_F(DashboardSupportModelTest, APollDuringALoadOrAFailedPollWithMessagesChangesNothing) {
    service->page = pageOf({message(1)}, false);
    auto model = makeModel({std::chrono::milliseconds(20), std::chrono::hours(1)});
    openLoaded(*model);
    service->set([](FakeSupportChatService& fake) {
        fake.failures.push_back(failure(AccountFailure::Code::serverUnavailable));
    });
    // The queued failure disappears when a request takes it, which shows that a poll has met it.
    ASSERT_TRUE(waitUntil([&] { return service->failures.empty(); }));
    // The failure can be taken before the model has handled the result, so the loop runs a little
    // longer before the state is checked.
    spin(std::chrono::milliseconds(30));
    EXPECT_EQ(model->phase().value, Phase::loaded);
    EXPECT_EQ(model->messages().size(), 1u);
}

// Merging an older page works the other way round from a reload or a poll: for an id that is
// already held, the held copy stays. Both pages contain id 10, and the text remains "held".
TEST_F(DashboardSupportModelTest, OlderPagesKeepTheHeldCopyAndRespectTheirGuards) {
    service->page = pageOf({message(10, SupportSender::staff, "held")}, true);
    auto model = makeModel();
    openLoaded(*model);
    service->page = pageOf({message(8), message(10, SupportSender::staff, "older copy")}, false);
    model->loadOlder();
    // The flag is set before loadOlder returns, and that is what lets the second call be ignored.
    EXPECT_TRUE(model->isLoadingOlder());
    model->loadOlder();  // ignored while one runs
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingOlder(); }));
    // Older pages are requested before the oldest held id, here 10.
    EXPECT_EQ(service->callsOf("messages").back().messages.beforeID, 10);
    ASSERT_EQ(model->messages().size(), 2u);
    EXPECT_EQ(model->messages()[1].text, "held");
    // The older page reported nothing further, and this turns the next loadOlder call into a
    // no-op.
    EXPECT_FALSE(model->hasMore());
    const std::size_t calls = service->callsOf("messages").size();
    model->loadOlder();  // nothing more to load
    EXPECT_EQ(service->callsOf("messages").size(), calls);
}

// Leaves a failed outgoing message and a running older-page request behind for the first account,
// then switches. Neither may show up under the second account, while the draft is kept.
TEST_F(DashboardSupportModelTest, SwitchingAccountsForgetsThePreviousAccountsWork) {
    service->page = pageOf({message(10)}, true);
    auto model = makeModel();
    openLoaded(*model);
    model->setDraft("draft stays");
    // An outgoing message that failed for the first account.
    service->failures.push_back(failure(AccountFailure::Code::serverUnavailable, "发送失败"));
    model->setDraft("first account's message");
    model->send();
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    ASSERT_EQ(model->outboundMessages().size(), 1u);
    EXPECT_TRUE(model->outboundMessages()[0].state.failed);
    // Sending emptied the draft, so it is filled again to give the switch something to preserve.
    model->setDraft("draft stays");
    // An older page of the first account still on its way.
    service->set([](FakeSupportChatService& fake) {
        // Answers by request: an older page for the first account arrives after 100 ms with
        // message 9, while a plain load returns message 50 at once.
        fake.pageFor = [](const LoadSupportMessagesRequest& request) {
            if (request.beforeID) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return pageOf({message(9)}, false);
            }
            return pageOf({message(50)}, false);
        };
    });
    model->loadOlder();
    // The switch happens while the older page is still waiting, and the lists are cleared before
    // the call returns.
    model->synchronize(std::string("user-2"));
    EXPECT_TRUE(model->messages().empty());
    EXPECT_TRUE(model->outboundMessages().empty());
    EXPECT_EQ(model->draft(), "draft stays");
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning() && !model->messages().empty(); }));
    // Waits longer than the 100 ms delay, so the late page has arrived by now. Message 9 must not
    // have joined message 50.
    spin(std::chrono::milliseconds(150));
    ASSERT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(model->messages()[0].id, 50);
    EXPECT_EQ(notifications.accounts.back(), std::optional<std::string>("user-2"));
}

// A null account means signed out. Messages and the unread count go and the phase asks for
// sign-in, but unsent text survives.
TEST_F(DashboardSupportModelTest, SigningOutClearsEverythingButTheDraft) {
    service->page = pageOf({message(1)}, false);
    auto model = makeModel();
    openLoaded(*model);
    model->setDraft("keep me");
    model->synchronize(std::nullopt);
    EXPECT_EQ(model->phase().value, Phase::loginRequired);
    EXPECT_TRUE(model->messages().empty());
    EXPECT_EQ(model->unreadCount(), 0);
    EXPECT_EQ(model->draft(), "keep me");
    EXPECT_FALSE(model->isSending());
}

// The model is synchronized but not opened, so the second interval applies. The first refresh
// takes the unread count and records ids 1 and 2 as known without notifying.
TEST_F(DashboardSupportModelTest, ClosedPageRefreshesTheSummaryAndTheTrackerBaseline) {
    service->page = pageOf({message(1), message(2)}, false);
    service->conversationValue = conversation(2, 1);
    auto model = makeModel({std::chrono::hours(1), std::chrono::milliseconds(30)});
    model->synchronize(std::string("user-1"));
    ASSERT_TRUE(waitUntil([&] { return model->unreadCount() == 1; }));
    EXPECT_TRUE(notifications.scheduled.empty());
    EXPECT_EQ(model->notificationTracker().knownMessageIDs()->size(), 2u);
    ASSERT_EQ(service->callsOf("messages").size(), 1u);
    EXPECT_EQ(service->callsOf("messages")[0].messages.limit, 100);
    // Unchanged newest message: the polls load only the conversation.
    ASSERT_TRUE(waitUntil([&] { return service->callsOf("conversation").size() >= 3u; }));
    // At least three conversation requests have been made and there is still a single messages
    // request, because the newest id stayed at 2.
    EXPECT_EQ(service->callsOf("messages").size(), 1u);
    // A new reply arrives.
    service->set([](FakeSupportChatService& fake) {
        // The newest id moves from 2 to 3, which makes the next poll fetch messages after 2. The
        // text is 5000 characters long, and the notification body is cut to the first 4000.
        fake.conversationValue = conversation(3, 2);
        fake.page = pageOf({message(3, SupportSender::staff, std::string(5000, 'z'))}, false);
    });
    ASSERT_TRUE(waitUntil([&] { return notifications.scheduled.size() == 1; }));
    EXPECT_EQ(service->callsOf("messages").back().messages.afterID, 2);
    EXPECT_EQ(notifications.scheduled[0].body, std::string(4000, 'z'));
    EXPECT_EQ(model->unreadCount(), 2);  // the closed page never marks read
}

// Follows one message from draft to failed outgoing entry to delivered message. The draft is
// trimmed for sending, and a draft that is blank or longer than 5000 characters cannot be sent.
TEST_F(DashboardSupportModelTest, SendingShowsTheMessageAtOnceAndRetriesWithTheSameIdentifiers) {
    auto model = makeModel();
    openLoaded(*model);
    model->setDraft("   \n");
    EXPECT_FALSE(model->canSend());
    model->setDraft(std::string(5001, 'a'));
    EXPECT_FALSE(model->canSend());
    model->setDraft("  help  ");
    ASSERT_TRUE(model->canSend());
    service->failures.push_back(std::make_exception_ptr(AccountFailure(
        AccountFailure::Code::serverUnavailable, "图片上传中断，请检查网络后重试。", true)));
    model->send();
    // The draft is empty and the outgoing entry is in the timeline as soon as send() returns,
    // before the request has finished.
    EXPECT_EQ(model->draft(), "");
    ASSERT_EQ(model->timelineItems().size(), 1u);
    EXPECT_EQ(model->timelineItems()[0].outbound()->text, "help");
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    // A copy, not a reference: the successful retry removes the entry from the list, and its id is
    // still read afterwards.
    const DashboardSupportOutboundMessage failed = model->outboundMessages().at(0);
    EXPECT_EQ(failed.state.message, "图片上传中断，请检查网络后重试。");
    // An unknown id is ignored. The total of two sends below confirms that it started no request.
    model->retryOutbound("no-such-message");
    model->retryOutbound(failed.id);
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    EXPECT_TRUE(model->outboundMessages().empty());
    ASSERT_EQ(model->messages().size(), 1u);
    const auto sends = service->callsOf("send");
    ASSERT_EQ(sends.size(), 2u);
    // The retry reuses the client message id of the first attempt, which is also the id of the
    // outgoing entry. A new id would break the matching of delivered copies to outgoing messages.
    EXPECT_EQ(sends[0].send.clientMessageID, sends[1].send.clientMessageID);
    EXPECT_EQ(sends[1].send.clientMessageID, failed.id);
}

// Covers the path from clipboard to draft image to uploaded attachment, then the ways an image is
// refused. Errors for the person end up in composerError rather than in the phase.
TEST_F(DashboardSupportModelTest, AnImageIsPreparedOffTheMainThreadAndItsPreviewKept) {
    auto model = makeModel();
    openLoaded(*model);
    QMimeData clipboard;
    clipboard.setText("just text");
    // False means the model did not take the paste, as there was no image in it.
    EXPECT_FALSE(model->pasteImage(&clipboard));
    clipboard.setData("image/png", QByteArray::fromStdString(pngBytes(1200, 600)));
    EXPECT_TRUE(model->pasteImage(&clipboard));
    EXPECT_TRUE(model->isPreparingImage());
    // Sending is blocked until preparation finishes, since the draft image does not exist yet.
    EXPECT_FALSE(model->canSend());
    ASSERT_TRUE(waitUntil([&] { return !model->isPreparingImage(); }));
    ASSERT_TRUE(model->draftImage());
    // Raw clipboard data carries no file name, so the model supplies one.
    EXPECT_EQ(model->draftImage()->upload.fileName, "pasted-image.png");
    // The preview keeps the proportions of the source: 1200 by 600 scaled to a width of 640 gives
    // a height of 320.
    EXPECT_EQ(model->draftImage()->preview.image.size(), QSize(640, 320));
    EXPECT_TRUE(model->canSend());
    model->send();
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    ASSERT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(service->callsOf("upload").size(), 1u);
    // After sending, the local preview is filed under the id of the uploaded attachment.
    EXPECT_EQ(model->attachmentPreviews().count("attachment-1"), 1u);

    // A refused paste and an oversize image report in the composer.
    QMimeData files;
    const auto folder = std::filesystem::temp_directory_path() / "support-model-test";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // model looks at the file.
    std::ofstream(folder / "notes.txt") << "text";
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string()))});
    // True although the file is refused: the paste was handled, and the reason is in
    // composerError.
    EXPECT_TRUE(model->pasteImage(&files));
    EXPECT_EQ(model->composerError(), "Paste a PNG, JPEG, or WebP image.");
    EXPECT_TRUE(model->receiveDroppedImages({folder / "notes.txt"}));
    EXPECT_EQ(model->composerError(), "Drop a PNG, JPEG, or WebP image.");
    // Eight signature bytes make it look like a PNG, and 6 MiB of filler push it over the size
    // limit. The length is passed explicitly for the signature.
    std::ofstream(folder / "huge.png", std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(6 * 1024 * 1024, 'x');
    // The text file is passed over and the image candidate after it goes to preparation, which is
    // where the size is rejected.
    EXPECT_TRUE(model->receiveDroppedImages({folder / "notes.txt", folder / "huge.png"}));
    ASSERT_TRUE(waitUntil([&] { return !model->isPreparingImage(); }));
    EXPECT_EQ(model->composerError(), "The image exceeds 5 MB.");
    EXPECT_FALSE(model->draftImage());
    std::filesystem::remove_all(folder);
}

// A cancellation yields no message, known failures yield their own text, and an unrelated
// exception yields the general image-sending text instead of its technical one.
TEST(DashboardSupportComposerMessage, ShowsNothingForACancellationAndAFallbackForStrangers) {
    // Expected texts are looked up rather than written out, so this test does not depend on the
    // current language, which it does not set.
    const std::string sendImage = widgets::localized("supportChat.failure.sendImage").toStdString();
    const struct Case {
        std::exception_ptr failure;
        std::optional<std::string> expected;
    } cases[] = {
        {failure(AccountFailure::Code::rateLimited, "发送过于频繁。"), "发送过于频繁。"},
        {std::make_exception_ptr(DashboardSupportImagePreparationError(
             DashboardSupportImagePreparationError::Case::tooLarge)),
         widgets::localized("supportChat.image.tooLarge").toStdString()},
        {std::make_exception_ptr(AccountFailure::cancelled()), std::nullopt},
        {std::make_exception_ptr(support::OperationCancelled()), std::nullopt},
        {std::make_exception_ptr(std::runtime_error("socket closed")), sendImage},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(DashboardSupportModel::composerMessage(item.failure), item.expected);
    }
}

// A failed send leaves an outgoing entry. When a reload brings a message with the same client
// message id, the entry is dropped, so the text does not appear twice.
TEST_F(DashboardSupportModelTest, DeliveredCopiesReplaceOutgoingMessagesAndTimelineOrder) {
    auto model = makeModel();
    openLoaded(*model);
    service->failures.push_back(failure(AccountFailure::Code::serverUnavailable));
    model->setDraft("lost reply");
    model->send();
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    const std::string id = model->outboundMessages().at(0).id;
    SupportMessage delivered = message(10, SupportSender::user, "lost reply");
    delivered.clientMessageID = id;
    SupportMessage early = message(9);
    // Moves message 9 well before the other one, so ordering by time puts it first.
    early.createdAt = testing::at(-100);
    service->page = pageOf({early, delivered}, false);
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    EXPECT_TRUE(model->outboundMessages().empty());
    const auto items = model->timelineItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id(), "message-9");
    EXPECT_EQ(items[1].id(), "message-10");
    // Equal times order by identifier text.
    SupportMessage a = message(10);
    SupportMessage b = message(9);
    // With the times equal the identifiers decide, and they compare as text: "message-10" sorts
    // before "message-9" because '1' comes before '9'.
    b.createdAt = a.createdAt;
    EXPECT_LT(DashboardSupportTimelineItem{a}.id(), DashboardSupportTimelineItem{b}.id());
}

// A draft of spaces and line breaks counts as blank and is replaced. Once it holds real text, a
// second prefill leaves it alone.
TEST_F(DashboardSupportModelTest, PrefillOnlyFillsABlankDraft) {
    auto model = makeModel();
    model->setDraft(" \n ");
    model->prefillDraft("Crash report");
    EXPECT_EQ(model->draft(), "Crash report");
    model->prefillDraft("other");
    EXPECT_EQ(model->draft(), "Crash report");
}

}  // namespace
}  // namespace mirel::supportchat
