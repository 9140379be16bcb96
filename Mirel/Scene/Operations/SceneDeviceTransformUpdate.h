#pragma once

// The batch transform entry is a device record; payloads use that one definition.
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
