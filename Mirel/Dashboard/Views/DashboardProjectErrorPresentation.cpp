/*
 * Turns a failed project operation into the string-table key of the message that explains it. The
 * overload for a whole failure first compares its code and its sentence with a table of known
 * pairs, and hands the bare code to the other overload when no pair matches. A specific message
 * therefore wins over the general one for the same code. Both return pointers to string literals,
 * so nothing has to be freed and the result stays valid; the key is returned untranslated. No
 * state is kept between calls.
 */
#include "Mirel/Dashboard/Views/DashboardProjectErrorPresentation.h"

#include <string_view>

namespace mirel::dashboard::DashboardProjectErrorPresentation {

// The switch has no default on purpose of use: a compiler that checks enum switches can then
// report a code added without a key. Several codes may share a key; deviceNotFound and
// animationClipOverlap, for example, both give "dashboard.error.projectUnreadable".
const char* description(scene::ProjectOperationFailure::Code code) {
    using Code = scene::ProjectOperationFailure::Code;
    switch (code) {
        case Code::invalidProjectName:
            return "dashboard.error.invalidProjectName";
        case Code::invalidCanvas:
            return "dashboard.error.invalidCanvas";
        case Code::invalidCamera:
            return "dashboard.error.invalidCamera";
        case Code::invalidBackground:
        case Code::invalidAudio:
            return "dashboard.error.invalidBackground";
        case Code::invalidRequestID:
        case Code::requestIDReused:
            return "dashboard.error.invalidRequest";
        case Code::unsupportedFormat:
            return "dashboard.error.unsupportedFormat";
        case Code::projectUnreadable:
        case Code::invalidEnvironment:
        case Code::invalidDevice:
        case Code::invalidDeviceAppearance:
        case Code::invalidDeviceTransform:
        case Code::invalidDirectionalLabels:
        case Code::deviceNotFound:
        case Code::duplicateEntityID:
        case Code::targetDeviceRequired:
        case Code::invalidAnimationClip:
        case Code::animationClipNotFound:
        case Code::animationClipOverlap:
        case Code::invalidOperation:
        case Code::operationLimitExceeded:
            return "dashboard.error.projectUnreadable";
        case Code::resourceUnavailable:
        case Code::projectLibraryUnavailable:
        case Code::persistenceFailed:
        case Code::renderJobNotFound:
        case Code::renderJobInterrupted:
        case Code::renderJobStateConflict:
        case Code::internalError:
            return "dashboard.error.projectLibraryUnavailable";
        case Code::permissionDenied:
            return "dashboard.error.permissionDenied";
        case Code::resourceAccessDenied:
            return "dashboard.error.resourceAccessDenied";
        // For a whole failure this general key is reached just when its sentence is in no row of
        // the table in the other overload. Rewording a sentence where the failure is raised
        // therefore changes the message shown, unless the row is changed with it.
        case Code::resourceIntegrityFailed:
            return "dashboard.error.resourceIntegrity";
        case Code::destinationConflict:
            return "dashboard.error.destinationConflict";
        case Code::projectNotFound:
            return "dashboard.error.projectNotFound";
        case Code::projectInUse:
            return "dashboard.error.projectInUse";
        case Code::revisionConflict:
            return "dashboard.error.revisionConflict";
        case Code::cancelled:
            return "dashboard.error.cancelled";
    }
    // Reached when the value matches no case, such as an integer cast to the enum. Without this
    // return, control would run off the end of a function that must return a value, which is
    // undefined behaviour.
    return "dashboard.error.projectLibraryUnavailable";
}

// Code and sentence must both match a row. A permissionDenied failure with the sentence about the
// renamed package folder gives "dashboard.error.renamedLibraryPackage"; the same code with another
// sentence falls through to "dashboard.error.permissionDenied".
const char* description(const scene::ProjectOperationFailure& failure) {
    using Code = scene::ProjectOperationFailure::Code;
    // The failure sentences with a message of their own, character for character, each under the
    // code it comes with.
    struct KnownFailure {
        Code code;
        // Compared as a whole, including upper and lower case and the final period, so a sentence
        // with a file name or other detail added to it no longer matches.
        std::string_view message;
        const char* key;
    };
    // Built at compile time and shared by all calls; the views point into string literals, so they
    // cannot dangle. No two rows hold the same sentence, so the order of the rows does not affect
    // the result.
    static constexpr KnownFailure kKnownFailures[] = {
        {Code::resourceIntegrityFailed, "A project-owned background file is missing or changed.",
         "dashboard.error.projectPictureOrVideoMissing"},
        {Code::resourceIntegrityFailed, "A packaged asset failed checksum validation.",
         "dashboard.error.projectPictureOrVideoMissing"},
        {Code::resourceIntegrityFailed, "The background refers to a missing project asset.",
         "dashboard.error.projectPictureOrVideoMissing"},
        {Code::resourceIntegrityFailed, "The environment refers to a missing project asset.",
         "dashboard.error.projectPictureOrVideoMissing"},
        {Code::resourceIntegrityFailed, "A device screen refers to a missing project asset.",
         "dashboard.error.projectScreenMediaMissing"},
        {Code::resourceIntegrityFailed, "The project-owned device screen video is unavailable.",
         "dashboard.error.projectScreenMediaMissing"},
        {Code::resourceIntegrityFailed, "A project-owned audio file is missing or changed.",
         "dashboard.error.projectAudioMissing"},
        {Code::resourceIntegrityFailed, "The background audio refers to a missing project asset.",
         "dashboard.error.projectAudioMissing"},
        {Code::resourceIntegrityFailed, "The project audio source is missing or changed.",
         "dashboard.error.projectAudioMissing"},
        {Code::resourceIntegrityFailed, "The background media changed during import.",
         "dashboard.error.mediaChangedDuringImport"},
        {Code::resourceIntegrityFailed, "The audio file changed during import.",
         "dashboard.error.mediaChangedDuringImport"},
        {Code::resourceIntegrityFailed, "Mirel could not safely read the selected media file.",
         "dashboard.error.mediaChangedDuringImport"},
        {Code::resourceIntegrityFailed, "The source project changed after resource authorization.",
         "dashboard.error.mediaChangedDuringImport"},
        // A plain file or an ordinary folder given as a package (by its path, with the package
        // name's ending or without it): not a project made by a newer Mirel, which the code
        // alone would say.
        {Code::unsupportedFormat, "The selected item is not a readable Mirel project package.",
         "dashboard.error.notProjectPackage"},
        {Code::unsupportedFormat, "The selected item is not a Mirel project.",
         "dashboard.error.notProjectPackage"},
        // A package of the library under another folder name, in a library that cannot be
        // written: the location's permissions are not what stands in the way.
        {Code::permissionDenied,
         "The project's package folder in the library does not have the name Mirel gave it, and "
         "the library cannot be written to hold a copy of it.",
         "dashboard.error.renamedLibraryPackage"},
    };
    // A plain scan is enough for a table this short, and the first match ends it.
    for (const KnownFailure& known : kKnownFailures) {
        if (failure.code == known.code && failure.message == known.message) {
            return known.key;
        }
    }
    // An unknown or empty sentence still gets a message, chosen by the code alone.
    return description(failure.code);
}

}  // namespace mirel::dashboard::DashboardProjectErrorPresentation
