#pragma once

#include <string>
#include <vector>

namespace mirel::bench {

enum class ChildOutput { kept, discarded };

// Runs `arguments` (the program first, found on PATH) to its end; returns its peak resident set
// in MiB (the kernel's VmHWM of the child), or a negative number when it could not start or did
// not exit with 0. With `discarded` its standard output goes to /dev/null.
double peakResidentMiBOfProcess(const std::vector<std::string>& arguments,
                                ChildOutput output = ChildOutput::kept);

}  // namespace mirel::bench
