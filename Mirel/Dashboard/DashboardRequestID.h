#pragma once

#include <string>

namespace mirel::dashboard {

// A fresh identifier for one request the dashboard makes of a use case.
std::string newDashboardRequestID();

}  // namespace mirel::dashboard
