#pragma once

#include <stop_token>

#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

namespace mirel::scene {

// Opens a validated library project.
class LibraryProjectOpening {
public:
    virtual ~LibraryProjectOpening() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual OpenLibraryProjectResult openLibraryProject(const OpenLibraryProjectRequest& request,
                                                        std::stop_token stop) = 0;
};

}  // namespace mirel::scene
