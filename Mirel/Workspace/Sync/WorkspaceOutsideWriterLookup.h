#pragma once

#include <cstdint>
#include <filesystem>

#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::workspace {

// Who committed `revision` of the project package at `package`, by the committed receipt of that
// revision in the package's scene transaction journal: the agent's helper (its contract), Mirel
// in another window (every other contract), or unknown when the journal holds no readable
// receipt of it (a program that wrote the document without the journal), or undetermined when the
// journal, or a receipt in it that may be that revision's, cannot be read. Reads a few small
// files; call off the main thread. Never throws.
WorkspaceOutsideWriter outsideWriterOfRevision(const std::filesystem::path& package,
                                               std::int64_t revision);

// Who committed every revision after `after` up to `upTo`, each named as outsideWriterOfRevision
// names it: their one writer when all are of it, undetermined when they differ or when more
// revisions lie between than are read (kMaximumWriterRevisions). The journal's folder is listed
// once and only receipts as many as the revisions between, and a few more, are read. Call off the
// main thread. Never throws.
WorkspaceOutsideWriter outsideWriterOfRevisions(const std::filesystem::path& package,
                                                std::int64_t after, std::int64_t upTo);
inline constexpr std::int64_t kMaximumWriterRevisions = 32;

}  // namespace mirel::workspace
