#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirel::repository {

class ProjectLibraryLayout;

// Naming and folders of the per-request bookkeeping files (locks and receipts).
namespace RequestStorage {

// SHA-256 of the identifier's UTF-8 bytes, 64 lower-case hexadecimal digits. The identifier itself
// never appears in a file name.
std::string requestStorageKey(std::string_view requestID);

// "request_<key>" followed by `extension` (".json", ".lock").
std::string requestFileName(std::string_view requestID, std::string_view extension);

// The folder `name` (".requests/v2", ".locks/v2", ".deletion-requests/v2") under the library root,
// created piece by piece when missing. Every piece must be a real folder, never a symbolic link,
// so nothing is ever created outside the library; the resolved folder must lie inside the root.
// Throws "Mirel could not access its request records safely." otherwise, and
// support::FileOperationFailure when a folder cannot be created.
std::filesystem::path requestDirectory(const ProjectLibraryLayout& layout, std::string_view name);

}  // namespace RequestStorage

}  // namespace mirel::repository
