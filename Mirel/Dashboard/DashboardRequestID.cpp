/*
 * Builds request identifiers by putting "request_" before a new lowercase UUID.
 */
#include "Mirel/Dashboard/DashboardRequestID.h"

#include "Mirel/Support/UUID.h"

namespace mirel::dashboard {

std::string newDashboardRequestID() {
    return "request_" + support::makeLowercaseUUIDString();
}

}  // namespace mirel::dashboard
