/*
 * Starts programs as child processes on a private X server and times how long their windows take
 * to appear. The display starts the server, learns its number through a pipe, connects over xcb
 * and may start a window manager on it. From then on one connection carries the map events, the
 * property queries and the sent key presses, so events queue there until they are waited for or
 * forgotten. LaunchHome supplies the directories and the environment that keep a launched program
 * away from the user's own settings.
 */
#include "LaunchedApplication.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace mirel::bench {

namespace {

constexpr auto kLaunchWindowLimit = std::chrono::seconds(60);
// Optional: when this file is not executable the display runs without a window manager, and
// clientWindow hands back the mapped window unchanged.
constexpr const char* kWindowManager = "/usr/bin/openbox";

// The zero argument creates the atom if it does not exist yet, so a name can be looked up before
// the program that uses it has started. The reply is allocated by xcb and must be freed here.
xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr)
        throw std::runtime_error(std::string("no atom ") + name);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

// arguments[0] must be a path, because posix_spawn does not search PATH. The child gets exactly
// the entries in env and inherits none of ours. A negative outputDescriptor discards its standard
// output.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& env, int outputDescriptor) {
    // These arrays only borrow the strings' storage, which lasts through the spawn call, and both
    // must end in a null pointer.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (outputDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputDescriptor, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (failed != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
}

// Asks with SIGTERM first and checks every 5 ms; after two seconds it sends SIGKILL and blocks
// until the child is reaped. Calling it again, or after hasExited has seen the end, does nothing.
void ChildProcess::end() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    const auto deadline = LaunchClock::now() + std::chrono::seconds(2);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (LaunchClock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(5000);
    }
    // A reaped pid can be given to another process, so it is dropped to keep a later call from
    // signalling a stranger.
    pid_ = -1;
}

// Running out of time only returns false; the child is left running and still has to be ended.
bool ChildProcess::waitForExit(std::chrono::seconds limit) {
    const auto deadline = LaunchClock::now() + limit;
    while (!hasExited()) {
        if (LaunchClock::now() > deadline)
            return false;
        usleep(2000);
    }
    return true;
}

bool ChildProcess::hasExited() {
    if (pid_ <= 0)
        return true;
    int status = 0;
    // Zero means the child is still running. Any other result counts as exited, and the exit
    // status is not kept.
    if (waitpid(pid_, &status, WNOHANG) == 0)
        return false;
    pid_ = -1;
    return true;
}

VirtualDisplay::VirtualDisplay(bool withWindowManager) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        throw std::runtime_error("no pipe for the X server");
    // With -displayfd 1 the server picks a free display and writes its number to standard output,
    // which is the pipe here.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, pipe[1]);
    // Our copy of the write end has to go before reading; while it stayed open, the read below
    // would never see end of file if the server died without writing.
    close(pipe[1]);
    std::string number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(pipe[0]);
    if (number.empty())
        throw std::runtime_error("the X server did not start");
    name_ = ":" + number;
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0)
        throw std::runtime_error("cannot connect to the X server " + name_);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Reports windows mapped directly under the root. It is selected before the window manager or
    // a program starts, so that no map is missed.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    if (withWindowManager && access(kWindowManager, X_OK) == 0)
        startWindowManager();
}

void VirtualDisplay::startWindowManager() {
    const char* home = std::getenv("HOME");
    windowManager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kWindowManager},
        std::vector<std::string>{"DISPLAY=" + name_,
                                 std::string("HOME=") + (home != nullptr ? home : "/tmp"),
                                 "PATH=/usr/bin:/bin"});
    // A window manager that has taken the display names its check window on the root.
    const xcb_atom_t check = internedAtom(connection_, "_NET_SUPPORTING_WM_CHECK");
    const auto deadline = LaunchClock::now() + std::chrono::seconds(20);
    while (!hasProperty(root_, check)) {
        if (windowManager_->hasExited() || LaunchClock::now() > deadline)
            throw std::runtime_error("the window manager did not start");
        usleep(10000);
    }
    // Its own windows' maps are not the application's.
    forgetEvents();
}

bool VirtualDisplay::hasProperty(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 1),
        nullptr);
    const bool found = reply != nullptr && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

// A window manager may wrap a program's window in a frame, and then it is the frame that is mapped
// under the root. This searches breadth first from there for the first window with WM_CLASS, and
// falls back to the window it was given.
xcb_window_t VirtualDisplay::clientWindow(xcb_window_t window) {
    if (!windowManager_)
        return window;
    std::vector<xcb_window_t> pending{window};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        if (hasProperty(pending[next], XCB_ATOM_WM_CLASS))
            return pending[next];
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, pending[next]), nullptr);
        // A window can vanish between the queries; its branch is skipped.
        if (tree == nullptr)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return window;
}

VirtualDisplay::~VirtualDisplay() {
    // The window manager goes while the display still exists; server_ is destroyed after this
    // body, with the other members.
    windowManager_.reset();
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

void VirtualDisplay::forgetEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
}

// Returns when the map of a window not yet in known was heard, and adds that window to known, so
// mapping it again does not count. Empty means the limit passed or the connection broke.
std::optional<LaunchClock::time_point> VirtualDisplay::waitForNewWindow(
    std::set<xcb_window_t>& known) {
    const auto deadline = LaunchClock::now() + kLaunchWindowLimit;
    while (LaunchClock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection_) != 0)
                return std::nullopt;
            // Sleeps only once xcb's own queue is empty, and for at most 100 ms, so the deadline
            // keeps being checked.
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&descriptor, 1, 100);
            continue;
        }
        // Taken before clientWindow, whose round trips to the server would otherwise lengthen the
        // measured time.
        const auto heard = LaunchClock::now();
        bool found = false;
        xcb_window_t lastMapped = 0;
        // The top bit only marks events sent by another client, so it is masked off.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // Menus and tool tips are override-redirect windows, not the window a person waits
            // for.
            if (map->override_redirect == 0 && known.insert(map->window).second) {
                found = true;
                lastMapped = map->window;
            }
        }
        std::free(event);
        if (found) {
            lastWindow_ = clientWindow(lastMapped);
            return heard;
        }
    }
    return std::nullopt;
}

void VirtualDisplay::pressKey(xcb_window_t window, xcb_keysym_t keysym, std::uint16_t modifiers) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (mapping == nullptr)
        throw std::runtime_error("no keyboard mapping from the X server");
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t keycode = 0;
    // The table holds keysyms_per_keycode entries for each keycode in turn. With 7 per keycode and
    // a lowest keycode of 8, a match at index 30 gives 8 + 30 / 7 = 12. The column is ignored, so
    // a shifted symbol finds its key but the caller must pass the modifier.
    for (int index = 0; index < count * mapping->keysyms_per_keycode && keycode == 0; ++index) {
        if (symbols[index] == keysym)
            keycode = static_cast<xcb_keycode_t>(setup->min_keycode +
                                                 index / mapping->keysyms_per_keycode);
    }
    std::free(mapping);
    if (keycode == 0)
        throw std::runtime_error("no key for the keysym");
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = keycode;
        key.time = XCB_CURRENT_TIME;
        key.root = root_;
        key.event = window;
        key.child = XCB_NONE;
        key.state = modifiers;
        key.same_screen = 1;
        xcb_send_event(
            connection_, 0, window,
            type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
            reinterpret_cast<const char*>(&key));
    }
    xcb_flush(connection_);
}

LaunchHome::LaunchHome() {
    for (const char* name : {"data", "cache", "config", "runtime"}) {
        std::filesystem::create_directories(root() / name);
        // The XDG specification requires the runtime directory to be accessible to its owner
        // alone.
        std::filesystem::permissions(root() / name, std::filesystem::perms::owner_all);
    }
    std::filesystem::create_directories(library());
}

std::vector<std::string> LaunchHome::environment(const std::string& display,
                                                 const std::vector<std::string>& extra) const {
    std::vector<std::string> replaced = {
        "DISPLAY=" + display,
        "XDG_DATA_HOME=" + (root() / "data").string(),
        "XDG_CACHE_HOME=" + (root() / "cache").string(),
        "XDG_CONFIG_HOME=" + (root() / "config").string(),
        "XDG_RUNTIME_DIR=" + (root() / "runtime").string(),
        "QT_QPA_PLATFORM=xcb",
        "LANG=en_US.UTF-8",
        "LANGUAGE=",
        "LC_ALL=",
        "MIREL_SERVICE_URL=",
        "MIREL_SERVICE_CLIENT_CREDENTIAL=",
    };
    replaced.insert(replaced.end(), extra.begin(), extra.end());
    std::vector<std::string> env = replaced;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // The name keeps its equals sign, so LANG= does not match LANGUAGE=. An entry without one
        // gives an empty name, which matches everything, and is dropped.
        const auto name = text.substr(0, text.find('=') + 1);
        bool isReplaced = false;
        for (const auto& own : replaced)
            isReplaced = isReplaced || own.compare(0, name.size(), name) == 0;
        if (!isReplaced)
            env.push_back(text);
    }
    return env;
}

// An empty variable counts as unset, so the built path is used.
std::string launchedExecutable(const char* built) {
    const char* other = std::getenv("MIREL_BENCH_EXECUTABLE");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(built);
}

double launchMilliseconds(LaunchClock::duration duration) {
    // Converting to a double keeps the fraction: 1500 microseconds give 1.5.
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace mirel::bench
