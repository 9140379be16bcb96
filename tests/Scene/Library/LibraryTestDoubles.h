/*
 * Gives the library tests in-memory replacements for the collaborators of the use cases, and a
 * helper that captures an expected failure. A test sets the answer of a double and perhaps a hook,
 * runs the use case, and then reads the recorded calls. Where a double has a hook, the call is
 * recorded before the hook runs and the answer is read afterwards. A call that ends in an
 * exception is therefore still counted.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/ExternalProjectResourcePreflighting.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/ProjectCopyImporting.h"
#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/Library/ProjectUsageChecking.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene::testing {

// Every double records its calls and runs `onCall` first (to throw or request a stop).
struct CallHook {
    std::function<void()> onCall;
    void run() const {
        // Calling an empty std::function throws std::bad_function_call, so a double without a hook
        // has to skip it.
        if (onCall) {
            onCall();
        }
    }
};

class FakeProjectOpening : public LibraryProjectOpening, public CallHook {
public:
    std::vector<OpenLibraryProjectRequest> requests;
    OpenLibraryProjectResult result;

    OpenLibraryProjectResult openLibraryProject(const OpenLibraryProjectRequest& request,
                                                std::stop_token) override {
        requests.push_back(request);
        run();
        // Read after the hook, so a hook may still change what is returned. The stop token is
        // ignored, which means a cancellation seen by a test comes from the use case or from the
        // hook.
        return result;
    }
};

class FakeProjectTrash : public ProjectMovingToTrash, public CallHook {
public:
    std::vector<MoveProjectToTrashRequest> requests;

    ProjectDeletionResult moveProjectToTrash(const MoveProjectToTrashRequest& request,
                                             std::stop_token) override {
        requests.push_back(request);
        run();
        // The identifying fields are echoed from the request, so a test can check that they
        // travelled through the use case unchanged.
        return {request.projectID, request.expectedRevision, request.requestID, true, true, {}};
    }
};

class FakeProjectUsage : public ProjectUsageChecking {
public:
    std::vector<std::string> openProjectIDs;
    int calls = 0;

    bool isProjectInUse(std::string_view projectID) override {
        ++calls;
        // A project counts as in use when its ID is listed in openProjectIDs; with the default
        // empty list no project does.
        return std::find(openProjectIDs.begin(), openProjectIDs.end(), projectID) !=
               openProjectIDs.end();
    }
};

class FakePreflight : public ExternalProjectResourcePreflighting, public CallHook {
public:
    std::vector<ExternalProjectResourcePreflightRequest> requests;
    ExternalProjectResourcePreflightResult result;

    ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const ExternalProjectResourcePreflightRequest& request, std::stop_token) override {
        requests.push_back(request);
        run();
        return result;
    }
};

class FakeCatalog : public ResourceAccessCatalogLoading, public CallHook {
public:
    int calls = 0;
    ResourceAccessCatalogSnapshot snapshot;

    ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        ++calls;
        run();
        return snapshot;
    }
};

class FakeInstaller : public ResourceAccessInstalling, public CallHook {
public:
    std::vector<ResourceAccessAuthorizationRequest> requests;

    ResourceInstallationResult installResource(const ResourceAccessAuthorizationRequest& request,
                                               const ProgressHandler& progress,
                                               std::stop_token) override {
        requests.push_back(request);
        // Progress is reported before the hook runs, so the caller sees 0 of 1 even for an
        // installation that then fails. The handler is called unconditionally and must be
        // callable.
        progress({request.resourceCode, 0, 1});
        run();
        return {request.resourceCode, "1.0", true};
    }
};

class FakeCopyImporter : public ProjectCopyImporting, public CallHook {
public:
    std::vector<ImportMirelProjectCopyPersistenceRequest> requests;
    ProjectCreationResult result;

    ProjectCreationResult importProjectCopy(const ImportMirelProjectCopyPersistenceRequest& request,
                                            std::stop_token) override {
        // An empty list here is how tests prove that an import stopped before anything was
        // persisted.
        requests.push_back(request);
        run();
        return result;
    }
};

// The ProjectOperationFailure `action` throws; a test failure when it throws none.
template <typename Action>
ProjectOperationFailure projectFailure(Action&& action) {
    try {
        action();
    } catch (const ProjectOperationFailure& failure) {
        // Returns a copy, so the failure outlives the handler. Other exception types are not
        // caught and reach the test.
        return failure;
    }
    // A fatal assertion needs a function returning void, so a non-fatal failure is recorded and a
    // placeholder returned to let the caller finish its comparison.
    ADD_FAILURE() << "no ProjectOperationFailure was thrown";
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError, "", false, false);
}

}  // namespace mirel::scene::testing
