#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/StagedFile.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// Prepares the asset files of a package being copied into the library (an imported copy or a
// template): checks every file the document's `assets` list names against its record, and
// rewrites the list for the new package.
namespace ImportedFilePreparer {

// Rewrites `document.assets` in place and returns the files to copy, in list order. Background
// and audio media keep their package-relative paths and stop being replayable imports; any other
// entry's file is copied to "Assets/<id>.<extension>" and its "uri" becomes that
// package-relative path, so the copy keeps working wherever the library moves. A malformed
// entry, an unsafe or duplicate destination or a size mismatch throws "The selected Mirel
// project is invalid."; a malformed recorded digest "A packaged asset failed checksum
// validation.". The first failing entry ends the preparation. A file with a recorded digest is
// not read here: its copy checks the digest as it reads it, once, and a file that does not hold
// it fails the creation with "A packaged asset failed checksum validation." before the package
// is moved into the library (one that changed while it was read fails with "A source asset
// changed while it was being imported.", here and below). A generic entry without a checksum is
// read here for its digest.
//
// With `missing` (a copy of a package the user already has), a background or audio record whose
// file is listed there (by its package-relative path), is of another size or whose copy does
// not hold its recorded digest is kept in the document but not copied: the copy opens with that
// file missing, as the package itself does. Every record's own rules still hold.
std::vector<StagedFile> prepareImportedFiles(scene::SceneDocument& document,
                                             const std::filesystem::path& sourcePackage,
                                             std::stop_token stop,
                                             const std::vector<std::string>* missing = nullptr);

}  // namespace ImportedFilePreparer

}  // namespace mirel::repository
