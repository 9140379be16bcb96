/*
 * Sorts files into pictures and videos through Qt's MIME database, once by content and once by
 * name alone, and builds the failures for screen media. The two lookups share `kindOfType`, so
 * their answers can be compared directly. The failure functions only build and return a value;
 * throwing or showing it is up to the caller.
 */
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"

#include <QMimeDatabase>
#include <QString>

namespace mirel::workspace::WorkspaceScreenMediaFile {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

namespace {

// Matches the type's own name first, then its ancestors, so a type filed under another family
// still counts when it derives from a type with the prefix.
bool inherits(const QMimeType& type, const QString& prefix) {
    if (type.name().startsWith(prefix))
        return true;
    for (const QString& parent : type.allAncestors())
        if (parent.startsWith(prefix))
            return true;
    return false;
}

// A picture or a video by its type; nothing for an unknown type or one of neither.
std::optional<scene::SceneBackgroundMediaKind> kindOfType(const QMimeType& type) {
    // The default type is Qt's answer for "not recognised" and is itself valid, so both tests are
    // needed.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    if (inherits(type, QStringLiteral("image/")))
        return scene::SceneBackgroundMediaKind::image;
    if (inherits(type, QStringLiteral("video/")))
        return scene::SceneBackgroundMediaKind::video;
    return std::nullopt;
}

}  // namespace

std::optional<scene::SceneBackgroundMediaKind> kind(const std::filesystem::path& file) {
    static const QMimeDatabase database;
    const QString path = QString::fromStdString(file.string());
    QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // The extension is consulted only when the content gives no answer. A text file named
    // photo.png is recognised as text, so it ends as neither kind and its extension is not tried.
    if (!type.isValid() || type.isDefault())
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return kindOfType(type);
}

std::optional<scene::SceneBackgroundMediaKind> namedKind(const std::filesystem::path& file) {
    static const QMimeDatabase database;
    // The content plays no part here: PNG data in a file named clip.mp4 gives `video`, while
    // `kind` gives `image`.
    return kindOfType(database.mimeTypeForFile(QString::fromStdString(file.string()),
                                               QMimeDatabase::MatchExtension));
}

// Shares its code with `unsupportedFailure` and `missingClipboardImageFailure`, so the code alone
// does not tell the three apart.
ProjectOperationFailure misnamedFailure() {
    return ProjectOperationFailure(Code::unsupportedFormat,
                                   "The file's name does not match its content.", false, true,
                                   std::nullopt, "Rename the file to match its content.");
}

ProjectOperationFailure unsupportedFailure() {
    return ProjectOperationFailure(
        Code::unsupportedFormat, "The device screen source is not a supported local media file.",
        false, true, std::nullopt, "Drop a readable image or video file.");
}

ProjectOperationFailure missingTargetFailure() {
    return ProjectOperationFailure(Code::deviceNotFound,
                                   "The target device is no longer in this scene.", true, true,
                                   std::nullopt, "Drop the media onto another visible device.");
}

ProjectOperationFailure missingClipboardImageFailure() {
    return ProjectOperationFailure(Code::unsupportedFormat,
                                   "The clipboard does not contain a supported image.", true, true,
                                   std::nullopt, "Copy an image or an image file, then try again.");
}

ProjectOperationFailure screenMediaCapacityFailure() {
    return ProjectOperationFailure(
        Code::operationLimitExceeded,
        "This project already uses the maximum number of device-screen media bindings.", true, true,
        std::nullopt, "Replace an existing screen media item or clear one before adding another.");
}

}  // namespace mirel::workspace::WorkspaceScreenMediaFile
