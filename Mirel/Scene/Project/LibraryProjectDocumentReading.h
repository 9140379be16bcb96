#pragma once

#include <stop_token>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"

namespace mirel::scene {

// Reads the document of a validated library project snapshot for a use case that must look at
// the project before it commits (the snapshot is released when the call returns). The repository
// answers it from its snapshot reader.
class LibraryProjectDocumentReading {
public:
    virtual ~LibraryProjectDocumentReading() = default;
    // Blocking. Throws ProjectOperationFailure only.
    virtual SceneDocument readLibraryProjectDocument(const OpenLibraryProjectRequest& request,
                                                     std::stop_token stop) = 0;
};

}  // namespace mirel::scene
