#pragma once

#include "Mirel/Notifications/System/MirelSystemNotificationDestination.h"

namespace mirel::app {

// The click routes live with the notification contract; the application reads them under its own
// name.
using MirelSystemNotificationDestination = notifications::MirelSystemNotificationDestination;

}  // namespace mirel::app
