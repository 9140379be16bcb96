/*
 * Builds a throwaway directory tree for one test and points the process environment at it. The
 * constructor creates the tree, writes the `codex` wrapper and sets the variables, and the
 * destructor restores PATH and HOME and deletes the tree. In between, a test adds projects and
 * takes a bootstrap or clients whose library and socket paths derive from root_. The environment
 * belongs to the whole process, so two instances alive at once would overwrite each other's
 * variables.
 */
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>

#include <cstdlib>
#include <fstream>

namespace mirel::testing {

namespace fs = std::filesystem;

namespace {
std::string fileURL(const fs::path& path, bool folder) {
    std::string text =
        QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
    if (folder && text.back() != '/') {
        text += '/';
    }
    return text;
}
}  // namespace

RuntimeHostTestEnvironment::RuntimeHostTestEnvironment() {
    // Outside the shared temporary folders, which are private ones inside Codex's bounds: the
    // logs the fake app server writes there are read here.
    fs::create_directories(MIREL_TEST_SCRATCH);
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
    std::string pattern = std::string(MIREL_TEST_SCRATCH) + "/mrh-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
    // The values are copied before the setenv calls below change them. getenv returns null for an
    // unset variable, which a std::string cannot be built from, so that case is stored as empty.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "data");
    ::mkdir((root_ / "data" / "Mirel").c_str(), 0700);
    fs::create_directories(libraryFolder());
    // Needs root_/bin to exist, because an ofstream does not create missing folders.
    useCodexExecutable(MIREL_FAKE_CODEX);
    ::setenv("MIREL_HOME_OVERRIDE", root_.c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("PATH", ((root_ / "bin").string() + ":" + savedPath_).c_str(), 1);
    ::setenv("FAKE_CODEX_ANSWERS", answersLog().c_str(), 1);
    ::setenv("FAKE_CODEX_RESUME", resumeScript().c_str(), 1);
    ::setenv("FAKE_CODEX_TOOLS", toolsLog().c_str(), 1);
}

RuntimeHostTestEnvironment::~RuntimeHostTestEnvironment() {
    ::setenv("PATH", savedPath_.c_str(), 1);
    ::setenv("HOME", savedHome_.c_str(), 1);
    ::unsetenv("MIREL_HOME_OVERRIDE");
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the test process.
    std::error_code error;
    fs::remove_all(root_, error);
}

void RuntimeHostTestEnvironment::useCodexExecutable(const fs::path& executable) {
    const fs::path wrapper = root_ / "bin" / "codex";
    // `exec` replaces the shell, so the caller's child process is the program itself, and "$@"
    // keeps each argument whole. The temporary stream closes at the end of the statement, so the
    // script is complete before its mode changes. A later call overwrites the earlier wrapper.
    std::ofstream(wrapper) << "#!/bin/sh\nexec "
                           << (executable.extension() == ".py" ? "python3 " : "")
                           << executable.string() << " \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
}

fs::path RuntimeHostTestEnvironment::hostExecutable() {
    return fs::path(MIREL_TEST_LIBEXEC) / "MirelRuntimeHost";
}
fs::path RuntimeHostTestEnvironment::helperExecutable() {
    return fs::path(MIREL_TEST_LIBEXEC) / "mirel";
}

void RuntimeHostTestEnvironment::addProject(const std::string& projectID) {
    const fs::path package = libraryFolder() / (projectID + ".mirel");
    fs::create_directories(package);
    std::ofstream(package / "project.json") << R"({"revision":3,"schemaVersion":"1.1"})";
}

agent::MirelRuntimeBootstrap RuntimeHostTestEnvironment::bootstrap(
    const std::string& projectID) const {
    agent::MirelRuntimeBootstrap bootstrap;
    bootstrap.libraryID = "managed-default";
    bootstrap.projectID = projectID;
    bootstrap.projectLibraryDirectoryURL = fileURL(libraryFolder(), true);
    // Names the package the way addProject does but creates nothing, so a test that needs it on
    // disk calls addProject first.
    bootstrap.projectDirectoryURL = fileURL(libraryFolder() / (projectID + ".mirel"), true);
    bootstrap.mcpExecutableURL = fileURL(helperExecutable(), false);
    bootstrap.clientVersion = "0.1.0";
    bootstrap.proxyEnvironment = agent::CodexProcessProxyEnvironment{};
    return bootstrap;
}

agent::MirelRuntimeHostClient::Options RuntimeHostTestEnvironment::clientOptions() const {
    agent::MirelRuntimeHostClient::Options options;
    options.socketPath = socketPath();
    options.hostExecutable = hostExecutable();
    options.hostArguments = {"--idle-exit-seconds", "3"};
    return options;
}

std::shared_ptr<agent::MirelRuntimeHostClient> RuntimeHostTestEnvironment::makeClient() const {
    return std::make_shared<agent::MirelRuntimeHostClient>(clientOptions());
}

}  // namespace mirel::testing
