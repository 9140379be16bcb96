/*
 * Drops the alpha: half-transparent red still gives "#ff0000".
 */
#include "Mirel/Account/Views/AccountStyleSheetColor.h"

#include <QColor>

namespace mirel::account {

QString styleSheetColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

}  // namespace mirel::account
