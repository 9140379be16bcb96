/*
 * Builds the wallpaper page of the background inspector: a strip of categories, a random pick, and
 * a grid of square cards with thumbnails. Choices go straight to the model, and refresh reads the
 * model back to set the strip, the visible catalogue page, the cards and the credit line.
 * rebuildGrid either syncs the cards in place or replaces them, and a new card starts its own
 * thumbnail decode in the background when it is first shown. The cards of one grid share a stop
 * token, so replacing the grid or destroying the page abandons their decodes. refresh touches
 * nearly every child widget, so it may run only once the constructor has created them.
 */
#include "Mirel/Workspace/Background/WorkspaceDesktopWallpaperControls.h"
#include "Mirel/Widgets/ContentTitles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"

namespace mirel::workspace {

namespace fs = std::filesystem;
using widgets::Palette;

// Turns a preview file into an image of at most 256 by 256 pixels, or returns nullopt for anything
// it does not accept: a path outside the root, the wrong depth, a link, another file type, an
// unreadable image or a requested stop. It touches no widget, which lets the cards run it in a
// background job.
std::optional<QImage> WallpaperThumbnailDecoder::decode(const fs::path& url,
                                                        const fs::path& imageRoot,
                                                        std::stop_token stop) {
    if (stop.stop_requested())
        return std::nullopt;
    // The error_code overloads report a failure here instead of throwing out of the background
    // job.
    std::error_code error;
    // weakly_canonical also succeeds for a path that does not exist, so the directory test below
    // is still needed.
    const fs::path root = fs::weakly_canonical(imageRoot, error);
    if (error || !fs::is_directory(root, error))
        return std::nullopt;
    // The candidate is cleaned up as text only, without resolving links, while the root is
    // resolved. A path that reaches the root through a link therefore does not match the prefix
    // and yields no thumbnail.
    const fs::path candidate = url.lexically_normal();
    // The trailing slash makes the match end at a whole directory name: with the root /w, the file
    // /w/a/b.jpg passes but /w2/a/b.jpg does not.
    const std::string prefix = root.string() + "/";
    if (candidate.string().rfind(prefix, 0) != 0)
        return std::nullopt;
    const fs::path relative = candidate.lexically_relative(root);
    std::vector<std::string> pieces;
    for (const auto& piece : relative)
        if (!piece.empty())
            pieces.push_back(piece.string());
    // Exactly one directory and one file name may follow the root, and the directory must be a
    // valid ID. Under /w, the path /w/lake/small.jpg gives the two pieces lake and small.jpg,
    // while /w/small.jpg gives one and is refused.
    if (pieces.size() != 2 || !scene::WallpaperCatalogContractValidator::isSafeID(pieces[0]))
        return std::nullopt;
    std::string extension = candidate.extension().string();
    // Lower-casing lets .JPG and .Jpeg pass too. The cast to unsigned char is required because
    // tolower is undefined for negative char values.
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // symlink_status looks at the entry itself, whereas status would follow a link and report its
    // target as a regular file.
    const auto status = fs::symlink_status(candidate, error);
    if (error || !fs::is_regular_file(status) || fs::is_symlink(status) ||
        (extension != ".jpg" && extension != ".jpeg"))
        return std::nullopt;
    QImageReader reader(QString::fromStdString(candidate.string()));
    if (reader.imageCount() > 1 || !reader.size().isValid())
        return std::nullopt;
    // Applies the orientation stored in the file while reading, so it has to be set before read.
    reader.setAutoTransform(true);
    // This is the size before the orientation is applied. A 4000 by 3000 photo is read at 256 by
    // 192, and comes out as 192 by 256 if it is stored turned by 90 degrees. Images already within
    // 256 on both sides keep their size and are never enlarged.
    const QSize size = reader.size();
    if (size.width() > 256 || size.height() > 256)
        reader.setScaledSize(size.scaled(256, 256, Qt::KeepAspectRatio));
    // A read cannot be interrupted, so the stop is checked again afterwards and a late result is
    // dropped.
    QImage image = reader.read();
    if (image.isNull() || stop.stop_requested())
        return std::nullopt;
    return image;
}

namespace {

// The press look shared by the cards, their stars and the random button: 72 % opacity, scaled
// to 98 % about the centre.
void pressedLook(QPainter& painter, const QRectF& bounds) {
    // Multiplies the opacity already set, so a star half faded in at 0.5 draws at 0.36 while
    // pressed. The painter is left changed and everything drawn afterwards follows the look, which
    // is why callers apply it before drawing.
    painter.setOpacity(painter.opacity() * 0.72);
    // Moving the centre to the origin, scaling and moving back keeps the centre fixed: on a 24
    // wide star the left edge goes from 0 to 0.24 and the right edge from 24 to 23.76.
    painter.translate(bounds.center());
    painter.scale(0.98, 0.98);
    painter.translate(-bounds.center());
}

// A card's favourite star: a circle with the star, in the card's top-trailing corner. It is
// drawn and takes clicks while the card is hovered or a favourite; otherwise it is invisible and
// clicks pass through to the card, though assistive technologies still reach it. It fades with
// the card's hover; pressed, it draws at 72 % and 98 %.
class WallpaperFavoriteStar final : public QAbstractButton {
public:
    explicit WallpaperFavoriteStar(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(24, 24);
    }

    void setState(bool shown, bool favorite) {
        // Both settings are applied before the early return because a new star already counts as
        // not shown: the first call with false and false changes no field, yet must still let
        // clicks through and take the star out of the Tab order.
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        setFocusPolicy(shown ? Qt::TabFocus : Qt::NoFocus);
        if (shown_ == shown && favorite_ == favorite)
            return;
        shown_ = shown;
        favorite_ = favorite;
        update();
    }
    // Tells whether the star takes clicks and focus, which can differ from what is visible: after
    // the pointer leaves, the star is no longer shown in this sense while its opacity is still
    // fading.
    bool isShown() const { return shown_; }
    // How much of the star shows (the card's eased hover, or 1 for a favourite).
    void setOpacity(qreal opacity) {
        if (qFuzzyCompare(opacity_, opacity))
            return;
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (opacity_ <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        if (isDown())
            pressedLook(painter, QRectF(rect()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 133));
        painter.drawEllipse(QRectF(rect()));
        const QIcon icon = widgets::Icons::icon(
            favorite_ ? "star.fill" : "star",
            favorite_ ? Palette::workspaceSelectionBorder() : QColor(Qt::white));
        icon.paint(&painter, rect().adjusted(6, 6, -6, -6));
        widgets::paintFocusRing(painter, *this, QRectF(rect()).adjusted(1, 1, -1, -1), 11);
    }

private:
    bool shown_ = false;
    bool favorite_ = false;
    // Starts at 0, so nothing is painted until the card passes in a hover value or marks a
    // favourite.
    qreal opacity_ = 0;
};

// The random wallpaper button: its symbol and title over a rounded plate with a hairline stroke,
// both stronger while hovered (easing over 0.16 s); pressed, it draws at 72 % and 98 %.
class WallpaperRandomButton final : public QAbstractButton {
public:
    explicit WallpaperRandomButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(widgets::Typography::controlLabel());
        setFocusPolicy(Qt::StrongFocus);
        // Each step of the animation only schedules a repaint; paintEvent reads the current value
        // itself.
        hover_ = new widgets::InteractionAnimation(0, this);
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this, [this] { update(); });
    }

    qreal hoverProgress() const { return hover_->value(); }

    QSize sizeHint() const override {
        // Side padding of 16, the 18 wide symbol, a gap of 8, the text and padding again: a text
        // 100 wide asks for 158. paintEvent uses the same figures, so change them together.
        return {16 + 18 + 8 + fontMetrics().horizontalAdvance(text()) + 16, 44};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        if (isDown())
            pressedLook(painter, bounds);
        // A disabled button paints as if not hovered, whatever the animation holds. Over the full
        // range the plate goes from 0.68 to 0.96 opacity and the stroke from 0.42 to 0.74.
        const qreal hover = isEnabled() ? hover_->value() : 0;
        QPainterPath plate;
        plate.addRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        painter.fillPath(plate, widgets::withOpacity(Palette::control(), 0.68 + 0.28 * hover));
        painter.setPen(QPen(widgets::withOpacity(Palette::separator(), 0.42 + 0.32 * hover), 0.5));
        painter.drawPath(plate);
        const QColor foreground = isEnabled() ? Palette::textPrimary() : Palette::textDisabled();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Symbol and text are centred as one block, capped so that 16 stays free on each side. At
        // width 200 with a text of 100 the block is 126 and starts at 37; at width 120 it is
        // capped to 88 and starts at 16, leaving 62 for the text, which is then elided.
        const int contentWidth = std::min(width() - 32, 18 + 8 + textWidth);
        int x = (width() - contentWidth) / 2;
        widgets::Icons::icon("wand.and.stars", foreground)
            .paint(&painter, QRect(x, (height() - 18) / 2, 18, 18));
        x += 18 + 8;
        painter.setPen(foreground);
        painter.setFont(font());
        const QRect textRect(x, 0, std::max(0, width() - 16 - x), height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
        widgets::paintFocusRing(painter, *this, bounds, 8);
    }
    void enterEvent(QEnterEvent* event) override {
        hover_->animateTo(isEnabled() ? 1 : 0);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hover_->animateTo(0);
        QAbstractButton::leaveEvent(event);
    }
    void changeEvent(QEvent* event) override {
        // Drops the hover at once instead of easing it out, so enabling the button again does not
        // bring back an old highlight.
        if (event->type() == QEvent::EnabledChange && !isEnabled())
            hover_->jumpTo(0);
        QAbstractButton::changeEvent(event);
    }

private:
    widgets::InteractionAnimation* hover_ = nullptr;
};

// One wallpaper: a square thumbnail with the selection ring and the favourite star. Assistive
// technologies read the selected wallpaper as the checked card.
class WallpaperCard final : public QAbstractButton {
public:
    // The thumbnail decodes once the card first shows; `stop` ends the decode of a card the grid
    // no longer shows.
    WallpaperCard(WorkspaceBackgroundModel& model, const scene::WallpaperSummary& wallpaper,
                  std::optional<fs::path> preview, const fs::path& imageRoot, std::stop_token stop,
                  QWidget* parent)
        : QAbstractButton(parent),
          model_(model),
          id_(wallpaper.id),
          preview_(std::move(preview)),
          imageRoot_(imageRoot),
          stop_(std::move(stop)) {
        // The title reads in the interface language, also after a live switch.
        std::string categoryTitle;
        // The title stays empty when no category has this ID; the lambda below keeps its own
        // copies, as the wallpaper and category are only referenced here.
        for (const auto& category : model.wallpaperCategories())
            if (category.id == wallpaper.categoryID)
                categoryTitle = category.title;
        widgets::Localization::shared().track(this, [this, categoryID = wallpaper.categoryID,
                                                     categoryTitle, title = wallpaper.title] {
            setToolTip(widgets::localizedWallpaperTitle(categoryID, categoryTitle, title));
            setAccessibleName(toolTip());
        });
        setCheckable(true);
        // Tab reaches the card (Space or Return picks it); a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumSize(40, 40);
        // The click only tells the model. The check mark follows when sync reads the selection
        // back.
        connect(this, &QAbstractButton::clicked, this,
                [this](bool) { model_.selectWallpaper(id_); });
        hover_ = new widgets::InteractionAnimation(0, this);
        // While the hover eases, the star's opacity moves in step with the card's own highlight,
        // but a favourite's star stays fully visible. star_ is created just below, before any
        // hover can start the animation.
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this, [this] {
            star_->setOpacity(isFavorite() ? 1.0 : hover_->value());
            update();
        });
        star_ = new WallpaperFavoriteStar(this);
        // While a favourite change is saved the star keeps its look but does not respond.
        connect(star_, &QAbstractButton::clicked, this, [this](bool) {
            if (!model_.isUpdatingWallpaperFavorite())
                model_.toggleWallpaperFavorite(id_);
        });
        // sync is run here because it sets the star's translated name as well. It uses both star_
        // and hover_, so this must stay after their creation.
        widgets::Localization::shared().track(this, [this] {
            setAccessibleDescription(
                widgets::localized("workspace.background.wallpaper.selectHint"));
            sync();
        });
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {80, 80}; }

protected:
    // The selection follows the model, never a click.
    void nextCheckState() override {}
    // The decode starts at most once per card: hiding and showing it again does not repeat it, and
    // neither does a decode that returned nothing. A card without a preview path keeps its plain
    // plate.
    void showEvent(QShowEvent* event) override {
        QAbstractButton::showEvent(event);
        if (!preview_ || decodeStarted_)
            return;
        decodeStarted_ = true;
        // The job gets copies of the paths and the token and does not touch the card; only the
        // second lambda, which receives the outcome, changes its fields.
        support::runInBackground(
            this,
            [file = *preview_, root = imageRoot_, stop = stop_] {
                return WallpaperThumbnailDecoder::decode(file, root, stop);
            },
            [this](support::Outcome<std::optional<QImage>> outcome) {
                // The stop is checked again because a decode may finish after the grid has
                // replaced this card but before the card is deleted. The inner test covers a
                // decode that ran through but found no acceptable image.
                if (!stop_.stop_requested() && outcome.succeeded() && outcome.get()) {
                    image_ = *outcome.get();
                    // The cached face is keyed by size and pixel ratio only, so a new thumbnail
                    // must clear it by hand or the empty plate would stay.
                    face_ = QImage();
                    update();
                }
            });
    }
    void resizeEvent(QResizeEvent*) override {
        // Keeps the card square by making its height follow the width the grid gives it. The
        // height change brings another resize with the same width, so it settles there.
        setFixedHeight(width());
        // The star is 24 wide, so this leaves 2 free at the right: on a card 80 wide it spans 54
        // to 78.
        star_->move(width() - 26, 2);
    }
    void enterEvent(QEnterEvent*) override {
        // Set before sync, which uses it to decide whether the star takes clicks. Qt does not send
        // the card a leave when the pointer moves onto its child star, so the star stays usable
        // there.
        hovering_ = true;
        hover_->animateTo(1);
        sync();
    }
    void leaveEvent(QEvent*) override {
        // The star stops taking clicks at once, while its look fades out with the animation.
        hovering_ = false;
        hover_->animateTo(0);
        sync();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            face_ = QImage();  // the fill follows the look
        QAbstractButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            pressedLook(painter, QRectF(rect()));
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The face carries its device pixel ratio, so it covers the card at its logical size. The
        // hover veil, selection ring and focus ring are drawn over it and never enter the cache,
        // so they can change without rescaling the thumbnail.
        painter.drawImage(QPointF(0, 0), face());
        if (hover_->value() > 0) {
            QPainterPath path;
            path.addRoundedRect(frame, 8, 8);
            painter.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.07F * hover_->value()));
        }
        if (isChecked()) {
            painter.setPen(QPen(Palette::workspaceSelectionBorder(), 2));
            // The 2 wide pen is centred on this outline. On a card 80 wide the frame runs from 1
            // to 79 and the outline from 2 to 78, so the stroke covers 1 to 3 and stays inside the
            // frame.
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 8, 8);
        }
        widgets::paintFocusRing(painter, *this, frame.adjusted(3, 3, -3, -3), 6);
    }

public:
    // Brings the selection and the star up to date with the model and the hover.
    void sync() {
        // Checking or unchecking here emits no clicked signal, so it does not call back into the
        // model.
        setChecked(model_.selectedWallpaperID() == id_);
        const bool favorite = isFavorite();
        star_->setState(hovering_ || favorite, favorite);
        star_->setOpacity(favorite ? 1.0 : hover_->value());
        star_->setAccessibleName(
            widgets::localized(favorite ? "workspace.background.wallpaper.favorite.remove"
                                        : "workspace.background.wallpaper.favorite.add"));
    }
    WallpaperFavoriteStar* star() const { return star_; }

private:
    // The rounded card with its thumbnail scaled to fill it, made once per size and thumbnail:
    // scrolling repaints many cards, and scaling a thumbnail on every paint is what costs.
    const QImage& face() {
        const qreal ratio = devicePixelRatioF();
        // Works in device pixels to stay sharp: a card of 80 at ratio 2 gets a face of 160 by 160.
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (face_.size() == pixels && face_.devicePixelRatio() == ratio)
            return face_;
        face_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        face_.setDevicePixelRatio(ratio);
        face_.fill(Qt::transparent);
        QPainter painter(&face_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, 8, 8);
        // The clip rounds the corners of both the plate and the thumbnail and cuts off what the
        // thumbnail has beyond the frame.
        painter.setClipPath(path);
        painter.fillRect(frame, Palette::control());
        if (!image_.isNull()) {
            // Scales until both sides are covered, then centres the result. On a card of 80 at
            // ratio 2 the frame is 156 pixels square, so a 256 by 192 thumbnail becomes 208 by
            // 156, or 104 by 78 logical. It is drawn from x -12 to 92, and the clip drops 13 on
            // each side.
            const QImage scaled =
                image_.scaled((frame.size() * ratio).toSize(), Qt::KeepAspectRatioByExpanding,
                              Qt::SmoothTransformation);
            const QSizeF shown = QSizeF(scaled.size()) / ratio;
            painter.drawImage(QRectF(QPointF(frame.center().x() - shown.width() / 2.0,
                                             frame.center().y() - shown.height() / 2.0),
                                     shown),
                              scaled);
        }
        return face_;
    }

    bool isFavorite() const { return model_.favoriteWallpaperIDs().contains(id_); }

    // Held by reference, so the model must outlive the card.
    WorkspaceBackgroundModel& model_;
    std::string id_;
    std::optional<fs::path> preview_;
    fs::path imageRoot_;
    // A copy of the grid's token, which stays usable after the grid has moved on to a new stop
    // source.
    std::stop_token stop_;
    bool decodeStarted_ = false;
    QImage image_;
    QImage face_;
    bool hovering_ = false;
    widgets::InteractionAnimation* hover_ = nullptr;
    WallpaperFavoriteStar* star_ = nullptr;
};

void setWallpaperSecondaryText(QWidget& widget) {
    // Changes one role in a copy of the widget's palette, so its other colours stay as they were.
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, Palette::textSecondary());
    widget.setPalette(colours);
}

QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(widgets::Typography::metadata());
    setWallpaperSecondaryText(*label);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

WorkspaceDesktopWallpaperControls::~WorkspaceDesktopWallpaperControls() {
    // Running jobs hold their own tokens, so they still see the stop after this widget and its
    // stop source are gone.
    thumbnailDecodes_.request_stop();
}

WorkspaceDesktopWallpaperControls::WorkspaceDesktopWallpaperControls(
    WorkspaceBackgroundModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The header: title, category strip and random button, 14 apart.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(14);
    layout->addWidget(header);
    auto* title = new QLabel(header);
    title->setFont(widgets::Typography::sectionTitle());
    headerLayout->addWidget(title);
    // The category strip: one row of pills, 38 high, that scrolls sideways (scroll bars hidden)
    // when the categories do not fit; a pill reached by Tab is scrolled into view.
    strip_ = new QScrollArea(header);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setFixedHeight(widgets::WorkspaceInspectorChoicePicker::kHeight);
    strip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strip_->setWidgetResizable(true);
    strip_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    strip_->viewport()->setAutoFillBackground(false);
    // Created without a parent; the scroll area takes ownership in setWidget.
    categories_ = new widgets::WorkspaceInspectorChoicePicker;
    categories_->setWrapsRows(false);
    strip_->setWidget(categories_);
    // Must come after setWidget, because QScrollArea turns the automatic background fill of its
    // widget on there.
    categories_->setAutoFillBackground(false);
    // The signal reports focus changes in the whole application, so only widgets inside the strip
    // are acted on; the new widget is null when the focus leaves the application. With strip_ as
    // context the connection ends with the strip.
    connect(qApp, &QApplication::focusChanged, strip_, [this](QWidget*, QWidget* now) {
        if (now != nullptr && categories_->isAncestorOf(now))
            strip_->ensureWidgetVisible(now, 0, 0);
    });
    connect(categories_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // This ID is reserved for the favourites pill that refresh puts first; every other
                // ID is passed on as a category ID.
                if (id == QStringLiteral("favorites"))
                    model_.showWallpaperFavorites();
                else
                    model_.selectWallpaperCategory(id.toStdString());
            });
    headerLayout->addWidget(strip_);
    random_ = new WallpaperRandomButton(header);
    connect(random_, &QAbstractButton::clicked, this, [this] { model_.selectRandomWallpaper(); });
    headerLayout->addWidget(random_);

    auto* catalogHost = new QWidget(this);
    catalog_ = new QStackedLayout(catalogHost);
    loading_ = new QWidget(catalogHost);
    auto* loadingLayout = new QHBoxLayout(loading_);
    loadingLayout->setContentsMargins(0, 18, 0, 18);
    loadingLayout->setSpacing(14);
    auto* busy = new widgets::ActivitySpinner(16, loading_);
    auto* loadingText = captionLabel(loading_);
    // Keeps the text from growing past its preferred width, so the stretches on both sides hold
    // the spinner and the text together in the middle.
    loadingText->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(busy);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    unavailable_ = new QWidget(catalogHost);
    auto* unavailableLayout = new QVBoxLayout(unavailable_);
    unavailableLayout->setContentsMargins(0, 18, 0, 18);
    unavailableLayout->setSpacing(14);
    auto* unavailableText = captionLabel(unavailable_);
    auto* retry = new QPushButton(unavailable_);
    connect(retry, &QPushButton::clicked, this, [this] { model_.reloadWallpapers(true); });
    unavailableLayout->addWidget(unavailableText);
    unavailableLayout->addWidget(retry, 0, Qt::AlignHCenter);
    empty_ = captionLabel(catalogHost);
    empty_->setMinimumHeight(64);
    grid_ = new QWidget(catalogHost);
    gridLayout_ = new QGridLayout(grid_);
    widgets::Localization::shared().track(grid_, [this] {
        grid_->setAccessibleName(widgets::localized("workspace.background.wallpaper.catalog"));
    });
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(16);
    // The first page added becomes the current one, so the stack starts on loading until refresh
    // chooses.
    catalog_->addWidget(loading_);
    catalog_->addWidget(unavailable_);
    catalog_->addWidget(empty_);
    catalog_->addWidget(grid_);
    layout->addWidget(catalogHost);
    credit_ = new QLabel(this);
    credit_->setFont(widgets::Typography::metadata());
    setWallpaperSecondaryText(*credit_);
    credit_->setWordWrap(true);
    // Links open outside the application, and the text below is always read as rich text, so
    // refresh has to escape whatever it puts into this label.
    credit_->setOpenExternalLinks(true);
    credit_->setTextFormat(Qt::RichText);
    layout->addWidget(credit_);
    status_ = new WorkspaceInspectorImportStatus(
        "workspace.background.wallpaper.importing", [this] { model_.cancelImport(); }, this);
    layout->addWidget(status_);
    widgets::Localization::shared().track(this, [this, title, loadingText, unavailableText, retry] {
        title->setText(widgets::localized("workspace.background.desktopImage"));
        random_->setText(widgets::localized("workspace.background.wallpaper.random"));
        loadingText->setText(widgets::localized("workspace.background.wallpaper.loading"));
        unavailableText->setText(widgets::localized("workspace.background.wallpaper.unavailable"));
        retry->setText(widgets::localized("dashboard.retry"));
        // Clearing the list makes rebuildGrid see a difference and create the cards anew. refresh
        // then renews the texts that depend on the model, such as category names, the empty
        // message and the credit.
        shownIDs_.clear();
        refresh();
    });
    model_.loadWallpapersIfNeeded();
}

QString WorkspaceDesktopWallpaperControls::catalogState() const {
    QWidget* current = catalog_->currentWidget();
    if (current == loading_)
        return QStringLiteral("loading");
    if (current == unavailable_)
        return QStringLiteral("unavailable");
    if (current == empty_)
        return QStringLiteral("empty");
    return QStringLiteral("grid");
}

int WorkspaceDesktopWallpaperControls::cardCount() const {
    // Counts the cards held by the grid layout, whichever catalogue page is current.
    return gridLayout_->count();
}

// Brings the whole page in line with the model. It keeps no record of what changed, so it can be
// called after any change, and it leaves an unchanged strip or grid in place.
void WorkspaceDesktopWallpaperControls::refresh() {
    std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
    // Must stay the first choice: the accessible name below is given to the front button. The star
    // is filled while the favourites are showing.
    choices.push_back({QStringLiteral("favorites"), QString(),
                       model_.isShowingWallpaperFavorites() ? "star.fill" : "star"});
    for (const auto& category : model_.wallpaperCategories())
        choices.push_back({QString::fromStdString(category.id),
                           widgets::localizedWallpaperCategory(category.id, category.title),
                           {}});
    // Replaces the choices only if they differ, for instance when a category was added or the
    // favourites star changed.
    if (choices != categories_->choices())
        categories_->setChoices(choices);
    // The favourites choice shows only its star: name it for assistive technologies.
    if (!categories_->buttons().empty())
        categories_->buttons().front()->setAccessibleName(
            widgets::localized("workspace.background.wallpaper.favorites"));
    // With no category selected the ID is an empty string, while showing favourites takes
    // precedence over any selected category.
    categories_->setSelection(
        model_.isShowingWallpaperFavorites()
            ? QStringLiteral("favorites")
            : QString::fromStdString(model_.selectedWallpaperCategoryID().value_or("")));
    const auto visible = model_.visibleWallpapers();
    random_->setEnabled(!visible.empty() && !model_.isImporting());
    // Two kinds of emptiness are told apart: no wallpapers at all means still loading or
    // unavailable with a retry button, while a filled catalogue with nothing visible means an
    // empty category or no favourites yet.
    if (model_.wallpapers().empty()) {
        catalog_->setCurrentWidget(model_.isLoadingWallpapers() ? loading_ : unavailable_);
    } else if (visible.empty()) {
        empty_->setText(widgets::localized(model_.isShowingWallpaperFavorites()
                                               ? "workspace.background.wallpaper.favorites.empty"
                                               : "workspace.background.wallpaper.category.empty"));
        catalog_->setCurrentWidget(empty_);
    } else {
        rebuildGrid();
        catalog_->setCurrentWidget(grid_);
    }
    // Disabling the grid disables its cards and their stars with it, so nothing can be picked
    // during an import.
    grid_->setEnabled(!model_.isImporting());
    const auto category = model_.selectedWallpaperCategory();
    credit_->setVisible(category && category->attribution);
    if (category && category->attribution) {
        const auto& attribution = *category->attribution;
        const QUrl link(QString::fromStdString(attribution.linkURL.value_or("")));
        // Without a scheme an address can still count as valid, so that is tested separately. If
        // any part is missing the plain message is shown instead of a link.
        if (attribution.linkLabel && attribution.linkURL && link.isValid() &&
            !link.scheme().isEmpty()) {
            const QString label = QString::fromStdString(*attribution.linkLabel);
            QString text = widgets::localized("workspace.background.wallpaper.attributionFormat",
                                              {{"label", label}})
                               .toHtmlEscaped();
            const QString escapedLabel = label.toHtmlEscaped();
            // Both the sentence and the label have been escaped by the same rule, so a label such
            // as A & B is still found in the escaped sentence. Searching for the raw label would
            // miss it.
            const int at = text.indexOf(escapedLabel);
            // If the label does not occur in the translated sentence, the sentence is shown
            // without a link. The two values go into one arg call on purpose: an encoded link may
            // contain a sequence such as %2F, and a second, chained arg call would take its %2 for
            // the label's place.
            if (at >= 0)
                text.replace(
                    at, escapedLabel.size(),
                    QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), escapedLabel));
            credit_->setText(text);
        } else {
            credit_->setText(QString::fromStdString(attribution.message).toHtmlEscaped());
        }
    }
    status_->setVisible(model_.isImporting());
}

void WorkspaceDesktopWallpaperControls::rebuildGrid() {
    std::vector<std::string> ids;
    for (const auto& wallpaper : model_.visibleWallpapers())
        ids.push_back(wallpaper.id);
    std::vector<std::string> favorites(model_.favoriteWallpaperIDs().begin(),
                                       model_.favoriteWallpaperIDs().end());
    // Order counts as well as content: the same wallpapers in another order, a b against b a, lead
    // to a rebuild. refresh calls this only with visible wallpapers, so a cleared list never
    // matches.
    if (ids == shownIDs_) {
        // Same cards: only their selection and favourite marks changed.
        for (int index = 0; index < gridLayout_->count(); ++index) {
            // The cast relies on this layout holding nothing but cards, which are added only at
            // the end of this method.
            auto* card = static_cast<WallpaperCard*>(gridLayout_->itemAt(index)->widget());
            card->sync();
            card->update();
        }
        return;
    }
    shownIDs_ = ids;
    // The decodes of the cards that go end now; the new cards decode under a new token.
    thumbnailDecodes_.request_stop();
    // A stop source cannot be reset once stopped. Without a fresh one the new cards would get a
    // stopped token and their decodes would return at once.
    thumbnailDecodes_ = std::stop_source();
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget. The card is hidden at once and deleted only when control is back in the event loop,
    // so it survives even if its own click led here.
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const fs::path imageRoot = model_.wallpaperImageRoot();
    int index = 0;
    for (const auto& wallpaper : model_.visibleWallpapers()) {
        // Stays empty when the model has no preview for this wallpaper; the card is still added
        // and can be picked.
        std::optional<fs::path> preview;
        if (const auto found = model_.wallpaperPreviewURLs().find(wallpaper.id);
            found != model_.wallpaperPreviewURLs().end())
            preview = found->second;
        // Four cards to a row: index 6 lands in row 1, column 2, counted from zero.
        gridLayout_->addWidget(new WallpaperCard(model_, wallpaper, preview, imageRoot,
                                                 thumbnailDecodes_.get_token(), grid_),
                               index / 4, index % 4);
        ++index;
    }
}

}  // namespace mirel::workspace
