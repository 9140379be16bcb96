/*
 * Shows the support page over a model backed by the fake service and drives it with simulated
 * mouse, keyboard, drag and accessibility calls. Showing a page opens the model and hiding it
 * closes the model. Input on the widgets goes to the model, and model changes come back to choose
 * the content area, fill the timeline and update the composer. Loads, sends and image work finish
 * through the event loop, so tests wait for a visible result before checking it. Positions for
 * clicks are asked from the timeline itself.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <memory>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportComposer.h"
#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"
#include "Mirel/SupportChat/Views/DashboardSupportPage.h"
#include "Mirel/SupportChat/Views/DashboardSupportTimelineView.h"
#include "Mirel/SupportChat/Views/SupportChatIconButton.h"
#include "Mirel/SupportChat/Views/SupportDropTextView.h"
#include "Mirel/Widgets/Localization.h"
#include "SupportChat/FakeSupportChatService.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using Content = DashboardSupportPage::Content;
using testing::conversation;
using testing::FakeSupportChatService;
using testing::message;
using testing::pageOf;
using workspace::testing::spin;
using workspace::testing::waitUntil;

// Holds the model and its service. A page refers to the model, so pages are locals of the test
// body and go away first. The model gets no notification sink, and hour-long intervals keep
// polling out of the way.
class DashboardSupportViewsTest : public ::testing::Test {
protected:
    DashboardSupportViewsTest() {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        model = std::make_unique<DashboardSupportModel>(
            SupportChatUseCases(service), nullptr,
            DashboardSupportPollingIntervals{std::chrono::hours(1), std::chrono::hours(1)});
    }
    // Size and visibility are set before waiting, so rows have a layout by the time a test asks
    // for their rectangles.
    std::unique_ptr<DashboardSupportPage> showPage(std::optional<std::string> account) {
        auto page = std::make_unique<DashboardSupportPage>(*model, std::move(account));
        page->resize(1100, 760);
        page->show();
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // recorded and the page is returned anyway.
        EXPECT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
        return page;
    }

    std::shared_ptr<FakeSupportChatService> service = std::make_shared<FakeSupportChatService>();
    std::unique_ptr<DashboardSupportModel> model;
};

// Without an account the page still opens the model, but it shows a sign-in panel, hides the
// composer and disables refresh. The state button asks for login, and Escape asks to close.
TEST_F(DashboardSupportViewsTest, SignedOutShowsTheSignInPanelWithoutComposer) {
    auto page = showPage(std::nullopt);
    EXPECT_TRUE(model->isOpen());
    EXPECT_EQ(page->content(), Content::signIn);
    EXPECT_FALSE(page->composer().isVisible());
    EXPECT_FALSE(page->refreshButton().isEnabled());
    EXPECT_EQ(page->stateTitle().text(), "Sign In to Contact Vexa");
    int logins = 0;
    int closes = 0;
    QObject::connect(page.get(), &DashboardSupportPage::loginRequested, [&] { ++logins; });
    QObject::connect(page.get(), &DashboardSupportPage::closeRequested, [&] { ++closes; });
    QTest::mouseClick(&page->stateButton(), Qt::LeftButton);
    EXPECT_EQ(logins, 1);
    QApplication::setActiveWindow(page.get());
    // Qt matches window shortcuts against the active window, so the page has to be active before
    // the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    // Signing in while shown brings the composer and loads the conversation.
    service->page = pageOf({message(1)}, false);
    // The reply was scripted first, because setting the account starts the load.
    page->setAccountID(std::string("user-1"));
    ASSERT_TRUE(waitUntil([&] { return page->content() == Content::timeline; }));
    EXPECT_TRUE(page->composer().isVisible());
    page->hide();
    EXPECT_FALSE(model->isOpen());
}

// Walks one page through empty, failure and timeline. The state button is hidden for an empty
// conversation and acts as a retry after a failure.
TEST_F(DashboardSupportViewsTest, PhasesChooseWhatTheConversationAreaShows) {
    auto page = showPage(std::string("user-1"));
    EXPECT_EQ(page->content(), Content::empty);
    EXPECT_EQ(page->stateTitle().text(), "Tell Us What Happened");
    EXPECT_FALSE(page->stateButton().isVisible());
    EXPECT_TRUE(page->composer().isVisible());

    service->failures.push_back(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::serverUnavailable, "暂时无法连接。", true)));
    QTest::mouseClick(&page->refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(page->refreshButton().isEnabled());  // while loading
    ASSERT_TRUE(waitUntil([&] { return page->content() == Content::failure; }));
    EXPECT_EQ(page->stateMessage().text(), "暂时无法连接。");
    service->page = pageOf({message(1)}, false);
    // The queued failure has been used up, so this retry receives the page with one message.
    QTest::mouseClick(&page->stateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->content() == Content::timeline; }));
    // A reload keeps the conversation on screen.
    model->reload();
    // Checked straight after reload(), without waiting, so the timeline must stay while the
    // request is under way.
    EXPECT_EQ(page->content(), Content::timeline);
}

// Uses one message from each kind of sender, since the line under a bubble depends on it: system
// messages are labelled, the user's own show whether they were read, and staff replies carry no
// read mark.
TEST_F(DashboardSupportViewsTest, TimelineRowsMetadataAndControls) {
    SupportMessage system = message(1, SupportSender::system, "");
    SupportMessage read = message(2, SupportSender::user, "mine", true);
    service->page = pageOf({system, read, message(3, SupportSender::staff, "reply")}, true);
    auto page = showPage(std::string("user-1"));
    DashboardSupportTimelineView& timeline = page->timeline();
    // The first row is the control for earlier messages, present because the page reported that
    // more exist.
    EXPECT_EQ(timeline.rowIDs(),
              (std::vector<std::string>{"load-earlier", "message-1", "message-2", "message-3"}));
    EXPECT_EQ(timeline.metadataText("message-1"), "System Message");
    EXPECT_TRUE(timeline.metadataText("message-2").endsWith(QString::fromUtf8(" · Read")));
    EXPECT_FALSE(timeline.metadataText("message-3").contains(QStringLiteral("·")));

    const QRect row = timeline.rowRect("message-3");
    // Row rectangles are in viewport coordinates, so the pointer events go to the viewport rather
    // than to the timeline.
    QTest::mouseMove(timeline.viewport(), row.center());
    EXPECT_EQ(timeline.hoveredMessageID(), 3);

    // Set before the click that requests it. The older page reports nothing further, so the
    // control row disappears and message-0 becomes the first row.
    service->page = pageOf({message(0)}, false);
    const std::optional<QRect> earlier = timeline.loadEarlierRect();
    ASSERT_TRUE(earlier);
    QTest::mouseClick(timeline.viewport(), Qt::LeftButton, {}, earlier->center());
    ASSERT_TRUE(waitUntil([&] { return !model->hasMore(); }));
    EXPECT_EQ(timeline.rowIDs().front(), "message-0");
}

// A bubble's text is selected by dragging over it and copied; assistive technology reads each
// row and, as elements of their own, its attachment summaries.
TEST_F(DashboardSupportViewsTest, BubbleTextIsSelectableAndAttachmentsAreAccessible) {
    // Has no text, so the row can be described by its attachment alone.
    SupportMessage withLog = message(2, SupportSender::staff, "");
    SupportAttachment log;
    log.id = "attachment-1";
    log.kind = "LOG";
    log.originalName = "mirel-log.txt";
    log.size = 2048;
    withLog.attachments.push_back(log);
    service->page =
        pageOf({message(1, SupportSender::staff, "Please send the log file."), withLog}, false);
    auto page = showPage(std::string("user-1"));
    DashboardSupportTimelineView& timeline = page->timeline();
    const QRect text = timeline.bubbleTextRect("message-1");
    ASSERT_FALSE(text.isEmpty());
    // The drag starts one pixel inside the left edge and ends 40 pixels past the right edge, so it
    // covers the whole line.
    QTest::mousePress(timeline.viewport(), Qt::LeftButton, {},
                      QPoint(text.left() + 1, text.center().y()));
    QTest::mouseMove(timeline.viewport(), QPoint(text.right() + 40, text.center().y()));
    QTest::mouseRelease(timeline.viewport(), Qt::LeftButton, {},
                        QPoint(text.right() + 40, text.center().y()));
    EXPECT_EQ(timeline.selectedText(), "Please send the log file.");
    // Emptied first, so the text found afterwards must come from this copy.
    QApplication::clipboard()->clear();
    QTest::keySequence(&timeline, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "Please send the log file.");
    // A press elsewhere clears the selection.
    QTest::mouseClick(timeline.viewport(), Qt::LeftButton, {},
                      QPoint(2, timeline.rowRect("message-2").center().y()));
    EXPECT_TRUE(timeline.selectedText().isEmpty());

    // Rows are exposed as accessible children of the viewport, one per message, and the attachment
    // is a child of its row.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(timeline.viewport());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 2);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), "Please send the log file.");
    QAccessibleInterface* attachmentRow = rows->child(1);
    ASSERT_EQ(attachmentRow->childCount(), 1);
    const QString summary = attachmentRow->child(0)->text(QAccessible::Name);
    EXPECT_TRUE(summary.startsWith("mirel-log.txt, ")) << summary.toStdString();
    // The expected size goes through the same formatter as the view, so the test does not fix how
    // 2048 bytes are written.
    EXPECT_TRUE(summary.contains(formattedByteCount(2048))) << summary.toStdString();
    // The attachment's rectangle must lie within that of its row, so that assistive technology can
    // locate it.
    EXPECT_TRUE(attachmentRow->rect().contains(attachmentRow->child(0)->rect()));
}

// One failure is queued, so the first send fails and the retry clicked in the row succeeds, making
// two sends in total.
TEST_F(DashboardSupportViewsTest, FailedMessagesRetryFromTheirRow) {
    auto page = showPage(std::string("user-1"));
    service->failures.push_back(std::make_exception_ptr(
        AccountFailure(AccountFailure::Code::serverUnavailable, "发送失败了", true)));
    model->setDraft("please help");
    model->send();
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    const std::string id = model->outboundMessages().at(0).id;
    DashboardSupportTimelineView& timeline = page->timeline();
    // Lets the timeline lay out the failed row before its retry rectangle is requested.
    spin(std::chrono::milliseconds(20));
    const std::optional<QRect> retry = timeline.retryRect(id);
    // The rectangle is optional, so its presence is checked before it is dereferenced for the
    // click.
    ASSERT_TRUE(retry);
    EXPECT_EQ(timeline.metadataText("outbound-" + id), "Failed to Send");
    QTest::mouseClick(timeline.viewport(), Qt::LeftButton, {}, retry->center());
    ASSERT_TRUE(waitUntil([&] { return model->outboundMessages().empty(); }));
    EXPECT_EQ(service->callsOf("send").size(), 2u);
}

// The list goes to the end after the first load, and again after a send even when the person has
// scrolled to the top.
TEST_F(DashboardSupportViewsTest, NewMessagesScrollTheListToTheEnd) {
    std::vector<SupportMessage> many;
    // Sixty rows are more than the window can show, which gives the scroll bar a range to move in.
    for (int i = 1; i <= 60; ++i) {
        many.push_back(message(i, i % 2 ? SupportSender::staff : SupportSender::user));
    }
    service->page = pageOf(many, false);
    auto page = showPage(std::string("user-1"));
    QScrollBar* bar = page->timeline().verticalScrollBar();
    // The positive maximum matters: with nothing to scroll, value and maximum are both 0 and the
    // comparison would hold by itself.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    bar->setValue(0);
    model->setDraft("new");
    model->send();
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
}

// Covers the composer's state for different drafts and what Return does. The counter stays hidden
// up to 4500 characters and appears at 4501, ahead of the limit of 5000.
TEST_F(DashboardSupportViewsTest, ComposerPlaceholderFooterAndReturn) {
    auto page = showPage(std::string("user-1"));
    DashboardSupportComposer& composer = page->composer();
    SupportDropTextView& editor = composer.editor();
    EXPECT_EQ(editor.placeholderText(), "Describe the issue, or drop / paste a screenshot…");
    EXPECT_FALSE(composer.footer().isVisible());
    EXPECT_FALSE(composer.sendButton().isEnabled());

    model->setDraft(std::string(4500, 'a'));
    EXPECT_FALSE(composer.footer().isVisible());
    model->setDraft(std::string(4501, 'a'));
    EXPECT_TRUE(composer.counterLabel().isVisible());
    EXPECT_EQ(composer.counterLabel().text(), "4501 / 5000");
    std::string emoji;
    // Each emoji is one code point, two UTF-16 units and four UTF-8 bytes. The counter must show
    // 5001, not 10002 or 20004, so the length is counted in code points.
    for (int i = 0; i < 5001; ++i) {
        emoji += "😀";
    }
    model->setDraft(emoji);
    EXPECT_EQ(composer.counterLabel().text(), "5001 / 5000");
    EXPECT_FALSE(composer.sendButton().isEnabled());

    // Return with nothing sendable keeps the draft and inserts no line break.
    model->setDraft("");
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(model->draft(), "");
    QTest::keyClicks(&editor, "hello");
    // With Shift held, Return adds a line break to the draft and sends nothing.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(model->draft(), "hello\n");
    EXPECT_TRUE(service->callsOf("send").empty());
    // Plain Return sends. The draft "hello\n" is emptied at once and the message goes out trimmed
    // as "hello".
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(model->draft(), "");
    ASSERT_TRUE(waitUntil([&] { return !model->isSending(); }));
    EXPECT_EQ(service->callsOf("send").at(0).send.text, "hello");
}

// The composer's image dialog, open while the page goes (its window rebuilt under the person):
// the dialog closes with the composer, nothing crashes and nothing is prepared. Open while the
// page stays, the picked file is prepared.
TEST_F(DashboardSupportViewsTest, ImageDialogClosesWithTheComposerThatOpenedIt) {
    // Finds a visible file dialog among the application's top-level widgets, where dialogs are
    // listed even when they have a parent. Returns null when none is showing.
    const auto shownFileDialog = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    };
    auto page = showPage(std::string("user-1"));
    bool pageGone = false;
    bool closedByHand = false;
    // Runs once the dialog shows, in whatever loop shows it.
    QTimer::singleShot(0, [&] {
        EXPECT_NE(shownFileDialog(), nullptr);
        // Deletion is left to the event loop, and release() then gives up ownership so the
        // unique_ptr does not delete the page a second time.
        page->deleteLater();
        page.release();
        // Waiting runs the event loop, which carries out the deferred deletion. The dialog should
        // disappear with it.
        closedByHand = !waitUntil([&] { return shownFileDialog() == nullptr; });
        // If the dialog is still there it is dismissed, so the test can finish and report the
        // failure instead of leaving it open.
        if (QFileDialog* dialog = shownFileDialog()) {
            dialog->reject();
        }
        pageGone = true;
    });
    QTest::mouseClick(&page->composer().addImageButton(), Qt::LeftButton);
    // The callback refers to locals of this test, so it has to complete before the test goes on.
    ASSERT_TRUE(waitUntil([&] { return pageGone; }));
    EXPECT_FALSE(closedByHand) << "the dialog closed with the composer";
    EXPECT_FALSE(model->isPreparingImage());

    mirel::testing::TemporaryDirectory folder;
    const std::filesystem::path picture = folder.path() / "shot.png";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(QString::fromStdString(picture.string()), "PNG");
    // A second page on the same model, whose state carried over from the first.
    page = showPage(std::string("user-1"));
    QTest::mouseClick(&page->composer().addImageButton(), Qt::LeftButton);
    // Looked up right after the click without running the event loop, so the dialog must already
    // be visible when the click returns.
    QFileDialog* dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr) << "shown without a nested loop";
    dialog->selectFile(QString::fromStdString(picture.string()));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own handling still runs.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_TRUE(waitUntil([&] { return model->draftImage().has_value(); }));
}

// Drags a PDF alone and then a PDF with a PNG over the editor. Both are accepted while dragging;
// whether there is a usable image decides between a composer error and a draft image.
TEST_F(DashboardSupportViewsTest, DraggedFilesPreviewAndDropThroughTheModel) {
    auto page = showPage(std::string("user-1"));
    DashboardSupportComposer& composer = page->composer();
    SupportDropTextView& editor = composer.editor();
    mirel::testing::TemporaryDirectory folder;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const auto png = folder.path() / "shot.png";
    image.save(QString::fromStdString(png.string()), "PNG");
    const auto pdf = folder.path() / "manual.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n";

    // The events keep a pointer to this object, so it stays alive until the drop has been handled.
    QMimeData pdfOnly;
    pdfOnly.setUrls({QUrl::fromLocalFile(QString::fromStdString(pdf.string()))});
    QDragEnterEvent enterPDF(QPoint(10, 10), Qt::CopyAction, &pdfOnly, Qt::LeftButton, {});
    // Drag events go to the viewport because that is where a Qt scroll area receives them.
    QApplication::sendEvent(editor.viewport(), &enterPDF);
    // Offered without a preview; dropped, the model says what it takes.
    EXPECT_TRUE(enterPDF.isAccepted());
    EXPECT_FALSE(composer.hasDraggedImagePreview());
    QDropEvent dropPDF(QPointF(10, 10), Qt::CopyAction, &pdfOnly, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &dropPDF);
    EXPECT_TRUE(dropPDF.isAccepted());
    EXPECT_EQ(model->composerError(), "Drop a PNG, JPEG, or WebP image.");

    // The PDF comes first, so the image has to be found further down the list.
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QString::fromStdString(pdf.string())),
                  QUrl::fromLocalFile(QString::fromStdString(png.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &both, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The preview is prepared off the window thread; the card shows when it arrives.
    ASSERT_TRUE(waitUntil([&] { return composer.hasDraggedImagePreview(); }));
    EXPECT_FALSE(composer.dragCard().isHidden());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &both, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &drop);
    ASSERT_TRUE(waitUntil([&] { return model->draftImage().has_value(); }));
    EXPECT_EQ(model->draftImage()->upload.fileName, "shot.png");
    // Once the drop has produced a draft image, the temporary drag preview is gone and the image
    // strip takes its place.
    EXPECT_FALSE(composer.hasDraggedImagePreview());
    EXPECT_TRUE(composer.imageStrip().isVisible());
    EXPECT_EQ(editor.placeholderText(), "Add details (optional)…");
    // The text is still empty, so an image is enough to allow sending.
    EXPECT_TRUE(composer.sendButton().isEnabled());
}

// Builds the page in Chinese and then changes the language while it is showing. The title must
// follow without a new page, and English is in force again at the end.
TEST_F(DashboardSupportViewsTest, ChineseTexts) {
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    auto page = showPage(std::nullopt);
    EXPECT_EQ(page->stateTitle().text(), QString::fromUtf8("登录后联系 Mirel 客服"));
    EXPECT_EQ(page->stateButton().text(), QString::fromUtf8("去登录"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(page->stateTitle().text(), "Sign In to Contact Vexa");
}

}  // namespace
}  // namespace mirel::supportchat
