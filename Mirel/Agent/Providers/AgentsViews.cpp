/*
 * Builds the agents dialog: a scrolling overview with the Codex row and the upcoming cards, and a
 * detail page, both kept in one stack. The badge, the row, the detail page and the sheet share one
 * AgentProviderModel, and each redraws its own part when changed fires or the localization
 * callback runs. Clicks travel the other way, as callbacks that switch the page or as a direct
 * call to the model's refresh. Showing the dialog is what starts loading. Constructors subscribe
 * to the model only after creating their widgets, because the refresh methods use the child
 * pointers without testing them.
 */
#include "Mirel/Agent/Providers/AgentsViews.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/AgentsFittingLayout.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::agent {

using widgets::Appearance;
using widgets::applyScrollBarLook;
using widgets::localized;
using widgets::Palette;
using widgets::Typography;

namespace {

// Marks `widget` (an icon beside a text that says the same) as no element for a reader.
template <typename Widget>
Widget* decoration(Widget* widget) {
    // The widget comes back with its own type, so a call can wrap a new expression right inside
    // addWidget.
    widgets::markAccessibleHidden(widget);
    return widget;
}

// Plain text is forced so that model names and failure messages containing markup characters
// appear literally. The colour lives in the palette's WindowText entry, the one place setColor
// changes later.
QLabel* label(const QFont& font, const QColor& color, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::PlainText);
    text->setFont(font);
    // Inside a card (a button) a label would otherwise take the button's text role.
    text->setForegroundRole(QPalette::WindowText);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    return text;
}

// Works for labels made by label(), whose foreground role is WindowText; on a label with another
// role the new colour would not show.
void setColor(QLabel* text, const QColor& color) {
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
}

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// Takes the first `count` names in the model's order, so five models with a count of 3 give three
// names and no sign that more exist. Without a result, or with no models in it, the string is
// empty and callers show a localized fallback. A failed check leaves the last result in place, so
// its names stay on screen.
QString joinedModelNames(const AgentProviderModel& model, std::size_t count) {
    QStringList names;
    if (model.result()) {
        for (const auto& entry : model.result()->models) {
            if (static_cast<std::size_t>(names.size()) >= count) {
                break;
            }
            names << QString::fromStdString(entry.displayName);
        }
    }
    return names.join(QString::fromUtf8(" \xC2\xB7 "));
}

// The warning box shared by the overview and the detail page.
QWidget* failureBox(QLabel*& message, QLabel*& action, bool withSymbol, QWidget* parent) {
    // `message` and `action` are output parameters: they receive the two labels so that the caller
    // can fill them through showFailure. The labels belong to the box.
    auto* box = new QWidget(parent);
    // The style sheet selects by this name, so the background and radius do not spread to the
    // labels inside. WA_StyledBackground makes a plain widget paint that background.
    box->setObjectName(QStringLiteral("agentsFailure"));
    box->setAttribute(Qt::WA_StyledBackground);
    QColor background = Palette::warning();
    background.setAlphaF(0.08);
    // The alpha is written as an integer from 0 to 255: 0.08 becomes 20.
    box->setStyleSheet(
        QStringLiteral("#agentsFailure { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
            .arg(background.red())
            .arg(background.green())
            .arg(background.blue())
            .arg(background.alpha()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    if (withSymbol) {
        auto* symbol = new QLabel(box);
        symbol->setTextFormat(Qt::PlainText);
        symbol->setPixmap(widgets::Icons::icon("exclamationmark.triangle.fill", Palette::warning())
                              .pixmap(14, 14));
        row->addWidget(symbol, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    message = label(Typography::metadata(), Palette::textSecondary(), box);
    action = label(Typography::metadata(), Palette::messageText(), box);
    message->setWordWrap(true);
    action->setWordWrap(true);
    texts->addWidget(message);
    texts->addWidget(action);
    row->addLayout(texts, 1);
    return box;
}

// Without a presentation the box is only hidden and keeps its old texts; the next failure
// overwrites both labels before they matter again. The accessible name joins the parts as
// "message, action", or is the message alone when no action is suggested.
void showFailure(const std::optional<AgentProviderFailurePresentation>& presentation, QWidget* box,
                 QLabel* message, QLabel* action) {
    box->setVisible(presentation.has_value());
    if (!presentation) {
        return;
    }
    message->setText(presentation->message);
    action->setVisible(presentation->suggestedAction.has_value());
    action->setText(presentation->suggestedAction.value_or(QString()));
    box->setAccessibleName(presentation->message + (presentation->suggestedAction
                                                        ? ", " + *presentation->suggestedAction
                                                        : QString()));
}

// The button carries only a symbol, so each caller has to give it an accessible name in its
// localization callback.
widgets::WorkspaceInspectorIconButton* iconButton(const char* symbol, QWidget* parent) {
    auto* button = new widgets::WorkspaceInspectorIconButton(28, parent);
    button->setIcon(widgets::Icons::icon(symbol, Palette::textPrimary()));
    button->setIconSize(QSize(14, 14));
    return button;
}

}  // namespace

// ---- status badge ----

AgentsProviderStatusBadge::AgentsProviderStatusBadge(AgentProviderModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 0, 0);  // room for the indicator
    layout->setSpacing(8);
    label_ = label(withWeight(Typography::metadata(), QFont::DemiBold), Palette::warning(), this);
    layout->addWidget(label_);
    setMinimumHeight(28);
    connect(&model_, &AgentProviderModel::changed, this, &AgentsProviderStatusBadge::refresh);
    // The model's signal and the localization callback both lead to refresh, which derives
    // everything from the current state, so it does not matter which comes first or how often
    // either runs.
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

// The order of the tests is the priority. A running check hides everything else, and a failure
// hides the stored result: if the last result was connected and the latest check failed, the badge
// says unavailable. The return after the switch covers a state value outside the three cases.
QString AgentsProviderStatusBadge::statusKey() const {
    if (model_.isChecking()) {
        return "agents.status.checking";
    }
    if (model_.hasProviderInspectionFailure()) {
        return "agents.status.unavailable";
    }
    if (!model_.result()) {
        return "agents.status.notConnected";
    }
    switch (model_.result()->state) {
        case LocalCodexProviderState::notInstalled:
            return "agents.status.notInstalled";
        case LocalCodexProviderState::authenticationRequired:
            return "agents.status.authenticationRequired";
        case LocalCodexProviderState::connected:
            return "agents.status.connected";
    }
    return "agents.status.notConnected";
}

// Follows the same priority as statusKey, so text and colour agree. Only a connected result
// without a failure is shown as success; having no result yet counts as a warning.
QColor AgentsProviderStatusBadge::statusColor() const {
    if (model_.isChecking()) {
        return Palette::textSecondary();
    }
    if (!model_.hasProviderInspectionFailure() && model_.result() &&
        model_.result()->state == LocalCodexProviderState::connected) {
        return Palette::success();
    }
    return Palette::warning();
}

void AgentsProviderStatusBadge::refresh() {
    label_->setText(localized(statusKey().toStdString()));
    setColor(label_, statusColor());
    // spinnerTimer_ is 0 when no timer runs. Testing it keeps repeated changed signals during one
    // check from starting further timers, of which only the last could be stopped. With reduced
    // motion no timer starts and the arc is drawn standing still.
    if (model_.isChecking() && spinnerTimer_ == 0 && !widgets::Motion::isReduced()) {
        spinnerTimer_ = startTimer(50);
    } else if (!model_.isChecking() && spinnerTimer_ != 0) {
        killTimer(spinnerTimer_);
        spinnerTimer_ = 0;
    }
    setAccessibleName(label_->text());
    update();
}

void AgentsProviderStatusBadge::timerEvent(QTimerEvent*) {
    // Thirty degrees every 50 ms make a full turn in 12 ticks, about 600 ms. The remainder keeps
    // the angle below 360 however long a check lasts.
    spinnerAngle_ = (spinnerAngle_ + 30) % 360;
    update();
}

void AgentsProviderStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arc spans x 0.5 to 10.5 and the dot x 2 to 9, so both are centred on 5.5 and the
    // indicator does not jump when a check ends. Both stay left of the label, which starts at 15.
    const QPointF centre(3.5 + 1, height() / 2.0);
    if (model_.isChecking()) {
        painter.setPen(QPen(statusColor(), 1.6, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts angles in sixteenths of a degree, hence the factor 16; the arc covers
        // 270 degrees and leaves a quarter open, which makes the turning visible.
        painter.drawArc(QRectF(centre.x() - 4, centre.y() - 5, 10, 10), spinnerAngle_ * 16,
                        270 * 16);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(statusColor());
        painter.drawEllipse(QRectF(centre.x() - 3.5 + 1, centre.y() - 3.5, 7, 7));
    }
}

// ---- hover card ----

AgentsHoverCard::AgentsHoverCard(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

// Only the target changes here; timerEvent moves hover_ towards it from wherever it stands, so a
// pointer that leaves halfway reverses the fade without a jump. With reduced motion the end value
// is set at once, and a timer still running from before stops itself on its next tick.
void AgentsHoverCard::animateTo(qreal target) {
    target_ = target;
    if (widgets::Motion::isReduced()) {
        hover_ = target;
        update();
        return;
    }
    if (timer_ == 0) {
        timer_ = startTimer(16);
    }
}

void AgentsHoverCard::timerEvent(QTimerEvent*) {
    // A tick adds or removes 0.1, so a full fade takes ten ticks, about 160 ms, and one reversed
    // at 0.6 needs six.
    const qreal step = 16.0 / 160.0;
    hover_ = target_ > hover_ ? std::min(target_, hover_ + step) : std::max(target_, hover_ - step);
    // The exact comparison is sound because the min and max above clamp the last step to target_
    // itself; otherwise rounding in the steps could keep the timer running.
    if (hover_ == target_) {
        killTimer(timer_);
        timer_ = 0;
    }
    update();
}

void AgentsHoverCard::enterEvent(QEnterEvent*) {
    animateTo(1);
}
void AgentsHoverCard::leaveEvent(QEvent*) {
    animateTo(0);
}

void AgentsHoverCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The easing applies to the drawn value and not to hover_, which stays linear so that it can
    // be reversed. At hover_ 0.5 the eased value is 0.75 and the alpha 0.30 + 0.42 * 0.75 = 0.615;
    // the ends are 0.30 and 0.72.
    const qreal eased = 1 - (1 - hover_) * (1 - hover_);  // ease-out
    QColor background = Palette::control();
    background.setAlphaF(0.30 + (0.72 - 0.30) * eased);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, background);
}

// ---- provider row ----

AgentsProviderRow::AgentsProviderRow(AgentProviderModel& model, std::function<void()> action,
                                     QWidget* parent)
    : AgentsHoverCard(parent), model_(model) {
    setObjectName(QStringLiteral("agents.provider.codex"));
    auto* identity = new QWidget(this);
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    identityRow->addWidget(
        decoration(new AgentProviderBrandIcon("codex", 20, Palette::textSecondary(), identity)));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = label(Typography::sectionTitle(), Palette::textPrimary(), identity);
    description_ = label(Typography::metadata(), Palette::textSecondary(), identity);
    texts->addWidget(title_);
    texts->addWidget(description_);
    identityRow->addLayout(texts, 1);
    layout_ = new AgentsFittingLayout(this);
    layout_->setContentsMargins(16, 16, 16, 16);
    // The badge subscribes to the model itself, so the row's refresh leaves the status alone.
    layout_->setParts(identity, new AgentsProviderStatusBadge(model_, this));
    // `action` must hold a function, since calling an empty std::function throws. The lambda takes
    // no argument and so drops the checked flag of clicked.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    connect(&model_, &AgentProviderModel::changed, this, &AgentsProviderRow::refresh);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

bool AgentsProviderRow::isStacked() const {
    return layout_->isStacked();
}

void AgentsProviderRow::refresh() {
    title_->setText(localized("agents.provider.openAI"));
    // The title's parent is the identity widget made in the constructor, which is not kept as a
    // member; moving the label to another parent would put this name on the wrong widget.
    title_->parentWidget()->setAccessibleName(
        localized("agents.provider.modelsAccessibilityLabel"));
    // The row shows up to four names, the detail page's summary up to three.
    const QString names = joinedModelNames(model_, 4);
    description_->setText(names.isEmpty() ? localized("agents.provider.models.local") : names);
    setAccessibleName(localized("agents.provider.openAI"));
    setAccessibleDescription(localized("agents.action.openDetails"));
}

// ---- upcoming card ----

UpcomingAgentProviderCard::UpcomingAgentProviderCard(const UpcomingAgentProvider& provider,
                                                     QWidget* parent)
    : AgentsHoverCard(parent) {
    setObjectName("agents.upcoming." + provider.id);
    // The card inherits button behaviour from the hover card, but nothing is connected to its
    // click, so it is kept out of the keyboard's focus order. It still reacts to the pointer.
    setFocusPolicy(Qt::NoFocus);
    auto* identity = new QWidget(this);
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    identityRow->addWidget(decoration(new AgentProviderBrandIcon(
        provider.iconResourceName, 20, Palette::textSecondary(), identity)));
    auto* name = label(Typography::sectionTitle(), Palette::textPrimary(), identity);
    name->setText(provider.displayName);
    identityRow->addWidget(name, 1);
    auto* soon =
        label(withWeight(Typography::metadata(), QFont::DemiBold), Palette::textTertiary(), this);
    soon->setMinimumHeight(28);
    layout_ = new AgentsFittingLayout(this);
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setParts(identity, soon);
    // The card's name says the provider and that it is coming: its parts are no elements.
    widgets::markAccessibleHidden(identity);
    widgets::markAccessibleHidden(soon);
    // The display name is copied into the callback, which therefore does not depend on the
    // `provider` reference after construction. The label's text is set first because the card's
    // accessible name is read back from it: "name, coming soon" in the current language.
    widgets::Localization::shared().track(this, [this, soon, name = provider.displayName] {
        soon->setText(localized("agents.status.comingSoon"));
        setAccessibleName(name + ", " + soon->text());
    });
}

bool UpcomingAgentProviderCard::isStacked() const {
    return layout_->isStacked();
}

// ---- provider detail ----

AgentsProviderDetail::AgentsProviderDetail(AgentProviderModel& model, std::function<void()> onBack,
                                           QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("agents.detail"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(28);

    auto* header = new QWidget(this);
    auto* identity = new QWidget(header);
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(16);
    auto* back = iconButton("arrow.left", identity);
    back->setObjectName(QStringLiteral("agents.detail.back"));
    // The page does not know the stack it sits in; going back is left to this callback, which must
    // hold a function.
    connect(back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    identityRow->addWidget(back);
    identityRow->addWidget(
        decoration(new AgentProviderBrandIcon("codex", 20, Palette::workspaceAccent(), identity)));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = label(Typography::panelTitle(), Palette::textPrimary(), identity);
    summary_ = label(Typography::metadata(), Palette::textSecondary(), identity);
    // Wrapping makes the label's height depend on its width. AgentsFittingLayout allows for that
    // by asking each part for heightForWidth instead of using a fixed height.
    summary_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(summary_);
    identityRow->addLayout(texts, 1);
    auto* actions = new QWidget(header);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    actionRow->addWidget(new AgentsProviderStatusBadge(model_, actions));
    refresh_ = iconButton("arrow.clockwise", actions);
    refresh_->setObjectName(QStringLiteral("agents.detail.refresh"));
    // Goes straight to the model, which reruns both the check and the plugin setup. The page
    // learns of the progress through changed, like any other view.
    connect(refresh_, &QAbstractButton::clicked, &model_, &AgentProviderModel::refresh);
    actionRow->addWidget(refresh_);
    headerLayout_ = new AgentsFittingLayout(header);
    headerLayout_->setContentsMargins(0, 0, 0, 0);
    headerLayout_->setParts(identity, actions);
    page->addWidget(header);

    auto* getStarted = new QWidget(this);
    getStarted->setObjectName(QStringLiteral("agentsGetStarted"));
    getStarted->setAttribute(Qt::WA_StyledBackground);
    QColor background = Palette::control();
    background.setAlphaF(0.42);
    getStarted->setStyleSheet(
        QStringLiteral("#agentsGetStarted { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
            .arg(background.red())
            .arg(background.green())
            .arg(background.blue())
            .arg(background.alpha()));
    auto* section = new QVBoxLayout(getStarted);
    section->setContentsMargins(16, 16, 16, 16);
    section->setSpacing(8);
    auto* headingRow = new QHBoxLayout();
    auto* terminal = new QLabel(getStarted);
    decoration(terminal);
    terminal->setTextFormat(Qt::PlainText);
    terminal->setPixmap(widgets::Icons::icon("terminal", Palette::textPrimary()).pixmap(14, 14));
    auto* heading = label(Typography::inspectorGroupTitle(), Palette::textPrimary(), getStarted);
    headingRow->addWidget(terminal);
    headingRow->addWidget(heading, 1);
    section->addLayout(headingRow);
    auto* body = label(Typography::metadata(), Palette::textSecondary(), getStarted);
    body->setWordWrap(true);
    section->addWidget(body);
    auto* link = new QPushButton(getStarted);
    link->setObjectName(QStringLiteral("agents.detail.getStarted.link"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(withWeight(Typography::metadata(), QFont::Medium));
    link->setIcon(widgets::Icons::icon("arrow.up.right", Palette::workspaceAccentEmphasis()));
    // Qt draws a button's icon on the leading side, so reversing the direction moves the arrow
    // behind the text. The reversed direction would also mirror the button's alignment in the
    // layout, hence AlignAbsolute where it is added.
    link->setLayoutDirection(Qt::RightToLeft);
    link->setMinimumHeight(28);
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 0; }")
            .arg(Palette::workspaceAccentEmphasis().name()));
    connect(link, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(codexCLIURL()); });
    link_ = link;
    // The link reads left to right with its arrow last, at the section's leading edge.
    section->addWidget(link, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    page->addWidget(getStarted);

    // Fills failureMessage_ and failureAction_ as well as failure_. This has to happen before the
    // subscriptions below, because refresh passes all three to showFailure.
    failure_ = failureBox(failureMessage_, failureAction_, true, this);
    page->addWidget(failure_);
    page->addStretch(1);

    connect(&model_, &AgentProviderModel::changed, this, &AgentsProviderDetail::refresh);
    widgets::Localization::shared().track(
        this, [this, back, title, heading, body, header, identity, actions, getStarted] {
            // The groups a reader passes through are named.
            setAccessibleName(localized("agents.detail.headerAccessibilityLabel"));
            header->setAccessibleName(localized("agents.detail.summaryAccessibilityLabel"));
            identity->setAccessibleName(localized("agents.provider.modelsAccessibilityLabel"));
            actions->setAccessibleName(localized("agents.detail.actionsAccessibilityLabel"));
            getStarted->setAccessibleName(localized("agents.detail.getStarted.heading"));
            back->setToolTip(localized("agents.detail.back"));
            back->setAccessibleName(localized("agents.detail.back"));
            refresh_->setAccessibleName(localized("agents.action.refresh"));
            title->setText(localized("agents.provider.openAI"));
            heading->setText(localized("agents.detail.getStarted.heading"));
            body->setText(localized("agents.detail.getStarted.body"));
            // The summary, the link's caption and the failure texts depend on the model as well as
            // on the language, so they are rebuilt by refresh and not set here.
            refresh();
        });
}

QUrl AgentsProviderDetail::codexCLIURL() {
    return QUrl(QStringLiteral("https://developers.openai.com/codex/cli"));
}

// Chooses only the link's caption; the address it opens is the same in each state. The stored
// result decides, even while a check runs or after one has failed, so the caption does not flicker
// during a refresh.
QString AgentsProviderDetail::getStartedActionKey() const {
    if (!model_.result()) {
        return "agents.detail.getStarted.guide";
    }
    switch (model_.result()->state) {
        case LocalCodexProviderState::notInstalled:
            return "agents.detail.getStarted.link";
        case LocalCodexProviderState::authenticationRequired:
            return "agents.detail.getStarted.signIn";
        case LocalCodexProviderState::connected:
            return "agents.detail.getStarted.guide";
    }
    return "agents.detail.getStarted.guide";
}

bool AgentsProviderDetail::isRefreshEnabled() const {
    return refresh_->isEnabled();
}
bool AgentsProviderDetail::isHeaderStacked() const {
    return headerLayout_->isStacked();
}

// isHidden reports the box's own flag. isVisible would also be false whenever the page or the
// dialog around it is not on screen, even with a failure set.
bool AgentsProviderDetail::isShowingFailure() const {
    return !failure_->isHidden();
}

void AgentsProviderDetail::refresh() {
    const QString names = joinedModelNames(model_, 3);
    summary_->setText(names.isEmpty() ? localized("agents.detail.provider.localCodex") : names);
    // Disabled during a check because the model ignores a request for another one while the first
    // still runs.
    refresh_->setEnabled(!model_.isChecking());
    link_->setText(localized(getStartedActionKey().toStdString()));
    showFailure(model_.failurePresentation(), failure_, failureMessage_, failureAction_);
}

// ---- sheet ----

AgentsSheet::AgentsSheet(AgentProviderModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("agents.sheet"));
    setModal(true);
    setMinimumSize(620, 520);
    resize(680, 620);
    setAutoFillBackground(true);
    // The dialog fills its background from the Window role, so both this colour and
    // setAutoFillBackground are needed for the panel look.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::elevatedPanel());
    setPalette(palette);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* title = label(Typography::panelTitle(), Palette::textPrimary(), this);
    auto* heading = label(Typography::metadata(), Palette::textSecondary(), this);
    titles->addWidget(title);
    titles->addWidget(heading);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = iconButton("xmark", this);
    close->setObjectName(QStringLiteral("agents.close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    root->addLayout(header);

    // The order of adding fixes the indexes showDetail uses: the scrolling overview is page 0, the
    // detail page 1.
    stack_ = new QStackedWidget(this);
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    applyScrollBarLook(*scroll, Appearance::dark);
    auto* overview = new QWidget(scroll);
    overview->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(overview);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(28);
    auto* description = new QVBoxLayout();
    description->setSpacing(8);
    auto* primary = label(Typography::supporting(), Palette::textPrimary(), overview);
    auto* secondary = label(Typography::metadata(), Palette::textSecondary(), overview);
    primary->setWordWrap(true);
    secondary->setWordWrap(true);
    description->addWidget(primary);
    description->addWidget(secondary);
    content->addLayout(description);
    auto* providers = new QVBoxLayout();
    providers->setSpacing(16);
    auto* providersHeading = label(Typography::sectionTitle(), Palette::textPrimary(), overview);
    providers->addWidget(providersHeading);
    // The callback runs on a click, not during construction, so it may refer to the detail page,
    // which is created further down.
    row_ = new AgentsProviderRow(
        model_, [this] { showDetail(true); }, overview);
    providers->addWidget(row_);
    // The overview's box comes without the warning symbol. It shows the same presentation as the
    // detail page's box, and the two are refreshed separately.
    failure_ = failureBox(failureMessage_, failureAction_, false, overview);
    providers->addWidget(failure_);
    auto* upcoming = new QVBoxLayout();
    upcoming->setSpacing(12);
    auto* upcomingHeading = label(Typography::sectionTitle(), Palette::textPrimary(), overview);
    upcoming->addWidget(upcomingHeading);
    // Copying the pointer of an entry would be fine too, as the list lives for the whole process;
    // each card takes what it needs from its entry.
    for (const auto& provider : upcomingAgentProviders()) {
        upcoming->addWidget(new UpcomingAgentProviderCard(provider, overview));
    }
    providers->addLayout(upcoming);
    content->addLayout(providers);
    content->addStretch(1);
    scroll->setWidget(overview);
    stack_->addWidget(scroll);
    detail_ = new AgentsProviderDetail(
        model_, [this] { showDetail(false); }, stack_);
    stack_->addWidget(detail_);
    root->addWidget(stack_, 1);

    connect(&model_, &AgentProviderModel::changed, this, &AgentsSheet::refresh);
    // The child widgets are local variables here, so their pointers are captured by value;
    // references to them would dangle once the constructor returns. The widgets themselves are
    // children of the dialog.
    widgets::Localization::shared().track(this, [=, this] {
        setWindowTitle(localized("agents.title"));
        // The pages and the scrolling parts a reader passes through are named.
        stack_->setAccessibleName(localized("agents.title"));
        // The viewport and the scroll bar's container are created by QScrollArea itself, so they
        // are reached through it to receive the same name as the rest.
        for (QWidget* part : {static_cast<QWidget*>(scroll), scroll->viewport(), overview,
                              static_cast<QWidget*>(scroll->verticalScrollBar()),
                              scroll->verticalScrollBar()->parentWidget()})
            part->setAccessibleName(localized("agents.providers.heading"));
        title->setText(localized("agents.title"));
        heading->setText(localized("agents.heading"));
        close->setToolTip(localized("agents.close"));
        close->setAccessibleName(localized("agents.close"));
        primary->setText(localized("agents.description.primary"));
        secondary->setText(localized("agents.description.secondary"));
        providersHeading->setText(localized("agents.providers.heading"));
        upcomingHeading->setText(localized("agents.providers.upcoming.heading"));
        refresh();
    });
}

// Compares the widget and not the index, so it stays right even if the order of the pages changes.
bool AgentsSheet::isShowingDetail() const {
    return stack_->currentWidget() == detail_;
}
bool AgentsSheet::isShowingFailure() const {
    return !failure_->isHidden();
}

// Switching pages touches neither the model nor the failure boxes. Both pages stay alive and keep
// refreshing while hidden, so the one that appears is already current.
void AgentsSheet::showDetail(bool shown) {
    stack_->setCurrentIndex(shown ? 1 : 0);
}

// Runs each time the dialog is shown, not only the first time. That is cheap, because loadOnOpen
// starts a job only when an outcome is missing or the last failure may have passed. The page is
// not reset here, so a dialog shown again is on the page it was left on.
void AgentsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    model_.loadOnOpen();
}

// Only the failure box needs updating: the row, its badge and the detail page each listen to the
// model themselves.
void AgentsSheet::refresh() {
    showFailure(model_.failurePresentation(), failure_, failureMessage_, failureAction_);
}

}  // namespace mirel::agent
