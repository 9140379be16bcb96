#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <memory>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardProjectFilePanel.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;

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
