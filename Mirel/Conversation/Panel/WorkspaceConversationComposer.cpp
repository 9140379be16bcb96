/*
 * Draws the conversation's prompt card and keeps it in step with the model. Typing, Return, the
 * footer buttons and the tiles' remove buttons turn into model calls; the model's changed signal
 * leads to refresh, which rereads the model and sets text, visibility and enabled state from it.
 * The text editor holds the draft while the user types, so setDraft has to tell an echo of that
 * typing from a real change. The strip remembers the attachment ids it last showed and is rebuilt
 * when they differ. The action buttons paint themselves from two animated values, hover and press.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationComposer.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Conversation/Panel/WorkspaceConversationMenuLook.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModelPicker.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/PopupMenuButton.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

namespace {

// A small spinner in a 28 x 28 frame: the footer keeps the height of the button the spinner
// stands in for.
QWidget* smallSpinner(QWidget* parent) {
    // The 16-point spinner is centred by hand: (28 - 16) / 2 = 6 on both axes.
    auto* frame = new QWidget(parent);
    frame->setFixedSize(28, 28);
    auto* spinner = new widgets::ActivitySpinner(16, frame);
    spinner->move(6, 6);
    return frame;
}

}  // namespace

// The two animations run between 0 at rest and 1 at full effect. They are children of the button
// and hold no colours themselves; the paint code reads their current values.
WorkspaceConversationActionButton::WorkspaceConversationActionButton(std::string symbol,
                                                                     bool prominent,
                                                                     QWidget* parent)
    : QToolButton(parent),
      symbol_(std::move(symbol)),
      prominent_(prominent),
      hover_(new widgets::InteractionAnimation(0, this)),
      press_(new widgets::InteractionAnimation(0, 100, widgets::Motion::easeOut(), this)) {
    setFixedSize(28, 28);
    setAutoRaise(true);
    // The button takes focus from Tab but not from a click, so pressing it with the mouse leaves
    // the focus, and with it the card's focused look, in the prompt.
    setFocusPolicy(Qt::TabFocus);
    // Each step of either animation has to schedule a repaint, since the values are read nowhere
    // but while painting. The overload cast picks the update() that takes no arguments.
    for (auto* animation : {hover_, press_}) {
        connect(animation, &widgets::InteractionAnimation::valueChanged, this,
                qOverload<>(&QWidget::update));
    }
    connect(this, &QAbstractButton::pressed, this, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->animateTo(0); });
}

// A disabled button ignores hover and prominence and gets the plain control colour. A prominent
// one blends each channel, alpha included, from the idle to the emphasised accent, so a hover of
// 0.5 gives the colour halfway between.
QColor WorkspaceConversationActionButton::backgroundColor() const {
    if (!isEnabled()) {
        return widgets::Palette::control();
    }
    const qreal hover = hover_->value();
    if (prominent_) {
        const QColor idle = widgets::Palette::workspaceAccent();
        const QColor hovered = widgets::Palette::workspaceAccentEmphasis();
        return QColor::fromRgbF(idle.redF() + (hovered.redF() - idle.redF()) * hover,
                                idle.greenF() + (hovered.greenF() - idle.greenF()) * hover,
                                idle.blueF() + (hovered.blueF() - idle.blueF()) * hover,
                                idle.alphaF() + (hovered.alphaF() - idle.alphaF()) * hover);
    }
    // The quiet button changes its opacity rather than its hue: 82% of the control colour's own
    // alpha at rest, rising to all of it at full hover.
    QColor fill = widgets::Palette::control();
    fill.setAlphaF(fill.alphaF() * (0.82 + 0.18 * hover));
    return fill;
}

// The border is white at a varying opacity: 0.06 when disabled, 0.2 to 0.34 for a prominent button
// and 0.08 to 0.16 for the other kind as hover goes from 0 to 1.
QColor WorkspaceConversationActionButton::borderColor() const {
    const qreal hover = hover_->value();
    qreal opacity = 0.06;
    if (isEnabled()) {
        opacity = prominent_ ? 0.2 + 0.14 * hover : 0.08 + 0.08 * hover;
    }
    return QColor::fromRgbF(1, 1, 1, opacity);
}

qreal WorkspaceConversationActionButton::pressProgress() const {
    return press_->value();
}

// The 28-point widget paints a 24-point rounded square, leaving 2 points free on each side. Fill
// and border are drawn before the opacity and scale are set, so a press shrinks and fades the
// symbol while the square stays as it is.
void WorkspaceConversationActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(square, 7, 7);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(QPen(borderColor(), 0.5));
    painter.drawPath(shape);
    const QColor tint = !isEnabled() ? widgets::Palette::textDisabled()
                        : prominent_ ? widgets::Palette::onWorkspaceAccent()
                                     : widgets::Palette::textPrimary();
    const qreal press = press_->value();
    const qreal scale = 1 - (1 - kPressedScale) * press;
    painter.setOpacity(1 - (1 - kPressedOpacity) * press);
    // The origin moves to the centre before scaling, so the symbol shrinks towards its middle
    // instead of a corner. That is also why its rectangle starts at minus half its size, from -6
    // to 6.
    painter.translate(square.center());
    painter.scale(scale, scale);
    constexpr int kSymbol = 12;  // a 10-point semibold symbol
    widgets::Icons::icon(symbol_, tint)
        .paint(&painter, QRect(-kSymbol / 2, -kSymbol / 2, kSymbol, kSymbol));
}

// A disabled button counts as not hovered even with the pointer over it, and its highlight
// animates back to 0.
void WorkspaceConversationActionButton::setHovering(bool hovering) {
    hovering_ = hovering && isEnabled();
    hover_->animateTo(hovering_ ? 1 : 0);
}

void WorkspaceConversationActionButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    setHovering(true);
}

void WorkspaceConversationActionButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    setHovering(false);
}

void WorkspaceConversationActionButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // No enter event comes when the button is enabled or disabled under a resting pointer, so
        // the hover state is worked out again here. A send button enabled by typing lights up at
        // once if the pointer is already on it.
        setHovering(underMouse());
        if (!isEnabled()) {
            // The press is set to 0 directly, so a button disabled while held down does not keep a
            // shrunken symbol.
            press_->jumpTo(0);
        }
        update();
    }
}

WorkspaceConversationTextEditor::WorkspaceConversationTextEditor(QWidget* parent)
    : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setFont(widgets::Typography::font(14));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(4);
    // Tab moves on to the composer's buttons (and Shift+Tab back) rather than typing a tab, so
    // the keyboard is never held in the prompt.
    setTabChangesFocus(true);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                      .arg(widgets::Palette::textPrimary().name()));
}

void WorkspaceConversationTextEditor::inputMethodEvent(QInputMethodEvent* event) {
    // The flag is set before the base class handles the event, because inserting committed text
    // emits textChanged and the handlers that run then must see the current state. An event that
    // commits text with no preedit left clears it.
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

// A plain Return or Enter sends when canSend agrees; the keypad's Enter counts too, as its
// modifier is not in the mask. With Shift, Ctrl or Alt held, during input method composition, or
// when sending is not possible, the key goes to the base class, where a plain Return starts a new
// line. An unset canSend counts as "cannot send".
void WorkspaceConversationTextEditor::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool lineBreak =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (isReturn && !lineBreak && !composing_ && canSend && canSend()) {
        if (send) {
            send();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Puts the model's draft into the editor. Equal text returns early, which ends the round trip from
// typing to model to refresh and spares the cursor and the undo history, both of which
// setPlainText resets. During composition the text is left alone, since replacing it would break
// off the input in progress.
void WorkspaceConversationTextEditor::setDraft(const QString& text) {
    if (composing_ || toPlainText() == text) {
        return;
    }
    QTextCursor cursor = textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    // Without the blocker, setPlainText would emit textChanged and the new text would be written
    // straight back to the model.
    const QSignalBlocker blocker(this);
    setPlainText(text);
    QTextCursor restored = textCursor();
    const int length = static_cast<int>(text.size());
    // The selection survives if both of its ends fit the new text. With anchor 3 and position 8, a
    // text of 10 characters gets the same selection back, while one of 5 puts the cursor at its
    // end with nothing selected.
    if (std::max(anchor, position) > length) {
        restored.movePosition(QTextCursor::End);
    } else {
        // The anchor is set first and the position then moved with KeepAnchor, so a selection made
        // backwards keeps its direction.
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
    }
    setTextCursor(restored);
}

WorkspaceConversationComposer::WorkspaceConversationComposer(WorkspaceConversationModel& model,
                                                             QWidget* parent)
    : QWidget(parent), model_(model) {
    // Makes Qt repaint the card when the pointer enters or leaves, which paintEvent relies on
    // because it reads underMouse().
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The attachment strip: the tiles, then a divider inset like them above the prompt.
    strip_ = new QWidget(this);
    auto* stripColumn = new QVBoxLayout(strip_);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    stripColumn->setSpacing(0);
    auto* tiles = new QWidget(strip_);
    stripLayout_ = new QHBoxLayout(tiles);
    stripLayout_->setContentsMargins(12, 12, 12, 8);
    stripLayout_->setSpacing(8);
    stripColumn->addWidget(tiles);
    auto* divider = new QWidget(strip_);
    divider->setObjectName(QStringLiteral("attachmentDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    QColor line = widgets::Palette::separator();
    line.setAlphaF(line.alphaF() * 0.72);
    divider->setStyleSheet(QStringLiteral("#attachmentDivider { background: rgba(%1,%2,%3,%4); }")
                               .arg(line.red())
                               .arg(line.green())
                               .arg(line.blue())
                               .arg(line.alpha()));
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(divider);
    stripColumn->addLayout(dividerRow);
    layout->addWidget(strip_);

    auto* prompt = new QWidget(this);
    auto* promptLayout = new QGridLayout(prompt);
    promptLayout->setContentsMargins(12, 4, 12, 0);
    editor_ = new WorkspaceConversationTextEditor(prompt);
    editor_->setFixedHeight(54);
    // Return in the editor and a click on the send button end in the same submitDraft call. The
    // test is asked of the model at each key press, so it does not depend on the button's last
    // refreshed state.
    editor_->canSend = [this] { return model_.canSendDraft(); };
    editor_->send = [this] { model_.submitDraft(); };
    connect(editor_, &QPlainTextEdit::textChanged, this,
            [this] { model_.setDraft(editor_->toPlainText()); });
    // The card's border and fill follow the prompt's focus, however it came (a click, Tab or
    // Shift+Tab, another window giving it back).
    editor_->installEventFilter(this);
    // The placeholder is a label of its own, in the same grid cell as the editor and above it. It
    // lets mouse events through so that a click on it still lands in the prompt, and it shares the
    // editor's font so that the hint sits where typed text will.
    placeholder_ = new QLabel(prompt);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->setContentsMargins(5, 4, 5, 4);
    placeholder_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    placeholder_->setFont(widgets::Typography::font(14));
    QPalette palette = placeholder_->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textTertiary());
    placeholder_->setPalette(palette);
    promptLayout->addWidget(editor_, 0, 0);
    promptLayout->addWidget(placeholder_, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(prompt);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 0, 8, 4);
    footer->setSpacing(12);
    // The footer holds controls that take each other's place: the attach button and its spinner on
    // the left, the stop button and the cancel spinner on the right. All are created once here,
    // and refresh decides which are visible.
    attach_ = new QToolButton(this);
    attach_->setObjectName(QStringLiteral("attachmentMenu"));
    attach_->setAutoRaise(true);
    attach_->setFixedSize(28, 28);
    // A 24-point rounded square (radius 7) filled with the control colour only while hovered.
    QColor attachHover = widgets::Palette::control();
    attachHover.setAlphaF(attachHover.alphaF() * 0.92);
    attach_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 7px; margin: 2px; "
                       "background: transparent; } "
                       "QToolButton:hover:enabled { background: rgba(%1, %2, %3, %4); }")
            .arg(attachHover.red())
            .arg(attachHover.green())
            .arg(attachHover.blue())
            .arg(attachHover.alphaF(), 0, 'f', 3));
    auto* menu = new QMenu(attach_);
    applyConversationMenuLook(*menu);
    // The menu's header: a pop-up menu does not show its title.
    QAction* header = menu->addAction(QString());
    header->setObjectName(QStringLiteral("attachmentMenuHeader"));
    header->setEnabled(false);
    QAction* addImage =
        menu->addAction(widgets::Icons::icon("photo", widgets::Palette::textPrimary()), {});
    QAction* addVideo =
        menu->addAction(widgets::Icons::icon("film", widgets::Palette::textPrimary()), {});
    connect(addImage, &QAction::triggered, this,
            [this] { model_.chooseAttachment(ProjectConversationAttachmentKind::image); });
    connect(addVideo, &QAction::triggered, this,
            [this] { model_.chooseAttachment(ProjectConversationAttachmentKind::video); });
    // Opened as a popup, so that a reader's press returns while the menu shows.
    widgets::attachPopupMenu(attach_, menu);
    attachSpinner_ = smallSpinner(this);
    footer->addWidget(attach_);
    footer->addWidget(attachSpinner_);
    footer->addStretch(1);
    picker_ = new WorkspaceConversationModelPicker(model_, this);
    footer->addWidget(picker_);
    cancelSpinner_ = smallSpinner(this);
    stop_ = new WorkspaceConversationActionButton("stop.fill", false, this);
    stop_->setObjectName(QStringLiteral("stop"));
    connect(stop_, &QToolButton::clicked, this, [this] { model_.cancelActiveTurn(); });
    send_ = new WorkspaceConversationActionButton("arrow.up", true, this);
    send_->setObjectName(QStringLiteral("send"));
    connect(send_, &QToolButton::clicked, this, [this] { model_.submitDraft(); });
    footer->addWidget(cancelSpinner_);
    footer->addWidget(stop_);
    footer->addWidget(send_);
    layout->addLayout(footer);

    // Texts that depend on the language alone are set here. Those that also depend on the model's
    // state are set in refresh, so it is called as well. Since refresh uses the strip, editor,
    // placeholder, spinners and buttons without null checks, this and the connection below must
    // stay after they are all built.
    widgets::Localization::shared().track(this, [this, header, addImage, addVideo] {
        header->setText(widgets::localized("workspace.conversation.attachment.menuTitle"));
        addImage->setText(widgets::localized("workspace.conversation.attachment.addImage"));
        addVideo->setText(widgets::localized("workspace.conversation.attachment.addVideo"));
        attach_->setToolTip(widgets::localized("workspace.conversation.attachment.add"));
        attach_->setAccessibleName(attach_->toolTip());
        stop_->setToolTip(widgets::localized("workspace.conversation.stop"));
        stop_->setAccessibleName(stop_->toolTip());
        refresh();
    });
    connect(&model_, &WorkspaceConversationModel::changed, this,
            &WorkspaceConversationComposer::refresh);
    refresh();
}

// Draws a preview as a 54-point rounded tile with a hairline border. The pixmap is allocated in
// device pixels, so a ratio of 2 gives 108 x 108, but it is painted in points because the ratio is
// set before the painter starts. A null preview leaves the inside transparent, with just the
// border.
QPixmap WorkspaceConversationComposer::attachmentTile(const QImage& preview, qreal ratio) {
    constexpr int kSide = 54;
    const int side = qRound(kSide * ratio);
    QPixmap tile(side, side);
    tile.fill(Qt::transparent);
    tile.setDevicePixelRatio(ratio);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kSide, kSide), 7, 7);
    painter.setClipPath(shape);
    if (!preview.isNull()) {
        // The image is scaled to cover the square and its middle is cut out. At ratio 1, a 200 x
        // 100 preview becomes 108 x 54 and the source square starts at x = (108 - 54) / 2 = 27.
        const QImage filled =
            preview.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect middle((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
        painter.drawImage(QRectF(0, 0, kSide, kSide), filled, middle);
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 36), 0.5));
    painter.setBrush(Qt::NoBrush);
    // Moving the rectangle in by 0.25, half the pen's width, keeps the whole line inside the
    // pixmap.
    painter.drawRoundedRect(QRectF(0.25, 0.25, kSide - 0.5, kSide - 0.5), 7, 7);
    return tile;
}

// Compares the ids in order with those last shown and keeps the tiles if nothing differs, so the
// refresh after each typed character does not recreate them. A tile belongs to its id: a new name
// or preview under the same id does not cause a rebuild.
void WorkspaceConversationComposer::rebuildStrip() {
    std::vector<std::string> ids;
    for (const auto& attachment : model_.draftAttachments()) {
        ids.push_back(attachment.reference.id);
    }
    if (ids == stripIDs_) {
        return;
    }
    stripIDs_ = ids;
    // A tile's own remove button rebuilds the strip while it handles its click: the old tiles
    // leave now and are deleted once that event is handled.
    while (QLayoutItem* item = stripLayout_->takeAt(0)) {
        // takeAt hands over the layout item but not the widget in it, so the two are released
        // separately. The trailing stretch is an item without a widget, hence the check.
        if (QWidget* tile = item->widget()) {
            tile->hide();
            tile->deleteLater();
        }
        delete item;
    }
    for (const auto& attachment : model_.draftAttachments()) {
        auto* tile = new QLabel(strip_);
        tile->setTextFormat(Qt::PlainText);
        tile->setFixedSize(54, 54);
        const QString name = QString::fromStdString(attachment.reference.displayName);
        tile->setToolTip(name);
        tile->setAccessibleName(name);
        tile->setPixmap(attachmentTile(attachment.preview, tile->devicePixelRatioF()));
        if (attachment.reference.kind == ProjectConversationAttachmentKind::video) {
            auto* badge = new QLabel(tile);
            badge->setTextFormat(Qt::PlainText);
            badge->setPixmap(widgets::Icons::icon("play.fill", Qt::white).pixmap(8, 8));
            badge->setStyleSheet(
                QStringLiteral("background: rgba(0,0,0,173); border-radius: 8px; "
                               "padding: 4px;"));
            // The 8-point icon and 4 points of padding make a 16-point badge. Placed at y = 34, it
            // ends 4 points above the tile's bottom edge.
            badge->move(4, 54 - 20);
        }
        auto* remove = new QToolButton(tile);
        remove->setObjectName(QStringLiteral("removeAttachment"));
        remove->setIcon(widgets::Icons::icon("xmark", Qt::white));
        remove->setIconSize(QSize(7, 7));
        // A 16-point circle 2 points inside the tile's top-right corner, in a 28-point square
        // that takes the clicks.
        remove->setFixedSize(28, 28);
        // The margins run top, right, bottom, left, so the circle measures 28 - 2 - 10 = 16 points
        // each way and sits towards the top right of the clickable square.
        remove->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0,0,0,184); border-radius: 8px; "
                           "margin: 2px 2px 10px 10px; border: none; }"));
        remove->move(54 - 28, 0);
        // Relabelled when the interface language changes.
        widgets::Localization::shared().track(remove, [remove, name] {
            remove->setToolTip(widgets::localized("workspace.conversation.attachment.remove"));
            remove->setAccessibleName(widgets::localized(
                "workspace.conversation.attachment.removeNamed", {{"name", name}}));
        });
        // The id is copied into the handler because the click comes long after this loop, when the
        // reference into the model's attachments may no longer be valid.
        const std::string id = attachment.reference.id;
        connect(remove, &QToolButton::clicked, this,
                [this, id] { model_.removeDraftAttachment(id); });
        stripLayout_->addWidget(tile);
    }
    // Takes up the spare width so that the tiles stay together on the left.
    stripLayout_->addStretch(1);
}

// Sets the controls from the model's current state and can be called at any time after
// construction, however little has changed. The strip is rebuilt before the remove buttons are
// looked up, so that new tiles get the right enabled state too.
void WorkspaceConversationComposer::refresh() {
    editor_->setDraft(model_.draft());
    rebuildStrip();
    strip_->setVisible(!model_.draftAttachments().empty());
    // Attachments cannot be removed while a turn is active. This runs on every refresh because the
    // turn can start or end without the ids changing, in which case the tiles are kept.
    for (auto* remove : strip_->findChildren<QToolButton*>(QStringLiteral("removeAttachment"))) {
        remove->setEnabled(!model_.isTurnActive());
    }
    const bool active = model_.isTurnActive();
    const QString placeholder = widgets::localized(
        active ? "workspace.conversation.placeholder.steer" : "workspace.conversation.placeholder");
    placeholder_->setText(placeholder);
    placeholder_->setVisible(model_.draft().isEmpty());
    editor_->setAccessibleName(placeholder);
    const bool adding = model_.isAddingAttachment();
    attach_->setVisible(!adding);
    attachSpinner_->setVisible(adding);
    attachSpinner_->setAccessibleName(
        widgets::localized("workspace.conversation.attachment.processing"));
    // The menu closes to further attachments at four: with three in the draft it still opens, with
    // four it is disabled. An active turn, an attachment being added or a conversation that cannot
    // be opened disables it as well.
    const bool menuDisabled =
        !model_.canOpenConversation() || active || adding || model_.draftAttachments().size() > 3;
    attach_->setEnabled(!menuDisabled);
    attach_->setIcon(widgets::Icons::icon("plus", menuDisabled
                                                      ? widgets::Palette::textDisabled()
                                                      : widgets::Palette::textSecondary()));
    // With no turn active and no cancellation pending, send stands alone. During a turn, stop and
    // send are both shown, and send is labelled as steering. Once a cancellation is pending, send
    // and stop are hidden, and the spinner takes their place as long as the turn is still active.
    const bool cancelling = model_.cancellationIsPending();
    cancelSpinner_->setVisible(active && cancelling);
    cancelSpinner_->setToolTip(widgets::localized("workspace.conversation.activity.cancelling"));
    cancelSpinner_->setAccessibleName(cancelSpinner_->toolTip());
    stop_->setVisible(active && !cancelling);
    send_->setVisible(!cancelling);
    send_->setEnabled(model_.canSendDraft());
    send_->setToolTip(widgets::localized(active ? "workspace.conversation.steer"
                                                : "workspace.conversation.send"));
    send_->setAccessibleName(send_->toolTip());
}

// Watches the editor's focus without consuming anything: the base class returns false, so the
// editor still receives the event. The card has to be repainted here because a focus change in a
// child does not repaint its parent.
bool WorkspaceConversationComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

// Focus takes precedence over hover: a focused card has an opaque fill and a stronger, 1.5-point
// border, while hover merely raises the opacities of an unfocused one. The 1-point inset leaves
// room for the outer half of the thicker border, 0.75 points.
void WorkspaceConversationComposer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    const bool focused = editor_->hasFocus();
    QColor fill = widgets::Palette::elevatedPanel();
    fill.setAlphaF(focused ? 1.0 : (underMouse() ? 0.98 : 0.94));
    painter.fillPath(shape, fill);
    QColor border =
        focused ? widgets::Palette::workspaceSelectionBorder() : widgets::Palette::separator();
    border.setAlphaF(focused ? 0.84 : (underMouse() ? 0.72 : 0.5));
    painter.setPen(QPen(border, focused ? 1.5 : 0.5));
    painter.drawPath(shape);
}

}  // namespace mirel::conversation
