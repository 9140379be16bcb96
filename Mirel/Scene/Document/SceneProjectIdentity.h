#pragma once

#include <string_view>

namespace mirel::scene {

// The identifier rule of project documents: a prefix, at least one character after it, at most
// 180 characters in all, no "..", and only ASCII letters, digits, ".", "-" and "_".
namespace SceneProjectIdentity {

inline constexpr std::string_view kLibraryProjectPrefix = "project_";
inline constexpr std::string_view kTemplateProjectPrefix = "template_project_";

bool isValidProjectID(std::string_view identifier, std::string_view prefix);
// A project of the library ("project_" prefix).
bool isValidLibraryProjectID(std::string_view identifier);
// A template shipped with the application ("template_project_" prefix).
bool isValidTemplateProjectID(std::string_view identifier);

}  // namespace SceneProjectIdentity

}  // namespace mirel::scene
