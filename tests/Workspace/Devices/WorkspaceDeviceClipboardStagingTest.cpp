#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceScreenMediaControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Repository/MediaTestFiles.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {
namespace {

namespace fs = std::filesystem;

// Points the temporary folder (TMPDIR) at `folder` while it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path& folder)
        : had_(qEnvironmentVariableIsSet("TMPDIR")), previous_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QByteArray::fromStdString(folder.string()));
    }
    ~TemporaryFolderOverride() {
        if (had_)
            qputenv("TMPDIR", previous_);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool had_;
    QByteArray previous_;
};

bool holdsStaging(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(
                WorkspaceDeviceClipboardMedia::kStagingFolderPrefix))
            return true;
    }
    return false;
}

// Whether a staging folder was made and removed under a watched folder, from its inotify events.
class StagingEvents {
public:
    explicit StagingEvents(const fs::path& folder)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor_ >= 0)
            ::inotify_add_watch(descriptor_, folder.c_str(), IN_CREATE | IN_DELETE);
    }
    ~StagingEvents() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    StagingEvents(const StagingEvents&) = delete;
    StagingEvents& operator=(const StagingEvents&) = delete;

    bool watching() const { return descriptor_ >= 0; }
    bool madeAndRemoved() {
        alignas(inotify_event) char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 &&
                    std::string(event->name)
                        .starts_with(WorkspaceDeviceClipboardMedia::kStagingFolderPrefix)) {
                    made_ = made_ || (event->mask & IN_CREATE);
                    removed_ = removed_ || (event->mask & IN_DELETE);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return made_ && removed_;
    }

private:
    int descriptor_;
    bool made_ = false;
    bool removed_ = false;
};

QByteArray pastedPNG() {
    return QByteArray::fromStdString(mirel::testing::media::encodeImage(8, 8, "PNG"));
}

// A staging folder as a process of `identity` leaves it (mkdtemp's `unique` ends the name),
// holding `files`.
fs::path makeStaging(const fs::path& parent, const std::string& identity, const char* unique,
                     std::initializer_list<const char*> files = {"pasted-a.png"}) {
    const fs::path folder =
        parent / (std::string(WorkspaceDeviceClipboardMedia::kStagingFolderPrefix) + identity +
                  "-" + unique);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    for (const char* file : files)
        std::ofstream(folder / file) << "png";
    return folder;
}

TEST(WorkspaceDeviceClipboardStagingTest, AStartRemovesOnlyStagingWhoseMakerIsGone) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path tmp = temporary.path();
    const std::string live = WorkspaceDeviceClipboardMedia::processIdentity();
    ASSERT_FALSE(live.empty());
    // "<boot>-<process namespace>-<time namespace>-<pid>-<start>": this process's, then others
    // made from it.
    const std::size_t lastDash = live.rfind('-');
    const std::string sameProcessOtherStart =
        live.substr(0, lastDash + 1) + std::to_string(std::stoull(live.substr(lastDash + 1)) + 1);
    const std::string earlierBoot = std::string(32, '0') + live.substr(32);
    const std::size_t namespaceEnd = live.find('-', 33);
    const std::string otherNamespace = live.substr(0, 33) + "1" + live.substr(namespaceEnd);

    // What this running process staged is kept, even found by another start.
    TemporaryFolderOverride override(tmp);
    const auto staged = WorkspaceDeviceClipboardMedia::stageImage("png", "png");
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->parent_path().filename().string().rfind(
                  std::string(WorkspaceDeviceClipboardMedia::kStagingFolderPrefix) + live, 0),
              0U);

    // Another running process's staging is kept too: a child waiting on a pipe (no assertion
    // may end the test before the pipe is closed and the child reaped), whose identity
    // is read as stageImage reads its own.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[1]);
        char byte;
        (void)!::read(pipe[0], &byte, 1);
        ::_exit(0);
    }
    ::close(pipe[0]);
    std::string childStat;
    std::getline(std::ifstream("/proc/" + std::to_string(child) + "/stat"), childStat);
    std::istringstream childFields(childStat.substr(childStat.rfind(')') + 1));
    std::string childStart;
    for (int field = 3; field <= 22; ++field)
        childFields >> childStart;
    const fs::path ofARunningProcess =
        makeStaging(tmp,
                    live.substr(0, live.rfind('-', lastDash - 1) + 1) + std::to_string(child) +
                        "-" + childStart,
                    "Rn12Rn");

    const fs::path reused = makeStaging(tmp, sameProcessOtherStart, "Ab12Cd");
    const fs::path ofEarlierBoot = makeStaging(tmp, earlierBoot, "Ef34Gh", {});
    const fs::path ofAnotherNamespace = makeStaging(tmp, otherNamespace, "Ij56Kl");
    const fs::path olderName = tmp / "Mirel-Clipboard-Media-Mn78Op";
    fs::create_directory(olderName);
    // Gone makers, but folders that are not plainly ours.
    const fs::path otherFile =
        makeStaging(tmp, earlierBoot, "Qr90St", {"pasted-a.png", "notes.txt"});
    const fs::path open = makeStaging(tmp, earlierBoot, "Uv12Wx", {});
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    const fs::path withLink = makeStaging(tmp, earlierBoot, "Yz34Ab", {});
    std::ofstream(tmp / "target.png") << "kept";
    fs::create_symlink(tmp / "target.png", withLink / "pasted-link.png");
    fs::create_directory(tmp / "elsewhere");
    const fs::path folderLink =
        tmp / (std::string(WorkspaceDeviceClipboardMedia::kStagingFolderPrefix) + earlierBoot +
               "-Cd56Ef");
    fs::create_directory_symlink(tmp / "elsewhere", folderLink);
    const fs::path foreign = makeStaging(tmp, earlierBoot, "Fo12Fo");
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(WorkspaceDeviceClipboardMedia::removeAbandonedStaging(tmp),
              ::geteuid() == 0 ? 2U : 3U);
    ::close(pipe[1]);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_FALSE(fs::exists(ofEarlierBoot));
    EXPECT_TRUE(fs::exists(*staged));
    for (const fs::path& kept :
         {ofARunningProcess, ofAnotherNamespace, olderName, otherFile, open, withLink})
        EXPECT_TRUE(fs::is_directory(kept)) << kept;
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(foreign / "pasted-a.png"));
    }
    EXPECT_TRUE(fs::exists(otherFile / "pasted-a.png"));
    EXPECT_TRUE(fs::is_symlink(folderLink));
    EXPECT_TRUE(fs::exists(tmp / "target.png"));
    // The bound on the temporary folder's entries holds.
    makeStaging(tmp, sameProcessOtherStart, "Gh78Ij");
    EXPECT_EQ(WorkspaceDeviceClipboardMedia::removeAbandonedStaging(tmp, 0), 0U);
    WorkspaceDeviceClipboardMedia::removeStagedImage(*staged);
}

// The fields of a staging identity ("<boot>-<process namespace>-<time namespace>-<pid>-<start>").
std::vector<std::string> identityFields(const std::string& identity) {
    std::vector<std::string> fields;
    std::istringstream stream(identity);
    for (std::string field; std::getline(stream, field, '-');)
        fields.push_back(field);
    return fields;
}

// A process of this process's process namespace but another time namespace, which shows
// process start times shifted, keeps its staging: its start time as it reads it is not the one
// another namespace reads, and proves nothing.
TEST(WorkspaceDeviceClipboardStagingTest, AStagingOfAProcessInAnotherTimeNamespaceIsKept) {
    mirel::testing::TemporaryDirectory temporary;
    std::vector<std::string> fields =
        identityFields(WorkspaceDeviceClipboardMedia::processIdentity());
    ASSERT_GE(fields.size(), 4U);
    // The child makes a time namespace whose boot time is 1000 s later; its child, the maker,
    // lives in it and tells its process id, start time and time namespace as it reads them.
    int told[2];
    int hold[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        ::close(hold[1]);
        const int offsets = ::unshare(CLONE_NEWTIME) == 0
                                ? ::open("/proc/self/timens_offsets", O_WRONLY | O_CLOEXEC)
                                : -1;
        constexpr char kLater[] = "boottime 1000 0\n";
        if (offsets < 0 || ::write(offsets, kLater, sizeof kLater - 1) < 0)
            ::_exit(1);
        ::close(offsets);
        const pid_t maker = ::fork();
        if (maker == 0) {
            char stat[1024] = {};
            const int file = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
            const ssize_t length = file < 0 ? -1 : ::read(file, stat, sizeof stat - 1);
            char space[256] = {};
            const ssize_t linked = ::readlink("/proc/self/ns/time", space, sizeof space - 1);
            if (length > 0 && linked > 0) {
                (void)!::write(told[1], stat, static_cast<std::size_t>(length));
                (void)!::write(told[1], "\n", 1);
                (void)!::write(told[1], space, static_cast<std::size_t>(linked));
            }
            ::close(told[1]);
            char byte;
            (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(told[1]);
        ::waitpid(maker, nullptr, 0);
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(hold[0]);
    std::string said;
    char buffer[512];
    for (ssize_t count; (count = ::read(told[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(count));
    ::close(told[0]);
    const std::size_t line = said.find('\n');
    fs::path staging;
    if (line != std::string::npos) {
        const std::string stat = said.substr(0, line);
        const std::string space = said.substr(line + 1);
        std::istringstream statFields(stat.substr(stat.rfind(')') + 1));
        std::string start;
        for (int field = 3; field <= 22; ++field)
            statFields >> start;
        // Named as stageImage names it there: the maker's process id and start time, and its
        // time namespace where the name carries one.
        fields[fields.size() - 2] = stat.substr(0, stat.find(' '));
        fields[fields.size() - 1] = start;
        if (fields.size() == 5)
            fields[2] = space.substr(space.find('[') + 1, space.rfind(']') - space.find('[') - 1);
        std::string identity = fields[0];
        for (std::size_t index = 1; index < fields.size(); ++index)
            identity += "-" + fields[index];
        staging = makeStaging(temporary.path(), identity, "Tn12Tn");
        WorkspaceDeviceClipboardMedia::removeAbandonedStaging(temporary.path());
    }
    const bool kept = !staging.empty() && fs::exists(staging / "pasted-a.png");
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (line == std::string::npos)
        GTEST_SKIP() << "no time namespace can be made here";
    EXPECT_TRUE(kept) << staging;
}

// A picture pasted on a device screen whose workspace closed while it was staged is removed,
// not left behind in the temporary folder.
TEST(WorkspaceDeviceClipboardStagingTest, APictureStagedAfterItsModelWentIsRemoved) {
    mirel::testing::TemporaryDirectory temporary;
    StagingEvents events(temporary.path());
    ASSERT_TRUE(events.watching());
    auto workspace = std::make_unique<DevicesTestWorkspace>();
    auto section = std::make_unique<WorkspaceDeviceInspectorSection>(*workspace->devices, false);
    auto* controls = section->findChild<WorkspaceDeviceScreenMediaControls*>();
    ASSERT_NE(controls, nullptr);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pastedPNG());
    QGuiApplication::clipboard()->setMimeData(data);
    // Read by the staging on its worker: held until the end.
    TemporaryFolderOverride override(temporary.path());
    controls->pasteImage();
    // The model goes at once, before the staging's result reaches the window thread.
    section.reset();
    workspace->session.reset();

    EXPECT_TRUE(waitUntil([&] { return events.madeAndRemoved(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(holdsStaging(temporary.path()));
}

// A picture pasted on the selected device's screen, whose selection went while the picture was
// staged, is removed rather than left behind.
TEST(WorkspaceDeviceClipboardStagingTest, APictureStagedAfterTheSelectionWentIsRemoved) {
    mirel::testing::TemporaryDirectory temporary;
    StagingEvents events(temporary.path());
    ASSERT_TRUE(events.watching());
    DevicesTestWorkspace workspace;
    workspace.model().select("device_a");
    WorkspaceDeviceScreenMediaDropZone screen(workspace.model(), nullptr);
    auto* zone = screen.findChild<WorkspaceMediaDropZone*>();
    ASSERT_NE(zone, nullptr);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(zone, &focus);
    QMimeData data;
    data.setData(QStringLiteral("image/png"), pastedPNG());
    TemporaryFolderOverride override(temporary.path());
    ASSERT_TRUE(zone->pasteMediaIfHovering(&data));
    workspace.model().clearSelectionFromCanvasBackground();
    ASSERT_FALSE(workspace.model().selectedDevice());

    EXPECT_TRUE(waitUntil([&] { return events.madeAndRemoved(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(holdsStaging(temporary.path()));
}

}  // namespace
}  // namespace mirel::workspace::testing
