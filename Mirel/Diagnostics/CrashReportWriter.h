#pragma once

#include <filesystem>
#include <string>

namespace mirel::diagnostics {

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that write a
// small report, "Mirel-<seconds>-<pid>.ips", into `folder` (created 0700) using only
// async-signal-safe calls on an alternate stack: the signal, the process, the time, then one line
// per stack frame, "<module file name>+0x<offset in that file>" ("?" outside any file), which
// can be turned into functions with the module's symbols and names nothing else of the machine. The
// action the signal had before this handler then takes it (the default, or a sanitizer's
// own report), so the process still ends as it would have.
class CrashReportWriter {
public:
    static void install(const std::filesystem::path& folder, const std::string& version);
    // The per-user folder the application uses ("<Mirel data>/CrashReports").
    static std::filesystem::path defaultFolder();
};

}  // namespace mirel::diagnostics
