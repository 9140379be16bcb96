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
// The action each signal had before this handler (a sanitizer's reporter or the default), which
// takes the signal once the report is written.
std::array<struct sigaction, 5> gPrevious{};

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

// The process's memory map, read at the crash into memory set aside beforehand.
constexpr std::size_t kMapsCapacity = 512 * 1024;
char gMaps[kMapsCapacity];
constexpr std::size_t kModuleNameCapacity = 128;

std::size_t readMaps() {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return 0;
    }
    std::size_t length = 0;
    while (length < kMapsCapacity) {
        const ssize_t got = ::read(maps, gMaps + length, kMapsCapacity - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    ::close(maps);
    return length;
}

// Reads a hexadecimal number at `position` (up to `end`), leaving `position` after it.
unsigned long readHex(const char*& position, const char* end) {
    unsigned long value = 0;
    while (position < end) {
        const char c = *position;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        value = value * 16 + digit;
        ++position;
    }
    return value;
}

const char* skipField(const char* position, const char* end) {
    while (position < end && *position != ' ' && *position != '\n') {
        ++position;
    }
    while (position < end && *position == ' ') {
        ++position;
    }
    return position;
}

// One line of the memory map: "start-end perms offset device inode path".
struct Mapping {
    unsigned long start = 0;
    unsigned long stop = 0;
    unsigned long fileOffset = 0;
    const char* path = nullptr;  // null for an anonymous mapping
    const char* pathEnd = nullptr;
};

Mapping parseMapping(const char* line, const char* lineEnd) {
    Mapping mapping;
    const char* position = line;
    mapping.start = readHex(position, lineEnd);
    ++position;  // '-'
    mapping.stop = readHex(position, lineEnd);
    position = skipField(position, lineEnd);  // to perms
    position = skipField(position, lineEnd);  // to offset
    mapping.fileOffset = readHex(position, lineEnd);
    position = skipField(position, lineEnd);  // to device
    position = skipField(position, lineEnd);  // to inode
    position = skipField(position, lineEnd);  // to path
    if (position < lineEnd && *position == '/') {
        mapping.path = position;
        mapping.pathEnd = lineEnd;
    }
    return mapping;
}

bool samePath(const Mapping& a, const Mapping& b) {
    const std::size_t length = static_cast<std::size_t>(a.pathEnd - a.path);
    return length == static_cast<std::size_t>(b.pathEnd - b.path) &&
           std::memcmp(a.path, b.path, length) == 0;
}

// Calls `visit` with each line of the map read at the crash until it answers true.
template <typename Visit>
void forEachMapping(std::size_t mapsLength, Visit visit) {
    const char* line = gMaps;
    const char* const end = gMaps + mapsLength;
    while (line < end) {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        if (visit(parseMapping(line, lineEnd))) {
            return;
        }
        line = lineEnd + 1;
    }
}

// Appends a frame as "<module>+0x<offset>": the file name of the mapped file that holds
// `address` (never its folder) and the address's distance from where that file is loaded (its
// mapping at file offset 0), the address a symbolizer reads in the module's symbols. An address
// in no mapped file is written as "?".
void appendFrame(char* buffer, std::size_t& length, std::size_t capacity, unsigned long address,
                 std::size_t mapsLength) {
    Mapping holder;
    forEachMapping(mapsLength, [&](const Mapping& mapping) {
        if (address >= mapping.start && address < mapping.stop && mapping.path != nullptr) {
            holder = mapping;
            return true;
        }
        return false;
    });
    if (holder.path == nullptr) {
        appendText(buffer, length, capacity, "?");
        return;
    }
    unsigned long base = holder.start - holder.fileOffset;
    forEachMapping(mapsLength, [&](const Mapping& mapping) {
        if (mapping.path != nullptr && mapping.fileOffset == 0 && samePath(mapping, holder)) {
            base = mapping.start;
            return true;
        }
        return false;
    });
    const char* name = holder.path;
    for (const char* c = holder.path; c < holder.pathEnd; ++c) {
        if (*c == '/') {
            name = c + 1;
        }
    }
    std::size_t written = 0;
    while (name < holder.pathEnd && written < kModuleNameCapacity && length < capacity) {
        buffer[length++] = *name == '"' || *name == '\\' ? '_' : *name;
        ++name;
        ++written;
    }
    appendText(buffer, length, capacity, "+0x");
    appendNumber(buffer, length, capacity, address - base, 16);
}

// Hands `signal` to the action that was in place before: an ignored one becomes the default, so
// the process still ends. A fault the processor raised happens again as the handler returns, now
// with its true context for that action; a signal that was sent is sent again.
void passToPreviousAction(int signal, const siginfo_t* info) {
    struct sigaction previous {};
    previous.sa_handler = SIG_DFL;
    for (std::size_t index = 0; index < kSignals.size(); ++index) {
        if (kSignals[index] == signal) {
            previous = gPrevious[index];
        }
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
        previous.sa_handler = SIG_DFL;
    }
    ::sigaction(signal, &previous, nullptr);
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) {
        ::raise(signal);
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
            const std::size_t mapsLength = readMaps();
            for (int index = 0; index < count; ++index) {
                char line[kModuleNameCapacity + 32];
                std::size_t lineLength = 0;
                appendFrame(line, lineLength, sizeof line - 1,
                            reinterpret_cast<unsigned long>(frames[index]), mapsLength);
                line[lineLength++] = '\n';
                writeAll(report, line, lineLength);
            }
            ::fsync(report);
            ::close(report);
        }
    }
    errno = savedErrno;
    passToPreviousAction(signal, info);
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
    for (std::size_t index = 0; index < kSignals.size(); ++index) {
        // The action found in place is kept unless it is this handler (a second installation).
        struct sigaction current {};
        ::sigaction(kSignals[index], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) || current.sa_sigaction != &onFatalSignal) {
            gPrevious[index] = current;
        }
        ::sigaction(kSignals[index], &action, nullptr);
    }
}

}  // namespace mirel::diagnostics
