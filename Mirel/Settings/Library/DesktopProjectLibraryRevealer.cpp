/*
 * Checks that the requested folder is still a real directory, then has the opener show it. The
 * checks run on the calling thread and the opener on the main thread, with the calling thread
 * waiting for its answer. A missing folder, a path that is no directory and a refused opening each
 * become a ProjectLibraryLocationFailure with its own text.
 */
#include "Mirel/Settings/Library/DesktopProjectLibraryRevealer.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QUrl>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::settings {

namespace {

using LocationFailureCode = ProjectLibraryLocationFailure::Code;

bool openInFileManager(const std::filesystem::path& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace

// An empty std::function throws when called, so a null opener is replaced here once and opener_
// can be called without a test.
DesktopProjectLibraryRevealer::DesktopProjectLibraryRevealer(FolderOpener opener)
    : opener_(opener ? std::move(opener) : FolderOpener(&openInFileManager)) {}

RevealProjectLibraryResult DesktopProjectLibraryRevealer::revealProjectLibrary(
    const RevealProjectLibraryRequest& request, std::stop_token stop) {
    support::throwIfCancelled(stop);
    const std::filesystem::path folder = standardizedDirectory(request.directory);
    struct stat status {};
    // lstat does not follow a final symbolic link, so a path that still ends in one fails the
    // S_ISDIR test below.
    if (::lstat(folder.c_str(), &status) != 0) {
        throw ProjectLibraryLocationFailure(LocationFailureCode::directoryUnavailable,
                                            "当前项目文件夹不存在。", true, true, std::nullopt,
                                            "连接对应磁盘或重新选择文件夹。");
    }
    if (!S_ISDIR(status.st_mode)) {
        throw ProjectLibraryLocationFailure(LocationFailureCode::unsafeDirectory,
                                            "当前项目文件夹设置无效。", false, true, std::nullopt,
                                            "重新选择一个本地文件夹。");
    }
    bool shown = false;
    if (support::isMainThread()) {
        shown = opener_(folder);
    } else {
        // Capturing by reference holds only because this thread waits until the opener has
        // returned.
        support::runOnMainThreadAndWait([&] { shown = opener_(folder); });
    }
    if (!shown) {
        throw ProjectLibraryLocationFailure(LocationFailureCode::directoryUnavailable,
                                            "无法在文件管理器中显示当前项目文件夹。", true, true,
                                            std::nullopt, "检查磁盘状态后重试。");
    }
    return {folder};
}

}  // namespace mirel::settings
