/*
 * Shows the settings as a dialog that fades in and out over an owner window, whose content is
 * disabled meanwhile. The model's change signal leads to showPage, which swaps the page when
 * needed and brings the toast in line with the model's message. A close passes through closeEvent,
 * which may refuse it or start a fade, and the end of that fade hides the window. The hide event
 * then calls back the presenter, which restores the owner.
 */
#include "Mirel/Settings/Views/SettingsWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Settings/Views/DashboardKeyboardShortcutsPage.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::settings {

SettingsWindow::SettingsWindow(DashboardSettingsModel& model,
                               DashboardSettingsOverviewActions actions, QWidget* parent)
    : QWidget(parent, Qt::Dialog), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("settings.window"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#settings\\.window { background: white; }"));
    widgets::markAccessibleDialog(this);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent finds
    // the toast, its slide and the close button created below.
    resize(880, 760);
    setMinimumSize(640, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toast_ = new DashboardSettingsToast([this] { model_.dismissToast(); }, this);
    // The close button over the top-trailing corner; closing applies the same refusals as the
    // window's own close.
    closeButton_ = new QPushButton(this);
    closeButton_->setObjectName(QStringLiteral("settings.close"));
    closeButton_->setFixedSize(38, 38);
    closeButton_->setIcon(widgets::Icons::icon("xmark", DashboardSettingsColor::secondary()));
    closeButton_->setIconSize(QSize(18, 18));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }")
            .arg(DashboardSettingsColor::field().name()));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, 10,
                                            widgets::DashboardButtonHoverTone::standard);
    connect(closeButton_, &QPushButton::clicked, this, [this] { requestClose(); });
    widgets::installCloseWindowShortcut(*this, this);
    // The window fades in and out with an ease-out curve; the toast slides in from the bottom
    // edge as it fades.
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(kFadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Qt emits finished when a fade runs to its end, not on stop(), so present() can cancel a
    // close. The flag is cleared before hide() because the hidden handler runs inside that call.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (closing_) {
            closing_ = false;
            hide();
            setWindowOpacity(1);
        }
    });
    auto* toastOpacity = new QGraphicsOpacityEffect(toast_);
    toast_->setGraphicsEffect(toastOpacity);
    toastFade_ = new QPropertyAnimation(toastOpacity, "opacity", this);
    toastFade_->setDuration(kFadeMilliseconds);
    toastFade_->setEasingCurve(QEasingCurve::OutCubic);
    toastSlide_ = new QPropertyAnimation(toast_, "pos", this);
    toastSlide_->setDuration(kFadeMilliseconds);
    toastSlide_->setEasingCurve(QEasingCurve::OutCubic);
    // One slide serves both directions; with no message left in the model, it was the way out.
    connect(toastSlide_, &QPropertyAnimation::finished, this, [this] {
        if (!model_.toastMessage()) {
            toast_->hide();
        }
    });
    widgets::Localization::shared().track(this, [this] {
        setWindowTitle(widgets::localized("settings.window.title"));
        closeButton_->setAccessibleName(widgets::localized("settings.close"));
        closeButton_->setToolTip(widgets::localized("settings.close"));
    });
    connect(&model_, &DashboardSettingsModel::changed, this, [this] {
        showPage();
        restoreLanguageFocusSoon();
    });
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] {
                // Every text is rebuilt in the new language.
                retirePage();
                showPage();
                restoreLanguageFocusSoon();
            });
    showPage();
}

// Records where the focus stands now, so that restoreLanguageFocusSoon can tell a focus that
// merely fell there from one moved since.
void SettingsWindow::languageMenuLeftTheFocus() {
    languageFocusWaits_ = true;
    languageFocusPushedTo_ = focusWidget();
}

void SettingsWindow::restoreLanguageFocusSoon() {
    if (!languageFocusWaits_) {
        return;
    }
    // After the rebuilt page's controls have been shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!languageFocusWaits_ || page_ == nullptr) {
                return;
            }
            QWidget* focused = focusWidget();
            if (focused != nullptr && focused != languageFocusPushedTo_.data()) {
                languageFocusWaits_ = false;
                return;
            }
            // The search stays inside page_, because a retired page remains a child of the window
            // until it is deleted and may hold a menu of the same name. A hidden or disabled menu
            // leaves the wait on for the next model change.
            auto* menu = page_->findChild<QWidget*>(QLatin1String(kLanguageMenuName));
            if (menu != nullptr && menu->isVisible() && menu->isEnabled()) {
                languageFocusWaits_ = false;
                menu->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

// Runs on each model change, yet replaces the page only when there is none or when the tab crosses
// between shortcuts and the rest.
void SettingsWindow::showPage() {
    const bool shortcuts = model_.selectedTab() == DashboardSettingsTab::shortcuts;
    if (page_ == nullptr || shortcuts != showsShortcuts_) {
        retirePage();
        showsShortcuts_ = shortcuts;
        page_ = shortcuts ? static_cast<QWidget*>(new DashboardKeyboardShortcutsPage(model_))
                          : new DashboardSettingsOverviewPage(model_, actions_);
        static_cast<QVBoxLayout*>(layout())->addWidget(page_);
        if (shortcuts) {
            page_->setFocus(Qt::OtherFocusReason);
        }
    }
    closeButton_->setEnabled(model_.canUseCloseButton());
    // A page just added to the layout is stacked on top and would cover the button.
    closeButton_->raise();
    if (model_.toastMessage()) {
        toast_->setTexts(*model_.toastMessage(), model_.toastDetail());
        showToast();
    } else {
        hideToast();
    }
    if (page_ != nullptr && blurred_ && page_->graphicsEffect() == nullptr) {
        setBlurred(true);  // a rebuilt page under the confirmation
    }
}

// The page is replaced from signals its own controls fire (the language menu, the shortcuts row,
// the shortcut page's back button) while they still handle their click: it leaves the layout and
// the screen now and is deleted once the event loop has finished that event.
void SettingsWindow::retirePage() {
    if (page_ == nullptr) {
        return;
    }
    QWidget* page = page_;
    page_ = nullptr;
    // The focus is read before hide(), which moves it elsewhere; languageMenuLeftTheFocus() runs
    // after hide(), to record where it landed.
    QWidget* focused = focusWidget();
    const bool languageMenuFocused = focused != nullptr && page->isAncestorOf(focused) &&
                                     focused->objectName() == QLatin1String(kLanguageMenuName);
    layout()->removeWidget(page);
    page->hide();
    if (languageMenuFocused) {
        languageMenuLeftTheFocus();
    }
    page->deleteLater();
}

// The flag is kept even without a page: the effect goes away with its page, and showPage uses the
// flag to blur the next one.
void SettingsWindow::setBlurred(bool blurred) {
    blurred_ = blurred;
    if (page_ == nullptr) {
        return;
    }
    if (!blurred) {
        page_->setGraphicsEffect(nullptr);
        return;
    }
    if (page_->graphicsEffect() == nullptr) {
        auto* blur = new QGraphicsBlurEffect(page_);
        blur->setBlurRadius(2);
        blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
        page_->setGraphicsEffect(blur);
    }
}

QPoint SettingsWindow::toastPosition() const {
    // The banner (not its shadow) sits 26 from the trailing edge and 18 from the bottom.
    const int margin = DashboardSettingsToast::kShadowMargin;
    // The toast's size includes the shadow margin. With a window 880 wide and a toast 428 wide, x
    // is 880 - 428 + 22 - 26 = 448, and the banner ends at 448 + 428 - 22 = 854, 26 from the edge.
    return {width() - toast_->width() + margin - 26, height() - toast_->height() + margin - 18};
}

void SettingsWindow::showToast() {
    toast_->adjustSize();
    // New texts in a toast at its place, or sliding to it, don't restart the animation while its
    // size stays the same. A toast on its way out ends at the window's bottom edge instead, so it
    // enters afresh.
    const bool entering = toast_->isHidden() || toastSlide_->endValue() != toastPosition();
    toast_->show();
    toast_->raise();
    if (!entering) {
        return;
    }
    toastSlide_->stop();
    toastSlide_->setStartValue(QPoint(toastPosition().x(), height()));
    toastSlide_->setEndValue(toastPosition());
    toastSlide_->start();
    toastFade_->stop();
    toastFade_->setStartValue(0.0);
    toastFade_->setEndValue(1.0);
    toastFade_->start();
}

void SettingsWindow::hideToast() {
    // An end at or below the bottom edge means the way out has begun; restarting it on each model
    // change would delay it.
    if (toast_->isHidden() || toastSlide_->endValue().toPoint().y() >= height()) {
        return;
    }
    if (!isVisible()) {
        toast_->hide();
        return;
    }
    toastSlide_->stop();
    toastSlide_->setStartValue(toast_->pos());
    toastSlide_->setEndValue(QPoint(toast_->x(), height()));
    toastSlide_->start();
    toastFade_->stop();
    toastFade_->setStartValue(1.0);
    toastFade_->setEndValue(0.0);
    toastFade_->start();
}

void SettingsWindow::placeToast() {
    // A running slide keeps its path. Otherwise the end value follows the move, since showToast
    // compares it with toastPosition() and would slide a resting toast in again after a resize.
    if (toastSlide_->state() != QAbstractAnimation::Running && model_.toastMessage()) {
        toast_->move(toastPosition());
        toastSlide_->setEndValue(toastPosition());
    }
    closeButton_->move(width() - closeButton_->width() - 24, 18);
}

void SettingsWindow::present() {
    const bool appearing = !isVisible() || closing_;
    closing_ = false;
    if (!isVisible()) {
        setWindowOpacity(0);
    }
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
    if (appearing) {
        fade_->stop();
        // A fade-out caught at opacity 0.4 turns back from 0.4, without a jump.
        fade_->setStartValue(windowOpacity());
        fade_->setEndValue(1.0);
        fade_->start();
    }
}

bool SettingsWindow::requestClose() {
    if (!isVisible()) {
        return true;
    }
    close();
    // close() returns false even for an accepted close, since closeEvent ignores the event while
    // the fade runs; the flag tells that apart from a refusal.
    return closing_ || !isVisible();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape that no child took closes as the close button does, unless a field holds typed text
    // that closing would discard (the field keeps an Escape pressed in it).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!holdsDraft())
            requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SettingsWindow::holdsDraft() const {
    // Only a field that keeps its draft on Escape (the profile name) holds settings open; text
    // typed in a search is no draft.
    const QList<QLineEdit*> fields = findChildren<QLineEdit*>();
    // isVisibleTo(this) leaves out fields on a hidden page, such as a retired one awaiting
    // deletion.
    return std::any_of(fields.begin(), fields.end(), [this](const QLineEdit* field) {
        return field->isVisibleTo(this) && widgets::keepsEscape(field);
    });
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Checked before anything is reset, so a refused close leaves unfinished edits alone. A second
    // close during the fade is ignored too, though requestClose still reports true for it.
    if (closing_ || model_.refusesToClose()) {
        event->ignore();
        return;
    }
    model_.resetForClose();
    model_.dismissToast();
    setBlurred(false);
    if (QCoreApplication::closingDown() || !isVisible()) {
        event->accept();
        return;
    }
    // The window stays until its fade-out has run, then hides.
    event->ignore();
    closing_ = true;
    fade_->stop();
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(0.0);
    fade_->start();
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising; settings are
    // still open then, so the owner stays covered.
    if (!event->spontaneous() && hidden_) {
        hidden_();
    }
}

SettingsWindowPresenter::SettingsWindowPresenter(DashboardSettingsModel& model,
                                                 DashboardSettingsOverviewActions actions)
    : model_(model), actions_(std::move(actions)) {}

// The window must not outlive the presenter, which its hidden handler captures. The QPointer is
// null if the owner has already deleted its child window.
SettingsWindowPresenter::~SettingsWindowPresenter() {
    uncoverOwner();
    delete window_.data();
}

void SettingsWindowPresenter::setOwner(std::function<QWidget*()> owner) {
    owner_ = std::move(owner);
}

void SettingsWindowPresenter::coverOwner(QWidget* owner) {
    if (owner == coveredOwner_.data()) {
        return;
    }
    uncoverOwner();
    coveredOwner_ = owner;
    if (owner == nullptr) {
        return;
    }
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The settings window is itself a direct child of the owner and must stay usable.
        if (child->isWindow()) {
            continue;
        }
        widgets::setAccessibleHidden(child, true);
        hiddenContent_.emplace_back(child);
        // Only children that were enabled are noted, so uncoverOwner leaves disabled what was
        // disabled before.
        if (child->isEnabled()) {
            child->setEnabled(false);
            disabledContent_.emplace_back(child);
        }
    }
}

// Does nothing when no owner is covered, so it can be called repeatedly. Children deleted in the
// meantime read as null and are skipped.
void SettingsWindowPresenter::uncoverOwner() {
    for (const QPointer<QWidget>& child : disabledContent_) {
        if (child) {
            child->setEnabled(true);
        }
    }
    disabledContent_.clear();
    for (const QPointer<QWidget>& child : hiddenContent_) {
        if (child) {
            widgets::setAccessibleHidden(child, false);
        }
    }
    hiddenContent_.clear();
    coveredOwner_.clear();
}

QPoint SettingsWindowPresenter::centredOrigin(const QRect& owner, const QSize& size,
                                              const QRect& screen) {
    // An owner of 1000 by 700 at 0,0 and a window of 880 by 760 give 60,-30; a 1440 by 900 screen
    // at 0,0 then moves y to 0.
    QPoint origin(owner.x() + (owner.width() - size.width()) / 2,
                  owner.y() + (owner.height() - size.height()) / 2);
    if (screen.isValid()) {
        // QRect::right() is x + width - 1, hence the + 1. The max keeps the upper bound from
        // falling below the lower one, which std::clamp doesn't allow: a window 880 wide on a
        // screen 800 wide sits at the left edge.
        origin.setX(std::clamp(origin.x(), screen.left(),
                               std::max(screen.left(), screen.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), screen.top(),
                               std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return origin;
}

void SettingsWindowPresenter::present(std::string_view tab) {
    present(dashboardSettingsTabFromString(tab).value_or(DashboardSettingsTab::preferences));
}

void SettingsWindowPresenter::present(DashboardSettingsTab tab) {
    model_.setSelectedTab(tab);
    QWidget* owner = owner_ ? owner_() : nullptr;
    if (owner != nullptr && owner->window() != owner) {
        owner = owner->window();
    }
    if (window_ == nullptr) {
        window_ = new SettingsWindow(model_, actions_, owner);
        window_->setHiddenHandler([this] { uncoverOwner(); });
    } else if (window_->parentWidget() != owner && !window_->isVisible()) {
        // setParent() hides a widget, so a visible window keeps its parent. The flags are passed
        // because the overload without them would turn the window into an embedded child.
        window_->setParent(owner, Qt::Dialog);
    }
    // Over its owner the window is window-modal: the owner takes no input while settings show.
    // Each time it appears it is centred on the owner (the platform would put an unplaced window
    // at the screen's corner), kept inside the owner's screen.
    if (!window_->isVisible()) {
        window_->setWindowModality(window_->parentWidget() ? Qt::WindowModal : Qt::NonModal);
        if (QWidget* over = window_->parentWidget()) {
            const QScreen* screen = over->screen();
            window_->move(centredOrigin(over->frameGeometry(), window_->size(),
                                        screen ? screen->availableGeometry() : QRect()));
        }
    }
    // Takes the actual parent, which differs from `owner` when a visible window kept its earlier
    // one.
    coverOwner(window_->parentWidget());
    window_->present();
}

}  // namespace mirel::settings
