#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

class QMimeData;

namespace mirel::workspace {

// What a paste offers a media inspector: one local file of an accepted kind, or encoded image
// bytes with the extension their staged file gets ("png", "jpg" or "tiff").
struct WorkspaceMediaPastePayload {
    struct File {
        std::filesystem::path path;
    };
    struct ImageData {
        QByteArray data;
        std::string filenameExtension;
    };
    std::variant<File, ImageData> payload;

    static constexpr qsizetype kMaximumImageDataBytes = 536'870'912;

    // The paste that `mimeData` (the system clipboard's when null) offers for `acceptedKinds`:
    // the first local file whose content is of an accepted kind, else, when images are accepted,
    // the first non-empty "image/png", "image/jpeg" or "image/tiff" data of at most 512 MiB.
    // Nothing otherwise, and the clipboard is not read when no kind is accepted. Main thread.
    static std::optional<WorkspaceMediaPastePayload> current(
        const std::set<scene::SceneBackgroundMediaKind>& acceptedKinds,
        const QMimeData* mimeData = nullptr);

    // Writes pasted bytes into a new private folder (mode 0700) of the temporary folder as
    // "pasted-<uuid>.<extension>"; nothing, and nothing left behind, when that fails. The importer
    // that receives the file owns it and removes it, with its folder, through
    // `removeStagedFile`. Blocking; run it off the main thread.
    static std::optional<std::filesystem::path> stageImage(const QByteArray& data,
                                                           const std::string& filenameExtension);
    // Removes `file`; when it is a staged paste, its private folder goes too.
    static void removeStagedFile(const std::filesystem::path& file);
};

}  // namespace mirel::workspace
