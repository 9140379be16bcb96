#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "TestSupport/TestSupport.h"

namespace mirel::settings::testing {

// Makes the one QApplication of the test run (offscreen unless another platform is set).
void ensureApplication();

// Spins the event loop until `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A temporary per-user home: data, cache and runtime folders under one root, for this process.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& root() const { return directory_.path(); }
    std::filesystem::path data() const;      // <root>/data/Mirel
    std::filesystem::path caches() const;    // <root>/cache/Mirel
    std::filesystem::path projects() const;  // the managed library
    // A fresh folder outside the application's folders, created.
    std::filesystem::path folder(const std::string& name) const;

private:
    mirel::testing::TemporaryDirectory directory_;
};

}  // namespace mirel::settings::testing
