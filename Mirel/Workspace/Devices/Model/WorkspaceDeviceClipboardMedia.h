#pragma once

#include <QByteArray>
#include <cstddef>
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
    // nothing left behind, when that fails. The folder's name carries this process's identity
    // (boot, process and time namespaces, process id and start time) so that a later start can tell
    // that its maker is gone. Any thread.
    static std::optional<std::filesystem::path> stageImage(const QByteArray& data,
                                                           const std::string& filenameExtension);
    // Removes a file `stageImage` made and its private folder; anything else is left alone.
    static void removeStagedImage(const std::filesystem::path& file);
    // Whether `file` lies directly in a staging folder `stageImage` makes.
    static bool isStagedImage(const std::filesystem::path& file);

    // Removes the staging folders under `temporaryFolder` (the system's temporary folder when
    // empty) whose maker is provably gone: the name carries a process identity that no running
    // process has (another boot, or this boot and process namespace with that process id ended, or
    // started at another time as this time namespace reads it), the folder is this user's own, mode
    // 0700, not a symbolic link, and holds nothing but regular files named "pasted-...". A folder
    // of a running process, of another process namespace, of a live process in another time
    // namespace, or of an older name is left alone. At most `maximumEntries` entries of the
    // temporary folder are looked at. Blocking; returns how many folders went.
    static std::size_t removeAbandonedStaging(const std::filesystem::path& temporaryFolder = {},
                                              std::size_t maximumEntries = 65536);
    // The identity stageImage writes into its folders' names ("" when /proc cannot tell it).
    static const std::string& processIdentity();

    static constexpr const char* kStagingFolderPrefix = "Mirel-Clipboard-Media-";
};

}  // namespace mirel::workspace
