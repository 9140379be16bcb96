#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardProjectFilePanel.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;

// The panel shows without a nested event loop: choosing returns at once with the panel open.
// Confirmed with a package, the owner gets it; the owner gone while it shows (the dashboard
// rebuilt, the window closed), the panel goes with it and nothing reaches the owner.
TEST(DashboardProjectFilePanelTest, ThePanelShowsWithoutANestedLoopAndGoesWithItsOwner) {
    testing::ensureDashboardTestApplication();
    mirel::testing::TemporaryDirectory root;
    fs::create_directories(root.path() / "Alpha.mirel");
    const auto shownPanel = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    };
    for (const bool ownerGoes : {false, true}) {
        SCOPED_TRACE(ownerGoes ? "the owner goes" : "a package confirmed");
        auto owner = std::make_unique<QWidget>();
        owner->show();
        int answers = 0;
        std::optional<fs::path> chosen;
        DashboardProjectFilePanel::chooseProject(*owner, [&](std::optional<fs::path> package) {
            ++answers;
            chosen = std::move(package);
        });
        QPointer<QFileDialog> panel = shownPanel();
        ASSERT_FALSE(panel.isNull()) << "the panel shows after the call returned";
        EXPECT_EQ(answers, 0);
        if (ownerGoes) {
            owner.reset();
            QApplication::processEvents();
            EXPECT_TRUE(panel.isNull() || !panel->isVisible());
            EXPECT_EQ(answers, 0);
            continue;
        }
        panel->setDirectory(QString::fromStdString(root.path().string()));
        panel->selectFile(QString::fromStdString((root.path() / "Alpha.mirel").string()));
        QMetaObject::invokeMethod(panel.data(), "accept");
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(chosen, std::optional<fs::path>(root.path() / "Alpha.mirel"));
    }
}

// Confirming the panel: a package closes it with that package; a plain folder is entered; the
// plain folder the panel is in is refused with a visible reason, and the panel stays open.
TEST(DashboardProjectFilePanelTest, OnlyAPackageConfirmsThePanel) {
    testing::ensureDashboardTestApplication();
    mirel::testing::TemporaryDirectory root;
    fs::create_directories(root.path() / "Plain" / "Inner");
    fs::create_directories(root.path() / "Alpha.mirel");
    std::unique_ptr<QFileDialog> panel(DashboardProjectFilePanel::makePanel(nullptr));
    auto* refusal = panel->findChild<QLabel*>(QStringLiteral("dashboard.filePanel.refusal"));
    ASSERT_NE(refusal, nullptr);
    const QString base = QString::fromStdString(root.path().string());

    panel->setDirectory(base);
    panel->selectFile(QString::fromStdString((root.path() / "Plain").string()));
    QMetaObject::invokeMethod(panel.get(), "accept");
    EXPECT_NE(panel->result(), QDialog::Accepted);
    EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), root.path() / "Plain");
    EXPECT_FALSE(refusal->isVisibleTo(panel.get()));

    panel->selectFile(QString());
    QMetaObject::invokeMethod(panel.get(), "accept");
    EXPECT_NE(panel->result(), QDialog::Accepted);
    EXPECT_TRUE(refusal->isVisibleTo(panel.get()));
    EXPECT_FALSE(refusal->text().isEmpty());

    panel->setDirectory(base);
    panel->selectFile(QString::fromStdString((root.path() / "Alpha.mirel").string()));
    QMetaObject::invokeMethod(panel.get(), "accept");
    EXPECT_EQ(panel->result(), QDialog::Accepted);
    EXPECT_EQ(fs::path(panel->selectedFiles().front().toStdString()), root.path() / "Alpha.mirel");
}

}  // namespace
}  // namespace mirel::dashboard
