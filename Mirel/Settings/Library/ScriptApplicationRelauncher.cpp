/*
 * Relaunches the application by starting a detached shell helper that is given this process's
 * identifier and executable path, then quitting through the event loop. The helper must have
 * started before the quit is scheduled; if it cannot, the call throws and the application keeps
 * running. Finished requests are remembered by identifier, so a repeat starts no second helper.
 */
#include "Mirel/Settings/Library/ScriptApplicationRelauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

namespace mirel::settings {

bool ScriptApplicationRelauncher::startDetached(const std::vector<std::string>& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    QStringList list;
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    process.setArguments(list);
    // The helper outlives this process, so it gets the null device instead of inheriting the
    // application's streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

namespace {

// The regular file test matters because directories usually carry execute permission too. stat
// follows symbolic links, so a link to an executable passes.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    return path.is_absolute() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ScriptApplicationRelauncher::ScriptApplicationRelauncher(Environment environment)
    : environment_(std::move(environment)) {
    if (!environment_.launch) {
        environment_.launch = &ScriptApplicationRelauncher::startDetached;
    }
    if (!environment_.terminate) {
        environment_.terminate = [] { QCoreApplication::quit(); };
    }
}

// With "sh -c", the argument after the script becomes $0, so the script sees the process
// identifier as $1 and the executable as $2. The path travels as its own argument and needs no
// quoting for spaces.
std::vector<std::string> ScriptApplicationRelauncher::helperArguments(
    const std::filesystem::path& executable, long processID) {
    return {"-c", std::string(kScript), "mirel-relauncher", std::to_string(processID),
            executable.string()};
}

RelaunchApplicationResult ScriptApplicationRelauncher::relaunchApplication(
    const RelaunchApplicationRequest& request) {
    using Code = ApplicationRelaunchFailure::Code;
    if (request.configurationRevision < 0) {
        throw ApplicationRelaunchFailure(Code::invalidArgument);
    }
    ProjectLibraryLocationContract::validateRequestID(request.requestID);
    // Only the identifier is looked up: a repeat with another revision still gets the first
    // result.
    if (const auto found = completed_.find(request.requestID); found != completed_.end()) {
        return found->second;
    }
    std::filesystem::path executable = environment_.executable;
    if (executable.empty()) {
        executable = QCoreApplication::applicationFilePath().toStdString();
    }
    executable = executable.lexically_normal();
    // A failure here is not recorded, so the same identifier can be tried again.
    if (!isExecutableFile(executable) ||
        !environment_.launch(helperArguments(executable, static_cast<long>(::getpid())))) {
        throw ApplicationRelaunchFailure(Code::unavailable);
    }
    const RelaunchApplicationResult result{request.configurationRevision, request.requestID};
    completed_.emplace(request.requestID, result);
    // The zero timer fires once control is back in the event loop, so the caller receives its
    // result before termination begins.
    QTimer::singleShot(0, QCoreApplication::instance(), environment_.terminate);
    return result;
}

}  // namespace mirel::settings
