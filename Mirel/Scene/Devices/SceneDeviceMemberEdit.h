#pragma once

#include <cstddef>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene {

// An edit of one member of one device instance of a document: the instance read at `index` with
// only `member` changed (not yet validated).
struct SceneDeviceMemberEdit {
    enum class Member {
        transform,
        colorID,
        articulationValue,  // the value named `articulationID`
    };

    std::size_t index = 0;
    SceneDeviceInstance instance;
    Member member = Member::transform;
    std::string articulationID;
};

}  // namespace mirel::scene
