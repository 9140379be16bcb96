/*
 * Measures the peak memory of other programs and compares two of them. Each measurement spawns the
 * program, waits for its end and reads the kernel's resource usage for that one child. A negative
 * result stands for every failure, so the clip writer, which runs FFmpeg through the same path,
 * needs only a sign check. The paired comparison does the same for its two sides and prints
 * nothing but ratios of successful runs.
 */
#include "ProcessPeakMemory.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace mirel::bench {

double peakResidentMiBOfProcess(const std::vector<std::string>& arguments, ChildOutput output,
                                int timeLimitSeconds) {
    // The pointers borrow the strings of `arguments`, which must hold at least the program's name
    // and stay unchanged until the spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ChildOutput::discarded) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. No child exists here, so there is nothing to
    // wait for.
    if (spawned != 0) {
        return -1;
    }
    if (timeLimitSeconds > 0) {
        // Waits for the child's end or the limit, whichever comes first: a child that never ends
        // (a dialog waiting for a person) is ended, and the run fails instead of hanging.
        const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        pollfd ended{descriptor, POLLIN, 0};
        if (descriptor >= 0 && poll(&ended, 1, timeLimitSeconds * 1000) == 0) {
            std::fprintf(stderr, "%s did not end within %d s: ended it\n", argv[0],
                         timeLimitSeconds);
            // The killed child still has to be reaped: wait4 below collects it, sees the signal
            // and returns -1.
            kill(child, SIGKILL);
        }
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child, where getrusage(RUSAGE_CHILDREN) would give the
    // largest of all children waited for so far.
    if (wait4(child, &status, 0, &usage) != child) {
        return -1;
    }
    // A failed run says how it ended, so a benchmark's failure names a crash or the status.
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "%s was ended by signal %d (%s)\n", argv[0], WTERMSIG(status),
                     strsignal(WTERMSIG(status)));
        return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s exited with status %d\n", argv[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

bool writeScreenVideoClip(const std::filesystem::path& file, int seconds, int variant) {
    std::vector<std::string> command{
        "ffmpeg",
        "-nostdin",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=3840x2160:rate=30:duration=" + std::to_string(seconds + variant)};
    // For 10 seconds and variant 2, the source runs 12 s, the trim drops the first 2 and setpts
    // restarts the clock at 0, leaving 10 s with the hue turned by 82 degrees.
    if (variant != 0) {
        command.insert(command.end(),
                       {"-vf", "trim=start=" + std::to_string(variant) +
                                   ",setpts=PTS-STARTPTS,hue=h=" + std::to_string(variant * 41)});
    }
    command.insert(command.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                   file.string()});
    return peakResidentMiBOfProcess(command) >= 0;
}

int printPairedPeakRatios(const std::vector<std::string>& ours,
                          const std::vector<std::string>& reference, const char* oursName,
                          int pairs, double target) {
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double oursPeak = 0;
        double referencePeak = 0;
        for (int turn = 0; turn < 2; ++turn) {
            // Even pairs run ours first, odd pairs the reference first, so neither side always
            // gains from going second.
            if ((turn == 0) == (pair % 2 == 0)) {
                oursPeak = peakResidentMiBOfProcess(ours);
            } else {
                referencePeak = peakResidentMiBOfProcess(reference);
            }
        }
        if (oursPeak < 0 || referencePeak < 0) {
            std::fprintf(stderr, "a side failed (%s %.0f, %s %.0f)\n", oursName, oursPeak,
                         reference.front().c_str(), referencePeak);
            return 1;
        }
        ratios.push_back(oursPeak / referencePeak);
        std::printf("pair %d: %s %.0f MiB, %s %.0f MiB, ratio %.2f\n", pair + 1, oursName, oursPeak,
                    reference.front().c_str(), referencePeak, oursPeak / referencePeak);
        std::fflush(stdout);
    }
    // With an even count the median is the upper middle value: index 2 of four. The target is only
    // printed and does not change the return value.
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio median %.2f (min %.2f, max %.2f; target <= %.2f)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), target);
    return 0;
}

}  // namespace mirel::bench
