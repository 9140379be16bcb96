#include "Mirel/Widgets/GuardedDialog.h"

#include <QDialog>
#include <memory>
#include <utility>

namespace mirel::widgets {

void openGuardedDialog(QWidget& owner, QDialog& dialog,
                       std::function<void(int result)> onFinished) {
    if (dialog.parentWidget() != &owner)
        dialog.setParent(&owner, dialog.windowFlags() | Qt::Dialog);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    // A widget's `destroyed` comes before its children go and while a QPointer to it still reads
    // as alive, so the owner's going is recorded here, before the dialog is closed.
    auto ownerLives = std::make_shared<bool>(true);
    QObject::connect(&owner, &QObject::destroyed, &dialog, [ownerLives, shown = &dialog] {
        *ownerLives = false;
        shown->reject();
    });
    QObject::connect(&dialog, &QDialog::finished, &dialog,
                     [ownerLives, onFinished = std::move(onFinished)](int result) {
                         if (*ownerLives && onFinished)
                             onFinished(result);
                     });
    dialog.open();
}

QDialog* shownGuardedDialog(const QWidget& owner) {
    for (QDialog* dialog : owner.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

}  // namespace mirel::widgets
