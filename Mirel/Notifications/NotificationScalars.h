#pragma once

namespace mirel::notifications {

// A Unicode scalar of general category Nd, Nl or No.
bool isNumberScalar(char32_t scalar);

}  // namespace mirel::notifications
