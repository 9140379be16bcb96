#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Session/WorkspaceSessionFactory.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::app::testing {

// Opens through the repository, recording each request, or fails with a chosen error.
class RecordingOpener final : public scene::LibraryProjectOpening {
public:
    explicit RecordingOpener(scene::LibraryProjectOpening& repository) : repository_(repository) {}

    scene::OpenLibraryProjectResult openLibraryProject(const scene::OpenLibraryProjectRequest& request,
                                                       std::stop_token stop) override;
    std::vector<scene::OpenLibraryProjectRequest> requests() const;
    void failWith(std::exception_ptr failure);

private:
    scene::LibraryProjectOpening& repository_;
    mutable std::mutex mutex_;
    std::vector<scene::OpenLibraryProjectRequest> requests_;
    std::exception_ptr failure_;
};

// The application's session factory, with closes that can be held and construction failures.
class ControlledSessions final : public WorkspaceSessionProviding {
public:
    explicit ControlledSessions(WorkspaceSessionFactory& factory) : factory_(factory) {}

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

    // Holds every close until `releaseCloses`.
    bool holdsCloses = false;
    void releaseCloses();
    // Thrown by the next construction.
    std::exception_ptr constructionFailure;
    int made = 0;
    int closed = 0;

private:
    WorkspaceSessionFactory& factory_;
    std::vector<std::pair<workspace::WorkspaceSession*, std::function<void(std::int64_t)>>> held_;
};

// A session model over a real repository on a temporary library.
struct AppSessionTestGraph {
    AppSessionTestGraph();

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    RecordingOpener opener{repository};
    OpenProjectRegistry registry;
    scene::RefreshOpenProjectUseCase refresh{repository};
    WorkspaceSessionFactory factory;
    ControlledSessions sessions{factory};
    scene::OpenLibraryProjectUseCase openProject{opener};
    AppSessionModel model;
};

}  // namespace mirel::app::testing
