#pragma once

#include <stop_token>

#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

namespace mirel::scene {

class LibraryProjectOpening;

// Opens a library project: validates the request and hands it to the repository.
class OpenLibraryProjectUseCase {
public:
    explicit OpenLibraryProjectUseCase(LibraryProjectOpening& repository);

    // Blocking; throws ProjectOperationFailure. A cancellation, noticed here or reported by the
    // repository, is the shared cancelled failure.
    OpenLibraryProjectResult execute(const OpenLibraryProjectRequest& request,
                                     std::stop_token stop) const;

private:
    LibraryProjectOpening& repository_;
};

}  // namespace mirel::scene
