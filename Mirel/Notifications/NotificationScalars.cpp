/*
 * Tells whether a scalar is numeric by its Unicode general category, so "٣", "Ⅳ" and "½" count
 * just as "7" does.
 */
#include "Mirel/Notifications/NotificationScalars.h"

#include "Mirel/Support/UnicodeText.h"

namespace mirel::notifications {

bool isNumberScalar(char32_t scalar) {
    using C = support::UnicodeGeneralCategory;
    const C category = support::generalCategory(scalar);
    return category == C::decimalNumber || category == C::letterNumber ||
           category == C::otherNumber;
}

}  // namespace mirel::notifications
