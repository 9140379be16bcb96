#pragma once

#include <string_view>

namespace mirel::support {

// Every "/"-separated component of the relative path `path` names a real file or folder: none is
// empty, "." or "..", so that two spellings never name one file.
bool hasOnlyProperPathComponents(std::string_view path);

}  // namespace mirel::support
