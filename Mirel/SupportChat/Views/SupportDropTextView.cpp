/*
 * Turns a plain text editor into a field that hands sending, pasted images and dropped files to
 * its host through callbacks. Key presses are split between sending, line breaks and normal
 * editing. Drag entry, movement and drop share one test, fileURLs: a drag with local files goes to
 * the host, other drags stay with QPlainTextEdit. The preview is set on entry and cleared on leave
 * or drop, so it never outlasts the drag.
 */
#include "Mirel/SupportChat/Views/SupportDropTextView.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>

#include "Mirel/SupportChat/Models/DashboardSupportImagePreparer.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::supportchat {

SupportDropTextView::SupportDropTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setFont(widgets::DashboardTypography::body());
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setViewportMargins(4, 6, 4, 6);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, widgets::Palette::dashboardTextPrimary());
    colours.setColor(QPalette::PlaceholderText, widgets::Palette::dashboardTextTertiary());
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
}

// A returned list is never empty, so callers test only the optional. Web links are skipped: one
// link and two files give two paths, a link alone gives none.
std::optional<std::vector<std::filesystem::path>> SupportDropTextView::fileURLs(
    const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    if (files.empty()) {
        return std::nullopt;
    }
    return files;
}

void SupportDropTextView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool composing = textCursor().block().layout() != nullptr &&
                           !textCursor().block().layout()->preeditAreaText().isEmpty();
    if (!isReturn || composing || (event->modifiers() & Qt::ShiftModifier)) {
        if (isReturn && (event->modifiers() & Qt::ShiftModifier)) {
            // A newline passed to insertText starts a new block, where the base class's own
            // Shift-Return would insert a line separator character.
            textCursor().insertText(QStringLiteral("\n"));
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Accepted even when nothing is sent, so a refused Return neither adds a line break nor
    // travels on to the parent widget.
    event->accept();
    if (canSend && canSend() && send) {
        send();
    }
}

// The base class accepts only text, so without this canPaste() would be false for a clipboard
// holding just an image.
bool SupportDropTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasImage() || source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void SupportDropTextView::insertFromMimeData(const QMimeData* source) {
    if (pasteImage && pasteImage(source)) {
        return;
    }
    // Plain text only, whatever else the clipboard offers.
    if (source->hasText()) {
        textCursor().insertText(source->text());
    }
}

void SupportDropTextView::previewChanged(const std::optional<std::filesystem::path>& file) {
    if (dragPreviewChanged) {
        dragPreviewChanged(file);
    }
}

void SupportDropTextView::dragEnterEvent(QDragEnterEvent* event) {
    const auto files = fileURLs(event->mimeData());
    if (!files) {
        QPlainTextEdit::dragEnterEvent(event);
        return;
    }
    // Every file drop is taken, images or not: the model prepares the first image or says why it
    // refused the files. Only an image file gets a preview.
    const auto image = std::find_if(files->begin(), files->end(), isSupportImageFile);
    previewChanged(image != files->end() ? std::optional(*image) : std::nullopt);
    // Forces a copy, so a source that offered a move is not told to remove its files;
    // acceptProposedAction() would put the proposed action back.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SupportDropTextView::dragMoveEvent(QDragMoveEvent* event) {
    const auto files = fileURLs(event->mimeData());
    if (!files) {
        QPlainTextEdit::dragMoveEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SupportDropTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    previewChanged(std::nullopt);
    QPlainTextEdit::dragLeaveEvent(event);
}

void SupportDropTextView::dropEvent(QDropEvent* event) {
    const auto files = fileURLs(event->mimeData());
    if (!files) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    const bool taken = dropImages ? dropImages(*files) : false;
    // Cleared whether the host took the files or not, since Qt sends no leave event after a drop.
    previewChanged(std::nullopt);
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace mirel::supportchat
