/*
 * Turns clipboard or dropped data into one payload for a media inspector, preferring a local file
 * over raw image bytes. Staging and removal go straight to WorkspaceDeviceClipboardMedia, so
 * pasted backgrounds and device media share one file handling.
 */
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"

namespace mirel::workspace {

using scene::SceneBackgroundMediaKind;

std::optional<WorkspaceMediaPastePayload> WorkspaceMediaPastePayload::current(
    const std::set<SceneBackgroundMediaKind>& acceptedKinds, const QMimeData* mimeData) {
    if (acceptedKinds.empty())
        return std::nullopt;
    // The clipboard belongs to QGuiApplication. With no application, or only a QCoreApplication,
    // the cast gives null and the paste offers nothing.
    if (mimeData == nullptr) {
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            mimeData = application->clipboard()->mimeData();
    }
    if (mimeData == nullptr)
        return std::nullopt;
    if (mimeData->hasUrls()) {
        // The order of the URLs decides first: a video listed before an image wins when both kinds
        // are accepted.
        for (const QUrl& url : mimeData->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::filesystem::path path(url.toLocalFile().toStdString());
            // Images first, then videos, whatever order the set keeps.
            for (auto kind : {SceneBackgroundMediaKind::image, SceneBackgroundMediaKind::video})
                if (acceptedKinds.contains(kind) && mediaKindSupports(kind, path))
                    return WorkspaceMediaPastePayload{File{path}};
        }
    }
    // Raw bytes are only ever offered as an image, so a video-only caller stops here.
    if (!acceptedKinds.contains(SceneBackgroundMediaKind::image))
        return std::nullopt;
    static const std::pair<const char*, const char*> kImageTypes[] = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/tiff", "tiff"}};
    for (const auto& [type, extension] : kImageTypes) {
        const QByteArray data = mimeData->data(QString::fromLatin1(type));
        // An empty or oversized format does not end the search: with empty PNG data and usable
        // JPEG data the result carries "jpg".
        if (!data.isEmpty() && data.size() <= kMaximumImageDataBytes)
            return WorkspaceMediaPastePayload{ImageData{data, extension}};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> WorkspaceMediaPastePayload::stageImage(
    const QByteArray& data, const std::string& filenameExtension) {
    return WorkspaceDeviceClipboardMedia::stageImage(data, filenameExtension);
}

void WorkspaceMediaPastePayload::removeStagedFile(const std::filesystem::path& file) {
    WorkspaceDeviceClipboardMedia::removeStagedImage(file);
}

}  // namespace mirel::workspace
