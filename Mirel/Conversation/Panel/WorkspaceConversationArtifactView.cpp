/*
 * Shows one artifact as a captioned picture, a video pane or an audio row, starting from a spinner
 * and ending in content or a warning symbol. The constructor builds either the audio row or the
 * media surface, and the rest of the code tells the two apart by which pointers are null.
 * resolveArtifact() clears the old content, looks the file up in the background and builds the
 * player or picture when the result comes back. The resolution_ counter ties a result to its
 * request: hiding or resolving again raises it, so a late result is dropped. Showing the view
 * after a hide starts a new resolution.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationArtifactView.h"

#include <QAudioOutput>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cmath>

#include "Mirel/Conversation/Panel/ProjectConversationArtifactResolving.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::conversation {

using ArtifactKind = agent::ProjectConversationArtifactKind;

// Minutes are not split into hours: 75.4 rounds to 75 and gives "1:15", 59.6 gives "1:00" and 3661
// gives "61:01".
QString WorkspaceConversationArtifactView::durationText(double seconds) {
    // NaN and the infinities have no integer value, so they leave before the cast below.
    if (!std::isfinite(seconds)) {
        return {};
    }
    const double rounded = std::max(0.0, std::round(seconds));
    // A count of seconds that a signed 64-bit integer cannot hold has no duration line (2^63 is
    // the first double past the range).
    if (rounded >= 9223372036854775808.0) {
        return {};
    }
    const auto total = static_cast<long long>(rounded);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

QString WorkspaceConversationArtifactView::shownName(
    const agent::ProjectConversationArtifact& artifact) {
    // Only the exact stored form is translated: "Preview 2" matches, while "Preview 0", "Preview
    // 02", "preview 2" and a number of seven digits are shown as stored. The expression is
    // compiled once and kept for later calls.
    static const QRegularExpression preview(QStringLiteral("^Preview ([1-9][0-9]{0,5})$"));
    const QString stored = QString::fromStdString(artifact.displayName);
    if (const QRegularExpressionMatch match = preview.match(stored); match.hasMatch()) {
        return widgets::localized("workspace.conversation.artifact.previewName",
                                  {{"number", match.captured(1)}});
    }
    return stored;
}

namespace {

// Width divided by height, such as 1920 by 1080 giving about 1.78. Both sides must be present and
// at least 1, so that callers can divide by the result; otherwise 16:9 stands in.
double aspectOf(const agent::ProjectConversationArtifact& artifact) {
    if (artifact.width && artifact.height && *artifact.height >= 1 && *artifact.width >= 1) {
        return static_cast<double>(*artifact.width) / static_cast<double>(*artifact.height);
    }
    return 16.0 / 9.0;
}

// A widget of kind `Base` filled with `fill` in a rounded rectangle of radius 6 under its
// content: the audio row's plate (the control colour at 55 %) and the media surface (black at
// 12 %).
template <class Base>
class RoundedPlate final : public Base {
public:
    RoundedPlate(QColor fill, QWidget* parent) : Base(parent), fill_(fill) {}

protected:
    // Base's own painting is replaced, not extended. Child widgets paint themselves afterwards, so
    // they lie on top of the plate.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        // Base is a template parameter, so its members are found only through this->.
        plate.addRoundedRect(QRectF(this->rect()), 6, 6);
        painter.fillPath(plate, fill_);
    }

private:
    QColor fill_;
};

}  // namespace

int WorkspaceConversationArtifactView::surfaceHeight(
    const agent::ProjectConversationArtifact& artifact, int width, int maximumHeight) {
    return surfaceSize(artifact, width, maximumHeight).height();
}

// At 16:9, a width of 400 and a maximum of 280 give 400 by 225. A 900 by 1600 picture would need a
// height of 711 there, so it becomes 158 by 280 instead: the cap of 280 times the aspect of
// 0.5625, rounded.
QSize WorkspaceConversationArtifactView::surfaceSize(
    const agent::ProjectConversationArtifact& artifact, int availableWidth, int maximumHeight) {
    const double aspect = aspectOf(artifact);
    // A negative width counts as 0, which gives an empty size rather than a negative one.
    const int width = std::max(0, availableWidth);
    const int height = static_cast<int>(std::round(width / aspect));
    if (height <= maximumHeight) {
        return {width, height};
    }
    // Capped in height, it keeps its aspect and is centred.
    return {static_cast<int>(std::round(maximumHeight * aspect)), maximumHeight};
}

// Null for an audio artifact, which has a control row instead of a surface.
QWidget* WorkspaceConversationArtifactView::mediaSurface() const {
    return surface_;
}

// The sheet deletes itself on closing, and the QPointer then turns null by itself.
QDialog* WorkspaceConversationArtifactView::imageSheet() const {
    return sheet_.data();
}

void WorkspaceConversationArtifactView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSurface();
    // Fitting the surface can change the view's height and bring another resize event. Only a
    // change of width alters how much of the caption fits, so the text is left alone otherwise.
    if (surface_ && event->size().width() != event->oldSize().width()) {
        retranslate();  // the caption is shortened to the new width
    }
}

// Brings the surface to the view's present width. It does nothing for audio, and the caps of 260
// and 280 must match those the constructor uses for the first size.
void WorkspaceConversationArtifactView::fitSurface() {
    if (!surface_) {
        return;
    }
    const int maximum = artifact_.kind == ArtifactKind::image ? 260 : 280;
    const QSize size = surfaceSize(artifact_, width(), maximum);
    // This runs inside resizeEvent, and a new fixed size makes the layout work again, so it is set
    // only when something differs. The minimum size is compared too, because the present size can
    // match while the fixed limits are still the old ones.
    if (surface_->size() != size || surface_->minimumSize() != size) {
        surface_->setFixedSize(size);
    }
    // The button draws its picture at the icon size, not at its own size, so the two have to
    // change together.
    if (enlarge_) {
        enlarge_->setIconSize(size);
    }
}

WorkspaceConversationArtifactView::WorkspaceConversationArtifactView(
    agent::ProjectConversationArtifact artifact, std::string projectID,
    std::shared_ptr<ProjectConversationArtifactResolving> resolver, QWidget* parent)
    : QWidget(parent),
      artifact_(std::move(artifact)),
      projectID_(std::move(projectID)),
      resolver_(std::move(resolver)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    caption_->setPalette(palette);
    // This choice decides which members exist for the view's whole life: audio sets controlSlot_
    // and control_, the other kinds set surface_. The other methods test these pointers rather
    // than the kind.
    if (artifact_.kind == ArtifactKind::audio) {
        auto* plate = new RoundedPlate<QWidget>(
            widgets::withOpacity(widgets::Palette::control(), 0.55), this);
        auto* row = new QHBoxLayout(plate);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(8);
        // The 28-point control slot: a small progress indicator while resolving, then the
        // play/pause button (or the warning symbol).
        controlSlot_ = new QStackedWidget(plate);
        controlSlot_->setFixedSize(28, 28);
        auto* resolving = new QWidget(controlSlot_);
        auto* resolvingLayout = new QVBoxLayout(resolving);
        resolvingLayout->setContentsMargins(0, 0, 0, 0);
        resolvingLayout->addWidget(new widgets::ActivitySpinner(16, resolving), 0, Qt::AlignCenter);
        // The spinner is added first and so is page 0, the page resolveArtifact() selects by
        // number.
        controlSlot_->addWidget(resolving);
        // The inspectors' 28-point icon button, with its hover surface and pressed look.
        control_ = new widgets::WorkspaceInspectorIconButton(28, controlSlot_);
        control_->setObjectName(QStringLiteral("audioPlayback"));
        connect(control_, &QAbstractButton::clicked, this,
                &WorkspaceConversationArtifactView::toggleAudioPlayback);
        controlSlot_->addWidget(control_);
        row->addWidget(controlSlot_);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(caption_);
        // A missing duration, or one that durationText() cannot express, leaves the line out
        // rather than showing an empty label.
        if (artifact_.durationSeconds && !durationText(*artifact_.durationSeconds).isEmpty()) {
            auto* duration = new QLabel(durationText(*artifact_.durationSeconds), plate);
            duration->setTextFormat(Qt::PlainText);
            duration->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
            duration->setPalette(palette);
            names->addWidget(duration);
        }
        row->addLayout(names);
        row->addStretch(1);
        layout->addWidget(plate);
    } else {
        // An alpha of 31 out of 255 is the 12 % of the media surface. The order of its pages
        // matters: loading is 0 and unavailable is 1, and both are selected by number. Resolved
        // content is added after them and removed again.
        surface_ = new RoundedPlate<QStackedWidget>(QColor(0, 0, 0, 31), this);
        // While resolving: a small spinner centred in the surface.
        auto* loading = new QWidget(surface_);
        auto* loadingLayout = new QVBoxLayout(loading);
        loadingLayout->setContentsMargins(0, 0, 0, 0);
        loadingLayout->addWidget(new widgets::ActivitySpinner(16, loading), 0, Qt::AlignCenter);
        surface_->addWidget(loading);
        auto* unavailable = new QLabel(surface_);
        unavailable->setTextFormat(Qt::PlainText);
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setPixmap(
            widgets::Icons::icon("exclamationmark.triangle", widgets::Palette::textSecondary())
                .pixmap(14, 14));
        surface_->addWidget(unavailable);
        // Sized to the view's width once it has one (see fitSurface).
        const int maximum = artifact_.kind == ArtifactKind::image ? 260 : 280;
        // The view has no laid-out width yet, so 260 serves as a starting width until the first
        // resize event.
        surface_->setFixedSize(surfaceSize(artifact_, 260, maximum));
        layout->addWidget(surface_, 0, Qt::AlignHCenter);
        layout->addWidget(caption_);
    }
    retranslate();
    widgets::Localization::shared().track(this, [this] { retranslate(); });
    // The first lookup starts here and not on showing. resolveOnShow_ is still false, so the first
    // show event does not start a second one.
    resolveArtifact();
}

WorkspaceConversationArtifactView::~WorkspaceConversationArtifactView() {
    // The enlarged picture goes with the view that opened it.
    if (sheet_) {
        // The sheet's parent is the window, not this view, so it would outlive the view if it were
        // not deleted here.
        sheet_->deleteLater();
    }
    if (player_) {
        player_->stop();
    }
}

// Sets each text that depends on the language or, for the caption, on the width. It runs again
// once the picture button exists, because that button gets its name here.
void WorkspaceConversationArtifactView::retranslate() {
    const QString name = shownName(artifact_);
    // On a surface the name loses its middle, so that its start and its file extension stay
    // readable. Before layout the width may be tiny, hence the floor of 260. The audio row keeps
    // the full name, and the tooltip has it in both cases.
    caption_->setText(
        surface_ ? caption_->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(width(), 260))
                 : name);
    setToolTip(name);
    if (enlarge_) {
        enlarge_->setToolTip(widgets::localized("workspace.conversation.media.enlarge"));
        enlarge_->setAccessibleName(enlarge_->toolTip());
    }
    showPlaybackButtons();
}

void WorkspaceConversationArtifactView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again (its tool card reopened): the file is looked for anew, so an artifact that was
    // unavailable then shows once it exists.
    if (resolveOnShow_) {
        // Cleared first, so that one hide leads to one new lookup at the next showing.
        resolveOnShow_ = false;
        resolveArtifact();
    }
}

void WorkspaceConversationArtifactView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (player_) {
        player_->pause();
    }
    // isPlaying_ is kept by this view and does not follow the player's signals, so each place that
    // starts or stops playback sets it and then refreshes the buttons.
    isPlaying_ = false;
    showPlaybackButtons();
    // A resolution still running is dropped; the next showing starts another.
    ++resolution_;
    resolveOnShow_ = true;
}

void WorkspaceConversationArtifactView::showPlaybackButtons() {
    const auto icon = widgets::Icons::icon(isPlaying_ ? "pause.fill" : "play.fill",
                                           widgets::Palette::textPrimary());
    // Icon-only buttons are named by what pressing them does.
    const QString name = widgets::localized(isPlaying_ ? "workspace.conversation.media.pause"
                                                       : "workspace.conversation.media.play");
    // While loading, the audio button has no icon, and when unavailable it carries the warning
    // symbol. The check on resolved_ keeps a language change or a hide from putting a play icon
    // over either.
    if (control_ && resolved_ == Resolved::audio) {
        control_->setIcon(icon);
        control_->setToolTip(name);
        control_->setAccessibleName(name);
    }
    if (videoPlay_) {
        videoPlay_->setIcon(icon);
        videoPlay_->setToolTip(name);
        videoPlay_->setAccessibleName(name);
    }
}

// Resets the view to loading and starts one lookup. For example, if lookup 3 is running when the
// view is hidden, the counter goes to 4 and the next showing takes 5, so the result that carries 3
// no longer matches.
void WorkspaceConversationArtifactView::resolveArtifact() {
    // Back to loading: the previous player is stopped and dropped, the picture forgotten.
    const std::uint64_t resolution = ++resolution_;
    if (player_) {
        // deleteLater() leaves the player alive until the event loop runs again, so it is stopped
        // first. The pointer is cleared at once, which is what the button handlers check.
        player_->stop();
        player_->deleteLater();
        player_ = nullptr;
    }
    isPlaying_ = false;
    // content_ is set only for pictures and videos, so surface_ exists here. enlarge_ and
    // videoPlay_ are the content itself or part of it and have to be forgotten with it.
    if (content_) {
        surface_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
        enlarge_ = nullptr;
        videoPlay_ = nullptr;
    }
    image_ = QImage();
    // A new resolution closes the enlarged picture.
    if (sheet_) {
        sheet_->close();
    }
    resolved_ = Resolved::loading;
    if (surface_) {
        surface_->setCurrentIndex(0);
    }
    if (control_) {
        // Disabled until an audio file is found, so the warning symbol of an unavailable track
        // cannot be pressed.
        control_->setEnabled(false);
        control_->setIcon(QIcon());
        controlSlot_->setCurrentIndex(0);
    }
    if (!resolver_) {
        showUnavailable();
        return;
    }
    // The background work gets copies and does not touch the view, which may change or be
    // destroyed in the meantime.
    const auto resolver = resolver_;
    const auto artifact = artifact_;
    const std::string projectID = projectID_;
    struct Found {
        std::optional<std::filesystem::path> file;
        QImage image;
    };
    support::runInBackground(
        this,
        [resolver, artifact, projectID]() -> Found {
            Found found;
            found.file = resolver->resolveConversationArtifact(artifact, projectID);
            // Pictures are decoded here, off the main thread, as a QImage. The QPixmap is made
            // later in the completion, because pixmaps belong to the GUI thread.
            if (found.file && artifact.kind == ArtifactKind::image) {
                QImageReader reader(QString::fromStdString(found.file->string()));
                // Applies the orientation stored in the file, so that a photo taken sideways shows
                // upright.
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                // Scaling while reading avoids holding the full picture: 4000 by 3000 becomes 1024
                // by 768. Smaller pictures keep their size, and a format that cannot tell its size
                // beforehand is read whole.
                if (size.isValid() && std::max(size.width(), size.height()) > 1024) {
                    reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
                }
                found.image = reader.read();
            }
            return found;
        },
        [this, resolution](support::Outcome<Found> outcome) {
            if (resolution != resolution_) {
                return;  // hidden since, or resolving again
            }
            Found found;
            // A failed lookup leaves found empty and ends as unavailable, just like a file that
            // was not found.
            if (outcome.succeeded()) {
                found = outcome.get();
            }
            // A picture must also have been decoded; for audio and video a path is enough.
            const bool usable =
                found.file && (artifact_.kind != ArtifactKind::image || !found.image.isNull());
            if (!usable) {
                showUnavailable();
                return;
            }
            if (artifact_.kind == ArtifactKind::image) {
                resolved_ = Resolved::image;
                image_ = found.image;
                enlarge_ = new QToolButton(surface_);
                enlarge_->setAutoRaise(true);
                enlarge_->setIcon(QIcon(QPixmap::fromImage(image_)));
                enlarge_->setIconSize(surface_->size());
                connect(enlarge_, &QToolButton::clicked, this,
                        &WorkspaceConversationArtifactView::presentImage);
                content_ = enlarge_;
                // Called after enlarge_ is set, so that the new button gets its tooltip and
                // accessible name.
                retranslate();
                surface_->setCurrentIndex(surface_->addWidget(content_));
                return;
            }
            player_ = new QMediaPlayer(this);
            // The player owns its audio output, so dropping the player drops both.
            player_->setAudioOutput(new QAudioOutput(player_));
            player_->setSource(QUrl::fromLocalFile(QString::fromStdString(found.file->string())));
            if (artifact_.kind == ArtifactKind::video) {
                resolved_ = Resolved::video;
                auto* video = new QVideoWidget(surface_);
                player_->setVideoOutput(video);
                auto* pane = new QWidget(surface_);
                auto* paneLayout = new QVBoxLayout(pane);
                paneLayout->setContentsMargins(0, 0, 0, 0);
                paneLayout->addWidget(video, 1);
                videoPlay_ = new QToolButton(pane);
                connect(videoPlay_, &QToolButton::clicked, this, [this] {
                    if (!player_) {
                        return;
                    }
                    // Asks the player rather than isPlaying_: a video that ran to its end is
                    // stopped while the flag is still true, and the press should then play it.
                    isPlaying_ = player_->playbackState() != QMediaPlayer::PlayingState;
                    if (isPlaying_) {
                        player_->play();
                    } else {
                        player_->pause();
                    }
                    showPlaybackButtons();
                });
                paneLayout->addWidget(videoPlay_, 0, Qt::AlignLeft);
                content_ = pane;
                surface_->setCurrentIndex(surface_->addWidget(content_));
            } else {
                resolved_ = Resolved::audio;
                control_->setEnabled(true);
                controlSlot_->setCurrentWidget(control_);
            }
            showPlaybackButtons();
        });
}

// Reached without a resolver, after a failed lookup, or with a picture that cannot be decoded.
// resolveArtifact() has already dropped the player and disabled the audio button, so only the
// symbol is left to show.
void WorkspaceConversationArtifactView::showUnavailable() {
    resolved_ = Resolved::unavailable;
    if (surface_) {
        surface_->setCurrentIndex(1);
    }
    if (control_) {
        control_->setIcon(
            widgets::Icons::icon("exclamationmark.triangle", widgets::Palette::textSecondary()));
        controlSlot_->setCurrentWidget(control_);
    }
}

void WorkspaceConversationArtifactView::toggleAudioPlayback() {
    if (!player_) {
        return;
    }
    if (isPlaying_) {
        player_->pause();
    } else {
        // A track at its end goes back to the start before playing. The duration is 0 until the
        // player knows it, and without the check for that a track at position 0 would pass for
        // finished.
        if (player_->mediaStatus() == QMediaPlayer::EndOfMedia ||
            (player_->duration() > 0 && player_->position() >= player_->duration())) {
            player_->setPosition(0);
        }
        player_->play();
    }
    isPlaying_ = !isPlaying_;
    showPlaybackButtons();
}

void WorkspaceConversationArtifactView::presentImage() {
    if (resolved_ != Resolved::image) {
        return;
    }
    // One sheet at a time: a second press brings the open one to the front.
    if (sheet_) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    // Window-modal without a nested event loop: the card holding this view may go while the
    // picture shows (the sheet then goes with it), and nothing waits on the sheet.
    auto* sheetWindow = new QDialog(window());
    sheet_ = sheetWindow;
    QDialog& sheet = *sheetWindow;
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setMinimumSize(720, 520);
    sheet.setWindowTitle(shownName(artifact_));
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(&sheet);
    widgets::markAccessibleHeading(title);  // before its text, as assistive technologies ask
    title->setTextFormat(Qt::PlainText);
    title->setText(shownName(artifact_));
    title->setFont(widgets::Typography::sectionTitle());
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QToolButton(&sheet);
    close->setIcon(widgets::Icons::icon("xmark", widgets::Palette::textPrimary()));
    close->setToolTip(widgets::localized("workspace.conversation.media.close"));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, &sheet, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    auto* picture = new QLabel(&sheet);
    picture->setTextFormat(Qt::PlainText);
    picture->setAlignment(Qt::AlignCenter);
    // 688 is the sheet's minimum width of 720 less the two margins of 16. The aspect is kept, so a
    // picture of 1024 by 768 comes out about 586 by 440, and a small one is enlarged.
    picture->setPixmap(
        QPixmap::fromImage(image_).scaled(688, 440, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(picture, 1);
    sheet.open();
}

// videoPlay_ is set only while a video is resolved, so the other states give null.
QAbstractButton* WorkspaceConversationArtifactView::playbackButton() const {
    if (resolved_ == Resolved::audio) {
        return control_;
    }
    return videoPlay_;
}

}  // namespace mirel::conversation
