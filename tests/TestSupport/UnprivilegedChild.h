#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

namespace mirel::testing {

// The exit status of a child that could not become an ordinary user.
inline constexpr int kUnprivilegedChildUnavailable = 77;

// Drops every capability of this process (effective, permitted and inheritable), so that even
// root obeys file permissions as an ordinary user does. Whether it holds afterwards is checked by
// trying to create a file in `readOnlyFolder`, a folder without write permission.
inline bool dropFilePermissionOverrides(const std::filesystem::path& readOnlyFolder) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::geteuid() == 0 && ::syscall(SYS_capset, &header, data) != 0) {
        return false;
    }
    const std::filesystem::path probe = readOnlyFolder / ".write-probe";
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
        ::unlink(probe.c_str());
        return false;
    }
    return true;
}

// Runs `work` in a forked child that cannot override file permissions and returns its exit
// status: what `work` returns, kUnprivilegedChildUnavailable where permissions cannot be made to
// hold (checked against `readOnlyFolder`), 125 when `work` throws or the child dies otherwise.
inline int runUnprivileged(const std::filesystem::path& readOnlyFolder,
                           const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int status = kUnprivilegedChildUnavailable;
        if (dropFilePermissionOverrides(readOnlyFolder)) {
            try {
                status = work();
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "unprivileged child failed: %s\n", failure.what());
                status = 125;
            } catch (...) {
                status = 125;
            }
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return 125;
    }
    return WEXITSTATUS(status);
}

// Removes write permission from `path` and everything below it (as `chmod -R a-w` does), or
// gives it back to the owner.
inline void setTreeWritable(const std::filesystem::path& path, bool writable) {
    namespace fs = std::filesystem;
    const auto apply = [writable](const fs::path& entry) {
        std::error_code ignored;
        const auto write =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(entry, writable ? fs::perms::owner_write : write,
                        writable ? fs::perm_options::add : fs::perm_options::remove, ignored);
    };
    std::error_code error;
    apply(path);
    for (auto it = fs::recursive_directory_iterator(path, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink()) {
            apply(it->path());
        }
    }
}

}  // namespace mirel::testing
