#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

class QMimeData;

namespace mirel::workspace {

// An image taken from the clipboard for a device screen: one local image file, or encoded image
// data (PNG, JPEG or TIFF) with the extension its staged file gets.
struct WorkspaceDeviceClipboardMedia {
    struct File {
        std::filesystem::path path;
    };
    struct ImageData {
        QByteArray data;
        std::string filenameExtension;
    };
    std::variant<File, ImageData> payload;

    // The image on `mimeData` (the system clipboard's when null): the first local file whose
    // content is an image, else the data of "image/png", "image/jpeg" or "image/tiff" (first
    // non-empty, in that order), else an image the clipboard offers in another form, encoded as
    // PNG. Nothing otherwise. Main thread.
    static std::optional<WorkspaceDeviceClipboardMedia> current(
        const QMimeData* mimeData = nullptr);

    // Writes pasted image data into a private folder of its own (mode 0700) under the temporary
    // folder, as "pasted-<uuid>.<extension>" (mode 0600), and returns the file; nothing, and
    // nothing left behind, when that fails. Any thread.
    static std::optional<std::filesystem::path> stageImage(const QByteArray& data,
                                                           const std::string& filenameExtension);
    // Removes a file `stageImage` made and its private folder; anything else is left alone.
    static void removeStagedImage(const std::filesystem::path& file);
    // Whether `file` lies directly in a staging folder `stageImage` makes.
    static bool isStagedImage(const std::filesystem::path& file);

    static constexpr const char* kStagingFolderPrefix = "Mirel-Clipboard-Media-";
};

}  // namespace mirel::workspace
