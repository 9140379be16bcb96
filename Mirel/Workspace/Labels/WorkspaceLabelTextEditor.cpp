/*
 * Lets a person pick a label slot on a small device diagram and edit that slot's text in a popover
 * beside it. The diagram asks a callback for an editor, places it in the popover and swaps it when
 * the selection changes. The editor sends each edit to the labels model as a preview and redraws
 * itself when the model reports a change; a flag keeps its own writes to the field from counting
 * as edits. Hiding the editor commits the interaction, so it has to be hidden before it is
 * deleted. A helper widget retries until it can hand the keyboard focus to a text field.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelTextEditor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelPopoverPlacement.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextTools.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

namespace mirel::workspace {

using scene::SceneDirectionalLabelSlot;
using widgets::localized;
using widgets::Palette;

std::string localizedTitleKey(SceneDirectionalLabelSlot slot) {
    return "workspace.labels.slot." + std::string(scene::toString(slot));
}

namespace {

// Sets both text roles, because widgets differ in which one they draw with: a QLabel uses
// WindowText, a text field uses Text.
void setTextColor(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

QFrame* labelEditorDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The frame has no shape of its own, so the filled background one pixel high is the whole
    // line; without the fill nothing would show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::separator());
    line->setPalette(palette);
    // A line drawn between the parts: the reader reaches the parts themselves.
    widgets::markAccessibleHidden(line);
    return line;
}

// Sets Base along with Window, so the colour also holds for widgets that paint their ground with
// Base.
void fillLabelEditorWidget(QWidget& widget, const QColor& colour) {
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget.setPalette(palette);
}

Qt::Alignment alignmentOf(scene::SceneDirectionalLabelTextAlignment alignment) {
    switch (alignment) {
        case scene::SceneDirectionalLabelTextAlignment::leading:
            return Qt::AlignLeft;
        case scene::SceneDirectionalLabelTextAlignment::trailing:
            return Qt::AlignRight;
        case scene::SceneDirectionalLabelTextAlignment::center:
            break;
    }
    // Reached for center, and for a value outside the enumeration.
    return Qt::AlignHCenter;
}

}  // namespace

// MARK: - Focus requester

WorkspaceLabelTextFocusRequester::WorkspaceLabelTextFocusRequester(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)) {
    // Keeps clicks going to whatever lies at the same place, since this widget only serves as a
    // position marker.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Nothing to read either: the point under the field is the field.
    widgets::markAccessibleHidden(this);
    // Single shot, so each failed attempt has to start the timer again and a success ends the
    // series by not doing so.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (attemptsLeft_ <= 0)
            return;
        // Counted before the attempt, so with kAttempts at 6 the tries come at about 0, 35, 70,
        // 105, 140 and 175 ms, and after the sixth failure the count is 0 and the timer stays off.
        --attemptsLeft_;
        if (focusNearestTextView()) {
            attemptsLeft_ = 0;
            return;
        }
        if (attemptsLeft_ > 0)
            timer_->start(kRetryMilliseconds);
    });
}

bool WorkspaceLabelTextFocusRequester::isFocusing() const {
    return attemptsLeft_ > 0;
}

// Starts a new series for a different slot and ignores a repeated one. The stored id is empty at
// first, so the first call always counts as a change. While the widget is hidden the call only
// records the id, and showEvent schedules the attempts later.
void WorkspaceLabelTextFocusRequester::updateRequestID(SceneDirectionalLabelSlot id) {
    if (requestID_ == id)
        return;
    requestID_ = id;
    cancelFocus();
    // Has to be cleared before scheduling, which returns early while the flag is set.
    hasScheduledFocus_ = false;
    scheduleFocusIfNeeded();
}

void WorkspaceLabelTextFocusRequester::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleFocusIfNeeded();
}

void WorkspaceLabelTextFocusRequester::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelFocus();
    // Lets the next show request the focus again, even for the same slot.
    hasScheduledFocus_ = false;
}

void WorkspaceLabelTextFocusRequester::cancelFocus() {
    timer_->stop();
    attemptsLeft_ = 0;
}

// Starts at most one series per show or request. The flag stays set after the attempts end, so the
// focus is not pulled back to the field once the person has moved on.
void WorkspaceLabelTextFocusRequester::scheduleFocusIfNeeded() {
    if (!isVisible() || hasScheduledFocus_)
        return;
    hasScheduledFocus_ = true;
    attemptsLeft_ = kAttempts;
    // The first attempt waits for the panel to finish its layout.
    timer_->start(0);
}

bool WorkspaceLabelTextFocusRequester::focusNearestTextView() {
    QWidget* root = window();
    if (root == nullptr || !isVisible())
        return false;
    // Both this rectangle and each candidate's are in the window's coordinates, so they can be
    // intersected whatever their parents are.
    const QRect target(mapTo(root, QPoint(0, 0)), size());
    QWidget* best = nullptr;
    // Below any possible score, so a visible field that does not overlap at all (score from its
    // size alone) can still be chosen.
    qint64 bestScore = -1;
    const auto candidates = root->findChildren<QWidget*>();
    for (QWidget* candidate : candidates) {
        if ((qobject_cast<QTextEdit*>(candidate) == nullptr &&
             qobject_cast<QPlainTextEdit*>(candidate) == nullptr) ||
            !candidate->isVisible())
            continue;
        const QRect bounds(candidate->mapTo(root, QPoint(0, 0)), candidate->size());
        const QRect overlap = bounds.intersected(target);
        // One pixel of overlap weighs as much as 10000 pixels of field size: a 300 by 100 field
        // fully overlapped scores 300000000 + 30000, one of 600 by 400 without overlap only
        // 240000. The 64-bit type is needed because a 600 by 400 overlap already gives 2400000000,
        // beyond a 32-bit int.
        const qint64 score = qint64(overlap.width()) * overlap.height() * 10000 +
                             qint64(bounds.width()) * bounds.height();
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    if (best == nullptr)
        return false;
    // The window comes first, since a widget receives the keyboard focus only once its window is
    // active.
    root->activateWindow();
    best->setFocus(Qt::OtherFocusReason);
    // QTextEdit and QPlainTextEdit share no base class with these cursor calls, so each needs its
    // own cast.
    if (auto* text = qobject_cast<QTextEdit*>(best)) {
        text->moveCursor(QTextCursor::End);
        text->ensureCursorVisible();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(best)) {
        plain->moveCursor(QTextCursor::End);
        plain->ensureCursorVisible();
    }
    // True means that a field was found and asked to take the focus; this ends the caller's
    // retries.
    return true;
}

// MARK: - Editor

WorkspaceLabelTextEditor::WorkspaceLabelTextEditor(WorkspaceLabelsModel& model,
                                                   SceneDirectionalLabelSlot slot,
                                                   std::vector<std::string> availableFonts,
                                                   std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), model_(model), slot_(slot), onClose_(std::move(onClose)) {
    setObjectName("workspace.labels.textEditor");
    // The text area is the editor's own ground; the header and the tools are drawn over it.
    fillLabelEditorWidget(*this, Palette::panel());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    fillLabelEditorWidget(*header, Palette::elevatedPanel());
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new QLabel(header);
    title_->setFont(widgets::Typography::inspectorGroupTitle());
    setTextColor(*title_, Palette::textPrimary());
    auto* scope = new QLabel(header);
    scope->setFont(widgets::Typography::metadata());
    setTextColor(*scope, Palette::textSecondary());
    titles->addWidget(title_);
    titles->addWidget(scope);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    close_ = new widgets::WorkspaceInspectorIconButton(28, header);
    close_->setIcon(widgets::Icons::icon("xmark", Palette::textSecondary()));
    // The check matters because calling an empty std::function throws.
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    headerLayout->addWidget(close_, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(labelEditorDivider(this));

    // The field sits in a layout of the editor, not in a container of its own: a reader meets
    // the field itself.
    auto* areaLayout = new QVBoxLayout;
    areaLayout->setContentsMargins(12, 12, 12, 12);
    requester_ = new WorkspaceLabelTextFocusRequester(this);
    field_ = new QTextEdit(this);
    // Pasted rich text arrives as plain text, so what the person sees matches the plain text sent
    // to the model.
    field_->setAcceptRichText(false);
    field_->setFrameShape(QFrame::NoFrame);
    // With the viewport unfilled and the Base colour transparent below, the editor's panel colour
    // shows through the field.
    field_->viewport()->setAutoFillBackground(false);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    // A multi-line field keeps Return for its line breaks; Tab and Shift+Tab move on, so the
    // keyboard is never held in it and no tab ever reaches the label.
    field_->setTabChangesFocus(true);
    // The field is one element: its drawing surface is no element of its own under a point.
    widgets::markAccessibleHidden(field_->viewport());
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, Palette::textTertiary());
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fieldPalette);
    areaLayout->addWidget(field_);
    layout->addLayout(areaLayout, 1);
    layout->addWidget(labelEditorDivider(this));

    tools_ = new WorkspaceLabelTextTools(model, slot, std::move(availableFonts), this);
    fillLabelEditorWidget(*tools_, Palette::elevatedPanel());
    tools_->layout()->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tools_);

    widgets::Localization::shared().track(this, [this, header, scope] {
        // The editor, its header and its tools are containers a reader stops on: each is named.
        setAccessibleName(localized("workspace.labels.editorAccessibilityLabel"));
        header->setAccessibleName(localized(localizedTitleKey(slot_)));
        tools_->setAccessibleName(localized("workspace.labels.textStyle"));
        title_->setText(localized(localizedTitleKey(slot_)));
        scope->setText(localized("workspace.labels.editorScope"));
        close_->setToolTip(localized("workspace.labels.closeEditor"));
        close_->setAccessibleName(localized("workspace.labels.closeEditor"));
        field_->setPlaceholderText(localized("workspace.labels.textPlaceholder"));
        field_->setAccessibleName(localized("workspace.labels.textPlaceholder"));
        field_->setAccessibleDescription(localized("workspace.inspector.help.labelText"));
    });

    // Connected before the first refresh, which fills the field; the updating_ flag keeps that
    // fill from being sent to the model as an edit.
    connect(field_, &QTextEdit::textChanged, this, &WorkspaceLabelTextEditor::textEdited);
    connect(&model_, &WorkspaceLabelsModel::changed, this, &WorkspaceLabelTextEditor::refresh);
    refresh();
    // The requester covers the field, so the field is its best candidate.
    requester_->setGeometry(field_->geometry());
    // Puts the requester under its siblings, so it does not lie over the field.
    requester_->lower();
    // The new editor is not shown yet, so this only stores the slot; the attempts begin with the
    // requester's show event.
    requester_->updateRequestID(slot);
}

// Copies the slot's text and style from the model into the field. It runs at construction and on
// each change the model reports, including a change that comes from typing in this very field.
void WorkspaceLabelTextEditor::refresh() {
    const auto& settings = model_.settings();
    const auto style = settings.style(slot_);
    const QString text = QString::fromStdString(settings.text(slot_));
    // Covers the whole method, not just setPlainText: QTextEdit emits textChanged for formatting
    // too, so the block alignment below would otherwise come back through textEdited as an edit.
    updating_ = true;
    field_->setFont(WorkspaceLabelFontFaces::font(style.fontPostScriptName, style.fontSizePoints));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, QColor::fromRgbF(static_cast<float>(style.color.red),
                                                      static_cast<float>(style.color.green),
                                                      static_cast<float>(style.color.blue),
                                                      static_cast<float>(style.color.alpha)));
    field_->setPalette(palette);
    // Replacing the text resets the cursor and the undo history, so text that already matches,
    // such as what was just typed, is left alone.
    if (field_->toPlainText() != text) {
        field_->setPlainText(text);
        field_->moveCursor(QTextCursor::End);
    }
    QTextOption option = field_->document()->defaultTextOption();
    option.setAlignment(alignmentOf(style.typography.alignment));
    // Sets the document's default, which applies to blocks without an alignment of their own.
    field_->document()->setDefaultTextOption(option);
    // Existing blocks keep their own alignment; set them too.
    QTextCursor cursor(field_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignmentOf(style.typography.alignment));
    // Merging changes the alignment alone and leaves the blocks' other properties as they are.
    cursor.mergeBlockFormat(format);
    updating_ = false;
}

// Sends the field's text to the model as a preview, then reads the stored text back, because the
// model decides what it accepts. If they differ, the field is rewritten under the flag, so the
// correction does not start another preview, and the cursor goes to the end.
void WorkspaceLabelTextEditor::textEdited() {
    if (updating_)
        return;
    model_.previewText(field_->toPlainText().toStdString(), slot_);
    // A text the labels refuse is not taken over: the field shows the last accepted text again.
    const QString accepted = QString::fromStdString(model_.settings().text(slot_));
    if (field_->toPlainText() != accepted) {
        updating_ = true;
        field_->setPlainText(accepted);
        field_->moveCursor(QTextCursor::End);
        updating_ = false;
    }
}

// Ends the run of previews that typing produced. This happens for every hide: when the popover
// closes and when the diagram swaps the editor for another slot's.
void WorkspaceLabelTextEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    model_.commitInteraction();
}

// MARK: - Anchor diagram

namespace {
constexpr int kDiagramWidth = 144;
constexpr int kDiagramHeight = 160;
}  // namespace

// Builds one button for each slot. A click only reports the slot through onSelect; the diagram's
// own selection changes when the owner calls setSelection. The second callback is called anew each
// time an editor is needed.
WorkspaceLabelAnchorDiagram::WorkspaceLabelAnchorDiagram(
    std::function<void(SceneDirectionalLabelSlot)> onSelect,
    std::function<QWidget*()> editorContent, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)), editorContent_(std::move(editorContent)) {
    setFixedSize(kDiagramWidth, kDiagramHeight);
    for (SceneDirectionalLabelSlot slot : scene::allSceneDirectionalLabelSlots()) {
        auto* button = new widgets::WorkspaceInspectorIconButton(28, this);
        widgets::Localization::shared().track(button, [button, slot] {
            button->setToolTip(localized(localizedTitleKey(slot)));
            button->setAccessibleName(localized(localizedTitleKey(slot)));
        });
        connect(button, &QAbstractButton::clicked, this, [this, slot] {
            if (onSelect_)
                onSelect_(slot);
        });
        buttons_[slot] = button;
    }
    placeButtons();
    updateButtons();
}

// Takes the filter off first, so the popover's hide during deletion does not run eventFilter and
// call back into an owner while this object is being destroyed.
WorkspaceLabelAnchorDiagram::~WorkspaceLabelAnchorDiagram() {
    if (popover_) {
        popover_->removeEventFilter(this);
        delete popover_;
    }
}

// Distance of a button's centre from the diagram's centre, with y growing downwards. In the 144 by
// 160 widget the centre is (72, 80), so button centres range from x 20 to 124 and from y 20 to
// 140.
QPoint WorkspaceLabelAnchorDiagram::offset(SceneDirectionalLabelSlot slot) {
    switch (slot) {
        case SceneDirectionalLabelSlot::top:
            return {0, -60};
        case SceneDirectionalLabelSlot::rightTop:
            return {52, -30};
        case SceneDirectionalLabelSlot::rightCenter:
            return {52, 0};
        case SceneDirectionalLabelSlot::rightBottom:
            return {52, 30};
        case SceneDirectionalLabelSlot::bottom:
            return {0, 60};
        case SceneDirectionalLabelSlot::leftBottom:
            return {-52, 30};
        case SceneDirectionalLabelSlot::leftCenter:
            return {-52, 0};
        case SceneDirectionalLabelSlot::leftTop:
            return {-52, -30};
    }
    return {};
}

// Throws std::out_of_range for a slot that the constructor made no button for.
widgets::WorkspaceInspectorIconButton& WorkspaceLabelAnchorDiagram::button(
    SceneDirectionalLabelSlot slot) const {
    return *buttons_.at(slot);
}

// A slot without text shows a plus sign, one with text a filled circle.
std::string WorkspaceLabelAnchorDiagram::symbolName(SceneDirectionalLabelSlot slot) const {
    return settings_.text(slot).empty() ? "plus.circle" : "circle.inset.filled";
}

void WorkspaceLabelAnchorDiagram::setSettings(
    const scene::SceneDirectionalLabelSettings& settings) {
    // Equal settings end here, which spares rebuilding the icons of all buttons.
    if (settings_ == settings)
        return;
    settings_ = settings;
    updateButtons();
}

void WorkspaceLabelAnchorDiagram::setSelection(SceneDirectionalLabelSlot slot) {
    if (selection_ == slot)
        return;
    selection_ = slot;
    updateButtons();
    // With the editor open, the popover follows the selection at once: it stays up and receives
    // the new slot's editor.
    if (presentsEditor_)
        showPopover();
}

void WorkspaceLabelAnchorDiagram::setPresentsEditor(bool presents) {
    // Skips the work only when the flag and the actual popover agree. If the flag is already true
    // but popoverSlot_ differs from the selection, or is empty because no popover could be shown,
    // the call goes on and tries again.
    if (presentsEditor_ == presents && (presents ? popoverSlot_ == selection_ : !popover_))
        return;
    presentsEditor_ = presents;
    if (presents)
        showPopover();
    else
        closePopover(false);
}

void WorkspaceLabelAnchorDiagram::updateButtons() {
    for (auto& [slot, button] : buttons_) {
        const bool selected = slot == selection_;
        button->setSelected(selected);
        button->setIcon(widgets::Icons::icon(
            symbolName(slot), selected ? Palette::workspaceAccent() : Palette::textSecondary()));
        // Keeps the symbol's name readable on the button, next to the icon drawn from it.
        button->setProperty("symbolName", QString::fromStdString(symbolName(slot)));
    }
}

void WorkspaceLabelAnchorDiagram::placeButtons() {
    const QPoint centre(width() / 2, height() / 2);
    for (auto& [slot, button] : buttons_) {
        const QSize size = button->sizeHint();
        // For rightTop the centre is (72 + 52, 80 - 30) = (124, 50); a button of 28 by 28 then has
        // its corner at (110, 36).
        button->setGeometry(
            QRect(centre + offset(slot) - QPoint(size.width() / 2, size.height() / 2), size));
    }
}

void WorkspaceLabelAnchorDiagram::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void WorkspaceLabelAnchorDiagram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Palette::textSecondary(), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The device outline, 54 by 74 around the centre: in the fixed size it spans x 45 to 99 and y
    // 43 to 117.
    const QRectF outline(width() / 2.0 - 27, height() / 2.0 - 37, 54, 74);
    painter.drawRoundedRect(outline, 6, 6);
}

// Shows an editor for the current selection, in a new popover or in the one already open. Callers
// set selection_ first; popoverSlot_ still names the former slot until the new editor is in place.
void WorkspaceLabelAnchorDiagram::showPopover() {
    if (!editorContent_) {
        closePopover(false);
        return;
    }
    // Moving to another slot keeps the open popover and swaps its editor: closing a popup and
    // opening the next at once can make the platform report the application inactive for a
    // moment, which closes every popup, the new one included.
    QFrame* popover = popover_;
    if (popover == nullptr) {
        popover = new QFrame(this, Qt::Popup);
        widgets::applyWorkspacePopupLook(*popover);
        popover->setObjectName("workspace.labels.editorPopover");
        popover->setAttribute(Qt::WA_DeleteOnClose);
        // A panel the person types in, not a menu: assistive technologies list it with the
        // windows, as a dialog named by its slot.
        widgets::markAccessiblePopupWindow(popover);
        new widgets::OverlayModality(*popover);
        widgets::Localization::shared().track(popover, [this, popover] {
            // Reads the slot when it runs rather than capturing it, because one popover can serve
            // several slots in turn; before the first editor is placed there is none to name.
            if (popoverSlot_)
                popover->setAccessibleName(localized(localizedTitleKey(*popoverSlot_)));
        });
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        // A fixed size makes popover->size() right before the first show, which the placement
        // below relies on.
        popover->setFixedSize(560, 480);
    } else if (editor_ != nullptr) {
        // Hidden first, so it queues its running text edit while its slot is still current.
        editor_->hide();
        // Deferred, so the old editor stays alive until control returns to the event loop, even if
        // one of its own signals led here.
        editor_->deleteLater();
        editor_ = nullptr;
    }
    // The layout reparents the returned widget to the popover, which then owns it. A null result
    // leaves the popover without an editor.
    QWidget* editor = editorContent_();
    if (editor != nullptr)
        popover->layout()->addWidget(editor);
    // Level with the selected button beside the diagram, inside the window: towards the canvas
    // when the inspector stands at the window's trailing edge.
    // Beside the diagram, then moved off the part of the canvas where the label shows.
    const auto& anchor = button(selection_);
    const QRect area = WorkspaceLabelPopoverPlacement::bounds(anchor, false);
    // Passing this as the widget to go around makes the popover clear the whole diagram by 6
    // pixels, while its height follows the selected button.
    popover->move(WorkspaceLabelPopoverPlacement::awayFromLabel(
        WorkspaceLabelPopoverPlacement::beside(anchor, popover->size(), area, 6, this),
        popover->size(), area, selection_));
    editor_ = editor;
    popoverSlot_ = selection_;
    popover->setAccessibleName(localized(localizedTitleKey(selection_)));
    // True only for a popover created in this call; a reused one is already visible and filtered.
    // The filter and the member are set before show, so eventFilter recognises the popover from
    // its first hide on.
    if (popover_ == nullptr) {
        popover->installEventFilter(this);
        popover_ = popover;
        popover->show();
    }
}

// Closes the popover from code. The members are cleared and the filter removed before close, so
// the resulting hide event does not run eventFilter, which would report a dismissal by the person.
// WA_DeleteOnClose then deletes the popover together with its editor.
void WorkspaceLabelAnchorDiagram::closePopover(bool notify) {
    popoverSlot_.reset();
    if (!popover_)
        return;
    QFrame* popover = popover_;
    popover_ = nullptr;
    editor_ = nullptr;
    popover->removeEventFilter(this);
    popover->close();
    if (notify && onPresentsEditorChanged_)
        onPresentsEditorChanged_(false);
}

// Handles a hide that closePopover did not cause. The filter sits on the popover alone, so hiding
// just the editor during a swap does not end up here. The event is passed on to the base class in
// either case.
bool WorkspaceLabelAnchorDiagram::eventFilter(QObject* watched, QEvent* event) {
    // A popover closed by a click elsewhere writes false back.
    if (watched == popover_ && event->type() == QEvent::Hide) {
        // Cleared before the callback, so presentsEditor() already answers false while the owner
        // is being told.
        presentsEditor_ = false;
        popover_->removeEventFilter(this);
        if (onPresentsEditorChanged_)
            onPresentsEditorChanged_(false);
        popover_->deleteLater();
        popover_ = nullptr;
        editor_ = nullptr;
        popoverSlot_.reset();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::workspace
