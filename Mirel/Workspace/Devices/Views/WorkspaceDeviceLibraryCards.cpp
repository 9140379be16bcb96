/*
 * Draws the library's cards: a shared button surface stacks picture, title, detail and a footer
 * slot, and two final cards fill it from a catalog device or a composition. Both push their texts
 * through setContent, while the owner reports an installation through setProgress, which swaps the
 * action line for the bar. The children let mouse events through, so the button itself gets the
 * hover and the click. Row heights are fixed or capped in the constructor, and uniformHeight adds
 * up the same numbers, so the two must change together.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Widgets/ContentTitles.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDevicePreviewImage.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

namespace {

// The label ignores the mouse, otherwise a press on the text would not reach the card's button.
QLabel* libraryCardLabel(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour);
    text->setPalette(palette);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

}  // namespace

WorkspaceDeviceLibraryCardSurface::WorkspaceDeviceLibraryCardSurface(
    WorkspaceDevicePreviewImageLoading* loader, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    hover_ = new widgets::WorkspaceInspectorHoverState(this);
    preview_ = new WorkspaceDevicePreviewImage(loader, this);
    preview_->setFixedHeight(88);
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The card is one element named with its resource and action: its picture and its action
    // line repeat that name, and are no elements of their own.
    widgets::markAccessibleHidden(preview_);
    title_ =
        libraryCardLabel(widgets::Typography::font(widgets::TextStyle::callout, QFont::DemiBold),
                         Palette::textPrimary(), this);
    title_->setWordWrap(true);
    // Caps the title at two lines: with a line spacing of 16 that is 34. A longer title is cut off
    // rather than pushing the rows below it down, and uniformHeight counts on the same sum.
    title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2 + 2);
    detail_ = libraryCardLabel(widgets::Typography::font(widgets::TextStyle::caption),
                               Palette::textSecondary(), this);
    action_ =
        libraryCardLabel(widgets::Typography::font(widgets::TextStyle::callout, QFont::DemiBold),
                         Palette::workspaceAccentEmphasis(), this);
    progressBar_ = new QProgressBar(this);
    // setProgress scales the fraction by 1000, so the bar moves in steps of a tenth of a percent.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    // The track colour is written with its alpha (HexArgb), since the plain name() form would drop
    // the opacity; the chunk is opaque.
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(withOpacity(Palette::textSecondary(), 0.25).name(QColor::HexArgb),
                 Palette::workspaceAccent().name()));
    progressBar_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(preview_);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    // The action and the download progress take turns in one slot of the action's height, so
    // that the card's rows stay where they are when a download starts or ends.
    auto* footer = new QWidget(this);
    footer->setAttribute(Qt::WA_TransparentForMouseEvents);
    widgets::markAccessibleHidden(footer);
    // Taken once from the action label, so neither the swap with the bar nor a later text changes
    // the card's height.
    footer->setFixedHeight(action_->sizeHint().height());
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    action_->setParent(footer);
    progressBar_->setParent(footer);
    footerLayout->addWidget(action_);
    footerLayout->addWidget(progressBar_, 0, Qt::AlignVCenter);
    // Changing a widget's parent hides it, so the action has to be shown again after the move into
    // the footer.
    action_->show();
    progressBar_->hide();
    layout->addWidget(footer);
    // The key is kept rather than the text, so a new language can look the action up again. It is
    // empty until setContent has run, and nothing is looked up then.
    widgets::Localization::shared().track(this, [this] {
        if (!actionTitleKey_.empty())
            action_->setText(widgets::localized(actionTitleKey_));
    });
}

// The detail is cut to the width the card has at this moment, less the insets of 8 on both sides:
// 138 wide leaves 122. The floor of 60 covers a card that is still very narrow. Call it again
// after a change of width to fit the text anew.
void WorkspaceDeviceLibraryCardSurface::setContent(const std::optional<std::string>& previewURL,
                                                   const QString& title, const QString& detail,
                                                   const std::string& actionTitleKey) {
    preview_->setURL(previewURL);
    title_->setText(title);
    detail_->setText(
        detail_->fontMetrics().elidedText(detail, Qt::ElideRight, std::max(60, width() - 16)));
    detail_->setToolTip(detail);
    // The label may hold a shortened text, so detail() reads the full one from this property.
    detail_->setProperty("fullText", detail);
    actionTitleKey_ = actionTitleKey;
    action_->setText(widgets::localized(actionTitleKey_));
}

// No value and 0.0 differ: without a value the action line shows, while 0.0 shows an empty bar.
// Values outside 0…1 are clamped, and 0.375 becomes 375 on the bar.
void WorkspaceDeviceLibraryCardSurface::setProgress(std::optional<double> progress) {
    progress_ = progress;
    action_->setVisible(!progress);
    progressBar_->setVisible(progress.has_value());
    if (progress)
        progressBar_->setValue(static_cast<int>(std::clamp(*progress, 0.0, 1.0) * 1000));
}

QString WorkspaceDeviceLibraryCardSurface::title() const {
    return title_->text();
}

QString WorkspaceDeviceLibraryCardSurface::detail() const {
    return detail_->property("fullText").toString();
}

QString WorkspaceDeviceLibraryCardSurface::actionTitle() const {
    return action_->text();
}

bool WorkspaceDeviceLibraryCardSurface::showsProgress() const {
    return progress_.has_value();
}

bool WorkspaceDeviceLibraryCardSurface::isHovering() const {
    return hover_->isHovering();
}

// The library panel places its cards with setGeometry, so this width does not decide the columns
// there.
QSize WorkspaceDeviceLibraryCardSurface::sizeHint() const {
    return {138, layout()->sizeHint().height()};
}

// Static, so that the grid can work out its rows before a card exists. The fixed parts come to
// 128; with a callout line of 17 and a caption line of 14 the title adds 36, the detail 14 and the
// action 17, which makes 195.
int WorkspaceDeviceLibraryCardSurface::uniformHeight() {
    const QFontMetrics title(
        widgets::Typography::font(widgets::TextStyle::callout, QFont::DemiBold));
    const QFontMetrics detail(widgets::Typography::font(widgets::TextStyle::caption));
    // Insets 8 + picture 88 + three gaps of 8 + title, detail and action lines + inset 8.
    return 8 + 88 + 3 * 8 + (title.lineSpacing() * 2 + 2) + detail.height() + title.height() + 8;
}

void WorkspaceDeviceLibraryCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel keeps the 1-wide outline inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The order of painting counts: hover surface, card fill, outline, the veil of a disabled
    // card, then the focus ring on top. A disabled card passes 0, so it shows no hover. The child
    // widgets are painted after all of this, so the veil lies under the texts.
    widgets::WorkspaceInspectorHoverSurface::paint(painter, frame, false,
                                                   isEnabled() ? hover_->progress() : 0);
    QPainterPath card;
    card.addRoundedRect(frame, 12, 12);
    painter.fillPath(card, withOpacity(Palette::control(), 0.55 * 0.6));
    painter.setPen(QPen(withOpacity(Palette::textSecondary(), 0.25), 1));
    painter.drawPath(card);
    if (!isEnabled())
        painter.fillPath(card, withOpacity(Palette::panel(), 0.45));
    widgets::paintFocusRing(painter, *this, frame, 12);
}

// The card keeps its own copy of the record, which the panel later compares with the current list
// to see whether the card is out of date.
WorkspaceDeviceResourceCard::WorkspaceDeviceResourceCard(
    const catalog::DeviceResourceSummary& resource, WorkspaceDevicePreviewImageLoading* loader,
    WorkspaceDeviceLibraryIntent intent, QWidget* parent)
    : WorkspaceDeviceLibraryCardSurface(loader, parent), resource_(resource) {
    setIntent(intent);
}

QString WorkspaceDeviceResourceCard::detailText(const catalog::DeviceResourceSummary& resource) {
    return QString::fromStdString(resource.manufacturer) + QStringLiteral(" \u00b7 ") +
           widgets::localizedDeviceFamily(resource.family);
}

// Besides switching between add and replace this renews the localized title and family. The device
// card has no language tracker for them and relies on the panel to call this again.
void WorkspaceDeviceResourceCard::setIntent(WorkspaceDeviceLibraryIntent intent) {
    const QString title = widgets::localizedDevice(resource_.id, resource_.model);
    setContent(resource_.previewURL, title, detailText(resource_),
               intent == WorkspaceDeviceLibraryIntent::add
                   ? "workspace.device.library.addAction"
                   : "workspace.device.library.replaceAction");
    setAccessibleName(accessibilityLabel(intent, title));
}

WorkspaceCompositionResourceCard::WorkspaceCompositionResourceCard(
    const catalog::DeviceSceneResourceSummary& resource, WorkspaceDevicePreviewImageLoading* loader,
    QWidget* parent)
    : WorkspaceDeviceLibraryCardSurface(loader, parent), resource_(resource) {
    // Unlike a device card, this one follows the language by itself: name, device count and
    // accessible name are all rebuilt here. It has no intent, as its action is always to apply.
    widgets::Localization::shared().track(this, [this] {
        const QString title = widgets::localizedComposition(resource_.id, resource_.name);
        setContent(resource_.previewURL, title,
                   widgets::localized("workspace.device.library.compositionDeviceCountFormat",
                                      {{"count", resource_.instanceCount}}),
                   "workspace.device.library.applyComposition");
        setAccessibleName(widgets::localized(
            "workspace.device.library.applyCompositionAccessibilityFormat", {{"name", title}}));
    });
}

}  // namespace mirel::workspace
