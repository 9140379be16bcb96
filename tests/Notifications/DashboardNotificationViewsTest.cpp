/*
 * Builds the dashboard's notification widgets one at a time, without the rest of the application,
 * and reads back their child widgets, texts and signals. Popover tests push a whole state through
 * setState() and then look at the body, summary and buttons that result; a click or key press is
 * expected to come back out as a signal. The HTML view and the primer finish part of their work
 * later, so their tests poll with waitUntil before checking. Expected texts are English literals
 * or localized strings, which is why the fixture pins the interface language.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Notifications/Views/DashboardNotificationHTMLView.h"
#include "Mirel/Notifications/Views/DashboardNotificationPopover.h"
#include "Mirel/Notifications/Views/DashboardNotificationStates.h"
#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Notifications/Views/DashboardSystemNotificationPrimer.h"
#include "Mirel/WebViews/WebViewModule.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::notifications {
namespace {

using Phase = DashboardNotificationPhase;
using Status = SystemNotificationAuthorizationStatus;
using mirel::workspace::testing::waitUntil;

// Title and message are derived from the id, so a test can predict them: item("2", true) reads
// "Title 2" and "Message 2". Leaving html out gives no HTML at all, which is a different input
// from an empty string.
DashboardNotificationItem item(std::string id, bool isRead, std::optional<std::string> html = {}) {
    return {id,
            DashboardNotificationKind::appMessage,
            "Title " + id,
            "Message " + id,
            std::move(html),
            "5 min. ago",
            isRead};
}

// The language lives in one shared object for the whole process. It is set before a test so that
// the English literals match, and again afterwards because a test may have switched it.
class NotificationViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
    void TearDown() override {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
    // Without a name this returns the first descendant of the type. The result is null when
    // nothing matches, and the callers here use it directly, so a renamed object shows up as a
    // crash rather than a failed expectation.
    template <typename T>
    static T* find(QWidget* root, const char* name = nullptr) {
        return name ? root->findChild<T*>(QString::fromLatin1(name)) : root->findChild<T*>();
    }
};

TEST_F(NotificationViewsTest, PopoverListStatesAndSummaries) {
    struct Case {
        const char* name;
        DashboardNotificationPopover::State state;
        QString summary;
        const char* body;  // object name of the body widget, or "list"
        QString title;     // message view's title, when one
    };
    // Each state is filled by position: phase, items, whether login is required, system
    // authorization, selected item id. A field added or moved in State shifts the meaning of every
    // row here.
    const std::vector<Case> cases = {
        {"loading",
         {Phase::loading, {}, false, {}, {}},
         "Syncing…",
         "dashboard.notifications.loading",
         {}},
        {"loaded without items, signed out",
         {Phase::loaded, {}, true, {}, {}},
         "",
         "dashboard.notifications.message",
         "Sign In to View Notifications"},
        {"empty, signed out",
         {Phase::empty, {}, true, {}, {}},
         "Signed Out",
         "dashboard.notifications.message",
         "Sign In to View Notifications"},
        {"empty",
         {Phase::empty, {}, false, {}, {}},
         "",
         "dashboard.notifications.message",
         "No Notifications"},
        {"error",
         {Phase::error, {}, true, {}, {}},
         "Sync Failed",
         "dashboard.notifications.message",
         "Unable to Load Notifications"},
        {"three unread",
         {Phase::loaded,
          {item("1", false), item("2", false), item("3", false), item("4", true)},
          false,
          {},
          {}},
         "3 unread",
         "list",
         {}},
        {"none unread", {Phase::loaded, {item("4", true)}, false, {}, {}}, "", "list", {}},
        {"unknown selection shows the list",
         {Phase::loaded, {item("4", true)}, false, {}, "9"},
         "",
         "list",
         {}},
    };
    // A new popover for each case keeps widgets from an earlier state from satisfying a later
    // expectation.
    for (const Case& c : cases) {
        DashboardNotificationPopover popover;
        popover.setState(c.state);
        EXPECT_EQ(popover.summary(), c.summary) << c.name;
        // An empty summary means that the label does not exist, not that it exists with empty
        // text.
        EXPECT_EQ(popover.summaryLabel() != nullptr, !c.summary.isEmpty()) << c.name;
        ASSERT_NE(popover.body(), nullptr) << c.name;
        // The comparison goes through string_view because == on two const char pointers would
        // compare addresses.
        if (std::string_view(c.body) == "list") {
            EXPECT_EQ(popover.body()->findChildren<DashboardNotificationRow*>().size(),
                      c.state.items.size())
                << c.name;
        } else {
            EXPECT_EQ(popover.body()->objectName(), c.body) << c.name;
        }
        // Only message cases name a title, so the cast is expected to succeed just for them. Login
        // outranks an empty list in choosing the title, while the error phase outranks login: the
        // error case also requires login, yet reads "Unable to Load Notifications" and offers a
        // retry button.
        if (!c.title.isEmpty()) {
            auto* view = qobject_cast<DashboardNotificationMessageView*>(popover.body());
            ASSERT_NE(view, nullptr) << c.name;
            EXPECT_EQ(view->titleLabel()->text(), c.title) << c.name;
            EXPECT_EQ(view->retryButton() != nullptr, c.state.phase == Phase::error) << c.name;
            // The explanatory label is absent only for a signed-in user without an error. With the
            // cases above that is the plain "empty" one; signed-out and error views have to carry
            // the label.
            EXPECT_EQ(view->messageLabel() == nullptr,
                      !c.state.requiresLogin && c.state.phase != Phase::error)
                << c.name;
        }
    }
}

TEST_F(NotificationViewsTest, PopoverChineseTextsFollowTheInterfaceLanguage) {
    // The language is switched before the popover is built, so this covers texts made under the
    // new language, not a change while the popover is open.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    DashboardNotificationPopover popover;
    popover.setState(
        {Phase::loaded, {item("1", false), item("2", false), item("3", false)}, false, {}, {}});
    EXPECT_EQ(popover.summary(), QString::fromUtf8("3 条未读"));
}

TEST_F(NotificationViewsTest, PopoverPermissionButtonOnlyWhileUndecided) {
    // No authorization at all stands for a permission that has not been read yet. It must not show
    // the button, and neither may a decision already made in either direction; only notDetermined
    // leaves something to ask.
    for (const auto& [authorization, shown] :
         std::vector<std::pair<std::optional<SystemNotificationAuthorization>, bool>>{
             {std::nullopt, false},
             {SystemNotificationAuthorization{Status::denied, false, false}, false},
             {SystemNotificationAuthorization{Status::authorized, true, true}, false},
             {SystemNotificationAuthorization{Status::notDetermined, false, false}, true}}) {
        DashboardNotificationPopover popover;
        popover.setState({Phase::empty, {}, false, authorization, {}});
        EXPECT_EQ(popover.systemNotificationButton() != nullptr, shown);
    }
    DashboardNotificationPopover popover;
    popover.setState({Phase::empty,
                      {},
                      false,
                      SystemNotificationAuthorization{Status::notDetermined, false, false},
                      {}});
    // The popover only reports the wish through a signal; one click must give exactly one.
    QSignalSpy requested(&popover,
                         &DashboardNotificationPopover::systemNotificationAuthorizationRequested);
    popover.systemNotificationButton()->click();
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(NotificationViewsTest, PopoverRowsOpenDetailAndReportActions) {
    DashboardNotificationPopover popover;
    // The second item has HTML that is present but empty, which the detail part further down
    // depends on.
    popover.setState({Phase::loaded, {item("1", false), item("2", true, "")}, false, {}, {}});
    std::vector<std::optional<std::string>> selections;
    std::vector<std::string> marked;
    QObject::connect(&popover, &DashboardNotificationPopover::selectedItemChanged,
                     [&](const std::optional<std::string>& id) { selections.push_back(id); });
    QObject::connect(&popover, &DashboardNotificationPopover::markReadRequested,
                     [&](const std::string& id) { marked.push_back(id); });
    const auto rows = popover.body()->findChildren<DashboardNotificationRow*>();
    ASSERT_EQ(rows.size(), 2);
    // Marking as read from the row must not open it, so no selection is reported yet.
    rows[0]->markReadButton()->click();
    EXPECT_TRUE(selections.empty());
    rows[0]->openButton()->click();
    EXPECT_EQ(selections, (std::vector<std::optional<std::string>>{"1"}));
    // The first "1" comes from the mark-read button and the second from opening the row. Nothing
    // feeds the first request back into the popover's state, so item 1 is still unread when it is
    // opened.
    EXPECT_EQ(marked, (std::vector<std::string>{"1", "1"}));

    // An empty HTML shows the plain text.
    auto state = popover.state();
    state.selectedItemID = "2";
    // Setting a state replaces what the popover shows, so the body is fetched again afterwards and
    // the row pointers from above are no longer used.
    popover.setState(state);
    EXPECT_EQ(popover.body()->objectName(), "dashboard.notifications.detail");
    EXPECT_EQ(popover.htmlView(), nullptr);
    EXPECT_EQ(find<QLabel>(popover.body(), "detailMessage")->text(), "Message 2");
    popover.backButton()->click();
    // Going back is reported as a selection change to no item, on the same signal that reports
    // opening one.
    EXPECT_EQ(selections.back(), std::nullopt);

    QSignalSpy dismissed(&popover, &DashboardNotificationPopover::dismissRequested);
    QTest::keyClick(&popover, Qt::Key_Escape);
    popover.closeButton()->click();
    // Escape and the close button each contribute one dismissal through the same signal.
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(NotificationViewsTest, RowShowsReadStateAndAccessibleTexts) {
    DashboardNotificationRow unread(item("1", false));
    EXPECT_NE(unread.findChild<QLabel*>("unreadDot"), nullptr);
    ASSERT_NE(unread.markReadButton(), nullptr);
    EXPECT_EQ(unread.markReadButton()->text(), "Mark Read");
    EXPECT_EQ(unread.markReadButton()->accessibleName(),
              QString::fromUtf8("Mark “Title 1” as read"));
    EXPECT_EQ(unread.openButton()->accessibleDescription(), "Open and mark as read");
    // The colour comes from a static function of the read flag, so it can be checked without
    // painting a row.
    EXPECT_EQ(DashboardNotificationRow::backgroundColor(false), QColor(248, 251, 255));

    DashboardNotificationItem read = item("2", true);
    // With the message empty, the accessible name keeps both separators: title, an empty middle
    // part, then the time. That gives two fullwidth commas in a row in the expected text below.
    read.message.clear();
    DashboardNotificationRow row(read);
    EXPECT_EQ(row.findChild<QLabel*>("unreadDot"), nullptr);
    // A read row has no mark-read button at all, so code that uses markReadButton() has to allow
    // for null.
    EXPECT_EQ(row.markReadButton(), nullptr);
    EXPECT_EQ(row.openButton()->accessibleDescription(), "Open notification");
    EXPECT_EQ(row.openButton()->accessibleName(), QString::fromUtf8("Title 2，，5 min. ago"));
}

TEST_F(NotificationViewsTest, MarkupFromTheServiceShowsAsText) {
    DashboardNotificationItem hostile = item("1", false);
    hostile.title = "<h1 style='color:red'>Big</h1><img src='file:///tmp/x.png'>";
    hostile.message = "<b>bold</b>";
    hostile.relativeTime = "<i>now</i>";
    DashboardNotificationPopover popover;
    // Selecting the item opens its detail inside the popover, while the separate row covers how
    // the same texts look in the list.
    popover.setState({Phase::loaded, {hostile}, false, {}, "1"});
    DashboardNotificationRow row(hostile);
    for (QWidget* root : {static_cast<QWidget*>(&popover), static_cast<QWidget*>(&row)}) {
        const auto labels = root->findChildren<QLabel*>();
        // Without this check an empty label list would let the loop pass without testing anything.
        ASSERT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels) {
            // A QLabel left on its default format guesses whether its text is rich and would
            // render these tags, so each label has to ask for plain text explicitly, including
            // labels added later.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The title arrives unchanged, tags included. Plain text needs no escaping, and escaping it
    // would put entities on screen.
    EXPECT_EQ(find<QLabel>(popover.body(), "detailTitle")->text(),
              QString::fromStdString(hostile.title));
}

TEST_F(NotificationViewsTest, LongMessagesAreCutToTwoLines) {
    const QFont font = widgets::DashboardTypography::font(12);
    // Eighty repeats make 400 characters, far more than two lines of 200 pixels hold, so the text
    // has to be cut.
    const QString text = QString("word ").repeated(80);
    const QString cut = elidedLines(text, font, 200, 2);
    // Lines are joined by newlines, so two lines contain exactly one.
    EXPECT_EQ(cut.count('\n'), 1);
    EXPECT_TRUE(cut.endsWith(QString::fromUtf8("…")));
    EXPECT_EQ(elidedLines("short", font, 200, 2), "short");
    // Text that fits in two lines is still broken into them.
    const QString twoLines = QString("word ").repeated(8).trimmed();
    EXPECT_EQ(
        elidedLines(twoLines, font, QFontMetrics(font).horizontalAdvance("word word word "), 2)
            .count('\n'),
        1);
}

TEST_F(NotificationViewsTest, PrimaryButtonDarkensWhenPressed) {
    EXPECT_EQ(DashboardOverlayPrimaryButton::fillColor(false), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(DashboardOverlayPrimaryButton::fillColor(true), QColor(0x2A, 0x2A, 0x2A));
    DashboardOpeningProjectStatus status;
    EXPECT_EQ(status.objectName(), "dashboard.project.opening");
}

TEST_F(NotificationViewsTest, HTMLViewLinksOpenOutsideAndTheDocumentCarriesThePolicy) {
    using Decision = DashboardNotificationHTMLView::NavigationDecision;
    // The link flag separates a link the user followed from any other navigation, such as a form
    // being submitted. The same https scheme therefore opens outside in one case and is cancelled
    // in the other.
    struct Case {
        const char* url;
        bool link;
        Decision decision;
    };
    const Case cases[] = {
        {"https://example.com/a", true, Decision::openExternally},
        {"HTTP://example.com/a", true, Decision::openExternally},
        {"mailto:help@example.com", true, Decision::openExternally},
        {"file:///etc/passwd", true, Decision::cancel},
        {"javascript:alert(1)", true, Decision::cancel},
        {"data:text/html,hello", false, Decision::allow},
        {"https://example.com/form", false, Decision::cancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DashboardNotificationHTMLView::decideNavigation(QUrl(c.url), c.link), c.decision)
            << c.url;
    }
    const QString document =
        DashboardNotificationHTMLView::document("<p>Hi</p><script>alert(1)</script>");
    // The policy refuses every kind of content by default, then lets in images over https and
    // inline styles. Scripts fall under the default.
    EXPECT_TRUE(document.contains("default-src 'none'; img-src https:; style-src 'unsafe-inline'"));
    // The script element is also removed from the markup itself, contents included, so the body
    // ends right after the paragraph.
    EXPECT_TRUE(document.endsWith("<body><p>Hi</p></body></html>"));
}

TEST_F(NotificationViewsTest, HTMLViewWithoutTheWebViewModuleSaysTheMessageCannotBeShown) {
    // The module is pointed at a library path that does not exist. It is declared before the view,
    // which keeps a pointer's target alive until the view has been destroyed.
    webviews::WebViewModule missing({QStringLiteral("/nonexistent/libMirelWebViews.so")});
    DashboardNotificationHTMLView view({}, nullptr, &missing);
    EXPECT_EQ(view.webView(), nullptr);
    ASSERT_NE(view.unavailableLabel(), nullptr);
    EXPECT_EQ(view.unavailableLabel()->text(),
              widgets::localized("notifications.detail.webViewMissing"));
    EXPECT_EQ(view.unavailableLabel()->textFormat(), Qt::PlainText);
    // The message still goes through the loader, so the view's state stays the same as with a page.
    view.setHtml("<p>Hi</p>");
    // Loading finishes asynchronously, so the counter is polled. The rendered HTML is the message
    // as given, without the surrounding document and policy.
    ASSERT_TRUE(waitUntil([&] { return view.documentsLoaded() == 1; }));
    EXPECT_EQ(view.renderedHTML(), std::optional<std::string>("<p>Hi</p>"));
}

// The alert needs two things at once: a coordinator that wants the primer, and a callback saying
// that nothing is in front. The test moves the second while the first holds, then answers the
// alert to end the first.
TEST_F(NotificationViewsTest, PrimerAppearsOnlyWhenNothingIsInFront) {
    auto service = std::make_shared<testing::FakeSystemNotificationService>();
    auto store = std::make_shared<testing::FakePrimerStore>();
    MirelSystemNotificationCoordinator coordinator{SystemNotificationUseCases(service),
                                                   SystemNotificationPrimerUseCases(store)};
    QWidget host;
    host.resize(800, 600);
    host.show();
    bool somethingInFront = true;
    // The callback reads the flag by reference, so later changes to it count. The primer is
    // declared after the coordinator and the host and is therefore destroyed before them.
    DashboardSystemNotificationPrimer primer(coordinator, host, [&] { return !somethingInFront; });
    coordinator.synchronize("account-1");
    coordinator.notificationContextDidBecomeAvailable();
    // The fake permission starts undecided and the store starts empty, which together make the
    // coordinator want the primer. It gets there asynchronously.
    ASSERT_TRUE(waitUntil([&] { return coordinator.presentsPrimer(); }));
    EXPECT_FALSE(primer.isPresented());
    // The alert may be missing or merely hidden at this point; both count as not shown.
    EXPECT_TRUE(primer.alert() == nullptr || !primer.alert()->isVisible());

    somethingInFront = false;
    // Nothing announces a change of the flag, so update() has to be called after each one for the
    // alert to follow.
    primer.update();
    ASSERT_NE(primer.alert(), nullptr);
    EXPECT_TRUE(primer.alert()->isVisible());
    EXPECT_EQ(primer.alert()->text(), "Stay in the Loop");
    EXPECT_EQ(primer.alert()->defaultButton()->text(), "Enable Notifications");

    somethingInFront = true;  // the popover opens: hidden, still wanted
    primer.update();
    EXPECT_FALSE(primer.alert()->isVisible());
    EXPECT_TRUE(coordinator.presentsPrimer());
    somethingInFront = false;
    primer.update();
    EXPECT_TRUE(primer.alert()->isVisible());

    primer.alert()->escapeButton()->click();  // "Not Now"
    // The coordinator and the alert react within the click, but the answer reaches the store
    // later, hence the wait that follows.
    EXPECT_FALSE(coordinator.presentsPrimer());
    EXPECT_FALSE(primer.alert()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return store->storedCompletion().has_value(); }));
    EXPECT_EQ(store->storedCompletion()->choice, SystemNotificationPrimerChoice::deferred);
}

}  // namespace
}  // namespace mirel::notifications
