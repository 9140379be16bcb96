#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <vector>

#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"

namespace mirel::workspace {

std::optional<WorkspaceDeviceClipboardMedia> WorkspaceDeviceClipboardMedia::current(
    const QMimeData* mimeData) {
    if (mimeData == nullptr) {
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            mimeData = application->clipboard()->mimeData();
    }
    if (mimeData == nullptr)
        return std::nullopt;
    if (mimeData->hasUrls()) {
        for (const QUrl& url : mimeData->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::filesystem::path path(url.toLocalFile().toStdString());
            if (WorkspaceScreenMediaFile::kind(path) == scene::SceneBackgroundMediaKind::image)
                return WorkspaceDeviceClipboardMedia{File{path}};
        }
    }
    static const std::pair<const char*, const char*> kImageTypes[] = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/tiff", "tiff"}};
    for (const auto& [type, extension] : kImageTypes) {
        const QByteArray data = mimeData->data(QString::fromLatin1(type));
        if (!data.isEmpty())
            return WorkspaceDeviceClipboardMedia{ImageData{data, extension}};
    }
    if (mimeData->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mimeData->imageData());
        QByteArray encoded;
        QBuffer buffer(&encoded);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return WorkspaceDeviceClipboardMedia{ImageData{encoded, "png"}};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> WorkspaceDeviceClipboardMedia::stageImage(
    const QByteArray& data, const std::string& filenameExtension) {
    if (data.isEmpty() || filenameExtension.empty() ||
        filenameExtension.find('/') != std::string::npos || filenameExtension.find('.') == 0)
        return std::nullopt;
    std::string pattern =
        (std::filesystem::path(QDir::tempPath().toStdString()) / kStagingFolderPrefix).string() +
        "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700, so no other user can look into it.
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::nullopt;
    const std::filesystem::path folder(buffer.data());
    const std::filesystem::path file =
        folder / ("pasted-" + support::makeLowercaseUUIDString() + "." + filenameExtension);
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = descriptor >= 0;
    if (written) {
        const char* bytes = data.constData();
        qsizetype remaining = data.size();
        while (remaining > 0) {
            const ssize_t count = ::write(descriptor, bytes, static_cast<size_t>(remaining));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                written = false;
                break;
            }
            bytes += count;
            remaining -= count;
        }
        if (::close(descriptor) != 0)
            written = false;
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::nullopt;
    }
    return file;
}

bool WorkspaceDeviceClipboardMedia::isStagedImage(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.parent_path() ==
               std::filesystem::path(QDir::tempPath().toStdString()).lexically_normal() &&
           folder.filename().string().starts_with(kStagingFolderPrefix) &&
           file.filename().string().starts_with("pasted-");
}

void WorkspaceDeviceClipboardMedia::removeStagedImage(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (isStagedImage(file))
        std::filesystem::remove(file.parent_path(), ignored);
}

}  // namespace mirel::workspace
