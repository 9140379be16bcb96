#pragma once

#include <QPlainTextEdit>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;

namespace mirel::supportchat {

// The support composer's text field: Return sends (only when the host allows it), Shift-Return
// inserts a line break and an input method's composition keeps its Return. Pastes are offered to
// the host first, so that an image on the clipboard becomes an attachment instead of text;
// dragged files go to the host, which hears which image a drop would attach while it hovers.
// Plain text only. Main thread only; an empty callback declines.
class SupportDropTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SupportDropTextView(QWidget* parent = nullptr);

    std::function<bool()> canSend;
    std::function<void()> send;
    std::function<bool(const QMimeData*)> pasteImage;
    std::function<bool(const std::vector<std::filesystem::path>&)> dropImages;
    std::function<void(const std::optional<std::filesystem::path>&)> dragPreviewChanged;

    // The local files of a drag or paste, in order; none when it holds no file.
    static std::optional<std::vector<std::filesystem::path>> fileURLs(const QMimeData* data);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void previewChanged(const std::optional<std::filesystem::path>& file);
};

}  // namespace mirel::supportchat
