/*
 * Builds the composer card, connects its controls to the model and shows the model's state. Input
 * travels in a loop: typing, buttons, pasting and dropping call the model, its changed signal
 * calls refresh, and refresh copies the state back into the widgets. Drag previews take a side
 * path: the editor reports a file, a background task reads it, and a generation number decides
 * whether the result still counts before refresh shows it. The card's body, outline and shadow are
 * painted by the composer itself, around the geometry of the card widget.
 */
#include "Mirel/SupportChat/Views/DashboardSupportComposer.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"
#include "Mirel/SupportChat/Views/SupportChatIconButton.h"
#include "Mirel/SupportChat/Views/SupportChatPalette.h"
#include "Mirel/SupportChat/Views/SupportDropTextView.h"
#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::supportchat {
namespace {

using widgets::DashboardTypography;
using widgets::Palette;

constexpr int kCardMaximumWidth = 860;
constexpr std::size_t kCounterThreshold = 4501;

// Draws at twice the logical size with a device pixel ratio of 2, so the picture stays sharp on
// high-density screens. A 58 x 46 thumbnail holds 116 x 92 pixels, while the painter below still
// works in logical units.
QPixmap roundedThumbnail(const QImage& image, QSize size, qreal radius) {
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    // Scaled to fill the frame.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
    // The overflow is centred and cut off by the clip. A 200 x 100 image in a 48 x 40 frame scales
    // to 80 x 40 and is drawn from x = -16, losing 16 units on each side.
    painter.drawImage(
        QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
               scaled),
        image);
    return pixmap;
}

// Plain text format matters because these labels show file names and error texts, which Qt could
// otherwise take for rich text. The colour goes through the palette, which lets refresh recolour
// the counter the same way.
QLabel* label(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    QPalette colours = result->palette();
    colours.setColor(QPalette::WindowText, colour);
    result->setPalette(colours);
    return result;
}

}  // namespace

// Creates the widgets once and wires them up; strings that depend on the language or the model are
// left to refresh. Child widgets belong to their Qt parents, so the raw member pointers stay valid
// as long as the composer does.
DashboardSupportComposer::DashboardSupportComposer(DashboardSupportModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("dashboard.support.composer"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(84, 12, 84, 8);  // room for the card's shadow
    card_ = new QWidget(this);
    card_->setMaximumWidth(kCardMaximumWidth);
    outer->addWidget(card_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The attached image.
    strip_ = new QWidget(card_);
    auto* stripColumn = new QVBoxLayout(strip_);
    stripColumn->setContentsMargins(18, 10, 18, 0);
    stripColumn->setSpacing(10);
    auto* stripRow = new QHBoxLayout;
    stripRow->setSpacing(12);
    thumbnail_ = new QLabel(strip_);
    thumbnail_->setTextFormat(Qt::PlainText);
    thumbnail_->setFixedSize(58, 46);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    fileName_ = label(DashboardTypography::font(12, QFont::Medium), Palette::dashboardTextPrimary(),
                      strip_);
    fileSize_ = label(DashboardTypography::metadata(), Palette::dashboardTextTertiary(), strip_);
    names->addWidget(fileName_);
    names->addWidget(fileSize_);
    remove_ = new SupportChatIconButton("xmark", QSize(28, 28), 14, 10, strip_);
    remove_->setFill(QColor(0, 0, 0, 10));
    remove_->setHoverHighlight(false);
    remove_->setTint(Palette::dashboardTextPrimary());
    stripRow->addWidget(thumbnail_);
    stripRow->addLayout(names, 1);
    stripRow->addWidget(remove_);
    stripColumn->addLayout(stripRow);
    auto* divider = new QFrame(strip_);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 26);"));
    stripColumn->addWidget(divider);
    column->addWidget(strip_);

    // The text field and its buttons.
    auto* editorRow = new QVBoxLayout;
    editorRow->setContentsMargins(16, 10, 16, 9);
    editorRow->setSpacing(0);
    editor_ = new SupportDropTextView(card_);
    editor_->setFixedHeight(76);
    editor_->setObjectName(QStringLiteral("dashboard.support.editor"));
    editorRow->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    addImage_ = new SupportChatIconButton("plus", QSize(34, 34), 17, 20, card_);
    addImage_->setObjectName(QStringLiteral("dashboard.support.addImage"));
    addImage_->setTint(Palette::dashboardTextPrimary());
    send_ = new SupportChatIconButton("arrow.up", QSize(42, 42), 21, 18, card_);
    send_->setObjectName(QStringLiteral("dashboard.support.send"));
    send_->setFill(SupportChatPalette::accentBlue());
    send_->setTint(Qt::white);
    send_->setTone(SupportChatIconButton::Tone::inverted);
    auto* buttonRow = new QWidget(card_);
    buttonRow->setFixedHeight(46);
    // The layout is attached to the row before the buttons are added, so adding them moves them
    // from card_ to this row as their parent.
    buttonRow->setLayout(buttons);
    buttons->addWidget(addImage_);
    buttons->addStretch(1);
    buttons->addWidget(send_);
    editorRow->addWidget(buttonRow);
    column->addLayout(editorRow);

    // The drag card over the text field.
    dragCard_ = new QWidget(editor_);
    // Pointer events pass through the card to the editor beneath it.
    dragCard_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragCard_->setAutoFillBackground(true);
    dragCard_->setStyleSheet(
        QStringLiteral("background: rgba(246, 247, 250, 240); border-radius: 10px;"
                       "border: 1px solid rgba(50, 121, 249, 140);"));
    auto* dragRow = new QHBoxLayout(dragCard_);
    dragRow->setContentsMargins(7, 7, 7, 7);
    dragRow->setSpacing(10);
    dragImage_ = new QLabel(dragCard_);
    dragImage_->setTextFormat(Qt::PlainText);
    dragImage_->setFixedSize(48, 40);
    // The card's style sheet has no selector and so applies to its children as well; without this
    // override the picture and the text would each get their own border and background.
    dragImage_->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    dragText_ = label(DashboardTypography::font(12, QFont::Medium), Palette::dashboardTextPrimary(),
                      dragCard_);
    dragText_->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    dragRow->addWidget(dragImage_);
    dragRow->addWidget(dragText_, 1);
    dragCard_->hide();

    // The footer.
    footer_ = new QWidget(card_);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(20, 0, 20, 10);
    footerRow->setSpacing(8);
    const QColor red = SupportChatPalette::withAlpha(SupportChatPalette::failureRed(), 0.86);
    errorIcon_ = new QLabel(footer_);
    errorIcon_->setTextFormat(Qt::PlainText);
    errorIcon_->setPixmap(
        widgets::Icons::icon("exclamationmark.circle.fill", red).pixmap(QSize(11, 11)));
    error_ = label(DashboardTypography::metadata(),
                   Palette::failureText(widgets::Appearance::light), footer_);
    error_->setWordWrap(true);
    counter_ = label(DashboardTypography::metadata(), Palette::dashboardTextTertiary(), footer_);
    footerRow->addWidget(errorIcon_);
    footerRow->addWidget(error_, 1);
    footerRow->addStretch(0);
    footerRow->addWidget(counter_);
    column->addWidget(footer_);

    // These callbacks capture this without a guard, which holds because the editor is a descendant
    // of the composer and is destroyed with it.
    editor_->canSend = [this] { return model_.canSend(); };
    editor_->send = [this] { model_.send(); };
    editor_->pasteImage = [this](const QMimeData* data) { return model_.pasteImage(data); };
    editor_->dropImages = [this](const std::vector<std::filesystem::path>& files) {
        return model_.receiveDroppedImages(files);
    };
    editor_->dragPreviewChanged = [this](const std::optional<std::filesystem::path>& file) {
        updateDragPreview(file);
    };
    // Setting the text from refresh also fires textChanged. The flag keeps that change from being
    // written back to the model as if the person had typed it.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!updatingText_) {
            model_.setDraft(editor_->toPlainText().toStdString());
        }
    });
    connect(send_, &QAbstractButton::clicked, this, [this] { model_.send(); });
    connect(addImage_, &QAbstractButton::clicked, this, [this] { chooseImage(); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeDraftImage(); });
    connect(&model_, &DashboardSupportModel::changed, this, [this] { refresh(); });
    // The dialog is opened without waiting, so the callback moves `chosen` into itself to keep it
    // past this function's return. It reads the selection from the dialog when that finishes.
    chooseImageFile = [](QWidget& owner, std::function<void(const std::filesystem::path&)> chosen) {
        auto* dialog =
            new QFileDialog(&owner, widgets::localized("supportChat.composer.chooseImage.prompt"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        // The same three types that SupportChatUseCases::isValidImage accepts; the filter only
        // narrows the listing, and the bytes are still checked there when sending.
        dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/webp")});
        dialog->setLabelText(QFileDialog::Accept,
                             widgets::localized("supportChat.composer.chooseImage.prompt"));
        dialog->setLabelText(QFileDialog::FileType,
                             widgets::localized("supportChat.composer.chooseImage.message"));
        widgets::openGuardedDialog(
            owner, *dialog, [dialog, chosen = std::move(chosen)](int result) {
                // Both conditions are needed: the result tells acceptance from cancelling, and
                // front() must not be called on an empty list. ExistingFile mode limits the
                // selection to one file.
                if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                    chosen(dialog->selectedFiles().front().toStdString());
            });
    };
    // Runs refresh on a language change, which sets the visible texts again; a new localized
    // string in this widget belongs in refresh for that reason.
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

QWidget& DashboardSupportComposer::removeImageButton() const {
    return *remove_;
}

void DashboardSupportComposer::chooseImage() {
    if (model_.isSending() || model_.isPreparingImage()) {
        return;
    }
    if (widgets::shownGuardedDialog(*this) != nullptr) {
        return;  // its dialog already shows
    }
    // The composer passes itself as the owner, and chooseImageFile must not call back after its
    // owner went, so the captured this is still valid here. A replacement function has to keep
    // that promise.
    chooseImageFile(*this, [this](const std::filesystem::path& file) {
        // The state may have changed while the dialog showed.
        if (!model_.isSending() && !model_.isPreparingImage()) {
            model_.prepareImageFile(file);
        }
    });
}

// Handles a file entering (a path) and the drag ending (no path). Each entry takes a new
// generation: if file A gets 1 and file B gets 2, A's late result finds 1 != 2 and is dropped,
// whichever task finishes first.
void DashboardSupportComposer::updateDragPreview(const std::optional<std::filesystem::path>& file) {
    if (file) {
        // Reading and scaling a large picture takes far longer than a frame.
        const std::uint64_t generation = ++dragPreviewGeneration_;
        // Clearing the old preview lets the refresh at the end hide the previous file's card while
        // the new one loads.
        draggedImagePreview_.reset();
        // The work captures only its own copy of the path, since `file` is a reference that may be
        // gone by the time it runs, and it touches no widget state.
        support::runInBackground(
            this, [path = *file] { return DashboardSupportImagePreparer::dragPreview(path); },
            [this, generation](support::Outcome<std::optional<QImage>> outcome) {
                // A failed read leaves the preview empty, so no card appears; a result without an
                // image has the same effect through the refresh below.
                if (generation != dragPreviewGeneration_ || !outcome.succeeded()) {
                    return;
                }
                draggedImagePreview_ = outcome.get();
                if (draggedImagePreview_) {
                    draggedImageThumbnail_ =
                        roundedThumbnail(*draggedImagePreview_, QSize(48, 40), 7);
                }
                refresh();
            });
    } else if (!model_.isPreparingImage()) {
        // A preview still on its way is not wanted any more.
        ++dragPreviewGeneration_;
        draggedImagePreview_.reset();
    }
    refresh();
}

// Brings every widget in line with the model. It can run at any time and as often as needed,
// because it compares or caches where setting a value again would be costly or disruptive.
void DashboardSupportComposer::refresh() {
    const QString draft = QString::fromStdString(model_.draft());
    // setPlainText resets the cursor and the undo history, so the text is replaced only when it
    // differs. After ordinary typing the draft already equals the editor's text and nothing is
    // touched; after the model changes the draft itself, the cursor goes to the end.
    if (editor_->toPlainText() != draft) {
        updatingText_ = true;
        editor_->setPlainText(draft);
        editor_->moveCursor(QTextCursor::End);
        updatingText_ = false;
    }
    const bool hasImage = model_.draftImage().has_value();
    editor_->setPlaceholderText(widgets::localized(hasImage
                                                       ? "supportChat.composer.placeholderWithImage"
                                                       : "supportChat.composer.placeholder"));
    editor_->setAccessibleName(widgets::localized("supportChat.composer.editorLabel"));

    strip_->setVisible(hasImage);
    if (hasImage) {
        const DashboardSupportDraftImage& image = *model_.draftImage();
        // The thumbnail is redrawn only when the id changes, not on each refresh. A different
        // picture under an unchanged id would therefore keep the old thumbnail.
        if (draftImageThumbnailID_ != image.id) {
            draftImageThumbnail_ = roundedThumbnail(image.preview.image, QSize(58, 46), 8);
            draftImageThumbnailID_ = image.id;
            thumbnail_->setPixmap(draftImageThumbnail_);
        }
        const QString name = QString::fromStdString(image.upload.fileName);
        // Eliding in the middle keeps the start of the name and its extension visible within 420
        // pixels; the accessible name below carries the full name.
        fileName_->setText(fileName_->fontMetrics().elidedText(name, Qt::ElideMiddle, 420));
        fileSize_->setText(widgets::localized(
            "supportChat.composer.imageSize",
            {{"size", formattedByteCount(static_cast<std::int64_t>(image.upload.data.size()))}}));
        remove_->setToolTip(widgets::localized("supportChat.composer.removeImageHelp"));
        remove_->setAccessibleName(
            widgets::localized("supportChat.composer.removeImageLabel", {{"name", name}}));
    }
    // Removal is blocked only during a send, so an attached image can still be removed while a
    // replacement is being prepared.
    remove_->setEnabled(!model_.isSending());

    const bool busy = model_.isSending() || model_.isPreparingImage();
    // The busy look is for preparation alone, whereas the button is disabled during a send as
    // well.
    addImage_->setBusy(model_.isPreparingImage());
    addImage_->setEnabled(!busy);
    addImage_->setToolTip(widgets::localized(hasImage ? "supportChat.composer.replaceImageHelp"
                                                      : "supportChat.composer.addImageHelp"));
    addImage_->setAccessibleName(widgets::localized(hasImage
                                                        ? "supportChat.composer.replaceImageLabel"
                                                        : "supportChat.composer.addImageLabel"));
    send_->setEnabled(model_.canSend());
    send_->setAccessibleName(widgets::localized("supportChat.composer.sendLabel"));

    // The drag card; a finished preparation clears it.
    if (wasPreparing_ && !model_.isPreparingImage()) {
        ++dragPreviewGeneration_;
        draggedImagePreview_.reset();
    }
    wasPreparing_ = model_.isPreparingImage();
    dragCard_->setVisible(draggedImagePreview_.has_value());
    if (draggedImagePreview_) {
        // Copies of a pixmap share its cache key, so equal keys mean the label already shows this
        // thumbnail and needs no new one.
        if (dragImage_->pixmap().cacheKey() != draggedImageThumbnail_.cacheKey()) {
            dragImage_->setPixmap(draggedImageThumbnail_);
        }
        dragText_->setText(widgets::localized(model_.isPreparingImage()
                                                  ? "supportChat.composer.dropCardPreparing"
                                                  : "supportChat.composer.dropCard"));
        dragCard_->setAccessibleName(widgets::localized("supportChat.composer.dropCardLabel"));
        // The width follows the editor as of this refresh. The height of 54 is the 40 of the
        // picture plus margins of 7 above and below.
        dragCard_->setGeometry(0, 0, editor_->width(), 54);
    }

    // The footer: the error and, for long drafts, the counter.
    const std::size_t count = support::graphemeClusterCount(model_.draft());
    const bool showsCounter = count >= kCounterThreshold;
    const bool showsError = model_.composerError().has_value();
    // With neither an error nor a counter the whole footer is hidden, and the layout gives its
    // space back.
    footer_->setVisible(showsCounter || showsError);
    errorIcon_->setVisible(showsError);
    error_->setVisible(showsError);
    if (showsError) {
        error_->setText(widgets::localizedSentence(*model_.composerError()));
    }
    counter_->setVisible(showsCounter);
    if (showsCounter) {
        counter_->setText(widgets::localized("supportChat.composer.counter",
                                             {{"count", QString::number(count)}}));
        QPalette colours = counter_->palette();
        // A draft of exactly the limit keeps the quiet colour; one character more switches to the
        // failure colour.
        colours.setColor(QPalette::WindowText,
                         count > kSupportMessageTextLimit
                             ? Palette::failureText(widgets::Appearance::light)
                             : Palette::dashboardTextTertiary());
        counter_->setPalette(colours);
    }
    // The card is painted by this widget, and its height changes when the strip or the footer
    // appears or goes.
    update();
}

// The painting happens here rather than in card_ because the shadow reaches beyond that widget's
// bounds, into the outer margins.
void DashboardSupportComposer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset centres the 1-wide outline on pixel centres, which keeps its straight
    // edges crisp and inside the card.
    const QRectF card = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 24, 24);
    // A soft shadow 5 points down, then the card and its outline.
    for (int i = 1; i <= 4; ++i) {
        QPainterPath halo;
        halo.addRoundedRect(card.translated(0, 5).adjusted(-i * 2, -i * 2, i * 2, i * 2),
                            24 + i * 2, 24 + i * 2);
        painter.fillPath(halo, QColor(0, 0, 0, 4));
    }
    // Filled after the shadow so that it covers the shadow's middle; the outline comes last so the
    // fill does not paint over it.
    painter.fillPath(shape, QColor(255, 255, 255, 235));
    painter.setPen(QPen(QColor(0, 0, 0, 33), 1));
    painter.drawPath(shape);
}

}  // namespace mirel::supportchat
