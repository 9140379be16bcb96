/*
 * Commits a background colour from a second process running the same executable.
 * writeBackgroundInOtherProcess passes the values as text arguments, and runOutsideWriter reads
 * them by position, so the order in both must match. The outcome returns only as a number: 0 for a
 * commit, 1 for an exception, 2 for a wrong argument count, and -1 when the child could not be
 * started, awaited or did not exit normally.
 */
#include "Workspace/Sync/OutsideWriterProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

extern char** environ;

namespace mirel::workspace::testing {

int runOutsideWriter(int argc, char** argv) {
    // Seven counts the program path, the flag and five values, which start at argv[2].
    if (argc != 7) {
        std::cerr << "usage: " << kOutsideWriterFlag
                  << " <library> <project> <expected revision> <request> <red>\n";
        return 2;
    }
    try {
        repository::FileProjectRepository repository{std::filesystem::path(argv[2])};
        const scene::ListGradientPresetsUseCase gradients;
        scene::SceneBackgroundSettings settings =
            scene::SceneBackgroundSettings::workspaceDefault();
        settings.mode = scene::SceneBackgroundMode::color;
        settings.color.red = std::stod(argv[6]);
        scene::UpdateSceneBackgroundUseCase(repository, gradients)
            .execute({argv[3], std::stoll(argv[4]), argv[5], scene::SceneOperationAuthor::mcpClient,
                      settings});
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "outside write failed: " << failure.what() << "\n";
        return 1;
    }
}

int writeBackgroundInOtherProcess(const std::filesystem::path& libraryRoot,
                                  const std::string& projectID, std::int64_t expectedRevision,
                                  const std::string& requestID, double red) {
    // std::to_string writes six decimals, so a red of 0.125 travels as 0.125000 and is read back
    // exactly.
    std::vector<std::string> arguments{"/proc/self/exe",
                                       kOutsideWriterFlag,
                                       libraryRoot.string(),
                                       projectID,
                                       std::to_string(expectedRevision),
                                       requestID,
                                       std::to_string(red)};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers lead into the strings above, so that vector must stay unchanged until the
        // spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn, unlike a bare fork, is safe in this process full of threads.
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means waiting again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mirel::workspace::testing
