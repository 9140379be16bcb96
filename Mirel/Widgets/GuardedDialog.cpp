#include "Mirel/Widgets/GuardedDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <utility>

namespace mirel::widgets {

namespace {

constexpr const char* kShownDialogProperty = "mirelGuardedDialog";

}  // namespace

void openGuardedDialog(QWidget& owner, QDialog& dialog, std::function<void(int result)> onFinished,
                       std::function<void()> onClosedWithOwner) {
    // A child of the owner's window, not of the owner: a widget disabled (a save or an import
    // running) disables every window it parents, which would leave the person a modal dialog
    // they could not close. Its life is tied to the owner's below.
    if (dialog.parentWidget() != owner.window())
        dialog.setParent(owner.window(), dialog.windowFlags() | Qt::Dialog);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    owner.setProperty(kShownDialogProperty, QVariant::fromValue(QPointer<QWidget>(&dialog)));
    // A widget's `destroyed` comes before its children go and while a QPointer to it still reads
    // as alive, so the owner's going is recorded here, before the dialog is closed.
    auto ownerLives = std::make_shared<bool>(true);
    QObject::connect(
        &owner, &QObject::destroyed, &dialog,
        [ownerLives, shown = &dialog, onClosedWithOwner = std::move(onClosedWithOwner)] {
            *ownerLives = false;
            const bool wasShown = shown->isVisible();
            shown->reject();
            shown->deleteLater();
            if (wasShown && onClosedWithOwner)
                QMetaObject::invokeMethod(QCoreApplication::instance(), onClosedWithOwner,
                                          Qt::QueuedConnection);
        });
    QObject::connect(&dialog, &QDialog::finished, &dialog,
                     [ownerLives, onFinished = std::move(onFinished)](int result) {
                         if (*ownerLives && onFinished)
                             onFinished(result);
                     });
    dialog.open();
}

QDialog* shownGuardedDialog(const QWidget& owner) {
    const QVariant shown = owner.property(kShownDialogProperty);
    auto* dialog =
        shown.isValid() ? qobject_cast<QDialog*>(shown.value<QPointer<QWidget>>().data()) : nullptr;
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

}  // namespace mirel::widgets
