/*
 * Runs the export dialogs and shows an exported file in the desktop's file manager. Both dialogs
 * open without blocking, start in a folder that suits the content type, and report through the
 * done callback when they finish, with a path or with nullopt. Revealing a file asks the file
 * manager over the D-Bus session bus and falls back to opening the parent folder.
 */
#include "Mirel/Workspace/Export/QtExportDestinationDialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace mirel::workspace {

namespace {

// Meant for the finished signal, when result() is set. The result is tested because a cancelled
// dialog can still hold a selected file.
std::optional<std::filesystem::path> chosenPath(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || files.isEmpty() || files.front().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(files.front().toStdString());
}

}  // namespace

QString QtExportDestinationDialogs::startingFolder(const std::string& mimeType) {
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    // rfind with position 0 is a prefix test: "video/mp4" gives Movies, "image/png" gives
    // Pictures, and "application/pdf" stays with Documents.
    if (mimeType.rfind("video/", 0) == 0) {
        location = QStandardPaths::MoviesLocation;
    } else if (mimeType.rfind("image/", 0) == 0) {
        location = QStandardPaths::PicturesLocation;
    }
    const QString folder = QStandardPaths::writableLocation(location);
    // The standard location can be empty or name a folder that was never created, so home is the
    // fallback.
    if (!folder.isEmpty() && QDir(folder).exists()) {
        return folder;
    }
    return QDir::homePath();
}

void QtExportDestinationDialogs::chooseFile(
    const WorkspaceExportSavePanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(window_, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    const QMimeType type =
        QMimeDatabase().mimeTypeForName(QString::fromStdString(request.fileType.mimeType));
    const QString extension = QString::fromStdString(request.fileType.extension);
    // An unknown MIME type still gets a readable filter: extension "mp4" gives "MP4 (*.mp4)".
    const QString description = type.isValid() ? type.comment() : extension.toUpper();
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(description, extension));
    // A name typed without a suffix gets this one, so "clip" becomes "clip.mp4".
    dialog->setDefaultSuffix(extension);
    dialog->setDirectory(startingFolder(request.fileType.mimeType));
    dialog->selectFile(QString::fromStdString(request.defaultFilename));
    // finished fires on both accept and cancel. Delete-on-close defers the deletion, so the dialog
    // is still alive when its selection is read here.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)](int) { done(chosenPath(*dialog)); });
    dialog->open();
}

void QtExportDestinationDialogs::chooseFolder(
    const WorkspaceExportFolderPanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(window_, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The MIME type here only picks the Pictures folder as the start; it filters nothing.
    dialog->setDirectory(startingFolder("image/png"));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)](int) { done(chosenPath(*dialog)); });
    dialog->open();
}

void FileManagerRevealer::reveal(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    const QString folder = QString::fromStdString(file.parent_path().string());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects URIs rather than plain paths, hence the conversion.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
        return;
    }
    // The call is asynchronous, so the interface stays responsive; no reply within 5000 ms counts
    // as an error and opens the folder instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
                         }
                         // The watcher has no parent and must free itself, deferred because its
                         // own signal is still being delivered.
                         finished->deleteLater();
                     });
}

}  // namespace mirel::workspace
