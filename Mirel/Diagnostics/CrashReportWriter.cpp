#include "Mirel/Diagnostics/CrashReportWriter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Mirel/Support/ContainerDirectories.h"

namespace mirel::diagnostics {

namespace {

// Everything the handler reads is prepared before any signal can arrive.
int gFolderDescriptor = -1;
char gVersion[64] = {};
constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Appends the decimal or hexadecimal text of `value` to `buffer` at `length`.
void appendNumber(char* buffer, std::size_t& length, std::size_t capacity, unsigned long value,
                  unsigned base) {
    char digits[32];
    std::size_t count = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && count < sizeof digits);
    while (count > 0 && length < capacity) {
        buffer[length++] = digits[--count];
    }
}

void appendText(char* buffer, std::size_t& length, std::size_t capacity, const char* text) {
    while (*text != '\0' && length < capacity) {
        buffer[length++] = *text++;
    }
}

void writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (gFolderDescriptor >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char name[96];
        std::size_t length = 0;
        appendText(name, length, sizeof name - 1, "Mirel-");
        appendNumber(name, length, sizeof name - 1, static_cast<unsigned long>(now.tv_sec), 10);
        appendText(name, length, sizeof name - 1, "-");
        appendNumber(name, length, sizeof name - 1, static_cast<unsigned long>(::getpid()), 10);
        appendText(name, length, sizeof name - 1, ".ips");
        name[length] = '\0';
        const int report =
            ::openat(gFolderDescriptor, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (report >= 0) {
            char text[512];
            std::size_t size = 0;
            appendText(text, size, sizeof text, "{\"product\":\"Mirel\",\"version\":\"");
            appendText(text, size, sizeof text, gVersion);
            appendText(text, size, sizeof text, "\",\"signal\":");
            appendNumber(text, size, sizeof text, static_cast<unsigned long>(signal), 10);
            appendText(text, size, sizeof text, ",\"faultAddress\":\"0x");
            appendNumber(text, size, sizeof text,
                         reinterpret_cast<unsigned long>(info != nullptr ? info->si_addr : nullptr),
                         16);
            appendText(text, size, sizeof text, "\",\"pid\":");
            appendNumber(text, size, sizeof text, static_cast<unsigned long>(::getpid()), 10);
            appendText(text, size, sizeof text, ",\"time\":");
            appendNumber(text, size, sizeof text, static_cast<unsigned long>(now.tv_sec), 10);
            appendText(text, size, sizeof text, "}\n");
            writeAll(report, text, size);
            // backtrace() was called once at installation, so it no longer allocates here.
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            for (int index = 0; index < count; ++index) {
                char line[32];
                std::size_t lineLength = 0;
                appendText(line, lineLength, sizeof line, "0x");
                appendNumber(line, lineLength, sizeof line,
                             reinterpret_cast<unsigned long>(frames[index]), 16);
                appendText(line, lineLength, sizeof line, "\n");
                writeAll(report, line, lineLength);
            }
            ::fsync(report);
            ::close(report);
        }
    }
    errno = savedErrno;
    // SA_RESETHAND restored the default action: raising again ends the process as before.
    ::raise(signal);
}

}  // namespace

std::filesystem::path CrashReportWriter::defaultFolder() {
    return support::applicationSupportDirectory() / "CrashReports";
}

void CrashReportWriter::install(const std::filesystem::path& folder, const std::string& version) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;  // no folder, no reports: the application runs on
    }
    if (gFolderDescriptor >= 0) {
        ::close(gFolderDescriptor);
    }
    gFolderDescriptor = descriptor;
    std::strncpy(gVersion, version.c_str(), sizeof gVersion - 1);
    for (char& character : gVersion) {
        if (character == '"' || character == '\\' || (character > 0 && character < 0x20)) {
            character = '_';
        }
    }
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    static std::array<char, 64 * 1024> alternateStack{};
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace mirel::diagnostics
