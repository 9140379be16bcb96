#pragma once

#include "Mirel/Repository/Library/ProjectLibraryFileIdentity.h"

namespace mirel::render {

// The device and inode numbers by which the output transactions notice that a package, folder or
// file was replaced between opening and commit (symbolic links followed).
using FileIdentity = repository::ProjectLibraryFileIdentity;

}  // namespace mirel::render
