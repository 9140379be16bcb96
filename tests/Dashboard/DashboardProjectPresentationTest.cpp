// How the dashboard presents a recent project: the edit time in words, the card's footer and the
// picture's loading and placeholder states.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <filesystem>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;
using widgets::InterfaceLanguage;

// Reads the fields in the machine's local time zone, so the same call names a different instant in
// another zone. The round trip through milliseconds since the epoch turns Qt's type into the
// clock's without losing anything, because the fields stop at minutes.
Clock::time_point localTime(int year, int month, int day, int hour, int minute = 0) {
    const QDateTime when(QDate(year, month, day), QTime(hour, minute));
    return Clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

class DashboardProjectPresentationTest : public ::testing::Test {
protected:
    // An application object has to exist before a test creates a widget. The language belongs to a
    // shared object that outlives each test, so it is set here rather than taken as whatever an
    // earlier test left.
    DashboardProjectPresentationTest() {
        testing::ensureDashboardTestApplication();
        widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
    }
};

TEST_F(DashboardProjectPresentationTest, EditTimeNamesTheLargestWholeCalendarUnit) {
    // A fixed noon in place of the real clock keeps each row's distance from now the same on every
    // run.
    const Clock::time_point now = localTime(2026, 6, 15, 12);
    struct Case {
        Clock::time_point edited;
        const char* expected;
    };
    // Each row sits on or near a change of unit. 59 minutes is not yet an hour, and 27 hours hold
    // one whole day, so they read yesterday. 8 days hold one week and 15 days hold two. 13 May to
    // 15 June is a month and two days, 10 January to 15 June is five whole months, and 1 February
    // 2023 to 15 June 2026 is three whole years.
    const Case cases[] = {
        {now, "now"},
        {now + minutes(5), "now"},  // a clock set back
        {now - seconds(1), "1 second ago"},
        {now - seconds(30), "30 seconds ago"},
        {now - minutes(1), "1 minute ago"},
        {now - minutes(59), "59 minutes ago"},
        {now - hours(2), "2 hours ago"},
        {localTime(2026, 6, 14, 23), "13 hours ago"},  // the day before, but not a whole day
        {now - days(1) - hours(3), "yesterday"},
        {now - days(3), "3 days ago"},
        {now - days(8), "last week"},
        {now - days(15), "2 weeks ago"},
        {localTime(2026, 5, 13, 12), "last month"},
        {localTime(2026, 1, 10, 12), "5 months ago"},
        {localTime(2025, 6, 15, 12), "last year"},
        {localTime(2023, 2, 1, 12), "3 years ago"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(DashboardCards::relativeDate(testCase.edited, now),
                  QString::fromUtf8(testCase.expected))
            << testCase.expected;
    }
    // The language is read at the moment of the call, so the same instants now come out in
    // Chinese. English is put back afterwards because the setting is shared.
    widgets::Localization::shared().setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(DashboardCards::relativeDate(now - hours(2), now), QStringLiteral("2 小时前"));
    EXPECT_EQ(DashboardCards::relativeDate(now - days(1), now), QStringLiteral("昨天"));
    widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
}

// Without a prepared presentation the footer reads the edit time alone and the picture's
// placeholder carries the aspect ratio; with one, its edit text and device.
TEST_F(DashboardProjectPresentationTest, ProjectCardFooterAndPlaceholder) {
    DashboardProjectSummary project;
    project.id = "project_a";
    project.name = "Launch";
    // Here the card measures against the real clock. At 2 hours and 1 minute the text has 59
    // minutes to spare before it would turn to 3 hours.
    project.updatedAt = Clock::now() - hours(2) - minutes(1);
    project.canvasWidth = 1920;
    project.canvasHeight = 1080;
    std::unique_ptr<DashboardCard> plain(DashboardCards::project(project, {}, {}, {}, nullptr));
    EXPECT_EQ(plain->title(), QStringLiteral("Launch"));
    EXPECT_EQ(plain->subtitle(), QStringLiteral("2 hours ago"));
    // 1920 / 1080 is 1.777..., shown with two decimals as 1.78.
    EXPECT_EQ(plain->thumbnail().placeholderLabel(), QStringLiteral("1.78:1"));
    EXPECT_TRUE(plain->thumbnail().showsPlaceholder());

    // The prepared title replaces the name "Launch", and the prepared edit text replaces the
    // computed "2 hours ago". The footer joins edit text and device with a middle dot.
    project.qaDashboardPresentation = scene::JSONObject{
        {"title", "Spring Launch"},      {"editedAt", "Edited today"}, {"device", "iPhone 16"},
        {"deviceSystemImage", "iphone"}, {"canvas", "16:9"},           {"status", "exported"},
        {"artworkName", "a.png"}};
    std::unique_ptr<DashboardCard> designed(DashboardCards::project(project, {}, {}, {}, nullptr));
    EXPECT_EQ(designed->title(), QStringLiteral("Spring Launch"));
    EXPECT_EQ(designed->subtitle(), QStringLiteral("Edited today · iPhone 16"));
}

// The footer's two lines are as tall as their text needs in both languages (Chinese glyphs come
// from a taller fallback font), and stay inside the card below the preview.
TEST_F(DashboardProjectPresentationTest, ProjectCardFooterLinesAreNotCropped) {
    for (const InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        DashboardProjectSummary project;
        project.id = "project_a";
        project.name = language == InterfaceLanguage::english ? "Launch Film" : "产品发布影片";
        // 15 days gives a footer line built from a number and a unit, "2 weeks ago" in English, so
        // the Chinese pass measures translated text too.
        project.updatedAt = Clock::now() - days(15);
        std::unique_ptr<DashboardCard> card(DashboardCards::project(project, {}, {}, {}, nullptr));
        // The labels have their final geometry only once the card has a size and has been shown,
        // so both steps come before any measuring.
        card->resize(card->sizeHint());
        card->show();
        // Labels nested deeper, inside a child widget of the card, are left out, so exactly the
        // two footer lines are expected. They come in the order they were added to the card, the
        // upper line first.
        const QList<QLabel*> labels = card->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 2);
        for (const QLabel* line : labels) {
            // Names the label's text in a failure, which tells the two lines and the two languages
            // apart.
            SCOPED_TRACE(line->text().toStdString());
            EXPECT_GE(line->height(), line->sizeHint().height()) << "the line is cropped";
            EXPECT_GE(line->y(), card->previewFrame().bottom());
            EXPECT_LE(line->geometry().bottom(), card->height() - DashboardCard::kInsetBottom);
        }
        EXPECT_LE(labels[0]->geometry().bottom(), labels[1]->y()) << "the lines overlap";
    }
    widgets::Localization::shared().setLanguage(InterfaceLanguage::english);
}

// A picture that cannot be found shows the spinner until the load returns, then the placeholder;
// without a reference the placeholder shows at once.
TEST_F(DashboardProjectPresentationTest, PictureLoadsThenFallsBackToThePlaceholder) {
    // Only the thumbnails folder is created and it stays empty, so the reference used below points
    // at a picture that does not exist.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "mirel-thumbnail-placeholder-test";
    std::filesystem::create_directories(folder / "thumbnails");
    {
        // The inner scope ends the view and the loader before the folder is removed. The view
        // holds a pointer to the loader, so it is declared second and destroyed first.
        DashboardThumbnailLoader loader(
            {std::nullopt, folder / "thumbnails", folder / "previews", nullptr, std::nullopt});
        DashboardThumbnailView view(&loader, DashboardCards::kProjectPlaceholderSymbol);
        view.setPreview(std::nullopt);
        EXPECT_TRUE(view.showsPlaceholder());

        view.setPreview(DashboardPreviewReference{DashboardPreviewSource::projectThumbnail,
                                                  "project_a", "project_a-r1-p720.png"});
        // Loading has to be checked before the wait below, as the failed load ends the loading
        // state during it.
        EXPECT_TRUE(view.isLoading());
        EXPECT_FALSE(view.showsPlaceholder());
        ASSERT_TRUE(testing::waitUntil([&] { return !view.isLoading(); }));
        EXPECT_FALSE(view.hasImage());
        EXPECT_TRUE(view.showsPlaceholder());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mirel::dashboard
