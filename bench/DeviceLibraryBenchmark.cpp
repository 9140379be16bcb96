// The device library panel over the shipped catalog plus 500 generated devices (each with a real
// preview picture, decoded off the main thread): a keystroke's filtering, from the model's load to
// the refreshed grid (at most 5 ms; the typing debounce is left out), and a scroll step with its
// paint (at most 8 ms a frame). Run offscreen from the release build:
//   QT_QPA_PLATFORM=offscreen build/release/bench/DeviceLibraryBenchmark
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Records/DeviceResourceCatalogSnapshot.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDevicePreviewImageLoading.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"

namespace {

using namespace mirel;
using workspace::WorkspaceDeviceLibraryIntent;
using workspace::WorkspaceDeviceLibraryPanel;

constexpr int kGeneratedDevices = 500;

// The platform has to be chosen before the QApplication is constructed, and a value already in the
// environment wins. The argument count and array are static because QApplication keeps references
// to them for its whole life. The application is created on the first call and never deleted.
QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "DeviceLibraryBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* shared = new QApplication(argc, argv);
    return *shared;
}

// Runs this thread's event loop until the condition holds, so that work queued to the thread can
// arrive. The condition is tested first: if it already holds, no event is processed. Returns false
// after 30 seconds.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) {
            return false;
        }
        // Does not sleep when no event is pending, so the wait adds little to a timed iteration.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The shipped devices followed by generated ones that borrow their pictures.
class GrownCatalog final : public catalog::DeviceResourceCatalogProviding {
public:
    // Keeps only a reference, so the shipped provider must outlive this object.
    explicit GrownCatalog(catalog::DeviceResourceCatalogProviding& shipped) : shipped_(shipped) {}
    catalog::DeviceResourceCatalogSnapshot loadDeviceResources(std::stop_token stop) override {
        auto snapshot = shipped_.loadDeviceResources(stop);
        // A copy, because the loop appends to the snapshot's own list: the modulo below then
        // cycles through shipped devices only, and growth of that list cannot move the element
        // being read. The shipped list must not be empty.
        const auto originals = snapshot.resources;
        static const char* const kFamilies[] = {"Phone", "Tablet", "Laptop", "Watch", "Display"};
        for (int index = 0; index < kGeneratedDevices; ++index) {
            auto generated = originals[static_cast<std::size_t>(index) % originals.size()];
            generated.id = "bench.device." + std::to_string(index);
            // Index 6 gives "Bench Tablet 1042": 6 % 5 picks the second family, and 1000 + 6 * 7
            // is the number. Each family gets 100 of the 500 devices.
            generated.model = "Bench " + std::string(kFamilies[index % 5]) + " " +
                              std::to_string(1000 + index * 7);
            generated.family = kFamilies[index % 5];
            generated.manufacturer = index % 3 == 0 ? "Acme" : "Globex";
            snapshot.resources.push_back(std::move(generated));
        }
        return snapshot;
    }

private:
    catalog::DeviceResourceCatalogProviding& shipped_;
};

// Every card's picture is a shipped device preview, decoded off the main thread at the size the
// card asks for and kept in memory afterwards, as the application's thumbnail loader does.
class PreviewPictures final : public workspace::WorkspaceDevicePreviewImageLoading {
public:
    // Looks up by URL alone and ignores the size, so the picture comes back at whatever size it
    // was last decoded. The lock is needed because deviceImage stores entries from other threads.
    std::optional<QImage> cachedDeviceImage(const std::string& url, int) override {
        const std::lock_guard lock(mutex_);
        const auto found = cache_.find(url);
        if (found == cache_.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<QImage> deviceImage(const std::string& url, int maximumPixelSize,
                                      std::stop_token) override {
        static const char* const kDevices[] = {"mirel.phone.standard", "mirel.tablet.eleven",
                                               "mirel.laptop.fourteen", "mirel.watch.fortyfive"};
        // Hashing the URL gives a device the same one of the four pictures on each request within
        // a run.
        const auto file = workspace::testing::shippedDevicesRoot() / "Resources" /
                          kDevices[std::hash<std::string>{}(url) % 4] / "preview.png";
        QImageReader reader(QString::fromStdString(file.string()));
        // The size is asked for before reading so that the decoder can scale while it decodes. A
        // 1000 x 500 picture with a limit of 200 is read at 200 x 100; when the size is unknown,
        // the picture is read unscaled.
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(
                size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        // Taken only after the decode, so a slow decode never holds up a cache lookup. A failed
        // read has returned by now and is not stored, so a later request tries it again.
        const std::lock_guard lock(mutex_);
        cache_[url] = image;
        return image;
    }
    std::function<void()> trackingWork(std::function<void()> work) override { return work; }

private:
    std::mutex mutex_;
    std::map<std::string, QImage> cache_;
};

// Member order matters: the grown catalog refers to the shipped workspace's catalog, the second
// workspace is given pointers to the grown catalog and the pictures, and the panel uses that
// workspace's model. Destruction runs in reverse, so users go before what they use.
struct Library {
    std::unique_ptr<workspace::testing::DevicesTestWorkspace> shippedOnly =
        std::make_unique<workspace::testing::DevicesTestWorkspace>();
    GrownCatalog grown{shippedOnly->catalog};
    PreviewPictures pictures;
    workspace::testing::DevicesTestWorkspace workspace{
        {workspace::testing::device("device_a", "mirel.phone.standard")}, &grown, &pictures};
    WorkspaceDeviceLibraryPanel panel{workspace.model(), WorkspaceDeviceLibraryIntent::add};

    Library() {
        // The inspector column's width.
        panel.resize(388, 540);
        panel.show();
        // Not loading is also true before a load has begun, so the wait asks for a non-empty
        // resource list as well.
        if (!spinUntil([this] {
                return !workspace.model().isLoadingCatalog() &&
                       !workspace.model().resources().empty();
            })) {
            throw std::runtime_error("the catalog did not load");
        }
    }
};

// The application must exist before the panel, a widget, is built. Both benchmarks share this one
// instance, so the query and scroll position left by one are what the other finds.
Library& library() {
    application();
    static Library shared;
    return shared;
}

void BM_FilterKeystroke(benchmark::State& state) {
    Library& l = library();
    auto& model = l.workspace.model();
    // Typing "bench tablet 1" and deleting it again, one keystroke an iteration.
    const std::string typed = "bench tablet 1";
    // Holds 27 queries: 14 growing prefixes, then 13 shrinking ones. Going down starts one short
    // of the full text so that it is not asked for twice in a row.
    std::vector<std::string> queries;
    for (std::size_t length = 1; length <= typed.size(); ++length)
        queries.push_back(typed.substr(0, length));
    for (std::size_t length = typed.size() - 1; length >= 1; --length)
        queries.push_back(typed.substr(0, length));
    std::size_t step = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        model.loadCatalog(queries[step++ % queries.size()], std::nullopt, false);
        // Part of the timed work: the iteration ends only once the model has stopped loading. Real
        // time is used for the benchmark so that waiting on other threads counts too.
        spinUntil([&model] { return !model.isLoadingCatalog(); });
        listed += l.panel.listedCount();
    }
    // The average number of devices listed per keystroke, which shows how much the filter left for
    // the grid.
    state.counters["listed"] =
        static_cast<double>(listed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollStepWithPaint(benchmark::State& state) {
    Library& l = library();
    // Loads again, untimed, so that the last query of the keystroke benchmark does not decide what
    // is scrolled.
    l.workspace.model().loadCatalog(std::string{}, std::nullopt, false);
    spinUntil([&l] { return !l.workspace.model().isLoadingCatalog(); });
    QScrollBar* bar = l.panel.scrollArea().verticalScrollBar();
    bar->setValue(0);
    // A wheel notch's worth of scrolling a frame.
    const int stepSize = 40;
    for (auto _ : state) {
        const int next = bar->value() + stepSize;
        // Starts over from the top when a full step no longer fits: with a maximum of 1000,
        // position 1000 would lead to 1040 and so goes to 0.
        bar->setValue(next > bar->maximum() ? 0 : next);
        // Paints at once instead of queuing an update, so each iteration pays for its own frame.
        l.panel.repaint();
    }
    state.counters["cards"] = static_cast<double>(l.panel.deviceCards().size());
    state.counters["listed"] = static_cast<double>(l.panel.listedCount());
}
BENCHMARK(BM_ScrollStepWithPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
