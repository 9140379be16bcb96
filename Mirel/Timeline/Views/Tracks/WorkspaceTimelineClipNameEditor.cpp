/*
 * Runs one in-place edit of a clip name, from opening to a commit or a cancel. beginEditing() arms
 * the field and an application-wide event filter; Return, lost focus, hiding and outside clicks
 * all lead to commit(), while Escape leads to cancel(). Both go through finish(), which disarms
 * everything and calls onClosed. The `editing_` flag makes the several routes end an edit once,
 * since closing the field itself triggers focus and hide events.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipNameEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <optional>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationClipNameContract.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

QString WorkspaceTimelineClipNamePresentation::displayedName(const std::string& storedName) {
    if (storedName == "Camera Animation" || storedName == "Original Camera Animation" ||
        storedName == "原始镜头动画")
        return widgets::localized("workspace.timeline.initialAnimation");
    return QString::fromStdString(storedName);
}

// The finder starts at position 0, so each step lands on the end of one cluster. Cutting at such a
// boundary keeps surrogate pairs and combining marks whole, which a cut by QChar count would not.
QString workspaceTimelineGraphemePrefix(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

WorkspaceTimelineClipNameEditor::WorkspaceTimelineClipNameEditor(QWidget* parent)
    : QLineEdit(parent) {
    setObjectName("workspace.timeline.clipNameEditor");
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.timeline.clipName")); });
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setFont(widgets::Typography::font(12, QFont::Medium));
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Qt::white);
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    hide();
    connect(this, &QLineEdit::textEdited, this, [this] { limitDraft(); });
    connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
}

WorkspaceTimelineClipNameEditor::~WorkspaceTimelineClipNameEditor() {
    qApp->removeEventFilter(this);
}

// Runs on textEdited, which setText() does not emit, so the shortening below cannot call it again.
void WorkspaceTimelineClipNameEditor::limitDraft() {
    const QString limited = workspaceTimelineGraphemePrefix(text(), kMaximumCharacters);
    if (limited.size() == text().size())
        return;
    // setText() moves the cursor to the end, so the position is taken first and capped to the
    // shortened text.
    const int cursor = std::min<int>(cursorPosition(), limited.size());
    setText(limited);
    setCursorPosition(cursor);
}

void WorkspaceTimelineClipNameEditor::beginEditing(const std::string& storedName) {
    storedName_ = storedName;
    cancelling_ = false;
    editing_ = true;
    // The opening text is the displayed name, not cut to the limit.
    setText(WorkspaceTimelineClipNamePresentation::displayedName(storedName));
    selectAll();
    show();
    raise();
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->editing_)
            self->setFocus(Qt::OtherFocusReason);
    });
}

// `editing_` must be cleared first: clearFocus() and hide() can bring focusOutEvent() and
// hideEvent(), whose commit() then returns at once.
void WorkspaceTimelineClipNameEditor::finish() {
    editing_ = false;
    qApp->removeEventFilter(this);
    clearFocus();
    hide();
    if (onClosed)
        onClosed();
}

void WorkspaceTimelineClipNameEditor::commit() {
    if (!editing_ || cancelling_)
        return;
    std::optional<std::string> name;
    // A name the contract rejects by throwing leaves `name` empty, so the field still closes but
    // onCommit is not called.
    try {
        name = scene::CameraAnimationClipNameContract::normalizedUserName(text().toStdString());
    } catch (const std::exception&) {
        name.reset();
    }
    // Both copies are taken before finish(), because onClosed runs there and could start another
    // edit or replace the callback. onCommit therefore runs last, with the field already closed.
    const std::string stored = storedName_;
    auto commitCallback = onCommit;
    finish();
    if (name && *name != stored && commitCallback)
        commitCallback(*name);
}

void WorkspaceTimelineClipNameEditor::cancel() {
    if (!editing_)
        return;
    // Blocks commit() while the cancel is under way; the flag stays set until beginEditing()
    // clears it.
    cancelling_ = true;
    setText(WorkspaceTimelineClipNamePresentation::displayedName(storedName_));
    finish();
}

void WorkspaceTimelineClipNameEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && editing_) {
        cancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void WorkspaceTimelineClipNameEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the input method's candidates, a context menu) takes focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
}

// Also reached when a parent is hidden, so an open edit is not left behind with its application
// filter installed.
void WorkspaceTimelineClipNameEditor::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    commit();
}

bool WorkspaceTimelineClipNameEditor::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere outside the field ends the edit with the typed name, also on a widget that
    // takes no keyboard focus.
    if (editing_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Widgets inside the field count as part of it. The event is passed on afterwards, so the
        // click that ends the edit still reaches its target.
        if (widget != this && !isAncestorOf(widget))
            commit();
    }
    return QLineEdit::eventFilter(watched, event);
}

// The inner block ends the painter before the base class opens its own on the same widget, as Qt
// allows one active painter per device. The box goes first so that the text lands over it.
void WorkspaceTimelineClipNameEditor::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.18f));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.34f), 1));
        painter.drawPath(shape);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace mirel::timeline
