/*
 * Provides the views that stand in for a page's content: a loading state that fades in, a compact
 * card and a large centred state, plus the button styles. Each view is built in its constructor
 * with text in the language of that moment, so a new language needs a new view. The compact and
 * large states pass their buttons' clicks to callbacks given by the caller. makeSearchEmptyState
 * is a large state with a fixed symbol and a hint chosen by destination.
 */
#include "Mirel/Dashboard/Views/DashboardStates.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"
#include "Mirel/Dashboard/Views/DashboardLabel.h"
#include "Mirel/Dashboard/Views/DashboardPage.h"
#include "Mirel/Dashboard/Views/DashboardSpinner.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;

const QColor kTileColor(245, 245, 245);
const QColor kCompactBorder(222, 222, 222);

// A symbol centred on a rounded tile.
class SymbolTile final : public QWidget {
public:
    SymbolTile(const std::string& symbol, int side, int symbolSize, double radius, QWidget* parent)
        : QWidget(parent), symbol_(symbol), symbolSize_(symbolSize), radius_(radius) {
        setFixedSize(side, side);
        // The symbol only marks the state, which is named by its title: no element of its own.
        widgets::markAccessibleHidden(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTileColor);
        painter.drawRoundedRect(rect(), radius_, radius_);
        // Integer division rounds down: a symbol of 29 on a tile of 68 starts at 19 and leaves 20
        // on the far side, while 20 on 40 gives an even 10.
        const QRect symbolRect((width() - symbolSize_) / 2, (height() - symbolSize_) / 2,
                               symbolSize_, symbolSize_);
        widgets::Icons::icon(symbol_, Palette::dashboardTextTertiary()).paint(&painter, symbolRect);
    }

private:
    std::string symbol_;
    int symbolSize_;
    double radius_;
};

}  // namespace

DashboardCenteredLoadingState::DashboardCenteredLoadingState(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.loading"));
    setMinimumHeight(520);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(this);
    row->addStretch(1);
    auto* spinner = new DashboardSpinner(16, this);
    // The spinner says what the state's name says: no element of its own.
    widgets::markAccessibleHidden(spinner);
    row->addWidget(spinner);
    row->addSpacing(10);
    auto* text = makeDashboardLabel(localized("dashboard.state.loading"),
                                    widgets::DashboardTypography::font(11, QFont::Medium),
                                    Palette::messageText(widgets::Appearance::light), this);
    row->addWidget(text);
    row->addStretch(1);
    setAccessibleName(text->text());
}

// Fades the state in the first time it is shown. Qt sends a show event each time a widget appears,
// so presented_ limits this to once; it is set before the page is asked, which means a state that
// skipped the fade will not fade on a later show either.
void DashboardCenteredLoadingState::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (presented_) {
        return;
    }
    presented_ = true;
    // Walks up to the nearest DashboardPage and asks that one alone. If it reports a replaced
    // loading state, this one appears at once, without a fade; with no page among the ancestors
    // the fade runs.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* page = qobject_cast<DashboardPage*>(ancestor)) {
            if (page->replacedLoadingState()) {
                return;
            }
            break;
        }
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    // Transparent before the first paint, since the show event comes ahead of it; otherwise the
    // state could flash at full opacity.
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto* opacity = new DashboardAnimatedValue(DashboardAnimatedValue::kPageMilliseconds,
                                               QEasingCurve(QEasingCurve::InOutQuad), this);
    opacity->setKeepsMotionWhenReduced(true);
    // The effect is the receiver, so the connection ends by itself when the effect is deleted
    // below.
    connect(opacity, &DashboardAnimatedValue::valueChanged, effect,
            &QGraphicsOpacityEffect::setOpacity);
    connect(opacity, &DashboardAnimatedValue::finished, this, [this, opacity] {
        // Drawing through the effect costs every frame: it goes once the state is in.
        setGraphicsEffect(nullptr);
        // Deferred because this runs inside the object's own signal; deleting it directly would
        // destroy the sender while it is still emitting.
        opacity->deleteLater();
    });
    // Started last, with both connections in place, so no value and no finish can be missed.
    opacity->animateTo(1);
}

// Lays out a tile, one or two texts and an optional retry button in a row. With showsProgress a
// spinner takes the symbol's place and systemImage is ignored. A null descriptionKey leaves the
// title alone, and an empty retry function means no button.
DashboardCompactState::DashboardCompactState(const std::string& systemImage, const char* titleKey,
                                             const char* descriptionKey, bool showsProgress,
                                             std::function<void()> retry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.compactState"));
    // Named by its title (the page is rebuilt in a new language).
    setAccessibleName(localized(titleKey));
    setMinimumHeight(74);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    if (showsProgress) {
        // The holder has the same 40 x 40 size as the symbol tile, so the text starts at the same
        // place in both variants.
        auto* tile = new QWidget(this);
        tile->setFixedSize(40, 40);
        auto* center = new QHBoxLayout(tile);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(new DashboardSpinner(14, tile), 0, Qt::AlignCenter);
        // The spinner says what the state's name says: no element of its own.
        widgets::markAccessibleHidden(tile);
        row->addWidget(tile);
    } else {
        row->addWidget(new SymbolTile(systemImage, 40, 20, 10, this));
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addStretch(1);
    texts->addWidget(makeDashboardLabel(localized(titleKey),
                                        widgets::Typography::font(12, QFont::DemiBold),
                                        Palette::dashboardTextPrimary(), this));
    if (descriptionKey != nullptr) {
        texts->addWidget(
            makeDashboardLabel(localized(descriptionKey), widgets::Typography::font(10),
                               Palette::messageText(widgets::Appearance::light), this));
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    if (retry) {
        retry_ = new QPushButton(localized("dashboard.state.retry"), this);
        retry_->setObjectName(QStringLiteral("dashboard.retry"));
        retry_->setCursor(Qt::PointingHandCursor);
        applyPlatformBorderedButtonStyle(*retry_, 7);
        retry_->setFont(widgets::DashboardTypography::font(12));
        retry_->setFixedHeight(28);
        // The callback moves into the lambda and lives as long as the connection; the parameter
        // must not be used after this line.
        connect(retry_, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
        row->addWidget(retry_);
    }
}

void DashboardCompactState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kCompactBorder, 1));
    painter.setBrush(Qt::white);
    // A pen 1 wide is centred on the path, so the half-pixel inset keeps the outline inside the
    // widget: a card 300 x 74 is drawn from 0.5 to 299.5 across and to 73.5 down. Without it the
    // outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

DashboardLargeState::DashboardLargeState(const std::string& systemImage, const QString& title,
                                         const QString& description, std::optional<Button> primary,
                                         std::optional<Button> secondary, QWidget* parent)
    : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("dashboard.largeState"));
    // Named by its title (the page is rebuilt in a new language).
    setAccessibleName(title);
    setMinimumHeight(520);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new SymbolTile(systemImage, 68, 29, 20, this), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* headline = makeDashboardLabel(title, widgets::Typography::font(20, QFont::DemiBold),
                                        Palette::dashboardTextPrimary(), this);
    headline->setAlignment(Qt::AlignHCenter);
    texts->addWidget(headline, 0, Qt::AlignHCenter);
    auto* explanation = makeDashboardLabel(description, widgets::Typography::font(13),
                                           Palette::messageText(widgets::Appearance::light), this);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    texts->addWidget(explanation, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // A button needs both a title and an action; if either is empty it is left out silently and
    // primary_ is not assigned. The action is moved out of the optional, so it must not be read
    // afterwards.
    if (primary && !primary->title.isEmpty() && primary->action) {
        primary_ = new QPushButton(primary->title, this);
        primary_->setObjectName(QStringLiteral("dashboard.state.primary"));
        applyBlackButtonStyle(*primary_);
        connect(primary_, &QPushButton::clicked, this,
                [action = std::move(primary->action)] { action(); });
        buttons->addWidget(primary_);
    }
    if (secondary && !secondary->title.isEmpty() && secondary->action) {
        secondary_ = new QPushButton(secondary->title, this);
        secondary_->setObjectName(QStringLiteral("dashboard.state.secondary"));
        applyPlatformBorderedButtonStyle(*secondary_, 9);
        secondary_->setFont(widgets::DashboardTypography::font(12));
        secondary_->setFixedHeight(32);
        connect(secondary_, &QPushButton::clicked, this,
                [action = std::move(secondary->action)] { action(); });
        buttons->addWidget(secondary_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

// The returned state belongs to parent; with a null parent the caller owns it. An empty
// clearSearch leaves the state without its button, by the rule in the constructor.
DashboardLargeState* makeSearchEmptyState(DashboardDestination scope, const QString& query,
                                          std::function<void()> clearSearch, QWidget* parent) {
    // A scope other than devices and templates, home included, gets the projects hint.
    const char* hint = scope == DashboardDestination::devices ? "dashboard.search.hint.devices"
                       : scope == DashboardDestination::templates
                           ? "dashboard.search.hint.templates"
                           : "dashboard.search.hint.projects";
    auto* state = new DashboardLargeState(
        "magnifyingglass.circle", localized("dashboard.search.noResults", {{"query", query}}),
        localized(hint),
        DashboardLargeState::Button{localized("dashboard.search.clear"), std::move(clearSearch)},
        std::nullopt, parent);
    state->setObjectName(QStringLiteral("dashboard.search.empty"));
    return state;
}

// Sets font and height itself, so a caller that wants other sizes must set them afterwards. The
// fill colour is read from the palette once, at the call.
void applyBlackButtonStyle(QPushButton& button) {
    button.setCursor(Qt::PointingHandCursor);
    button.setFont(widgets::Typography::font(12, QFont::DemiBold));
    button.setFixedHeight(42);
    const QColor black = Palette::dashboardTextPrimary();
    button.setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: "
                       "9px; padding: 0 16px; }")
            .arg(black.name()));
    // A light tint over the black while hovered; 90 % and shrunk to 98 % while held.
    widgets::DashboardButtonHoverModifier::apply(button, 9,
                                                 widgets::DashboardButtonHoverTone::inverted);
    widgets::dimWhilePressed(button, 0.9, 0, 0.98);
}

// Leaves font and height to the caller. The radius 10 in the sheet is repeated in the hover call,
// and both must change together for the tint to follow the corners.
void applyBorderedButtonStyle(QPushButton& button) {
    button.setCursor(Qt::PointingHandCursor);
    button.setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %2; "
                       "border-radius: 10px; padding: 0 15px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(Palette::dashboardTextPrimary().name(), Palette::dashboardBorder().name(),
                 Palette::dashboardSelected().name()));
    widgets::DashboardButtonHoverModifier::apply(button, 10,
                                                 widgets::DashboardButtonHoverTone::standard);
    widgets::dimWhilePressed(button, 0.92, 0, 0.985);
}

void applyPlatformBorderedButtonStyle(QPushButton& button, int radius) {
    button.setCursor(Qt::PointingHandCursor);
    // Filled in two steps: the three-string arg replaces %1 to %3 in one pass and leaves %4, then
    // the integer overload fills that, so radius 7 becomes 7px. The numbers decide, not the order
    // in the text, where %4 comes before %3.
    button.setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                        "border-radius: %4px; padding: 0 12px; }"
                                        "QPushButton:pressed { background: %3; }")
                             .arg(Palette::dashboardTextPrimary().name(),
                                  Palette::dashboardHover().name(),
                                  Palette::dashboardSelected().name())
                             .arg(radius));
    widgets::DashboardButtonHoverModifier::apply(button, radius,
                                                 widgets::DashboardButtonHoverTone::standard);
}

}  // namespace mirel::dashboard
