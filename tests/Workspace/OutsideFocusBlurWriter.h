#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledUseCase.h"
#include "Mirel/Support/UUID.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::workspace::testing {

// Another writer of the same library (as the agent's helper is) toggling the camera's focus blur
// five times a second until it is stopped, through a repository of its own.
class OutsideFocusBlurWriter {
public:
    OutsideFocusBlurWriter(const repository::testing::RepositoryTestLibrary& library,
                           std::string projectID)
        : thread_([this, &library, projectID = std::move(projectID)] {
              repository::FileProjectRepository writer(library.root());
              scene::SetCameraFocusBlurEnabledUseCase useCase(writer);
              for (int write = 0; write < 600 && !stop_; ++write) {
                  try {
                      useCase.execute({projectID, library.documentOnDisk(projectID).revision,
                                       "outside_" + support::makeLowercaseUUIDString(),
                                       scene::SceneOperationAuthor::mcpClient, write % 2 == 0},
                                      {});
                      ++writes_;
                  } catch (...) {
                      // A revision another write took meanwhile: the next write reads again.
                  }
                  // The writer's own pace, five writes a second.
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~OutsideFocusBlurWriter() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int writes() const { return writes_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::thread thread_;
};

}  // namespace mirel::workspace::testing
