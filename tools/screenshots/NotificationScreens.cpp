// Writes PNGs of the dashboard's notification popover off screen, in English and Simplified
// Chinese: <output>/<lang>-notifications-popover.png (three messages, two unread, desktop
// notifications not yet decided) and <output>/<lang>-notifications-detail.png (one message
// opened, as plain text).
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <filesystem>

#include "Mirel/Notifications/Views/DashboardNotificationPopover.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"

namespace {

using namespace mirel;
using notifications::DashboardNotificationItem;
using notifications::DashboardNotificationKind;
using notifications::DashboardNotificationPopover;

// The two languages return separate lists with the same ids in the same order, newest first. main
// opens the message with id "2" in both languages, so an id changed here has to change in both
// lists and in main. Only message 1 is marked read, which gives the two unread ones.
std::vector<DashboardNotificationItem> items(bool english) {
    const auto item = [](std::string id, std::string title, std::string message, std::string time,
                         bool isRead) {
        // The age is ready-made text rather than a timestamp, so the pictures read the same
        // whenever they are taken.
        return DashboardNotificationItem{std::move(id),
                                         DashboardNotificationKind::appMessage,
                                         std::move(title),
                                         std::move(message),
                                         std::nullopt,
                                         std::move(time),
                                         isRead};
    };
    if (english) {
        return {item("3", "New device frames are here",
                     "Nova Phone 3 and Lumen Tab Air join the device library, with matching "
                     "colours and shadows for every finish.",
                     "12 min. ago", false),
                item("2", "Scheduled maintenance",
                     "The account service is briefly unavailable on Saturday at 02:00 UTC.",
                     "3 hr. ago", false),
                item("1", "Welcome to Mirel",
                     "Thanks for signing in. Your projects stay on this "
                     "computer; the account only unlocks downloads.",
                     "2 day(s) ago", true)};
    }
    // The maintenance hour is the same moment as in the English list: 02:00 UTC on Saturday is
    // 10:00 on Saturday in Beijing, eight hours ahead.
    return {item("3", "新机型外观已上线",
                 "Nova Phone 3 与 Lumen Tab Air 已加入设备库，每种配色都带有匹配的光影效果。",
                 "12分钟前", false),
            item("2", "计划维护通知", "账户服务将于周六 10:00（北京时间）短暂不可用。", "3小时前",
                 false),
            item("1", "欢迎使用 Mirel", "感谢登录。项目始终保存在本机，账号仅用于下载资源。",
                 "2天前", true)};
}

// Borrows the popover for one picture: it becomes the child of a temporary backdrop of its own
// size, both are drawn together, and it is handed back without a parent.
void save(DashboardNotificationPopover& popover, const std::filesystem::path& file) {
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, widgets::Palette::dashboardBackground());
    backdrop.setPalette(palette);
    backdrop.resize(popover.width(), popover.height());
    // Done before show(), because a child added to a parent that is not yet visible appears
    // together with it. The popover is then drawn inside the backdrop instead of as a window of
    // its own.
    popover.setParent(&backdrop);
    popover.move(0, 0);
    backdrop.show();
    // Runs the event loop for a moment so that pending layout and paint work is done before the
    // grab.
    QTest::qWait(50);
    backdrop.grab().save(QString::fromStdString(file.string()));
    // The backdrop deletes its children when it goes out of scope here, but the popover belongs to
    // the caller's stack. Without this line it would be destroyed twice.
    popover.setParent(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    std::filesystem::create_directories(output);
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        // Localization is shared by the whole process, so the language is switched before the
        // popovers of this pass are made.
        widgets::Localization::shared().setLanguage(language);
        const bool english = language == widgets::InterfaceLanguage::english;
        const notifications::SystemNotificationAuthorization undecided{
            notifications::SystemNotificationAuthorizationStatus::notDetermined, false, false};
        {
            DashboardNotificationPopover popover;
            popover.setState({notifications::DashboardNotificationPhase::loaded, items(english),
                              false, undecided, std::nullopt});
            save(popover, output / (std::string(prefix) + "-notifications-popover.png"));
        }
        {
            DashboardNotificationPopover popover;
            // Differs from the state above only in the last field, which names the message to open
            // by its id from items().
            popover.setState({notifications::DashboardNotificationPhase::loaded, items(english),
                              false, undecided, std::string("2")});
            save(popover, output / (std::string(prefix) + "-notifications-detail.png"));
        }
    }
    return 0;
}
