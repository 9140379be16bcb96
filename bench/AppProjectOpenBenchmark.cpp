// Opening a project as a person waits for it, in the real release executable on a private X
// server: the project is the shipped workspace template's (a laptop and a tablet) with a camera
// clip, a picture on the laptop's screen and a 4K H.264 video on the tablet's. The clock runs
// from just before the process starts to the first canvas frame that shows the devices with
// their screens at full quality on screen (the application's opt-in performance trace,
// MIREL_TRACE_FILE, names it "canvas.frame.devices" when that frame is painted; the quick reduced
// picture before it does not count) once the loading overlay over the canvas has ended too.
// Each iteration pairs it with the reference of the same run: the start to the dashboard
// window's map, in the same home. Figures:
// - BM_OpenProjectFreshHome: a new home for every start (empty caches, as a first start);
// - BM_OpenProjectAgain: one home for every start, warmed by the one before it (a person's
//   later starts);
// - BM_StartToDashboardFreshHome, BM_StartToDashboardAgain: a start with no project in a new home
//   or a warmed one, to the dashboard's first paint and a second after it; the longest turns;
// - BM_PlayScreenVideo: the project opened, Space starts the playback, 10 s of it;
// - BM_OpenExportPanel: the project opened, Ctrl+Shift+E opens the export panel; the longest
//   main-thread turn until a moment after its first paint, and the time to that paint;
//   BM_OpenExportPanelAfterEdits: the same after a drag, a camera change, a label and playback;
// - BM_OpenProjectWithBigScreenCopy: the project and the same project whose tablet video copy is
//   1.5 GiB, opened alternately, each in a home of its own: the big one's devices over the small
//   one's (`big_over_small`, about 1: the opening waits for no digest), and how many times the
//   process read the copy until the workspace's background check of the copies ended, on the
//   first start of a home (`copy_reads_first_open`, at most 1) and on later ones
//   (`copy_reads_next_open`, 0: the digests are kept in the home's cache folder);
// - BM_OpenFromCardWithBigScreenCopy: the project with its small and its 1.5 GiB video copy,
//   each opened by its path and by a click on its dashboard card: the big over the small for each
//   way (`card_big_over_small`, target at most 1.2), the first video frame after the click, the
//   bytes read beyond the small one's over the grown bytes, and the longest turn of each opening;
// - BM_OpenProjectsPage: the dashboard over 500 projects, its sidebar's Projects clicked; the
//   longest turn until the page has settled;
// - BM_CloseWorkspace: the project opened, Ctrl+W closes its window; the longest turn;
// - BM_OpenAndCloseUnderWindowManager: the opening and Ctrl+W to the dashboard's first paint after
//   the project's session ended, on the bare X server and under a light window manager (openbox,
//   when installed) alternately: the longest turn of each, and the managed ones over the bare ones;
// - BM_DragDevice, BM_DragCameraField, BM_TypeLabel, BM_SwitchEditors: the project opened, a
//   person's gesture by mouse or keyboard (xdotool on the private X server): a device chosen and
//   dragged by its move handle on the canvas, the camera's yaw slider dragged, a label's text
//   typed, each editor of the inspector chosen in turn; the figure is the longest main-thread turn
//   of the gesture.
// With $MIREL_BENCH_BASELINE_EXECUTABLE (an earlier build) each opening iteration opens the project
// with it too, in a home of its own: `baseline_devices_ms` and `baseline_ratio` (ours over it).
// The gestures, the Projects page and the card's opening report beside their longest turn the
// anchor's (`anchor_turn_ms`: TurnAnchorWindow, the smallest Qt window, typed into in the same
// run) and the ratio of the two (`*turn_over_anchor`). bench/run-beside-busy-loops runs any of
// them pinned on four cores, idle and beside two busy loops on those cores.
// The counters give min, median and max of the opening (`*_ms`), the median of the reference and
// of the ratio, the median time from the start at which each step of the opening ended (process
// entry, composition, document read, session, workspace view, catalog index, device models,
// first frame) and its shader builds, and the longest turn of the application's main thread
// (the work between two polls of its event loop) while opening, playing or editing. The target:
// devices drawn within 1.5 s of the start and no turn over 50 ms. Run from the release build:
//   build/release/bench/AppProjectOpenBenchmark
// (MIREL_BENCH_EXECUTABLE=<path> times another build of the executable instead).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "LaunchedApplication.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;
using bench::ChildProcess;
using bench::LaunchClock;

constexpr const char* kOpenedProjectID = "project_open_benchmark";
constexpr const char* kScreenSlot = "primary";
constexpr auto kOpeningLimit = std::chrono::seconds(60);
constexpr xcb_keysym_t kKeysymSpace = 0x20;
// The shortest turn the application's trace records (the anchor records every turn): a stretch
// of the application with no turn recorded counts, in the ratios, as one turn this long, the
// most it can have been, rather than as none.
constexpr double kShortestApplicationTurn = 4.0;

// The application's longest turn as the ratios against the anchor take it.
double applicationTurnForRatio(double longest) {
    return std::max(longest, kShortestApplicationTurn);
}

std::string readWholeFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A 4K screen-like clip at 30 frames a second, H.264 as a camera or screen recorder writes it.
void writeScreenVideo(const fs::path& file, int seconds) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=3840x2160:rate=30:duration=" +
        std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
        file.string() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ffmpeg could not write the screen video");
    }
}

// Copies `source` into the package's Assets/Backgrounds as the asset `assetID`, shown on the screen
// slot of the device instance `instanceID`.
void addScreenMedia(scene::SceneDocument& document, const fs::path& package, const fs::path& source,
                    const std::string& instanceID, const std::string& assetID,
                    scene::SceneBackgroundMediaKind kind, const std::string& contentType) {
    scene::SceneBackgroundMediaSettings media;
    media.reference = {assetID, kind, scene::SceneBackgroundMediaOrigin::importedFile};
    if (kind == scene::SceneBackgroundMediaKind::video) {
        media.videoPlayback = scene::SceneBackgroundVideoPlayback{};
    }
    scene::SceneDeviceScreenPresentation presentation;
    presentation.media = media;
    std::vector<scene::SceneDeviceInstance> devices =
        scene::SceneDeviceProjection::devices(document);
    std::string deviceID;
    for (auto& instance : devices) {
        if (instance.id == instanceID) {
            instance.screenPresentations[kScreenSlot] = presentation;
            instance.screenContent[kScreenSlot] = assetID;
            deviceID = instance.deviceID;
        }
    }
    if (deviceID.empty()) {
        throw std::runtime_error("the template has no device " + instanceID);
    }
    document = scene::SceneDeviceProjection::applying(devices, document);

    scene::SceneBackgroundAssetRecord record;
    record.id = assetID;
    record.kind = kind;
    record.relativePath = "Assets/Backgrounds/" + assetID + source.extension().string();
    record.contentTypeIdentifier = contentType;
    const fs::path file = package / record.relativePath;
    fs::create_directories(file.parent_path());
    fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
    record.sha256 = "sha256:" + support::sha256HexOfFile(file);
    record.operationID = "import-" + assetID;
    record.destination = scene::SceneProjectMediaDestination::screen;
    record.screenTarget =
        scene::SceneDeviceScreenTarget{instanceID, deviceID, kScreenSlot, presentation};
    record.importedSettings = media;
    record.previousRevision = 1;
    record.revision = 2;
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    document = scene::SceneBackgroundAssetProjection::replacing(record, document);
}

// The project package, made once: the workspace template as a project made from it is, 12 s long,
// with a camera clip swinging round the devices over its length, the shipped "energy" wallpaper on
// the laptop's screen and a 4K video on the tablet's.
class OpenedProjectSource {
public:
    OpenedProjectSource() {
        const fs::path resources = fs::path(MIREL_SOURCE_DIR) / "Resources";
        package_ = folder_.path() / (std::string(kOpenedProjectID) + ".mirel");
        fs::create_directories(package_ / "Assets");
        scene::SceneDocument document = scene::SceneDocumentCodec().decode(
            readWholeFile(resources / "Templates" / "template_project_workspace.mirel" /
                          "project.json"),
            scene::SceneDocumentCodec::IdentityContext::templateProject);
        document.projectID = kOpenedProjectID;
        // The template's record of how a project was made names the template as a resource to
        // fetch, which a project in the library does not need.
        document.metadata.extensionFields.erase("mirel.project.creation");
        document.revision = 2;
        document.canvas.duration = 12;

        const scene::SceneCameraSettings start = scene::SceneCameraProjection::settings(document);
        scene::SceneCameraAnimationClip clip;
        clip.id = "clip_camera_swing";
        clip.targetCameraID = start.id;
        clip.name = "Swing";
        clip.startTime = 0;
        clip.endTime = document.canvas.duration;
        clip.startState = start;
        clip.endState = start;
        clip.endState.rig.orbitRotationDegrees.y += 25;
        clip.motionPayload.timing = scene::SceneMotionTiming::linear();
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);

        addScreenMedia(document, package_,
                       resources / "Wallpapers" / "Images" / "energy" / "energy-01.jpg",
                       "device_primary", "asset_screen_picture",
                       scene::SceneBackgroundMediaKind::image, "public.jpeg");
        const fs::path video = folder_.path() / "ScreenVideo.mp4";
        writeScreenVideo(video, 12);
        addScreenMedia(document, package_, video, "device_2", "asset_screen_video",
                       scene::SceneBackgroundMediaKind::video, "public.mpeg-4");
        support::writeFileAtomically(package_ / "project.json",
                                     scene::SceneDocumentCodec().encode(document));
    }

    // Puts a copy of the package into `library` whose tablet video copy is grown to `bytes` by a
    // trailing MP4 "free" box (the same movie to a demuxer, which steps over the box), its record
    // given the copy's new size and digest, and gives its path there.
    fs::path copyWithScreenVideoGrownInto(const fs::path& library, std::int64_t bytes) const {
        const fs::path copy = copyInto(library);
        scene::SceneDocument document = scene::SceneDocumentCodec().decode(
            readWholeFile(copy / "project.json"),
            scene::SceneDocumentCodec::IdentityContext::libraryProject);
        for (scene::SceneBackgroundAssetRecord record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            if (record.id != "asset_screen_video") {
                continue;
            }
            const fs::path file = copy / record.relativePath;
            const std::uint64_t padding = static_cast<std::uint64_t>(bytes) - fs::file_size(file);
            std::string box(16, '\0');
            box[3] = 1;  // a 32-bit size of 1: the 64-bit size follows the type
            box.replace(4, 4, "free");
            for (int index = 0; index < 8; ++index) {
                box[8 + index] = static_cast<char>((padding >> (56 - 8 * index)) & 0xFF);
            }
            {
                std::ofstream output(file, std::ios::binary | std::ios::app);
                output.write(box.data(), static_cast<std::streamsize>(box.size()));
                const std::string block(1 << 20, '\x5a');
                for (std::uint64_t left = padding - box.size(); left > 0;) {
                    const auto count = std::min<std::uint64_t>(left, block.size());
                    output.write(block.data(), static_cast<std::streamsize>(count));
                    left -= count;
                }
                if (!output.flush()) {
                    throw std::runtime_error("the grown screen video could not be written");
                }
            }
            record.byteCount = bytes;
            record.sha256 = "sha256:" + support::sha256HexOfFile(file);
            document = scene::SceneBackgroundAssetProjection::replacing(record, document);
        }
        support::writeFileAtomically(copy / "project.json",
                                     scene::SceneDocumentCodec().encode(document));
        return copy;
    }

    // Puts a copy of the package into `library` and gives its path there.
    fs::path copyInto(const fs::path& library) const {
        const fs::path copy = library / package_.filename();
        if (!fs::exists(copy)) {
            fs::copy(package_, copy, fs::copy_options::recursive);
        }
        return copy;
    }

private:
    bench::ScratchFolder folder_;
    fs::path package_;
};

// The performance trace of one start: each mark's times and each span's (start, duration), in
// milliseconds from the start of the process.
struct OpeningTrace {
    std::map<std::string, std::vector<double>> marks;
    std::map<std::string, std::vector<std::pair<double, double>>> spans;

    static OpeningTrace read(const fs::path& file, LaunchClock::time_point started) {
        OpeningTrace trace;
        const double origin = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch())
                .count());
        std::istringstream lines(readWholeFile(file));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name;
            double first = 0;
            double second = 0;
            if (!(fields >> name >> first)) {
                continue;
            }
            const double at = (first - origin) / 1e6;
            if (fields >> second) {
                trace.spans[name].emplace_back(at, second / 1e6);
            } else {
                trace.marks[name].push_back(at);
            }
        }
        return trace;
    }

    std::optional<double> firstMark(const std::string& name) const {
        return firstMarkAfter(name, -std::numeric_limits<double>::infinity());
    }
    // The first mark of `name` at or after `from`.
    std::optional<double> firstMarkAfter(const std::string& name, double from) const {
        std::optional<double> first;
        if (const auto found = marks.find(name); found != marks.end()) {
            for (const double at : found->second) {
                if (at >= from && (!first || at < *first)) {
                    first = at;
                }
            }
        }
        return first;
    }
    // The end of the first span of `name` that starts at or after `from`.
    std::optional<double> firstSpanEndAfter(const std::string& name, double from) const {
        std::optional<std::pair<double, double>> first;
        if (const auto found = spans.find(name); found != spans.end()) {
            for (const auto& span : found->second) {
                if (span.first >= from && (!first || span.first < first->first)) {
                    first = span;
                }
            }
        }
        return first ? std::optional(first->first + first->second) : std::nullopt;
    }
    // The latest end of the spans of `name` that end before `until`.
    double lastSpanEnd(const std::string& name, double until) const {
        double latest = 0;
        if (const auto found = spans.find(name); found != spans.end()) {
            for (const auto& [at, length] : found->second) {
                if (at + length <= until) {
                    latest = std::max(latest, at + length);
                }
            }
        }
        return latest;
    }
    // The summed length of the spans of `name` that begin in [from, until).
    double spanTotal(const std::string& name, double from, double until) const {
        double total = 0;
        if (const auto found = spans.find(name); found != spans.end()) {
            for (const auto& [at, length] : found->second) {
                if (at >= from && at < until) {
                    total += length;
                }
            }
        }
        return total;
    }
    // The longest of the spans of `name` that overlap [from, until).
    double longestSpan(const std::string& name, double from, double until) const {
        double longest = 0;
        if (const auto found = spans.find(name); found != spans.end()) {
            for (const auto& [at, length] : found->second) {
                if (at < until && at + length > from) {
                    longest = std::max(longest, length);
                }
            }
        }
        return longest;
    }
};

struct Stage {
    bench::VirtualDisplay display;
    OpenedProjectSource project;
    // A second X server with a window manager, made for the benchmark that compares the two.
    std::unique_ptr<bench::VirtualDisplay> managed;

    bench::VirtualDisplay& managedDisplay() {
        if (!managed) {
            managed = std::make_unique<bench::VirtualDisplay>(true);
        }
        return *managed;
    }
};

Stage& stage() {
    static Stage made;
    return made;
}

std::string executable() {
    return bench::launchedExecutable(MIREL_EXECUTABLE);
}

// Another build of the executable opened in each iteration beside it, or empty
// ($MIREL_BENCH_BASELINE_EXECUTABLE: an earlier build, to compare the two in one run).
std::string baselineExecutable() {
    const char* baseline = std::getenv("MIREL_BENCH_BASELINE_EXECUTABLE");
    return baseline != nullptr ? std::string(baseline) : std::string();
}

// Waits until the trace `file` names `mark` (or the process ends, or the limit passes); with
// `after` (a start's time point and a time from it in milliseconds), a mark or a span's start at
// or after that time.
bool waitForMark(const fs::path& file, const std::string& mark, ChildProcess& process,
                 std::optional<std::pair<LaunchClock::time_point, double>> after = std::nullopt) {
    const auto deadline = LaunchClock::now() + kOpeningLimit;
    const std::string needle = mark + " ";
    while (LaunchClock::now() < deadline) {
        if (readWholeFile(file).find(needle) != std::string::npos && (!after || [&] {
                const OpeningTrace trace = OpeningTrace::read(file, after->first);
                return trace.firstMarkAfter(mark, after->second) ||
                       trace.firstSpanEndAfter(mark, after->second);
            }())) {
            return true;
        }
        if (process.hasExited()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The start to the dashboard window's map in `home`.
std::optional<double> dashboardMapMilliseconds(const bench::LaunchHome& home) {
    Stage& s = stage();
    s.display.forgetEvents();
    std::set<xcb_window_t> known;
    const auto start = LaunchClock::now();
    ChildProcess app({executable()}, home.environment(s.display.name()));
    const auto mapped = s.display.waitForNewWindow(known);
    if (!mapped) {
        return std::nullopt;
    }
    return bench::launchMilliseconds(*mapped - start);
}

// With $MIREL_BENCH_KEEP_TRACES naming a folder, a copy of each start's trace goes there, its
// first line the start's time on the trace's clock (to read where an opening's time went). The
// copies are named by this process's id and their order in it, so two runs into one folder (idle,
// then beside busy loops) keep each other's copies.
void keepTrace(const fs::path& file, LaunchClock::time_point started) {
    const char* folder = std::getenv("MIREL_BENCH_KEEP_TRACES");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    static int kept = 0;
    fs::create_directories(folder);
    std::ofstream copy(fs::path(folder) / ("trace-" + std::to_string(getpid()) + "-" +
                                           std::to_string(kept++) + ".txt"));
    copy << "bench.started "
         << std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count()
         << '\n'
         << readWholeFile(file);
}

// A start with the project's package in `home`, to its first frame showing the devices; the
// process keeps running in `running` for what follows.
struct OpenedStart {
    std::unique_ptr<ChildProcess> running;
    fs::path traceFile;
    LaunchClock::time_point started;
    xcb_window_t workspaceWindow = 0;
    double devicesMilliseconds = 0;
    // From the start: the click on the project's card (0 when opened by its path).
    double clickedAt = 0;
};

// On `display`, or without one on the benchmark's bare X server.
std::optional<OpenedStart> openProject(const bench::LaunchHome& home, int run,
                                       const std::string& program = executable(),
                                       bench::VirtualDisplay* on = nullptr) {
    Stage& s = stage();
    bench::VirtualDisplay& display = on != nullptr ? *on : s.display;
    const fs::path package = s.project.copyInto(home.library());
    OpenedStart opened;
    opened.traceFile = home.root() / ("trace-" + std::to_string(run) + ".txt");
    fs::remove(opened.traceFile);
    display.forgetEvents();
    opened.started = LaunchClock::now();
    opened.running = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, package.string()},
        home.environment(display.name(), {"MIREL_TRACE_FILE=" + opened.traceFile.string()}));
    if (!waitForMark(opened.traceFile, "canvas.frame.devices", *opened.running)) {
        return std::nullopt;
    }
    // The dashboard maps first, the workspace window after it.
    std::set<xcb_window_t> known;
    if (display.waitForNewWindow(known) && display.waitForNewWindow(known)) {
        opened.workspaceWindow = display.lastWindow();
    }
    // The loading overlay over the canvas goes once the scene has settled (and not before a
    // minimum time): the devices show when both the frame and the overlay's end have come.
    if (!waitForMark(opened.traceFile, "canvas.loading.ended", *opened.running)) {
        return std::nullopt;
    }
    keepTrace(opened.traceFile, opened.started);
    const OpeningTrace trace = OpeningTrace::read(opened.traceFile, opened.started);
    opened.devicesMilliseconds = std::max(*trace.firstMark("canvas.frame.devices"),
                                          *trace.firstMark("canvas.loading.ended"));
    return opened;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Per-iteration figures, reported as counters at the end.
class OpeningFigures {
public:
    void add(const std::string& name, double value) { values_[name].push_back(value); }

    // Every figure's median, and the min and max of those named in `spreads`.
    void report(benchmark::State& state, const std::vector<std::string>& spreads) const {
        for (const auto& [name, values] : values_) {
            state.counters[name] = median(values);
        }
        for (const std::string& spread : spreads) {
            if (const auto found = values_.find(spread); found != values_.end()) {
                state.counters[spread + "_min"] =
                    *std::min_element(found->second.begin(), found->second.end());
                state.counters[spread + "_max"] =
                    *std::max_element(found->second.begin(), found->second.end());
            }
        }
    }

private:
    std::map<std::string, std::vector<double>> values_;
};

// The longest turn from the opened project's document to its devices on screen: the workspace's
// opening without the launch's turns before it (the dashboard's, the interface texts').
double workspaceOpeningTurn(const OpeningTrace& trace, double devices) {
    return trace.longestSpan("turn", trace.firstMark("document.opened").value_or(0), devices);
}

// The split of one opening: when each step ended, from the start of the process.
void addOpeningSplit(OpeningFigures& figures, const OpeningTrace& trace, double devices) {
    for (const auto& [mark, counter] : std::vector<std::pair<std::string, std::string>>{
             {"process.main", "at_process_main"},
             {"app.composed", "at_app_composed"},
             {"document.opened", "at_document"},
             {"session.made", "at_session"},
             {"canvas.frame.first", "at_first_frame"},
             {"canvas.frame.devices", "at_devices_frame"},
             {"canvas.loading.ended", "at_loading_ended"}}) {
        if (const auto at = trace.firstMark(mark)) {
            figures.add(counter, *at);
        }
    }
    if (const auto read = trace.spans.find("document.read");
        read != trace.spans.end() && !read->second.empty()) {
        figures.add("at_document_read_start", read->second.front().first);
        figures.add("document_read_ms", read->second.front().second);
    }
    figures.add("at_view", trace.lastSpanEnd("workspace.view.build", devices));
    figures.add("at_canvas_area", trace.lastSpanEnd("canvas.area.make", devices));
    figures.add("canvas_area_ms", trace.spanTotal("canvas.area.make", 0, devices));
    figures.add("view_build_ms", trace.spanTotal("workspace.view.build", 0, devices));
    // The parts of the view's build: the view itself, the editors attached to it, the canvas's
    // preparation and the view put in the window.
    for (const char* part : {"make", "attach", "prepare", "place"}) {
        figures.add(std::string("view_") + part + "_ms",
                    trace.spanTotal(std::string("workspace.view.") + part, 0, devices));
    }
    figures.add("rendering_probe_ms", trace.spanTotal("renderer.probe", 0, devices));
    figures.add("at_catalog_index", trace.lastSpanEnd("catalog.index", devices));
    figures.add("at_device_models", trace.lastSpanEnd("device.model.load", devices));
    if (const auto installed = trace.marks.find("device.model.installed");
        installed != trace.marks.end()) {
        figures.add("at_device_models_installed",
                    *std::max_element(installed->second.begin(), installed->second.end()));
    }
    figures.add("shader_builds_ms", trace.spanTotal("shader.build", 0, devices));
    figures.add("renderer_create_ms", trace.spanTotal("renderer.create", 0, devices));
    figures.add("frames_render_ms", trace.spanTotal("canvas.frame.render", 0, devices));
    figures.add("longest_turn_ms", trace.longestSpan("turn", 0, devices));
    // From the project's document read to its devices (the launch's own turns left out).
    figures.add("workspace_longest_turn_ms", workspaceOpeningTurn(trace, devices));
    // Loading the program before `main` (no event loop can run then), beside the turns.
    figures.add("process_load_ms", trace.spanTotal("process.load", -1000, devices));
}

void measureOpening(benchmark::State& state, bool freshHome) {
    std::unique_ptr<bench::LaunchHome> home;
    std::unique_ptr<bench::LaunchHome> baselineHome;
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        if (freshHome || !home) {
            home = std::make_unique<bench::LaunchHome>();
        }
        std::optional<OpenedStart> opened = openProject(*home, run++);
        if (!opened) {
            state.SkipWithError("the opened project's devices were never drawn");
            return;
        }
        opened->running.reset();
        const OpeningTrace trace = OpeningTrace::read(opened->traceFile, opened->started);
        const std::optional<double> dashboard = dashboardMapMilliseconds(*home);
        if (!dashboard) {
            state.SkipWithError("the dashboard window was never mapped");
            return;
        }
        figures.add("devices_ms", opened->devicesMilliseconds);
        figures.add("dashboard_map_ms", *dashboard);
        figures.add("ratio", opened->devicesMilliseconds / *dashboard);
        if (const std::string baseline = baselineExecutable(); !baseline.empty()) {
            if (freshHome || !baselineHome) {
                baselineHome = std::make_unique<bench::LaunchHome>();
            }
            std::optional<OpenedStart> earlier = openProject(*baselineHome, run++, baseline);
            if (!earlier) {
                state.SkipWithError("the baseline's devices were never drawn");
                return;
            }
            earlier->running.reset();
            const OpeningTrace earlierTrace =
                OpeningTrace::read(earlier->traceFile, earlier->started);
            figures.add("baseline_devices_ms", earlier->devicesMilliseconds);
            figures.add("baseline_longest_turn_ms",
                        earlierTrace.longestSpan("turn", 0, earlier->devicesMilliseconds));
            figures.add("baseline_ratio",
                        opened->devicesMilliseconds / earlier->devicesMilliseconds);
        }
        addOpeningSplit(figures, trace, opened->devicesMilliseconds);
        state.SetIterationTime(opened->devicesMilliseconds / 1000.0);
    }
    figures.report(state, {"devices_ms", "baseline_devices_ms", "longest_turn_ms"});
}

void BM_OpenProjectFreshHome(benchmark::State& state) {
    measureOpening(state, true);
}

void BM_OpenProjectAgain(benchmark::State& state) {
    measureOpening(state, false);
}

// A start with no project, to the dashboard's first paint and a second after it (what the start
// still does once the window shows), in a new home each time or in one home warmed by the start
// before it: the longest turn until the paint and over the whole stretch.
void measureDashboardStart(benchmark::State& state, bool freshHome) {
    std::unique_ptr<bench::LaunchHome> home;
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        if (freshHome || !home) {
            home = std::make_unique<bench::LaunchHome>();
        }
        const fs::path traceFile =
            home->root() / ("trace-dashboard-" + std::to_string(run++) + ".txt");
        fs::remove(traceFile);
        Stage& s = stage();
        s.display.forgetEvents();
        const auto started = LaunchClock::now();
        ChildProcess app({executable()}, home->environment(s.display.name(), {"MIREL_TRACE_FILE=" +
                                                                              traceFile.string()}));
        if (!waitForMark(traceFile, "dashboard.painted", app)) {
            state.SkipWithError("the dashboard was never painted");
            return;
        }
        const double painted =
            *OpeningTrace::read(traceFile, started).firstMark("dashboard.painted");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double ended = bench::launchMilliseconds(LaunchClock::now() - started);
        keepTrace(traceFile, started);
        const OpeningTrace trace = OpeningTrace::read(traceFile, started);
        figures.add("painted_ms", painted);
        figures.add("longest_turn_to_paint_ms", trace.longestSpan("turn", 0, painted));
        figures.add("longest_turn_ms", trace.longestSpan("turn", 0, ended));
        figures.add("process_load_ms", trace.spanTotal("process.load", -1000, ended));
        state.SetIterationTime(painted / 1000.0);
    }
    figures.report(state, {"longest_turn_ms"});
}

void BM_StartToDashboardFreshHome(benchmark::State& state) {
    measureDashboardStart(state, true);
}

void BM_StartToDashboardAgain(benchmark::State& state) {
    measureDashboardStart(state, false);
}

// The project opened, Space on its window starts the playback and the screen video plays for
// 10 s; the longest main-thread turn of those 10 s beside the longest canvas frame render.
void BM_PlayScreenVideo(benchmark::State& state) {
    bench::LaunchHome home;
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        std::optional<OpenedStart> opened = openProject(home, run++);
        if (!opened || opened->workspaceWindow == 0) {
            state.SkipWithError("the opened project's window or devices never showed");
            return;
        }
        // The loading overlay goes a moment after the first frame; Space then reaches the
        // workspace's playback command once the full-quality frame is drawn too.
        if (!waitForMark(opened->traceFile, "canvas.frame.refined", *opened->running)) {
            state.SkipWithError("the opened project's full-quality frame never showed");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const double pressed = bench::launchMilliseconds(LaunchClock::now() - opened->started);
        stage().display.pressKey(opened->workspaceWindow, kKeysymSpace);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double ended = bench::launchMilliseconds(LaunchClock::now() - opened->started);
        opened->running.reset();
        // Kept again, now with the playback's turns.
        keepTrace(opened->traceFile, opened->started);
        const OpeningTrace trace = OpeningTrace::read(opened->traceFile, opened->started);
        const auto& renders = trace.spans.at("canvas.frame.render");
        const double frames = static_cast<double>(
            std::count_if(renders.begin(), renders.end(),
                          [&](const auto& span) { return span.first >= pressed; }));
        if (frames < 20) {
            state.SkipWithError("the canvas did not play (too few frames after Space)");
            return;
        }
        const double longest = trace.longestSpan("turn", pressed, ended);
        figures.add("longest_turn_ms", longest);
        figures.add("frames_drawn", frames);
        figures.add("longest_frame_render_ms",
                    trace.longestSpan("canvas.frame.render", pressed, ended));
        state.SetIterationTime(longest / 1000.0);
    }
    figures.report(state, {"longest_turn_ms"});
}

// Bytes the process `pid` has read through read(2) and its kin so far (/proc/<pid>/io "rchar").
std::optional<double> processReadBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

// The two projects alike but for the size of the tablet's video copy, opened alternately, each
// in a home of its own; the figures are pairs of one run, so the machine's load weighs on both.
void BM_OpenProjectWithBigScreenCopy(benchmark::State& state) {
    constexpr std::int64_t kBigCopy = 1536LL << 20;
    const bench::LaunchHome smallHome;
    const bench::LaunchHome bigHome;
    const fs::path small = stage().project.copyInto(smallHome.library());
    stage().project.copyWithScreenVideoGrownInto(bigHome.library(), kBigCopy);
    std::int64_t smallCopy = 0;
    for (const auto& entry : fs::recursive_directory_iterator(small / "Assets")) {
        if (entry.path().stem() == "asset_screen_video") {
            smallCopy = static_cast<std::int64_t>(entry.file_size());
        }
    }
    const double grownBytes = static_cast<double>(kBigCopy - smallCopy);
    OpeningFigures figures;
    int run = 0;
    bool isFirst = true;
    for (auto _ : state) {
        // The start to its devices, and what it read until the check of its copies ended.
        const auto opening =
            [&](const bench::LaunchHome& home) -> std::optional<std::pair<double, double>> {
            std::optional<OpenedStart> opened = openProject(home, run++);
            if (!opened || !waitForMark(opened->traceFile, "media.check.ended", *opened->running)) {
                return std::nullopt;
            }
            const std::optional<double> read = processReadBytes(opened->running->pid());
            if (!read) {
                return std::nullopt;
            }
            return std::pair(opened->devicesMilliseconds, *read);
        };
        const auto smallOpening = opening(smallHome);
        const auto bigOpening = opening(bigHome);
        if (!smallOpening || !bigOpening) {
            state.SkipWithError("an opened project's devices or its media check never showed");
            return;
        }
        figures.add("small_devices_ms", smallOpening->first);
        figures.add("big_devices_ms", bigOpening->first);
        figures.add("big_over_small", bigOpening->first / smallOpening->first);
        figures.add(isFirst ? "copy_reads_first_open" : "copy_reads_next_open",
                    (bigOpening->second - smallOpening->second) / grownBytes);
        isFirst = false;
        state.SetIterationTime(bigOpening->first / 1000.0);
    }
    figures.report(state, {"big_over_small"});
}

// A start without a path in `home`: the dashboard shows the library's projects, and a click on
// the first project card opens it. The clock runs from the click to the devices on screen (as
// for `openProject`, the later of their frame and the loading overlay's end); the process keeps
// running for what follows.
std::optional<OpenedStart> openProjectFromCard(const bench::LaunchHome& home, int run);
std::optional<double> anchorTypingTurn(const bench::LaunchHome& home, int run);

// The same project opened by its path and from its card, each with its small and its 1.5 GiB
// tablet video copy, in four homes of their own and alternately in each iteration, so that the
// machine's load weighs on all four: the big over the small for each way
// (`card_big_over_small`, target at most 1.2, beside `path_big_over_small`), the card's small
// over the path's small (`card_over_path`: the dashboard's part), and the time from each big
// one's devices to its first video frame (`*_big_video_ms`).
void BM_OpenFromCardWithBigScreenCopy(benchmark::State& state) {
    constexpr std::int64_t kBigCopy = 1536LL << 20;
    const bench::LaunchHome pathSmallHome;
    const bench::LaunchHome pathBigHome;
    const bench::LaunchHome cardSmallHome;
    const bench::LaunchHome cardBigHome;
    stage().project.copyInto(pathSmallHome.library());
    stage().project.copyInto(cardSmallHome.library());
    stage().project.copyWithScreenVideoGrownInto(pathBigHome.library(), kBigCopy);
    stage().project.copyWithScreenVideoGrownInto(cardBigHome.library(), kBigCopy);
    const double grownBytes =
        static_cast<double>(kBigCopy) -
        static_cast<double>(fs::file_size(pathSmallHome.library() /
                                          (std::string(kOpenedProjectID) + ".mirel") / "Assets" /
                                          "Backgrounds" / "asset_screen_video.mp4"));
    OpeningFigures figures;
    int run = 0;
    bool isFirst = true;
    // The devices' time, the first video frame installed after the click or the start, and the
    // longest main-thread turn from the project's opening to its devices.
    struct Timed {
        double devices = 0;
        double video = 0;
        double longestTurn = 0;
        // Bytes the process had read once its devices showed.
        double readBytes = 0;
    };
    const auto timed = [&](std::optional<OpenedStart> opened,
                           double clickedAt) -> std::optional<Timed> {
        if (!opened) {
            return std::nullopt;
        }
        Timed figures;
        figures.devices = opened->devicesMilliseconds;
        figures.readBytes = processReadBytes(opened->running->pid()).value_or(0);
        waitForMark(opened->traceFile, "video.frame.installed", *opened->running);
        const OpeningTrace trace = OpeningTrace::read(opened->traceFile, opened->started);
        figures.video =
            trace.firstMarkAfter("video.frame.installed", clickedAt).value_or(0) - clickedAt;
        figures.longestTurn =
            clickedAt > 0
                ? trace.longestSpan("turn", clickedAt, clickedAt + opened->devicesMilliseconds)
                : workspaceOpeningTurn(trace, opened->devicesMilliseconds);
        return figures;
    };
    for (auto _ : state) {
        const auto pathSmall = timed(openProject(pathSmallHome, run++), 0);
        const auto pathBig = timed(openProject(pathBigHome, run++), 0);
        std::optional<OpenedStart> cardSmallStart = openProjectFromCard(cardSmallHome, run++);
        const double cardSmallClick = cardSmallStart ? cardSmallStart->clickedAt : 0;
        const auto cardSmall = timed(std::move(cardSmallStart), cardSmallClick);
        std::optional<OpenedStart> cardBigStart = openProjectFromCard(cardBigHome, run++);
        const double cardBigClick = cardBigStart ? cardBigStart->clickedAt : 0;
        const auto cardBig = timed(std::move(cardBigStart), cardBigClick);
        if (!pathSmall || !pathBig || !cardSmall || !cardBig) {
            state.SkipWithError("an opened project's devices never showed");
            return;
        }
        figures.add("path_small_devices_ms", pathSmall->devices);
        figures.add("path_big_devices_ms", pathBig->devices);
        figures.add("card_small_devices_ms", cardSmall->devices);
        figures.add("card_big_devices_ms", cardBig->devices);
        figures.add("path_big_over_small", pathBig->devices / pathSmall->devices);
        figures.add("card_big_over_small", cardBig->devices / cardSmall->devices);
        if (isFirst) {
            // The homes' first starts: no copy's digest is known yet, and the workspace's check
            // of the copies reads the big one whole beside the opening.
            figures.add("first_path_big_over_small", pathBig->devices / pathSmall->devices);
            figures.add("first_card_big_over_small", cardBig->devices / cardSmall->devices);
            isFirst = false;
        }
        figures.add("card_small_video_ms", cardSmall->video);
        figures.add("card_big_video_ms", cardBig->video);
        figures.add("path_big_video_ms", pathBig->video);
        figures.add("card_copy_reads", (cardBig->readBytes - cardSmall->readBytes) / grownBytes);
        figures.add("path_copy_reads", (pathBig->readBytes - pathSmall->readBytes) / grownBytes);
        figures.add("path_opening_turn_ms", std::max(pathSmall->longestTurn, pathBig->longestTurn));
        const double cardTurn = std::max(cardSmall->longestTurn, cardBig->longestTurn);
        figures.add("card_opening_turn_ms", cardTurn);
        if (const std::optional<double> anchor = anchorTypingTurn(cardSmallHome, run++)) {
            figures.add("anchor_turn_ms", *anchor);
            figures.add("card_turn_over_anchor", applicationTurnForRatio(cardTurn) / *anchor);
        }
        state.SetIterationTime(cardBig->devices / 1000.0);
    }
    figures.report(state, {"card_big_over_small", "path_big_over_small", "card_opening_turn_ms",
                           "path_opening_turn_ms"});
}

// Runs xdotool on the benchmark's X server (or on `display`): `commands` is its command chain
// (mouse moves, button presses, typing, sleeps), positions relative to the window it names.
void runXdotool(const std::string& commands, const bench::VirtualDisplay* display = nullptr) {
    const std::string command =
        "DISPLAY=" + (display != nullptr ? *display : stage().display).name() + " xdotool " +
        commands;
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("xdotool failed: " + commands);
    }
}

std::string windowArgument(xcb_window_t window) {
    return " --window " + std::to_string(window) + " ";
}

// A point of the workspace window, in its own pixels (the window opens at its default size on the
// benchmark's 1600x1000 screen).
struct WindowPoint {
    int x = 0;
    int y = 0;
};

// Presses the left button at `from`, moves to `to` in `steps` moves about a display frame apart
// and releases it there, as a hand drags.
std::string dragCommands(xcb_window_t window, WindowPoint from, WindowPoint to, int steps) {
    std::string commands = "mousemove" + windowArgument(window) + std::to_string(from.x) + " " +
                           std::to_string(from.y) + " mousedown 1 ";
    for (int step = 1; step <= steps; ++step) {
        const int x = from.x + (to.x - from.x) * step / steps;
        const int y = from.y + (to.y - from.y) * step / steps;
        commands += "sleep 0.016 mousemove" + windowArgument(window) + std::to_string(x) + " " +
                    std::to_string(y) + " ";
    }
    return commands + "sleep 0.05 mouseup 1";
}

std::string clickCommands(xcb_window_t window, WindowPoint at) {
    return "mousemove" + windowArgument(window) + std::to_string(at.x) + " " +
           std::to_string(at.y) + " click 1 ";
}

// The dashboard's first project card, in the dashboard window's own pixels (its default size
// on the benchmark's 1600x1000 screen).
constexpr WindowPoint kFirstProjectCard{415, 748};
// The sidebar's Projects, in the dashboard window's own pixels.
constexpr WindowPoint kProjectsInSidebar{70, 238};

std::optional<OpenedStart> openProjectFromCard(const bench::LaunchHome& home, int run) {
    Stage& s = stage();
    OpenedStart opened;
    opened.traceFile = home.root() / ("trace-card-" + std::to_string(run) + ".txt");
    fs::remove(opened.traceFile);
    s.display.forgetEvents();
    opened.started = LaunchClock::now();
    opened.running = std::make_unique<ChildProcess>(
        std::vector<std::string>{executable()},
        home.environment(s.display.name(), {"MIREL_TRACE_FILE=" + opened.traceFile.string()}));
    std::set<xcb_window_t> known;
    if (!s.display.waitForNewWindow(known)) {
        return std::nullopt;
    }
    const xcb_window_t dashboard = s.display.lastWindow();
    if (!waitForMark(opened.traceFile, "dashboard.content.loaded", *opened.running)) {
        return std::nullopt;
    }
    // The cards painted, and the dashboard's start settled as a person's eye would wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (const char* shot = std::getenv("MIREL_BENCH_DASHBOARD_SHOT"); shot != nullptr) {
        std::system(
            ("DISPLAY=" + s.display.name() + " import -window root '" + shot + "'").c_str());
    }
    opened.clickedAt = bench::launchMilliseconds(LaunchClock::now() - opened.started);
    runXdotool(clickCommands(dashboard, kFirstProjectCard));
    const auto after = std::pair(opened.started, opened.clickedAt);
    if (!waitForMark(opened.traceFile, "canvas.frame.devices", *opened.running, after) ||
        !waitForMark(opened.traceFile, "canvas.loading.ended", *opened.running, after)) {
        return std::nullopt;
    }
    if (s.display.waitForNewWindow(known)) {
        opened.workspaceWindow = s.display.lastWindow();
    }
    keepTrace(opened.traceFile, opened.started);
    const OpeningTrace trace = OpeningTrace::read(opened.traceFile, opened.started);
    opened.devicesMilliseconds =
        std::max(*trace.firstMarkAfter("canvas.frame.devices", opened.clickedAt),
                 *trace.firstMarkAfter("canvas.loading.ended", opened.clickedAt)) -
        opened.clickedAt;
    return opened;
}

// The yardstick of the turns: the smallest Qt window that takes typing, started in `home` on the
// benchmark's X server and typed into as `BM_TypeLabel` types; its longest main-thread turn from
// the typing's start to a moment after its end (the anchor records every turn, however short),
// or nothing when it recorded none.
std::optional<double> anchorTypingTurn(const bench::LaunchHome& home, int run) {
    Stage& s = stage();
    const fs::path traceFile = home.root() / ("trace-anchor-" + std::to_string(run) + ".txt");
    fs::remove(traceFile);
    s.display.forgetEvents();
    const auto started = LaunchClock::now();
    ChildProcess anchor(
        {MIREL_TURN_ANCHOR_WINDOW},
        home.environment(s.display.name(), {"MIREL_TRACE_FILE=" + traceFile.string()}));
    std::set<xcb_window_t> known;
    if (!s.display.waitForNewWindow(known)) {
        return std::nullopt;
    }
    const xcb_window_t window = s.display.lastWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double began = bench::launchMilliseconds(LaunchClock::now() - started);
    runXdotool(clickCommands(window, {320, 200}) + "type --delay 60 'Hello from the launch'");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double ended = bench::launchMilliseconds(LaunchClock::now() - started);
    anchor.end();
    const double longest = OpeningTrace::read(traceFile, started).longestSpan("turn", began, ended);
    return longest > 0 ? std::optional(longest) : std::nullopt;
}

// One gesture of a person editing the opened project: the xdotool commands that prepare it (not
// timed: choosing the editor it happens in; one xdotool chain a line) and those of the gesture,
// and the least number of canvas frames the gesture must cause to count as having reached the
// application.
struct Gesture {
    std::string prepare;
    std::string perform;
    int leastFrames = 0;
    // A trace mark the gesture's result makes once it is on screen (empty: none); the time from
    // the gesture's start to it is reported as `shown_ms`.
    std::string shownMark;
};

// The project opened in a home of its own (each gesture starts from the same project) and
// settled; `gesture(window)` is prepared, performed, and the longest main-thread turn from its
// start to a moment after its end is the iteration's figure.
void measureGesture(benchmark::State& state, const std::function<Gesture(xcb_window_t)>& gesture) {
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        const bench::LaunchHome home;
        std::optional<OpenedStart> opened = openProject(home, run++);
        if (!opened || opened->workspaceWindow == 0) {
            state.SkipWithError("the opened project's window or devices never showed");
            return;
        }
        // The gesture begins once the opened scene's full-quality frame is drawn (in a new home
        // the driver first builds its shaders for it) and the loading overlay's fade has ended.
        if (!waitForMark(opened->traceFile, "canvas.frame.refined", *opened->running)) {
            state.SkipWithError("the opened project's full-quality frame never showed");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const Gesture planned = gesture(opened->workspaceWindow);
        if (!planned.prepare.empty()) {
            // One xdotool chain a line: `type` takes the rest of its chain as the text.
            std::istringstream chains(planned.prepare);
            for (std::string chain; std::getline(chains, chain);) {
                runXdotool(chain);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }
        const double began = bench::launchMilliseconds(LaunchClock::now() - opened->started);
        runXdotool(planned.perform);
        if (!planned.shownMark.empty() &&
            !waitForMark(opened->traceFile, planned.shownMark, *opened->running)) {
            state.SkipWithError("the gesture's result never showed");
            return;
        }
        // The last input's work (a commit, the frame it asks for) runs after the input itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double ended = bench::launchMilliseconds(LaunchClock::now() - opened->started);
        opened->running.reset();
        // Kept again, now with the gesture's turns.
        keepTrace(opened->traceFile, opened->started);
        const OpeningTrace trace = OpeningTrace::read(opened->traceFile, opened->started);
        double frames = 0;
        if (const auto renders = trace.spans.find("canvas.frame.render");
            renders != trace.spans.end()) {
            frames = static_cast<double>(std::count_if(
                renders->second.begin(), renders->second.end(),
                [&](const auto& span) { return span.first >= began && span.first < ended; }));
        }
        if (frames < planned.leastFrames) {
            state.SkipWithError("the gesture did not reach the canvas (too few frames)");
            return;
        }
        const double longest = trace.longestSpan("turn", began, ended);
        figures.add("longest_turn_ms", longest);
        figures.add("frames_drawn", frames);
        figures.add("gesture_ms", ended - began);
        if (const std::optional<double> anchor = anchorTypingTurn(home, run++)) {
            figures.add("anchor_turn_ms", *anchor);
            figures.add("turn_over_anchor", applicationTurnForRatio(longest) / *anchor);
        }
        if (!planned.shownMark.empty()) {
            figures.add("shown_ms", *trace.firstMark(planned.shownMark) - began);
        }
        state.SetIterationTime(longest / 1000.0);
    }
    figures.report(state, {"longest_turn_ms"});
}

// The window's points below are those of its default layout: the canvas on the left, the
// inspector's rail of editors at x 943 and the camera editor shown first.

// The laptop chosen by a click on its keyboard, then dragged across the canvas by its
// move handle's X arrow (a drag on a device not chosen turns the camera about the scene).
void BM_DragDevice(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        return Gesture{clickCommands(window, {560, 440}),
                       dragCommands(window, {650, 476}, {750, 476}, 40),
                       5,
                       {}};
    });
}

// The camera's yaw field focused, then the slider it shows under it dragged.
void BM_DragCameraField(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        return Gesture{clickCommands(window, {1048, 415}),
                       dragCommands(window, {1048, 443}, {1080, 443}, 40),
                       5,
                       {}};
    });
}

// The labels editor chosen and the label above the devices added; its text typed.
void BM_TypeLabel(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        return Gesture{
            clickCommands(window, {943, 312}) + "sleep 0.5 " + clickCommands(window, {1142, 205}),
            "type --delay 60 'Hello from the launch'",
            3,
            {}};
    });
}

// Each editor of the rail chosen in turn, back to the camera's (no canvas frame follows).
void BM_SwitchEditors(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        std::string commands;
        for (const int y : {168, 217, 264, 312, 361, 408, 121}) {
            commands += clickCommands(window, {943, y}) + "sleep 0.3 ";
        }
        return Gesture{"", commands, 0, {}};
    });
}

// The export panel opened with its shortcut, to its first paint on screen.
void BM_OpenExportPanel(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        return Gesture{"", "windowfocus --sync " + std::to_string(window) + " key ctrl+shift+e", 0,
                       "export.panel.painted"};
    });
}

// The export panel's first opening after a person's edits: a device dragged, the camera's yaw
// dragged, a label typed and the playback started and stopped, then Ctrl+Shift+E; beside
// BM_OpenExportPanel, the first opening on the project as it was opened.
void BM_OpenExportPanelAfterEdits(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        const std::string focus = "windowfocus --sync " + std::to_string(window) + " ";
        return Gesture{clickCommands(window, {560, 440}) + "sleep 0.3 " +
                           dragCommands(window, {650, 476}, {750, 476}, 20) + " sleep 0.5 " +
                           clickCommands(window, {1048, 415}) + "sleep 0.3 " +
                           dragCommands(window, {1048, 443}, {1080, 443}, 20) + " sleep 0.5 " +
                           clickCommands(window, {943, 312}) + "sleep 0.5 " +
                           clickCommands(window, {1142, 205}) +
                           "sleep 0.3 type --delay 60 'Edited'\nsleep 0.5 " +
                           clickCommands(window, {300, 300}) + "sleep 0.5 " + focus +
                           "key space sleep 2 " + focus + "key space sleep 1",
                       focus + "key ctrl+shift+e", 0, "export.panel.painted"};
    });
}

// The workspace closed with Ctrl+W: the longest main-thread turn until a moment after the
// window went and the dashboard took its place.
void BM_CloseWorkspace(benchmark::State& state) {
    measureGesture(state, [](xcb_window_t window) {
        return Gesture{"", "windowfocus --sync " + std::to_string(window) + " key ctrl+w", 0, {}};
    });
}

// One start in a home of its own on `display`: the longest main-thread turn of the opening (to
// its devices) and of the closing (Ctrl+W to the dashboard's first paint once the project's
// session has ended: a paint of the dashboard the closed window uncovered comes earlier), and
// the time from Ctrl+W to that paint.
struct OpeningAndClosing {
    double openingTurn = 0;
    double workspaceOpeningTurn = 0;
    double closingTurn = 0;
    double closedToPaint = 0;
};

std::optional<OpeningAndClosing> openAndClose(bench::VirtualDisplay& display, int run) {
    const bench::LaunchHome home;
    std::optional<OpenedStart> opened = openProject(home, run, executable(), &display);
    if (!opened || opened->workspaceWindow == 0 ||
        !waitForMark(opened->traceFile, "canvas.frame.refined", *opened->running)) {
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const double began = bench::launchMilliseconds(LaunchClock::now() - opened->started);
    runXdotool("windowfocus --sync " + std::to_string(opened->workspaceWindow) + " key ctrl+w",
               &display);
    if (!waitForMark(opened->traceFile, "workspace.window.closed", *opened->running,
                     std::pair(opened->started, began))) {
        return std::nullopt;
    }
    const double closed = *OpeningTrace::read(opened->traceFile, opened->started)
                               .firstSpanEndAfter("workspace.window.closed", began);
    if (!waitForMark(opened->traceFile, "dashboard.painted", *opened->running,
                     std::pair(opened->started, closed))) {
        return std::nullopt;
    }
    // The turn that painted is written to the trace as it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    opened->running.reset();
    keepTrace(opened->traceFile, opened->started);
    const OpeningTrace trace = OpeningTrace::read(opened->traceFile, opened->started);
    const double painted = *trace.firstMarkAfter("dashboard.painted", closed);
    return OpeningAndClosing{trace.longestSpan("turn", 0, opened->devicesMilliseconds),
                             workspaceOpeningTurn(trace, opened->devicesMilliseconds),
                             trace.longestSpan("turn", began, painted), painted - began};
}

// The opening and the closing with Ctrl+W on the bare X server and under a window manager
// (openbox), alternately in one run: the longest turn of each (`*_opening_turn_ms` from the start,
// `*_workspace_opening_turn_ms` from the project's document read, `*_closing_turn_ms` from Ctrl+W
// to the dashboard's first paint after the session ended), and the managed over the bare ones.
// Without a window manager installed only the bare figures.
void BM_OpenAndCloseUnderWindowManager(benchmark::State& state) {
    bench::VirtualDisplay& managed = stage().managedDisplay();
    if (!managed.hasWindowManager()) {
        // Without one the figures would be the bare server's alone, under this one's name.
        state.SkipWithError("no window manager to run under (scripts/bootstrap bench installs it)");
        return;
    }
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        const auto bare = openAndClose(stage().display, run++);
        if (!bare) {
            state.SkipWithError("the opening or the closing never showed on the bare X server");
            return;
        }
        figures.add("bare_opening_turn_ms", bare->openingTurn);
        figures.add("bare_workspace_opening_turn_ms", bare->workspaceOpeningTurn);
        figures.add("bare_closing_turn_ms", bare->closingTurn);
        figures.add("bare_closed_to_paint_ms", bare->closedToPaint);
        const auto framed = openAndClose(managed, run++);
        if (!framed) {
            state.SkipWithError("the opening or the closing never showed under the window manager");
            return;
        }
        figures.add("managed_opening_turn_ms", framed->openingTurn);
        figures.add("managed_workspace_opening_turn_ms", framed->workspaceOpeningTurn);
        figures.add("managed_closing_turn_ms", framed->closingTurn);
        figures.add("managed_closed_to_paint_ms", framed->closedToPaint);
        figures.add("managed_over_bare_opening", framed->openingTurn / bare->openingTurn);
        figures.add("managed_over_bare_workspace_opening",
                    framed->workspaceOpeningTurn / bare->workspaceOpeningTurn);
        figures.add("managed_over_bare_closing", framed->closingTurn / bare->closingTurn);
        const double longest = std::max(
            {bare->openingTurn, bare->closingTurn, framed->openingTurn, framed->closingTurn});
        figures.add("longest_turn_ms", longest);
        state.SetIterationTime(longest / 1000.0);
    }
    figures.report(state, {"longest_turn_ms", "bare_opening_turn_ms", "bare_closing_turn_ms",
                           "managed_opening_turn_ms", "managed_closing_turn_ms"});
}

// `count` projects made from the workspace template in `library`, each with its own name and
// edit time and no media.
void writeGeneratedProjects(const fs::path& library, int count) {
    const fs::path resources = fs::path(MIREL_SOURCE_DIR) / "Resources";
    const scene::SceneDocument made = scene::SceneDocumentCodec().decode(
        readWholeFile(resources / "Templates" / "template_project_workspace.mirel" /
                      "project.json"),
        scene::SceneDocumentCodec::IdentityContext::templateProject);
    for (int index = 0; index < count; ++index) {
        scene::SceneDocument document = made;
        document.projectID = "project_page_" + std::to_string(index);
        document.metadata.extensionFields.erase("mirel.project.creation");
        document.metadata.name = "Project " + std::to_string(index);
        document.metadata.updatedAt =
            *support::parseISO8601("2024-05-01T10:00:00Z") + std::chrono::minutes(index);
        document.revision = 1;
        const fs::path package = library / (document.projectID + ".mirel");
        fs::create_directories(package / "Assets");
        support::writeFileAtomically(package / "project.json",
                                     scene::SceneDocumentCodec().encode(document));
    }
}

// The dashboard over a library of 500 projects, its sidebar's Projects chosen by a click: the
// longest main-thread turn from the click until its cards are made and shown (2 s), beside the
// anchor window's while typed into.
void BM_OpenProjectsPage(benchmark::State& state) {
    const bench::LaunchHome home;
    writeGeneratedProjects(home.library(), 500);
    Stage& s = stage();
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        const fs::path traceFile = home.root() / ("trace-page-" + std::to_string(run++) + ".txt");
        fs::remove(traceFile);
        s.display.forgetEvents();
        const auto started = LaunchClock::now();
        ChildProcess app({executable()}, home.environment(s.display.name(), {"MIREL_TRACE_FILE=" +
                                                                             traceFile.string()}));
        std::set<xcb_window_t> known;
        if (!s.display.waitForNewWindow(known) ||
            !waitForMark(traceFile, "dashboard.content.loaded", app)) {
            state.SkipWithError("the dashboard never showed its projects");
            return;
        }
        const xcb_window_t dashboard = s.display.lastWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const double clicked = bench::launchMilliseconds(LaunchClock::now() - started);
        runXdotool(clickCommands(dashboard, kProjectsInSidebar));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double ended = bench::launchMilliseconds(LaunchClock::now() - started);
        app.end();
        keepTrace(traceFile, started);
        const OpeningTrace trace = OpeningTrace::read(traceFile, started);
        if (!trace.firstMarkAfter("dashboard.painted", clicked)) {
            state.SkipWithError("the projects page was never painted");
            return;
        }
        const double longest = trace.longestSpan("turn", clicked, ended);
        figures.add("longest_turn_ms", longest);
        if (const std::optional<double> anchor = anchorTypingTurn(home, run++)) {
            figures.add("anchor_turn_ms", *anchor);
            figures.add("turn_over_anchor", applicationTurnForRatio(longest) / *anchor);
        }
        state.SetIterationTime(longest / 1000.0);
    }
    figures.report(state, {"longest_turn_ms"});
}

BENCHMARK(BM_OpenProjectFreshHome)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProjectAgain)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToDashboardFreshHome)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToDashboardAgain)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProjectWithBigScreenCopy)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFromCardWithBigScreenCopy)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayScreenVideo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragDevice)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLabel)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchEditors)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragCameraField)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExportPanel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExportPanelAfterEdits)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProjectsPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseWorkspace)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndCloseUnderWindowManager)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A start with the package at `package`, outside the home's library, named on the command line
// (`Mirel <package>`: imported into the library as a new project, then opened), to its devices
// on screen and then the end of the workspace's check of the new project's copies once every copy
// landed (a big one is copied after the project opened): the devices' time from the start and
// the bytes the process read by that check's end.
std::optional<std::pair<double, double>> openOutsidePackage(const bench::LaunchHome& home,
                                                            const fs::path& package, int run) {
    Stage& s = stage();
    const fs::path traceFile = home.root() / ("trace-outside-" + std::to_string(run) + ".txt");
    fs::remove(traceFile);
    s.display.forgetEvents();
    const auto started = LaunchClock::now();
    ChildProcess process(
        {executable(), package.string()},
        home.environment(s.display.name(), {"MIREL_TRACE_FILE=" + traceFile.string()}));
    if (!waitForMark(traceFile, "canvas.frame.devices", process) ||
        !waitForMark(traceFile, "canvas.loading.ended", process) ||
        !waitForMark(traceFile, "import.copies.placed", process)) {
        return std::nullopt;
    }
    const auto placed =
        OpeningTrace::read(traceFile, started).firstMark("import.copies.placed").value_or(0);
    if (!waitForMark(traceFile, "media.check.ended", process, std::pair(started, placed))) {
        return std::nullopt;
    }
    const std::optional<double> read = processReadBytes(process.pid());
    keepTrace(traceFile, started);
    const OpeningTrace trace = OpeningTrace::read(traceFile, started);
    const auto frame = trace.firstMark("canvas.frame.devices");
    const auto loaded = trace.firstMark("canvas.loading.ended");
    if (!read || !frame || !loaded) {
        return std::nullopt;
    }
    return std::pair(std::max(*frame, *loaded), *read);
}

// The project and the same project whose tablet video copy is 1.5 GiB, each a package outside
// the library opened by its path, alternately, every start in a new home (a first opening, with
// the import's copy to make): the big one's devices over the small one's (`outside_big_over_small`,
// target at most 1.2) and how many times the process read the grown video until the workspace's
// check of the new project's copies ended (`outside_copy_reads`: 1, the import reading the
// package's file as it copies it, the check finding the copy known).
void BM_OpenOutsidePackageWithBigScreenCopy(benchmark::State& state) {
    constexpr std::int64_t kBigCopy = 1536LL << 20;
    const bench::ScratchFolder outside;
    fs::create_directories(outside.path() / "small");
    fs::create_directories(outside.path() / "big");
    const fs::path small = stage().project.copyInto(outside.path() / "small");
    const fs::path big =
        stage().project.copyWithScreenVideoGrownInto(outside.path() / "big", kBigCopy);
    std::int64_t smallCopy = 0;
    for (const auto& entry : fs::recursive_directory_iterator(small / "Assets")) {
        if (entry.path().stem() == "asset_screen_video") {
            smallCopy = static_cast<std::int64_t>(entry.file_size());
        }
    }
    const double grownBytes = static_cast<double>(kBigCopy - smallCopy);
    OpeningFigures figures;
    int run = 0;
    for (auto _ : state) {
        std::optional<std::pair<double, double>> smallOpening;
        std::optional<std::pair<double, double>> bigOpening;
        {
            const bench::LaunchHome home;
            smallOpening = openOutsidePackage(home, small, run++);
        }
        {
            // The home, with the big project's new copy, goes before the next iteration.
            const bench::LaunchHome home;
            bigOpening = openOutsidePackage(home, big, run++);
        }
        if (!smallOpening || !bigOpening) {
            state.SkipWithError("an outside package's devices or its media check never showed");
            return;
        }
        figures.add("outside_small_devices_ms", smallOpening->first);
        figures.add("outside_big_devices_ms", bigOpening->first);
        figures.add("outside_big_over_small", bigOpening->first / smallOpening->first);
        figures.add("outside_copy_reads", (bigOpening->second - smallOpening->second) / grownBytes);
        state.SetIterationTime(bigOpening->first / 1000.0);
    }
    figures.report(state, {"outside_big_over_small", "outside_copy_reads"});
}

BENCHMARK(BM_OpenOutsidePackageWithBigScreenCopy)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
