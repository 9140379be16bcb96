#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Render/Transactions/FileIdentity.h"
#include "Mirel/Support/FileDescriptor.h"

namespace mirel::render {

// The final step of both output transactions: one rename of a staged item into its destination
// folder. Both names are resolved against open folder descriptors, so a folder swapped in after
// the checks is never written into.
namespace StagedItemInstallation {

// The folder at `path`, opened without following a link there, whose identity must equal
// `expected`; throws destination-unavailable otherwise.
support::FileDescriptor openCheckedFolder(const std::filesystem::path& path,
                                          const FileIdentity& expected);

// The identity of `name` in the folder (links followed), or nothing when there is none.
std::optional<FileIdentity> identityAt(const support::FileDescriptor& folder,
                                       const std::string& name);

// Moves `stagedName` onto the absent `name`; never replaces an item that appeared meanwhile
// (destination-conflict). Other failures throw std::system_error.
void moveOntoAbsentName(const support::FileDescriptor& stagingFolder, const std::string& stagedName,
                        const support::FileDescriptor& destinationFolder, const std::string& name);

// Swaps `stagedName` with the item at `name` in one step, after which the replaced item sits at
// `stagedName`. When the item swapped out is not the one with `expected` identity (it was
// replaced after the last check), swaps back and throws destination-conflict. Where the file
// system cannot swap, a file (`replaceableByRename`) is replaced by a plain rename instead.
void exchangeWithExisting(const support::FileDescriptor& stagingFolder,
                          const std::string& stagedName,
                          const support::FileDescriptor& destinationFolder, const std::string& name,
                          const FileIdentity& expected, bool replaceableByRename);

// Flushes a folder's entries to stable storage; failures are ignored (the rename already stands).
void flushFolder(const support::FileDescriptor& folder) noexcept;

}  // namespace StagedItemInstallation

}  // namespace mirel::render
