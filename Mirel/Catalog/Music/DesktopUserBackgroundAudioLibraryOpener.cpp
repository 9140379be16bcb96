/*
 * Prepares the user's folder on disk, then hands it to Qt as a local file URL for the desktop to
 * show. Cancellation and other standard exceptions are translated into project failures on the way
 * out.
 */
#include "Mirel/Catalog/Music/DesktopUserBackgroundAudioLibraryOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryDirectory.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

DesktopUserBackgroundAudioLibraryOpener::DesktopUserBackgroundAudioLibraryOpener(
    std::filesystem::path directory)
    : directory_(std::move(directory)) {}

void DesktopUserBackgroundAudioLibraryOpener::openUserBackgroundAudioLibrary(
    std::stop_token stop) const {
    try {
        support::throwIfCancelled(stop);
        const std::filesystem::path folder =
            UserBackgroundAudioLibraryDirectory::prepare(directory_);
        // Preparing works on the disk, so a stop requested meanwhile takes effect here, before a
        // window opens. The prepared folder stays.
        support::throwIfCancelled(stop);
        // A missing application object, or one without a GUI, ends the condition before openUrl is
        // called.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
            !QDesktopServices::openUrl(
                QUrl::fromLocalFile(QString::fromStdString(folder.string())))) {
            throw scene::UserBackgroundAudioLibraryFailures::openFailed();
        }
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        // Keeps prepare's `unavailable` from being turned into `openFailed` by the next handler.
        throw;
    } catch (const std::exception&) {
        throw scene::UserBackgroundAudioLibraryFailures::openFailed();
    }
}

}  // namespace mirel::catalog
