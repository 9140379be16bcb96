#pragma once

#include <string_view>

namespace mirel::workspace {

// The JSON keys a workspace control request and its response share.
namespace MirelAppWorkspaceControlJSONKeys {

inline constexpr std::string_view kIDKey = "id";
inline constexpr std::string_view kProjectIDKey = "projectID";
inline constexpr std::string_view kRequestIDKey = "requestID";

}  // namespace MirelAppWorkspaceControlJSONKeys

}  // namespace mirel::workspace
