#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::testing {

// A private world for one host test: a temporary container root (MIREL_HOME_OVERRIDE), a home
// folder, a project library with packages, the fake Codex app server first on PATH and a socket of
// its own, so every test gets its own runtime host.
class RuntimeHostTestEnvironment {
public:
    RuntimeHostTestEnvironment();
    ~RuntimeHostTestEnvironment();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path socketPath() const { return root_ / "run" / "host.sock"; }
    std::filesystem::path libraryFolder() const { return root_ / "library"; }
    static std::filesystem::path hostExecutable();
    static std::filesystem::path helperExecutable();
    // Creates "<library>/<projectID>.mirel" with a small project.json.
    void addProject(const std::string& projectID);
    agent::MirelRuntimeBootstrap bootstrap(const std::string& projectID) const;
    agent::MirelRuntimeHostClient::Options clientOptions() const;
    std::shared_ptr<agent::MirelRuntimeHostClient> makeClient() const;
    // Where the fake app server logs the approval answers it receives.
    std::filesystem::path answersLog() const { return root_ / "answers.log"; }
    // Where the fake app server logs the results of the calls it makes to the `mirel` helper.
    std::filesystem::path toolsLog() const { return root_ / "tools.log"; }
    // What the fake app server answers to a thread resume: "refuse", or a size in bytes of
    // history to send back; a missing file resumes normally.
    std::filesystem::path resumeScript() const { return root_ / "resume"; }
    // Uses another `codex` executable (for the real CLI).
    void useCodexExecutable(const std::filesystem::path& executable);

private:
    std::filesystem::path root_;
    std::string savedPath_;
    std::string savedHome_;
};

}  // namespace mirel::testing
