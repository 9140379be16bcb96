#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

class QAbstractButton;
class QFileDialog;
class QLabel;
class QFocusEvent;
class QKeyEvent;
class QMimeData;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::workspace {

// Whether a local file is an image, or a video, as far as its content type tells (read from the
// file's contents by the MIME database, then from its extension).
bool mediaKindSupports(scene::SceneBackgroundMediaKind kind, const std::filesystem::path& file);

// A bounded preview picture of a local image (regular file of 1 byte to 512 MiB, sides 1 to
// 32,768, at most 268,435,456 pixels, longer side scaled to 1,024) or of a video's first frame
// (1 byte to 8 GiB, at most 1,024 × 1,024). Blocking; run it off the main thread. Nothing for
// anything refused or undecodable, or when `stop` is requested.
namespace WorkspaceMediaPreviewLoader {
std::optional<QImage> load(const std::filesystem::path& file, scene::SceneBackgroundMediaKind kind,
                           std::stop_token stop = {});
}

// The reusable inspector control through which the user gives one image or video file: a click
// opens a file dialog, a drop takes the first supported file. It shows a preview of the current
// media (decoded off the main thread) and a prompt of what it accepts, and reports the chosen
// file through `onImport(file, removesSourceWhenFinished)`. While importing it refuses input.
class WorkspaceMediaDropZone final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::set<scene::SceneBackgroundMediaKind> acceptedKinds;
        std::string titleKey;
        bool showsTitle = true;
        bool showsHoverHelp = true;
        // Clears the current media; when given, a clear button ("trash") sits in the zone's top
        // trailing corner, with media or without, disabled while importing.
        std::function<void()> onClear;
        std::function<void(const std::filesystem::path&, bool)> onImport;
        // The zone went (its section rebuilt by an outside write) while its file dialog showed,
        // which closed with it. Runs after the rebuild, from the event loop.
        std::function<void()> onDialogClosedWithZone;
    };
    WorkspaceMediaDropZone(Options options, QWidget* parent = nullptr);

    void setSource(const std::optional<std::filesystem::path>& sourceURL,
                   scene::SceneBackgroundMediaKind kind);
    void setImporting(bool importing);
    bool isImporting() const { return isImporting_; }
    bool hasPreview() const { return !preview_.isNull(); }
    // "workspace.mediaDropZone.mediaHint", ".imageHint" or ".videoHint".
    std::string hintKey() const;
    bool supports(const std::filesystem::path& file) const;
    // Delivers the first supported file, as a drop does; false when none is.
    bool importFirstSupported(const std::vector<std::filesystem::path>& files);
    // The Paste command while the pointer is over the zone: a pasted file of an accepted kind is
    // imported as it is; pasted image bytes are staged off the main thread in a private folder
    // and imported as a file the receiver owns. Reads `mimeData`, or the clipboard when null;
    // false when nothing was taken (not hovering, importing, or nothing acceptable).
    bool pasteMediaIfHovering(const QMimeData* mimeData = nullptr);
    bool isHovering() const { return isHovering_; }
    // The clear button; null without `onClear`.
    QAbstractButton* clearButton() const { return clear_; }
    // The file dialog a click or a choose key opened, while it shows; null otherwise.
    QFileDialog* openDialog() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Paste reaches the zone while the pointer is over it or the keyboard focused it.
    bool takesPaste() const;
    // Space, Return or Enter without modifiers.
    static bool isChooseKey(const QKeyEvent& event);
    void chooseFile();
    void loadPreview();
    void updateTexts();
    void placeClearButton();
    // The selection area below the title, where the picture and the prompt are drawn.
    QRectF selectionArea() const;
    // Eases the prompt toward the highlighted look while hovered or drop-targeted.
    void syncHighlight();

    Options options_;
    std::optional<std::filesystem::path> sourceURL_;
    scene::SceneBackgroundMediaKind kind_ = scene::SceneBackgroundMediaKind::image;
    bool isImporting_ = false;
    bool isHovering_ = false;
    // The focus came from Tab or Shift+Tab (not from the pointer entering).
    bool keyboardFocused_ = false;
    bool isDropTargeted_ = false;
    // The control that had the focus before the pointer brought it to the zone.
    QPointer<QWidget> focusBeforeHover_;
    QImage preview_;
    int previewGeneration_ = 0;
    QLabel* title_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    widgets::InteractionAnimation* promptHighlight_ = nullptr;
};

// The small progress row shown while an import runs: a busy indicator, the title and a cancel
// button that runs `onCancel`, on a rounded fill of the control colour (corner radius 8).
class WorkspaceInspectorImportStatus final : public QWidget {
    Q_OBJECT
public:
    WorkspaceInspectorImportStatus(std::string titleKey, std::function<void()> onCancel,
                                   QWidget* parent = nullptr);

    static constexpr qreal kImportStatusCornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirel::workspace
