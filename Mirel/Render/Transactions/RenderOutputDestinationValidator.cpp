/*
 * Decides whether a one-file output may go to a given path, and returns the canonical path with
 * the identities a transaction needs to notice later changes. The check resolves the project
 * package first, then the parent folder, then looks at the name inside that parent. It creates and
 * changes nothing, so a transaction can run it at opening and again at commit and compare the
 * results. The failure builders and the containment test also serve the folder transaction.
 */
#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Transactions/RenderExportFailure.h"
#include "Mirel/Render/Transactions/RenderOutputItem.h"

namespace mirel::render::RenderOutputDestinationValidator {

using scene::ProjectOperationFailure;

std::pair<std::filesystem::path, FileIdentity> canonicalPackage(
    const std::filesystem::path& projectURL) {
    if (!projectURL.is_absolute()) {
        throw projectUnavailableFailure();
    }
    // A package path that is itself a link is refused, while links in the folders above it are
    // resolved into the returned path.
    const auto item = RenderOutputItem::read(RenderFileURL::standardizedPath(projectURL));
    if (!item || !item->isFolder || item->isSymbolicLink || !item->canonicalPath) {
        throw projectUnavailableFailure();
    }
    const auto identity = FileIdentity::of(*item->canonicalPath);
    if (!identity) {
        throw projectUnavailableFailure();
    }
    return {*item->canonicalPath, *identity};
}

RenderOutputDestination validate(const std::filesystem::path& destination,
                                 const std::filesystem::path& projectURL) {
    if (!destination.is_absolute() || !projectURL.is_absolute()) {
        throw destinationUnavailableFailure();
    }
    const std::filesystem::path standardized = RenderFileURL::standardizedPath(destination);
    // Runs before the destination's folder is looked at, so when both are missing the caller hears
    // about the project.
    const auto [package, packageIdentity] = canonicalPackage(projectURL);

    // The parent folder, with links in its path resolved.
    const auto parentItem = RenderOutputItem::read(standardized.parent_path());
    if (!parentItem || !parentItem->canonicalPath) {
        throw destinationUnavailableFailure();
    }
    const std::filesystem::path parent = *parentItem->canonicalPath;
    // The first read may have described a link, so the kind is taken from a second read of the
    // resolved path. If "/out" links to "/data/out", the first read reports a link, the second the
    // folder "/data/out".
    const auto canonicalParent = RenderOutputItem::read(parent);
    if (!canonicalParent || !canonicalParent->isFolder || canonicalParent->isSymbolicLink ||
        !RenderOutputItem::isWritable(parent)) {
        throw destinationUnavailableFailure();
    }
    const auto parentIdentity = FileIdentity::of(parent);
    if (!parentIdentity) {
        throw destinationUnavailableFailure();
    }

    const std::filesystem::path name = standardized.filename();
    // The name is appended unresolved, so a link at the destination itself stays visible to the
    // read below.
    const std::filesystem::path candidate = parent / name;
    // Catches the package itself as well as paths inside it, and comes before the test for regular
    // files. Otherwise a destination naming the package folder would be reported as unavailable
    // instead of denied.
    if (isSameOrDescendant(candidate, package)) {
        throw packageDeniedFailure();
    }
    if (name.empty() || name == "." || name == "..") {
        throw destinationUnavailableFailure();
    }
    const auto existing = RenderOutputItem::read(candidate);
    if (existing &&
        (existing->isSymbolicLink || RenderOutputItem::existsFollowingLinks(candidate))) {
        // A link (even a dangling one) is never written through or replaced.
        if (!existing->isRegularFile || existing->isFolder || existing->isSymbolicLink ||
            !existing->canonicalPath) {
            throw destinationUnavailableFailure();
        }
        // Repeats the containment test on the resolved path, since that is the one returned as
        // destination.
        if (isSameOrDescendant(*existing->canonicalPath, package)) {
            throw packageDeniedFailure();
        }
        const auto identity = FileIdentity::of(*existing->canonicalPath);
        if (!identity) {
            throw destinationUnavailableFailure();
        }
        return {*existing->canonicalPath, packageIdentity, *parentIdentity, identity};
    }
    // The empty last field tells the transaction that the name was free.
    return {candidate, packageIdentity, *parentIdentity, std::nullopt};
}

// Walks both paths in step until the ancestor runs out. "/a/P/x" is inside "/a/P", but "/a/P2/x"
// is not, because the component "P2" differs from "P"; a plain text prefix test would accept it.
// For "/a" against "/a/P" the left side ends first, giving false, and that end test must precede
// the dereference. Equal paths give true.
bool isSameOrDescendant(const std::filesystem::path& path, const std::filesystem::path& ancestor) {
    const std::filesystem::path lhs = RenderFileURL::standardizedPath(path);
    const std::filesystem::path rhs = RenderFileURL::standardizedPath(ancestor);
    auto left = lhs.begin();
    for (auto right = rhs.begin(); right != rhs.end(); ++right, ++left) {
        if (left == lhs.end() || *left != *right) {
            return false;
        }
    }
    return true;
}

ProjectOperationFailure destinationUnavailableFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::permissionDenied,
                                     "workspace.export.destinationUnavailable",
                                     "workspace.export.destinationUnavailableAction", true);
}

ProjectOperationFailure projectUnavailableFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::projectUnreadable,
                                     "workspace.export.snapshotFailure",
                                     "workspace.export.restoreProjectAction", false);
}

// Shares its code with destination-unavailable; only the message and action texts tell the two
// apart.
ProjectOperationFailure packageDeniedFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::permissionDenied,
                                     "workspace.export.projectPackageDenied",
                                     "workspace.export.projectPackageDeniedAction", true);
}

}  // namespace mirel::render::RenderOutputDestinationValidator
