#include "Mirel/Widgets/WorkspaceKeyKeeper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <cstddef>
#include <utility>

#include "Mirel/Widgets/WorkspaceKeyboardHold.h"

namespace mirel::widgets {

namespace {

// Tab or Backtab, which move the focus.
bool isFocusStep(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::NoModifier;
}

}  // namespace

WorkspaceKeyKeeper::WorkspaceKeyKeeper(QWidget& holder) : holder_(holder) {
    holder_.installEventFilter(this);
    // The person taking the focus elsewhere in the window (a click on another control) ends the
    // hold: the kept keys go nowhere else. Another window taking it (a menu, a dialog, another
    // project's window; another program's takes it to none) leaves the hold for the person's
    // return: the holder stays the window's focus.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (!holding_)
                return;
            if (old == &holder_ && now != nullptr) {
                if (now->window() == holder_.window())
                    end();
                return;
            }
            if (now == &holder_ && (old == nullptr || old->window() != holder_.window()) &&
                onReturn_)
                onReturn_();
        });
}

WorkspaceKeyKeeper::~WorkspaceKeyKeeper() {
    // The focus handed on while the holder's children go must not reach a half-destroyed holder.
    disconnect(focusWatch_);
    holder_.removeEventFilter(this);
}

void WorkspaceKeyKeeper::setOnReturn(std::function<void()> onReturn) {
    onReturn_ = std::move(onReturn);
}

void WorkspaceKeyKeeper::setOnEnd(std::function<void()> onEnd) {
    onEnd_ = std::move(onEnd);
}

void WorkspaceKeyKeeper::setFocusStep(std::function<void(bool next)> step) {
    focusStep_ = std::move(step);
}

void WorkspaceKeyKeeper::setStartsSave(std::function<bool(QWidget& target)> startsSave) {
    startsSave_ = std::move(startsSave);
}

void WorkspaceKeyKeeper::hold(QWidget& control) {
    holdFor(control);
    holder_.setFocus(Qt::NoFocusReason);
}

void WorkspaceKeyKeeper::holdFor(QWidget& control) {
    holding_ = true;
    control_ = &control;
    editsTextAtHold_ = controlEditsText(control);
    name(&control);
}

void WorkspaceKeyKeeper::name(QWidget* control) {
    setHoldsKeyboardFor(holder_, control);
}

void WorkspaceKeyKeeper::end() {
    holding_ = false;
    control_ = nullptr;
    keys_.clear();
    name(nullptr);
    if (onEnd_)
        onEnd_();
}

bool WorkspaceKeyKeeper::keeps() const {
    return holding_ && !replaying_ && holder_.window()->focusWidget() == &holder_;
}

bool WorkspaceKeyKeeper::editsText() const {
    return control_ ? controlEditsText(*control_) : editsTextAtHold_;
}

void WorkspaceKeyKeeper::giveTo(QWidget& control) {
    std::vector<Key> keys = std::exchange(keys_, {});
    const QPointer<QWidget> target(&control);
    end();
    // A key meant for another control (one that went meanwhile) works none; Tab and Backtab go on
    // from the control the focus goes back to.
    std::erase_if(keys, [&target](const Key& held) {
        return !held.step && held.control.data() != target.data();
    });
    if (!target)
        return;
    const bool stepsFirst = !keys.empty() && keys.front().step;
    target->setFocus(stepsFirst ? Qt::NoFocusReason : Qt::OtherFocusReason);
    replay(*target, std::move(keys));
}

void WorkspaceKeyKeeper::replay(QWidget& given, std::vector<Key> keys) {
    const QPointer<WorkspaceKeyKeeper> self(this);
    const QPointer<QWidget> meantFor(&given);
    // The control the last key given reached: a kept Tab takes the keys after it on to the control
    // it reaches, as it would have taken them there had they been typed then.
    QPointer<QWidget> reached(&given);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        if (!self)
            return;
        if (holding_) {
            // A kept key held the control again (its save runs): the rest waits for it, meant for
            // the control the keys reached (none when it went).
            if (meantFor) {
                for (auto rest = keys.begin() + static_cast<std::ptrdiff_t>(index);
                     rest != keys.end(); ++rest)
                    if (!rest->step && rest->control.data() == meantFor.data())
                        rest->control = reached;
            }
            keys_.insert(keys_.begin(), keys.begin() + static_cast<std::ptrdiff_t>(index),
                         keys.end());
            return;
        }
        const Key& held = keys[index];
        if (held.step && focusStep_) {
            focusStep_(held.key == Qt::Key_Tab && !held.modifiers.testFlag(Qt::ShiftModifier));
            continue;
        }
        const QPointer<QWidget> target = QApplication::focusWidget();
        if (!target || target->window() != holder_.window())
            return;  // the window lost the keyboard meanwhile
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text, held.autoRepeat);
        // The press the control leaves unaccepted (a Return) climbs to the holder, which does not
        // keep it again when the press held the control again.
        replaying_ = true;
        QCoreApplication::sendEvent(target, &press);
        if (!self)
            return;
        replaying_ = false;
        reached = target;
        if (!target)
            continue;
        if (!holding_ && index + 1 < keys.size() && startsSave_ && startsSave_(*target))
            hold(*target);  // the keys after it wait for that save, as they would have while it ran
        QKeyEvent release(QEvent::KeyRelease, held.key, held.modifiers, held.text, held.autoRepeat);
        QCoreApplication::sendEvent(target, &release);
    }
}

bool WorkspaceKeyKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &holder_)
        return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (keeps() && keyTakenBeforeShortcuts(editsText(), *static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (keeps()) {
                const auto& key = *static_cast<const QKeyEvent*>(event);
                const bool step = isFocusStep(key);
                keys_.push_back(Key{key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                                    step, step ? QPointer<QWidget>() : control_});
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyRelease:
            if (keeps()) {
                event->accept();  // its press is kept, and given with its own release
                return true;
            }
            break;
        case QEvent::Hide:
            // A holder hidden lets go of the keys it keeps; Qt hands the focus on.
            if (!event->spontaneous() && holding_)
                end();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace mirel::widgets
