#include "Mirel/Widgets/OverlayModality.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::widgets {

namespace {

constexpr const char* kOverlayModalityProperty = "mirelOverlayModality";
constexpr const char* kPassesOverlaysProperty = "mirelPassesOverlays";

bool isPlainTab(const QKeyEvent& key) {
    const Qt::KeyboardModifiers others =
        key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && others == Qt::NoModifier;
}

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The overlays covering now, oldest first.
std::vector<OverlayModality*>& coveringOverlayModalities() {
    static std::vector<OverlayModality*> covering;
    return covering;
}

// The menu bar of `window`'s own (its commands, which check for themselves whether an overlay
// holds the window, as a menu bar beside the window would): an overlay drawn over the content
// leaves it to the pointer and to assistive technologies.
const QMenuBar* windowMenuBar(const QWidget& window) {
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isWindow())
            return bar;
    }
    return nullptr;
}

bool isInWindowMenuBar(const QWidget& widget) {
    const QMenuBar* bar = windowMenuBar(*widget.window());
    return bar != nullptr && (&widget == bar || bar->isAncestorOf(&widget));
}

bool canTakeFocus(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

OverlayModality::OverlayModality(QWidget& overlay) : QObject(&overlay), overlay_(overlay) {
    installWidgetsAccessibility();
    overlay_.setProperty(kOverlayModalityProperty,
                         QVariant::fromValue(static_cast<QObject*>(this)));
    overlay_.installEventFilter(this);
    if (overlay_.isVisible()) {
        cover();
    }
}

OverlayModality::~OverlayModality() {
    uncover();
}

OverlayModality* OverlayModality::of(const QWidget& overlay) {
    return qobject_cast<OverlayModality*>(
        overlay.property(kOverlayModalityProperty).value<QObject*>());
}

bool OverlayModality::coversWindowItself(const QWidget& window) const {
    if (!overlay_.isWindow())
        return overlay_.window() == &window;
    return overlay_.parentWidget() != nullptr && overlay_.parentWidget()->window() == &window;
}

bool OverlayModality::coversWindow(const QWidget& window) {
    const std::vector<OverlayModality*>& covering = coveringOverlayModalities();
    return std::any_of(covering.begin(), covering.end(), [&window](const OverlayModality* each) {
        return each->coversWindowItself(window);
    });
}

bool OverlayModality::keepsShortcutFrom(const QWidget& window, const QObject& owner) {
    const std::vector<OverlayModality*>& covering = coveringOverlayModalities();
    return std::any_of(covering.begin(), covering.end(), [&](const OverlayModality* each) {
        return each->coversWindowItself(window) && !each->answersShortcut(owner);
    });
}

void passOverlays(QObject& shortcut) {
    shortcut.setProperty(kPassesOverlaysProperty, true);
}

bool OverlayModality::answersShortcut(const QObject& owner) const {
    if (owner.property(kPassesOverlaysProperty).toBool())
        return true;
    const auto answers = [this](const QObject* object) {
        return isInside(object) || isInsideNewer(object);
    };
    if (const auto* action = qobject_cast<const QAction*>(&owner)) {
        const QList<QObject*> associated = action->associatedObjects();
        return std::any_of(associated.begin(), associated.end(), answers);
    }
    if (qobject_cast<const QShortcut*>(&owner) != nullptr)
        return answers(owner.parent());
    // A widget's own shortcut (a button's key).
    return answers(&owner);
}

void OverlayModality::setInitialFocus(QWidget* widget) {
    initialFocus_ = widget;
    if (covering_ && widget != nullptr && !isInside(overlay_.window()->focusWidget())) {
        focusInside();
    } else if (covering_ && canTakeFocus(widget)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void OverlayModality::setEscape(std::function<void()> escape) {
    escape_ = std::move(escape);
}

void OverlayModality::setReturn(std::function<void()> accept) {
    accept_ = std::move(accept);
}

void OverlayModality::setOutsidePress(std::function<void()> press) {
    outsidePress_ = std::move(press);
}

bool OverlayModality::isInside(const QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && (widget == &overlay_ || overlay_.isAncestorOf(widget));
}

bool OverlayModality::isInsideNewer(const QObject* object) const {
    const std::vector<OverlayModality*>& covering = coveringOverlayModalities();
    const auto at = std::find(covering.begin(), covering.end(), this);
    return at != covering.end() &&
           std::any_of(std::next(at), covering.end(),
                       [object](const OverlayModality* newer) { return newer->isInside(object); });
}

void OverlayModality::cover() {
    if (covering_) {
        return;
    }
    covering_ = true;
    QWidget* focused = overlay_.window()->focusWidget();
    if (!isInside(focused)) {
        focusBefore_ = focused;
    }
    coveringOverlayModalities().push_back(this);
    coverSurroundings();
    qApp->installEventFilter(this);
    if (!overlay_.isWindow()) {
        focusInside();
        return;
    }
    // A popup window gets the keys once the platform has opened it: a control inside that took
    // the focus as it showed (a field to type in) keeps it, else the first control takes it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (covering_ && !isInside(QApplication::focusWidget()))
                focusInside();
        },
        Qt::QueuedConnection);
}

void OverlayModality::coverSurroundings() {
    const auto recorded = [](const std::vector<QPointer<QWidget>>& list, const QWidget* widget) {
        return std::any_of(list.begin(), list.end(),
                           [widget](const QPointer<QWidget>& each) { return each == widget; });
    };
    // An overlay opened after this one over the same window stays as its own cover left it.
    std::vector<const QWidget*> newer;
    const std::vector<OverlayModality*>& covering = coveringOverlayModalities();
    for (auto at = std::find(covering.begin(), covering.end(), this); at != covering.end(); ++at) {
        if (*at != this && (*at)->overlay_.window() == overlay_.window()) {
            newer.push_back(&(*at)->overlay_);
        }
    }
    const auto holdsNewer = [&newer](const QWidget* widget) {
        return std::any_of(newer.begin(), newer.end(), [widget](const QWidget* each) {
            return each == widget || widget->isAncestorOf(each);
        });
    };
    // Everything beside the overlay's own line of ancestors, up to the window. Content another
    // cover disabled (a window-modal window over this one) is taken over once it is enabled
    // again, so it does not come back while the overlay shows.
    if (overlay_.isWindow()) {
        // A popup window holds the pointer and the keys itself: the window it opened from is
        // only taken from assistive technologies, and its focus stays on the control that opened
        // the popup, which the platform gives back to it when the popup closes.
        QWidget* opener = overlay_.parentWidget();
        if (opener == nullptr)
            return;
        for (QWidget* child :
             opener->window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || child->property("mirelAccessibleHidden").toBool())
                continue;
            setAccessibleHidden(child, true);
            hidden_.emplace_back(child);
        }
        return;
    }
    const QWidget* branch = &overlay_;
    for (QWidget* parent = overlay_.parentWidget(); parent != nullptr;
         branch = parent, parent = parent->isWindow() ? nullptr : parent->parentWidget()) {
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child == branch || child->isWindow() || holdsNewer(child) ||
                isInWindowMenuBar(*child)) {
                continue;
            }
            // A popover (closed by a click beside it) leaves what it covers looking as it was:
            // no press reaches it and the focus never rests on it, so it needs no disabling.
            if (!outsidePress_ && child->isEnabled() &&
                !child->testAttribute(Qt::WA_ForceDisabled) && !recorded(disabled_, child)) {
                child->setEnabled(false);
                disabled_.emplace_back(child);
            }
            if (!child->property("mirelAccessibleHidden").toBool()) {
                setAccessibleHidden(child, true);
                hidden_.emplace_back(child);
            }
        }
    }
}

void OverlayModality::uncover() {
    if (!covering_) {
        return;
    }
    covering_ = false;
    pressedOutside_ = false;
    qApp->removeEventFilter(this);
    std::vector<OverlayModality*>& covering = coveringOverlayModalities();
    const auto at = std::find(covering.begin(), covering.end(), this);
    bool topmost = true;
    for (auto above = at; above != covering.end(); ++above) {
        if (*above == this || (*above)->overlay_.window() != overlay_.window()) {
            continue;
        }
        // An overlay opened over this one gives the focus back where this one found it.
        topmost = false;
        if (!(*above)->focusBefore_ || isInside((*above)->focusBefore_)) {
            (*above)->focusBefore_ = focusBefore_;
        }
    }
    if (at != covering.end()) {
        covering.erase(at);
    }
    for (const QPointer<QWidget>& child : disabled_) {
        if (child) {
            child->setEnabled(true);
        }
    }
    disabled_.clear();
    for (const QPointer<QWidget>& child : hidden_) {
        if (child) {
            setAccessibleHidden(child, false);
        }
    }
    hidden_.clear();
    // What this one gave back and another overlay still showing covers stays covered.
    for (OverlayModality* other : std::vector<OverlayModality*>(covering)) {
        if (other->overlay_.window() == overlay_.window()) {
            other->coverSurroundings();
        }
    }
    // The focus goes back where it was, unless it moved on to another control meanwhile. One of
    // the overlay's own containers holding it is no such move: it took it from a press on the
    // covered content, before that press was kept from going further.
    QWidget* focused = overlay_.window()->focusWidget();
    const bool focusLeftAlone =
        focused == nullptr || isInside(focused) || focused->isAncestorOf(&overlay_);
    if (topmost && focusLeftAlone && canTakeFocus(focusBefore_.data()) &&
        focusBefore_->window() == overlay_.window()) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    focusBefore_.clear();
}

void OverlayModality::focusInside() {
    if (!covering_) {
        return;
    }
    if (initialFocus_ && isInside(initialFocus_) && canTakeFocus(initialFocus_.data())) {
        initialFocus_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!focusFirstWithin(overlay_)) {
        overlay_.setFocus(Qt::OtherFocusReason);
    }
}

bool OverlayModality::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &overlay_) {
        if (type == QEvent::Show) {
            cover();
        } else if (type == QEvent::Hide) {
            uncover();
        } else if (type == QEvent::EnabledChange && covering_ && overlay_.isEnabled()) {
            // The overlay was shown while what holds it was disabled (a window over this one
            // covered it); now that it is enabled again, so may be what it covers.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!covering_) {
                        return;
                    }
                    coverSurroundings();
                    if (!isInside(overlay_.window()->focusWidget())) {
                        focusInside();
                    }
                },
                Qt::QueuedConnection);
        } else if (type == QEvent::KeyPress) {
            // Keys no control inside took travel up to the overlay.
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier && escape_) {
                escape_();
                return true;
            }
            if (isReturn(key) && !key.isAutoRepeat() && accept_) {
                accept_();
                return true;
            }
        }
    }
    if (covering_ && type == QEvent::ShortcutOverride) {
        if (redeliveringKey_) {
            // The key given to the control is a plain key press: no shortcut looks at it again.
            event->accept();
            return true;
        }
        offeredKey_.reset(static_cast<QKeyEvent*>(event->clone()));
    }
    if (covering_ && type == QEvent::Shortcut && !answersShortcut(*watched)) {
        // The key is the overlay's when it went to this overlay's window; the control it went to
        // gets it, as it would with no shortcut holding it.
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && focused->window() == overlay_.window()) {
            if (offeredKey_) {
                const QKeyEvent& key = *offeredKey_;
                QKeyEvent press(QEvent::KeyPress, key.key(), key.modifiers(), key.nativeScanCode(),
                                key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                key.isAutoRepeat(), key.count());
                offeredKey_.reset();
                // The key may close the overlay and delete it, and this object with it.
                const QPointer<OverlayModality> alive(this);
                redeliveringKey_ = true;
                QCoreApplication::sendEvent(focused, &press);
                if (alive)
                    redeliveringKey_ = false;
            }
            return true;
        }
    }
    if (!covering_ || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != overlay_.window()) {
        return false;
    }
    if (type == QEvent::MouseButtonPress && outsidePress_ && !overlay_.isWindow() &&
        isInWindowMenuBar(*widget)) {
        // A press on the menu bar closes a popover and goes on to open its menu.
        const std::function<void()> press = outsidePress_;
        press();
        return false;
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        outsidePress_ && !isInside(widget) && !isInsideNewer(widget)) {
        // The press, its moves and its release reach nothing beside the overlay; the release
        // runs the outside press, so the overlay stays until nothing of the press is left.
        pressedOutside_ = true;
        return true;
    }
    if (pressedOutside_ && type == QEvent::MouseMove) {
        return true;
    }
    if (pressedOutside_ && type == QEvent::MouseButtonRelease) {
        pressedOutside_ = false;
        // Copied first: it may close the overlay, and with it this object.
        const std::function<void()> press = outsidePress_;
        if (press) {
            press();
        }
        return true;
    }
    if (type == QEvent::KeyPress && isPlainTab(*static_cast<QKeyEvent*>(event))) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        const bool next = key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier);
        if (!moveFocusWithin(overlay_, next)) {
            overlay_.setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    if ((type == QEvent::FocusIn && !isInside(widget)) ||
        (type == QEvent::WindowActivate && widget->isWindow() &&
         !isInside(widget->focusWidget()))) {
        // The focus never rests on what the overlay covers (a window handing its focus back to
        // the control it had, a control that takes the focus by itself).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (covering_ && !isInside(overlay_.window()->focusWidget())) {
                    focusInside();
                }
            },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace mirel::widgets
