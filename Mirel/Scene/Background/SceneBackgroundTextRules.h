#pragma once

#include <string_view>

namespace mirel::scene::background_text {

// True when the text is not valid UTF-8 or holds a scalar of general category Cc or Cf.
bool containsControlOrFormatScalar(std::string_view utf8);
// True when nothing is left after removing white space and line breaks from both ends (also for
// invalid UTF-8, which never names anything).
bool isBlankAfterTrimming(std::string_view utf8);

}  // namespace mirel::scene::background_text
