#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace mirel::widgets {

// Opens `dialog` window-modal over `owner` without a nested event loop: the caller returns at
// once, and `onFinished` gets the dialog's result when the person closes it, while `owner` still
// lives. The dialog belongs to `owner`'s window (so that `owner` disabled meanwhile leaves it
// usable) and deletes itself once closed; an owner destroyed while the dialog shows (a view
// rebuilt by an outside write) closes it first, and `onFinished` then never runs, so no
// completion reaches a view that went; `onClosedWithOwner` runs instead, posted to the event loop
// (after the rebuild that took the owner), so the person can be told why the dialog went.
void openGuardedDialog(QWidget& owner, QDialog& dialog, std::function<void(int result)> onFinished,
                       std::function<void()> onClosedWithOwner = {});

// The dialog `owner` opened that still shows; null when none does.
QDialog* shownGuardedDialog(const QWidget& owner);

}  // namespace mirel::widgets
