/*
 * Takes one image or video by click, key, drop or paste and hands its path to `onImport`; the zone
 * does not adopt that file as its source itself. The current media comes back through `setSource`,
 * which starts a background decode whose result counts while its generation is still the latest. A
 * picture changes the zone's fixed height, so text, size and clear button are updated together in
 * `updateTexts`. Pointer hover and keyboard focus are kept apart, because both open the way for
 * Paste while they differ in who gets the focus back and whether a ring is drawn. `isImporting_`
 * closes the input paths while an import runs.
 */
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/MediaFileDialogFilters.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"

namespace mirel::workspace {

using scene::SceneBackgroundMediaKind;
using widgets::Palette;

namespace {

// 512 × 1,048,576 bytes. The video limit below is sixteen times as large and does not fit in 32
// bits, hence the wide type.
constexpr std::uintmax_t kMaximumImageBytes = 536'870'912;
constexpr std::uintmax_t kMaximumVideoBytes = 8'589'934'592;
// Limits each side by itself; two sides at this limit would make 1,073,741,824 pixels, four times
// what `kMaximumPixels` allows.
constexpr int kMaximumSide = 32'768;
// A 16,384 × 16,384 image meets this limit exactly, and so does one of 32,768 × 8,192.
constexpr qint64 kMaximumPixels = 268'435'456;
// Both sides of the square box that previews are shrunk into, in pixels.
constexpr int kPreviewSide = 1024;

// A regular file, not a link, of 1 to `maximum` bytes.
bool acceptableFile(const std::filesystem::path& file, std::uintmax_t maximum) {
    std::error_code error;
    // `symlink_status` looks at the entry itself. `status` would follow a link and report its
    // target, so a link to a regular file would pass.
    const auto status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))
        return false;
    // The error has to be checked before the size: on failure `file_size` returns the largest
    // value of its type. A size of 0 is refused as well.
    const auto size = std::filesystem::file_size(file, error);
    return !error && size >= 1 && size <= maximum;
}

}  // namespace

// Existence is tested first because the MIME database can still name a type from the extension
// when there is no file to read, so a missing "a.png" could pass as an image.
bool mediaKindSupports(SceneBackgroundMediaKind kind, const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error) || error)
        return false;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.string()));
    const QString name = type.name();
    // The prefix decides, not a list of formats: "video/mp4" passes here, while "application/pdf"
    // passes for neither kind. A kind other than video is judged as an image.
    if (kind == SceneBackgroundMediaKind::video)
        return name.startsWith(QStringLiteral("video/"));
    return name.startsWith(QStringLiteral("image/"));
}

// The stop token is looked at before and after the slow steps, so a request takes effect between
// them. The default token can never be stopped, and then these tests have no effect.
std::optional<QImage> WorkspaceMediaPreviewLoader::load(const std::filesystem::path& file,
                                                        SceneBackgroundMediaKind kind,
                                                        std::stop_token stop) {
    if (stop.stop_requested())
        return std::nullopt;
    if (kind == SceneBackgroundMediaKind::image) {
        if (!acceptableFile(file, kMaximumImageBytes))
            return std::nullopt;
        QImageReader reader(QString::fromStdString(file.string()));
        // Applies the orientation stored in the file, so a photo taken with the camera turned
        // comes out upright.
        reader.setAutoTransform(true);
        // Asks for the size before any pixels are decoded, so an oversized image is refused before
        // memory is spent on it. A format that cannot tell its size in advance gives an invalid
        // one and is refused too.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
            size.width() > kMaximumSide || size.height() > kMaximumSide ||
            static_cast<qint64>(size.width()) * size.height() > kMaximumPixels)
            return std::nullopt;
        if (stop.stop_requested())
            return std::nullopt;
        // The size here is the one before orientation is applied, but the square box makes that
        // harmless: 4,000 × 3,000 becomes 1,024 × 768, and a quarter turn then gives 768 × 1,024.
        const QSize scaled = size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio);
        // Only shrinks. Without this test a 200 × 100 image would be enlarged to 1,024 × 512.
        if (size.width() > kPreviewSide || size.height() > kPreviewSide)
            reader.setScaledSize(scaled);
        QImage image = reader.read();
        if (image.isNull() || stop.stop_requested())
            return std::nullopt;
        return image;
    }
    if (!acceptableFile(file, kMaximumVideoBytes))
        return std::nullopt;
    // An exception from opening or decoding the video ends as an empty result, the same answer as
    // for a refused file, so callers have one failure case to handle.
    try {
        render::BackgroundVideoSource source(file, file.parent_path(), stop);
        const engine::ImageData frame = source.image(0, stop);
        if (stop.stop_requested() || frame.width <= 0 || frame.height <= 0)
            return std::nullopt;
        // This image only borrows the frame's bytes, four per pixel with no padding between rows,
        // and is valid no longer than `frame`.
        QImage image(frame.bytes.data(), frame.width, frame.height, frame.width * 4,
                     QImage::Format_RGBA8888);
        // The deep copy gives the result its own pixels; returning the borrowing image would leave
        // it pointing into a destroyed frame.
        QImage owned = image.copy();
        // Unlike an image, the frame is already decoded at full size and is shrunk afterwards:
        // 1,920 × 1,080 becomes 1,024 × 576.
        if (owned.width() > kPreviewSide || owned.height() > kPreviewSide)
            owned = owned.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        return owned;
    } catch (...) {
        return std::nullopt;
    }
}

WorkspaceMediaDropZone::WorkspaceMediaDropZone(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAcceptDrops(true);
    // Focus follows the pointer (see enterEvent) so that the Paste command reaches the zone; Tab
    // reaches it too, and then Space or Return chooses a file and Paste pastes.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Holds the prompt's progress from 0 to 1. Each step asks for a repaint, and `paintEvent`
    // reads the value.
    promptHighlight_ = new widgets::InteractionAnimation(0, this);
    connect(promptHighlight_, &widgets::InteractionAnimation::valueChanged, this,
            [this] { update(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    title_->setFont(widgets::Typography::inspectorGroupTitle());
    title_->setVisible(options_.showsTitle);
    layout->addWidget(title_);
    // Keeps the title at the top. The space below holds no widget of the layout; `paintEvent`
    // draws there.
    layout->addStretch(1);
    // The button stays outside the layout and is positioned by `placeClearButton`. Without
    // `onClear`, `clear_` stays null, which the other methods test for.
    if (options_.onClear) {
        auto* clear = new widgets::WorkspaceInspectorIconButton(32, this);
        clear->setIcon(widgets::Icons::icon("trash", Palette::destructive()));
        clear->setIconSize(QSize(15, 15));
        clear->setCursor(Qt::ArrowCursor);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            if (!isImporting_ && options_.onClear)
                options_.onClear();
        });
        clear_ = clear;
    }
    // Registered after the widgets exist, because the callback uses `title_` and `clear_`.
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
}

// The half-point inset centres the one-point border on whole pixels. Without a title, a zone of
// 300 × 100 gives an area from (0.5, 0.5) of 299 × 99. The title's share is the same sum as in
// `updateTexts` and `placeClearButton`; the three must change together.
QRectF WorkspaceMediaDropZone::selectionArea() const {
    const int top = options_.showsTitle ? title_->sizeHint().height() + 8 : 0;
    return {0.5, top + 0.5, width() - 1.0, height() - top - 1.0};
}

void WorkspaceMediaDropZone::placeClearButton() {
    if (!clear_)
        return;
    // 8 points in from the top and trailing edges of the selection area, above it.
    const int top = options_.showsTitle ? title_->sizeHint().height() + 8 : 0;
    // The button is square, so its width serves for both sides. At a zone width of 300 and a side
    // of 32, x is 260, or 8 when the layout runs right to left.
    const int side = clear_->sizeHint().width();
    const int x = layoutDirection() == Qt::RightToLeft ? 8 : width() - 8 - side;
    clear_->setGeometry(x, top + 8, side, side);
    clear_->raise();
}

void WorkspaceMediaDropZone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeClearButton();
}

// With several accepted kinds the hint names no single one. With one, it follows `kind_` as last
// given to `setSource`, not `acceptedKinds`.
std::string WorkspaceMediaDropZone::hintKey() const {
    if (options_.acceptedKinds.size() > 1)
        return "workspace.mediaDropZone.mediaHint";
    return kind_ == SceneBackgroundMediaKind::video ? "workspace.mediaDropZone.videoHint"
                                                    : "workspace.mediaDropZone.imageHint";
}

// Does more than set texts: a translated title or a new preview can change the height, so this
// also runs when the source changes and when a decode finishes.
void WorkspaceMediaDropZone::updateTexts() {
    title_->setText(widgets::localized(options_.titleKey));
    setAccessibleName(title_->text());
    setAccessibleDescription(widgets::localized(hintKey()));
    setToolTip(options_.showsHoverHelp ? widgets::localized(hintKey()) : QString());
    const int titleHeight = options_.showsTitle ? title_->sizeHint().height() + 8 : 0;
    // The title's text must be set before this, since its size hint enters the sum. With a title
    // 18 high the zone is 126 tall without a picture and 228 with one.
    setFixedHeight(titleHeight + (preview_.isNull() ? 100 : 202));
    if (clear_) {
        clear_->setAccessibleName(widgets::localized("workspace.device.screen.media.clear"));
        clear_->setToolTip(clear_->accessibleName());
    }
    // Called here as well as on resize, because an unchanged size brings no resize event.
    placeClearButton();
    update();
}

void WorkspaceMediaDropZone::setSource(const std::optional<std::filesystem::path>& sourceURL,
                                       SceneBackgroundMediaKind kind) {
    // Compares the path and kind, not the file's contents, so repeated calls with the same values
    // start no new decode.
    if (sourceURL_ == sourceURL && kind_ == kind)
        return;
    sourceURL_ = sourceURL;
    kind_ = kind;
    updateTexts();
    // The hint for the new kind shows at once, while the old picture stays until the decode
    // delivers.
    loadPreview();
}

void WorkspaceMediaDropZone::setImporting(bool importing) {
    isImporting_ = importing;
    // Not focusable while an import runs.
    setFocusPolicy(importing ? Qt::NoFocus : Qt::StrongFocus);
    // Changing the policy does not take away a focus already held, so it is dropped explicitly.
    // The drop mark goes too, since a drag may be over the zone when the import begins.
    if (importing) {
        isDropTargeted_ = false;
        if (hasFocus())
            clearFocus();
    }
    if (clear_)
        clear_->setEnabled(!importing);
    syncHighlight();
}

bool WorkspaceMediaDropZone::supports(const std::filesystem::path& file) const {
    for (auto kind : options_.acceptedKinds)
        if (mediaKindSupports(kind, file))
            return true;
    return false;
}

// Order decides: from notes.txt, a.png and b.png, an image zone delivers a.png alone. The `false`
// passed on says that the file stays the user's and is not to be removed after the import.
bool WorkspaceMediaDropZone::importFirstSupported(const std::vector<std::filesystem::path>& files) {
    if (isImporting_)
        return false;
    for (const auto& file : files)
        if (supports(file)) {
            if (options_.onImport)
                options_.onImport(file, false);
            return true;
        }
    return false;
}

bool WorkspaceMediaDropZone::pasteMediaIfHovering(const QMimeData* mimeData) {
    if (!takesPaste())
        return false;
    // The payload is either a file, handled at once, or raw image bytes, which need a file of
    // their own before `onImport` can take them.
    auto pasted = WorkspaceMediaPastePayload::current(options_.acceptedKinds, mimeData);
    if (!pasted)
        return false;
    if (const auto* file = std::get_if<WorkspaceMediaPastePayload::File>(&pasted->payload)) {
        // The file's own content type is checked as for a drop, whatever the pasted data claimed.
        if (!supports(file->path))
            return false;
        if (options_.onImport)
            options_.onImport(file->path, false);
        return true;
    }
    auto bytes = std::get<WorkspaceMediaPastePayload::ImageData>(std::move(pasted->payload));
    // The application is the context, so that a file staged after the zone went away is still
    // seen here and removed rather than left behind.
    QPointer<WorkspaceMediaDropZone> zone(this);
    support::runInBackground(
        QCoreApplication::instance(),
        [bytes = std::move(bytes)] {
            return WorkspaceMediaPastePayload::stageImage(bytes.data, bytes.filenameExtension);
        },
        [zone](support::Outcome<std::optional<std::filesystem::path>> outcome) {
            // A failed staging ends quietly; the caller was already told that the paste was taken.
            if (!outcome.succeeded() || !outcome.get())
                return;
            const std::filesystem::path staged = *outcome.get();
            // With nobody left to receive the file, this is the last place that knows its path, so
            // it is removed here. Otherwise the `true` below hands it to the receiver to remove.
            if (zone.isNull() || !zone->options_.onImport) {
                WorkspaceMediaPastePayload::removeStagedFile(staged);
                return;
            }
            // A paste accepted before an import began still delivers its file.
            zone->options_.onImport(staged, true);
        });
    // Means that the paste was taken up, not that it was imported: staging is still running.
    return true;
}

bool WorkspaceMediaDropZone::takesPaste() const {
    return (isHovering_ || keyboardFocused_) && !isImporting_;
}

// Enter on the number pad arrives with the keypad modifier, which is masked out so that it counts
// as unmodified. Shift+Return still fails.
bool WorkspaceMediaDropZone::isChooseKey(const QKeyEvent& event) {
    const int key = event.key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool WorkspaceMediaDropZone::event(QEvent* event) {
    // Qt asks this before it runs a shortcut. Accepting makes the key arrive as an ordinary press
    // in `keyPressEvent`, so the conditions here and there belong together.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Claims the Paste shortcut from the menus while the pointer is over the zone or the
        // keyboard brought the focus to it, and the keys that choose a file while it is focused.
        if ((key.matches(QKeySequence::Paste) && takesPaste()) ||
            (isChooseKey(key) && hasFocus() && !isImporting_)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void WorkspaceMediaDropZone::keyPressEvent(QKeyEvent* event) {
    // Accepted even when nothing was taken, so that the key does not travel on to the parent
    // widget.
    if (event->matches(QKeySequence::Paste)) {
        pasteMediaIfHovering();
        event->accept();
        return;
    }
    if (isChooseKey(*event) && !isImporting_ && isEnabled() && openDialog() == nullptr) {
        event->accept();
        chooseFile();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceMediaDropZone::focusInEvent(QFocusEvent* event) {
    // Only Tab and Shift+Tab set this. The focus given in `enterEvent` carries the mouse reason
    // and leaves it false, which is how `leaveEvent` knows that it may give the focus back.
    keyboardFocused_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void WorkspaceMediaDropZone::focusOutEvent(QFocusEvent* event) {
    keyboardFocused_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void WorkspaceMediaDropZone::loadPreview() {
    // Counted up even when the source is cleared, so a decode still running cannot bring the old
    // picture back. If load 4 finishes after load 5 began, its result is dropped.
    const int generation = ++previewGeneration_;
    if (!sourceURL_) {
        preview_ = QImage();
        updateTexts();
        return;
    }
    // The worker gets copies, because `sourceURL_` and `kind_` may change while it runs.
    const std::filesystem::path file = *sourceURL_;
    const SceneBackgroundMediaKind kind = kind_;
    // The zone itself is the context here, unlike in the paste: a preview is of no use once the
    // zone is gone, and there is no file to remove.
    support::runInBackground(
        this, [file, kind] { return WorkspaceMediaPreviewLoader::load(file, kind); },
        [this, generation](support::Outcome<std::optional<QImage>> outcome) {
            // A file that cannot be previewed keeps the previous picture.
            if (generation != previewGeneration_ || !outcome.succeeded() || !outcome.get())
                return;
            preview_ = *outcome.get();
            updateTexts();
        });
}

// Returns while the dialog is still open; the chosen file arrives later in the callback. A zone
// that accepts both kinds offers the filters of both.
void WorkspaceMediaDropZone::chooseFile() {
    QStringList filters;
    if (options_.acceptedKinds.contains(SceneBackgroundMediaKind::image))
        filters << QStringLiteral("image/png") << QStringLiteral("image/jpeg")
                << QStringLiteral("image/tiff") << QStringLiteral("image/webp")
                << QStringLiteral("image/heic");
    if (options_.acceptedKinds.contains(SceneBackgroundMediaKind::video))
        filters << QStringLiteral("video/mp4") << QStringLiteral("video/quicktime")
                << QStringLiteral("video/x-m4v");
    // Opened without a nested event loop: an outside write may rebuild the section (and delete
    // this zone) while the dialog shows, which then closes with the zone.
    auto* dialog = new QFileDialog(this);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(widgets::mediaFileDialogNameFilters(filters));
    widgets::openGuardedDialog(
        *this, *dialog,
        [this, dialog](int result) {
            // Checked again because an import may have started while the dialog was showing.
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty() &&
                !isImporting_ && options_.onImport)
                options_.onImport(dialog->selectedFiles().front().toStdString(), false);
        },
        options_.onDialogClosedWithZone);
}

// The dialog is looked up each time rather than stored, so no pointer has to be reset when it
// closes.
QFileDialog* WorkspaceMediaDropZone::openDialog() const {
    return qobject_cast<QFileDialog*>(widgets::shownGuardedDialog(*this));
}

void WorkspaceMediaDropZone::mousePressEvent(QMouseEvent* event) {
    if (!isImporting_ && isEnabled() && openDialog() == nullptr)
        chooseFile();
    QWidget::mousePressEvent(event);
}

void WorkspaceMediaDropZone::dragEnterEvent(QDragEnterEvent* event) {
    // Judges only whether there are URLs; the file types are read at the drop. Returning without
    // accepting means that no drop follows from this drag.
    if (isImporting_ || !event->mimeData()->hasUrls())
        return;
    isDropTargeted_ = true;
    event->acceptProposedAction();
    syncHighlight();
}

void WorkspaceMediaDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    isDropTargeted_ = false;
    syncHighlight();
}

void WorkspaceMediaDropZone::syncHighlight() {
    // Only the prompt's colour eases. The fill and border switch at once, which is why a repaint
    // is requested here besides those of the animation.
    promptHighlight_->animateTo(isHovering_ || isDropTargeted_ ? 1 : 0);
    update();
}

void WorkspaceMediaDropZone::dropEvent(QDropEvent* event) {
    // Reset here because a drop ends the drag without a leave event.
    isDropTargeted_ = false;
    std::vector<std::filesystem::path> files;
    // Remote URLs are skipped, as the import needs a path on disk. If none is left, the drop is
    // ignored like one of unsupported files.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    if (importFirstSupported(files))
        event->acceptProposedAction();
    else
        event->ignore();
    syncHighlight();
}

void WorkspaceMediaDropZone::enterEvent(QEnterEvent*) {
    isHovering_ = true;
    // The pointer brings the focus (so that Paste reaches the zone) only from a control that
    // takes no typing: a field being typed in keeps its keys.
    QWidget* focused = window()->focusWidget();
    // A focus already held is left alone, so one gained by Tab stays the keyboard's and the zone
    // never records itself as the control to return to.
    if (!isImporting_ && isEnabled() && !hasFocus() &&
        (focused == nullptr || !widgets::controlEditsText(*focused))) {
        focusBeforeHover_ = focused;
        setFocus(Qt::MouseFocusReason);
    }
    syncHighlight();
}

void WorkspaceMediaDropZone::leaveEvent(QEvent*) {
    isHovering_ = false;
    // The focus the pointer gave goes back with it to the control that had it; the keyboard's
    // stays.
    if (hasFocus() && !keyboardFocused_) {
        QWidget* previous = focusBeforeHover_.data();
        if (previous != nullptr && previous->isVisible() && previous->isEnabled() &&
            previous->window() == window())
            previous->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
    // Cleared in all cases, so that a later leave cannot return the focus to a control from an
    // earlier visit.
    focusBeforeHover_.clear();
    syncHighlight();
}

// Painted from back to front: fill, picture, dark plate, prompt, border, clear button's plate,
// focus ring. The border comes after the picture so that it covers the clipped edge.
void WorkspaceMediaDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = selectionArea();
    const bool highlighted = isHovering_ || isDropTargeted_;
    QPainterPath path;
    path.addRoundedRect(zone, 8, 8);
    QColor fill = Palette::elevatedPanel();
    fill.setAlphaF(highlighted ? 0.68F : 0.42F);
    painter.fillPath(path, fill);
    if (!preview_.isNull()) {
        // The save and restore confine the rounded clip to the picture; the border would otherwise
        // be cut in half along it.
        painter.save();
        painter.setClipPath(path);
        // Fills the whole area and lets the excess be clipped evenly: for an area of 299 × 201, a
        // 1,024 × 576 preview becomes 357 × 201 and loses 29 on each side.
        const QImage scaled = preview_.scaled(zone.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation);
        painter.drawImage(QPointF(zone.center().x() - scaled.width() / 2.0,
                                  zone.center().y() - scaled.height() / 2.0),
                          scaled);
        painter.restore();
        // Darkens a band 128 high around the centre so that the icon and hint stay readable over
        // any picture.
        QPainterPath plate;
        plate.addRoundedRect(
            QRectF(zone.left() + 10, zone.center().y() - 64, zone.width() - 20, 128), 8, 8);
        painter.fillPath(plate, QColor(0, 0, 0, 184));
    }
    // The prompt eases between the secondary text and the selection colour.
    const qreal eased = promptHighlight_->value();
    const QColor from = widgets::withOpacity(Palette::textSecondary(), 0.88);
    const QColor to = widgets::withOpacity(Palette::workspaceSelectionBorder(), 0.82);
    // Straight-line blend per channel, alpha included: from 0.2 to 0.6 at a progress of 0.25 gives
    // 0.3.
    const auto mix = [eased](qreal a, qreal b) { return a + (b - a) * eased; };
    const QColor prompt = QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                                           static_cast<float>(mix(from.greenF(), to.greenF())),
                                           static_cast<float>(mix(from.blueF(), to.blueF())),
                                           static_cast<float>(mix(from.alphaF(), to.alphaF())));
    // The icon is made anew at each paint because its colour follows the eased prompt.
    const QIcon icon =
        widgets::Icons::icon(kind_ == SceneBackgroundMediaKind::video ? "video" : "photo", prompt);
    // Spans from 26 to 4 above the centre; the hint starts 4 below it, leaving a gap of 8 between
    // them.
    icon.paint(&painter, QRect(static_cast<int>(zone.center().x()) - 11,
                               static_cast<int>(zone.center().y()) - 26, 22, 22));
    painter.setPen(prompt);
    painter.setFont(widgets::Typography::font(13));
    painter.drawText(QRectF(zone.left() + 16, zone.center().y() + 4, zone.width() - 32, 40),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     widgets::localized(hintKey()));
    QColor border = Palette::separator();
    border.setAlphaF(highlighted ? 0.66F : 0.48F);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    if (clear_) {
        // The clear button's plate: the panel at 90 % with a fine separator outline.
        QColor plate = Palette::panel();
        plate.setAlphaF(0.9F);
        QColor outline = Palette::separator();
        outline.setAlphaF(0.68F);
        QPainterPath shape;
        // Drawn by the zone, so it lies beneath the button, which as a child paints later. The
        // inset is half the 0.5 pen, which keeps the outline inside the button's bounds.
        shape.addRoundedRect(QRectF(clear_->geometry()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        painter.fillPath(shape, plate);
        painter.setPen(QPen(outline, 0.5));
        painter.drawPath(shape);
    }
    // The pointer's focus draws no ring; the keyboard's does, so Tab shows where it is.
    if (keyboardFocused_)
        widgets::paintFocusRing(painter, *this, zone, 8);
}

// An empty `onCancel` is allowed; the button then does nothing. The row neither tracks the import
// nor hides itself, so its owner must do both.
WorkspaceInspectorImportStatus::WorkspaceInspectorImportStatus(std::string titleKey,
                                                               std::function<void()> onCancel,
                                                               QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    auto* busy = new widgets::ActivitySpinner(18, this);
    layout->addWidget(busy);
    auto* title = new QLabel(this);
    title->setFont(widgets::Typography::controlLabel());
    title->setWordWrap(true);
    // The stretch gives the title the spare width, and long translations wrap instead of pushing
    // the cancel button out.
    layout->addWidget(title, 1);
    auto* cancel = new QPushButton(this);
    connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    layout->addWidget(cancel);
    // Captures the key by value, because the callback outlives the constructor and looks the text
    // up again when it runs.
    widgets::Localization::shared().track(this, [title, cancel, titleKey] {
        title->setText(widgets::localized(titleKey));
        cancel->setText(widgets::localized("dashboard.cancel"));
    });
}

void WorkspaceInspectorImportStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kImportStatusCornerRadius, kImportStatusCornerRadius);
    // The colour is read at each paint rather than stored, so a repaint picks up the palette's
    // current value.
    QColor fill = Palette::control();
    fill.setAlphaF(0.72F);
    painter.fillPath(path, fill);
}

}  // namespace mirel::workspace
