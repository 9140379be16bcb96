#pragma once

#include <QString>

class QColor;

namespace mirel::account {

// A colour as the account views' style sheets write it: "#rrggbb".
QString styleSheetColor(const QColor& color);

}  // namespace mirel::account
