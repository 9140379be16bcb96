#include "Mirel/Dashboard/Views/DashboardProjectFilePanel.h"

#include <sys/stat.h>
#include <QLabel>
#include <QLayout>

#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard::DashboardProjectFilePanel {

namespace {
using widgets::localized;
constexpr const char* kExtension = ".mirel";
}  // namespace

bool isProjectPackage(const std::filesystem::path& folder) {
    struct stat status {};
    if (folder.extension() != kExtension || ::lstat(folder.c_str(), &status) != 0) {
        return false;
    }
    return S_ISDIR(status.st_mode);
}

QFileDialog* makePanel(QWidget* parent) {
    auto* panel = new QFileDialog(parent, localized("dashboard.openFile"));
    panel->setObjectName(QStringLiteral("dashboard.filePanel"));
    // Packages are folders: the panel chooses directories, shows only project packages besides
    // ordinary folders to walk through, and refuses anything else on confirmation.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setOption(QFileDialog::DontResolveSymlinks, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, localized("dashboard.openFileAction"));
    panel->setLabelText(QFileDialog::FileName, localized("dashboard.openFileName"));
    panel->setNameFilter(localized("dashboard.openFileFilter") + QStringLiteral(" (*.mirel)"));
    panel->setToolTip(localized("dashboard.openFileExplanation"));
    if (auto* grid = panel->layout()) {
        auto* explanation = new QLabel(localized("dashboard.openFileExplanation"), panel);
        explanation->setObjectName(QStringLiteral("dashboard.filePanel.explanation"));
        explanation->setWordWrap(true);
        if (auto* gridLayout = qobject_cast<QGridLayout*>(grid)) {
            gridLayout->addWidget(explanation, gridLayout->rowCount(), 0, 1,
                                  gridLayout->columnCount());
        }
    }
    // Entering a package would let the user pick something inside it: choosing it instead.
    QObject::connect(panel, &QFileDialog::directoryEntered, panel, [panel](const QString& folder) {
        const std::filesystem::path path(folder.toStdString());
        if (isProjectPackage(path)) {
            panel->setDirectory(QString::fromStdString(path.parent_path().string()));
            panel->selectFile(QString::fromStdString(path.filename().string()));
        }
    });
    return panel;
}

std::optional<std::filesystem::path> chooseProject(QWidget* parent) {
    QFileDialog* panel = makePanel(parent);
    std::optional<std::filesystem::path> chosen;
    if (panel->exec() == QDialog::Accepted && !panel->selectedFiles().isEmpty()) {
        const std::filesystem::path path(panel->selectedFiles().front().toStdString());
        if (isProjectPackage(path)) {
            chosen = path;
        }
    }
    panel->deleteLater();
    return chosen;
}

}  // namespace mirel::dashboard::DashboardProjectFilePanel
