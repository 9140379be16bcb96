/*
 * Lets the user pick a project package, which on disk is a folder, in a Qt file dialog adapted to
 * treat such a folder as one item. The test in isProjectPackage() is applied at three points: when
 * the user confirms, when a folder is entered, and once more on the final result. makePanel()
 * builds the dialog and wires its labels, while chooseProject() opens it and passes the outcome to
 * a callback. A refused confirmation leaves the dialog open, so the callback runs after the dialog
 * has finished, not after each attempt.
 */
#include "Mirel/Dashboard/Views/DashboardProjectFilePanel.h"

#include <sys/stat.h>
#include <QLabel>
#include <QLayout>

#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard::DashboardProjectFilePanel {

namespace {
using widgets::localized;
// Includes the dot, as path::extension() does. The comparison is case-sensitive, so "Demo.MIREL"
// does not count, and a folder named just ".mirel" has no extension by the rules of
// std::filesystem and does not count either.
constexpr const char* kExtension = ".mirel";

// lstat() does not follow a symbolic link, so a link to a folder is not a plain folder here. A
// path that is missing or cannot be examined also gives false.
bool isPlainFolder(const std::filesystem::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Confirming anything but a package keeps the panel open: a plain folder is entered, as a
// double click would, and the current folder itself is refused with a line saying why.
class DashboardProjectFileDialog final : public QFileDialog {
public:
    // The refusal label is not made here: makePanel() adds it once the dialog has its layout.
    DashboardProjectFileDialog(QWidget* parent, const QString& caption)
        : QFileDialog(parent, caption) {}

    // Stays null if makePanel() finds no layout to put the label in, so it is checked before use.
    // The label is a child of the dialog, which deletes it.
    QLabel* refusal = nullptr;

    // Replaces the dialog's own confirmation. With "Demo.mirel" chosen the dialog closes as
    // accepted; with the plain folder "Work" it moves into "Work" and stays open; with the current
    // folder, a file or nothing it stays open and shows the refusal.
    void accept() override {
        const QStringList chosen = selectedFiles();
        // front() must not be called on an empty list, so no selection becomes an empty path.
        const std::filesystem::path path(chosen.isEmpty() ? std::string()
                                                          : chosen.front().toStdString());
        if (!chosen.isEmpty() && isProjectPackage(path)) {
            QFileDialog::accept();
            return;
        }
        // Both paths are normalized before they are compared, so "a/./b" and "a/b" count as the
        // same folder. Without this comparison, confirming the current folder would set the same
        // directory again and give the user no explanation.
        const std::filesystem::path current(directory().absolutePath().toStdString());
        if (!path.empty() && isPlainFolder(path) &&
            std::filesystem::path(path).lexically_normal() != current.lexically_normal()) {
            setDirectory(QString::fromStdString(path.string()));
            return;
        }
        if (refusal != nullptr) {
            refusal->setVisible(true);
        }
    }
};

}  // namespace

bool isProjectPackage(const std::filesystem::path& folder) {
    // The name is tested first, so the disk is asked just about folders with the right ending.
    return folder.extension() == kExtension && isPlainFolder(folder);
}

// Returns the panel configured but not shown. The parent owns it; with a null parent the caller
// does.
QFileDialog* makePanel(QWidget* parent) {
    auto* panel = new DashboardProjectFileDialog(parent, localized("dashboard.openFile"));
    panel->setObjectName(QStringLiteral("dashboard.filePanel"));
    // Packages are folders: the panel chooses directories, shows only project packages besides
    // ordinary folders to walk through, and refuses anything else on confirmation.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    // A link keeps its own path instead of being replaced by its target, so isPlainFolder() sees
    // the link itself.
    panel->setOption(QFileDialog::DontResolveSymlinks, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, localized("dashboard.openFileAction"));
    panel->setLabelText(QFileDialog::FileName, localized("dashboard.openFileName"));
    // Qt reads the pattern from the parentheses. It is appended outside the translated text, so a
    // translation cannot change it.
    panel->setNameFilter(localized("dashboard.openFileFilter") + QStringLiteral(" (*.mirel)"));
    panel->setToolTip(localized("dashboard.openFileExplanation"));
    // The labels go into the layout of the dialog that Qt draws itself, which is why the native
    // one is switched off first.
    if (auto* grid = panel->layout()) {
        auto* explanation = new QLabel(localized("dashboard.openFileExplanation"), panel);
        explanation->setObjectName(QStringLiteral("dashboard.filePanel.explanation"));
        explanation->setWordWrap(true);
        if (auto* gridLayout = qobject_cast<QGridLayout*>(grid)) {
            // rowCount() is the first row below the dialog's own controls. It is read again for
            // the refusal label, which therefore lands one row below the explanation.
            gridLayout->addWidget(explanation, gridLayout->rowCount(), 0, 1,
                                  gridLayout->columnCount());
        }
        auto* refusal = new QLabel(localized("dashboard.openFileNotPackage"), panel);
        refusal->setObjectName(QStringLiteral("dashboard.filePanel.refusal"));
        refusal->setWordWrap(true);
        refusal->setVisible(false);
        QPalette refusalPalette = refusal->palette();
        refusalPalette.setColor(QPalette::WindowText,
                                widgets::Palette::destructive(widgets::Appearance::light));
        refusal->setPalette(refusalPalette);
        panel->refusal = refusal;
        if (auto* gridLayout = qobject_cast<QGridLayout*>(grid)) {
            gridLayout->addWidget(refusal, gridLayout->rowCount(), 0, 1, gridLayout->columnCount());
        }
        // A new selection ends the refusal of the previous one.
        QObject::connect(panel, &QFileDialog::currentChanged, refusal, &QLabel::hide);
        QObject::connect(panel, &QFileDialog::directoryEntered, refusal, &QLabel::hide);
    }
    // Entering a package would let the user pick something inside it: choosing it instead.
    QObject::connect(panel, &QFileDialog::directoryEntered, panel, [panel](const QString& folder) {
        // Entering "/Work/Demo.mirel" goes back to "/Work" and selects "Demo.mirel" there. The
        // directory has to be set first, because the bare file name is looked up in the current
        // directory.
        const std::filesystem::path path(folder.toStdString());
        if (isProjectPackage(path)) {
            panel->setDirectory(QString::fromStdString(path.parent_path().string()));
            panel->selectFile(QString::fromStdString(path.filename().string()));
        }
    });
    return panel;
}

void chooseProject(QWidget& owner, std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* panel = makePanel(owner.window());
    // The callback is moved into the handler, since this function returns while the panel is still
    // open.
    widgets::openGuardedDialog(owner, *panel, [panel, done = std::move(done)](int result) {
        std::optional<std::filesystem::path> chosen;
        if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty()) {
            const std::filesystem::path path(panel->selectedFiles().front().toStdString());
            // Tested again because the folder can be renamed or removed on disk after it was
            // confirmed; the callback then gets no path.
            if (isProjectPackage(path)) {
                chosen = path;
            }
        }
        // Calling an empty std::function would throw.
        if (done) {
            done(std::move(chosen));
        }
    });
}

}  // namespace mirel::dashboard::DashboardProjectFilePanel
