// Puts media into a project of a made-up library the way the workspace does, through the real
// import use cases: one image on the primary device's screen and one as the background image, so
// the screenshots show the inspectors with media set (called by tools/screenshots).
//
// usage: MirelScreenshotMedia <library folder> <project identifier> <image file>

#include <filesystem>
#include <iostream>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaResult.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

int main(int argc, char** argv) {
    using namespace mirel;
    // Three arguments plus the program name make four. Wrong usage ends with 2, a failed import
    // with 1, so a calling script can tell them apart.
    if (argc != 4) {
        std::cerr << "usage: MirelScreenshotMedia <library folder> <project identifier> <image>\n";
        return 2;
    }
    const std::filesystem::path library = argv[1];
    const std::string projectID = argv[2];
    const std::filesystem::path image = std::filesystem::absolute(argv[3]);
    try {
        repository::FileProjectRepository repository(library);
        const auto opened = repository.openLibraryProject({projectID, std::nullopt}, {});
        // Checked before front(), which is undefined on an empty list.
        if (opened.document.devices.empty())
            throw std::runtime_error("the project has no device");
        // The first stored device: its instance and catalog identifiers.
        const scene::JSONObject* device = opened.document.devices.front().object();
        // These pointers look into the opened document and stay usable only as long as `opened`
        // does. A device that is not a JSON object gives null here and ends in the same error as a
        // missing identifier.
        const scene::JSONValue* instanceID = device ? device->find("id") : nullptr;
        const scene::JSONValue* deviceID = device ? device->find("deviceID") : nullptr;
        // The order matters: string() is called only once the pointer before it is known not to be
        // null. Passing this test is what allows the two dereferences in the request below.
        if (!instanceID || !instanceID->string() || !deviceID || !deviceID->string())
            throw std::runtime_error("the project's first device has no identifiers");

        repository::SystemSceneDeviceScreenMediaInspector inspector;
        scene::ImportSceneDeviceScreenMediaUseCase screenImport(repository, inspector);
        scene::ImportSceneDeviceScreenMediaRequest screen;
        screen.projectID = projectID;
        // The import is based on the revision just read from the project.
        screen.expectedRevision = opened.document.revision;
        screen.requestID = "request_screenshots_screen";
        screen.sourceURL = "file://" + image.string();
        screen.kind = scene::SceneBackgroundMediaKind::image;
        screen.targetInstanceID = *instanceID->string();
        screen.expectedDeviceID = *deviceID->string();
        screen.screenSlotID = "primary";
        const auto shown = screenImport.execute(screen, {});

        scene::ImportSceneBackgroundMediaUseCase backgroundImport(repository);
        scene::ImportSceneBackgroundMediaRequest background;
        background.projectID = projectID;
        // Taken from the result of the screen import, not from `opened`: that import has changed
        // the project since it was opened. The two imports therefore have to run in this order,
        // one after the other.
        background.expectedRevision = shown.revision;
        background.requestID = "request_screenshots_background";
        // This request takes the file path itself, unlike the screen request, which takes a file
        // URL as text.
        background.sourceURL = image;
        background.kind = scene::SceneBackgroundMediaKind::image;
        backgroundImport.execute(background, {});
    } catch (const std::exception& error) {
        std::cerr << "MirelScreenshotMedia: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
