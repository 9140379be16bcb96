#pragma once

#include <filesystem>
#include <string>

namespace mirel::repository {

// Text forms of local paths for records and desktop files.
namespace FileURL {

// Every byte except unreserved characters (letters, digits, "-", ".", "_", "~") and "/" as "%XX".
std::string percentEncodedPath(const std::string& path);

// "file://" + the percent-encoded absolute path, with a trailing "/" for a directory.
std::string fileURLText(const std::filesystem::path& path, bool isDirectory);

}  // namespace FileURL

}  // namespace mirel::repository
