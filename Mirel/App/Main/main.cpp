// The program entry of Mirel: keeps one running instance per user, builds the composition root
// and runs the event loop. The command line holds no options, only paths of project packages to
// open; a second start hands them to the running instance and exits.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/App/Launch/DesktopLanguage.h"
#include "Mirel/App/Launch/MainThreadTurnTrace.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"
#include "Mirel/App/Launch/SessionBusAccessibility.h"
#include "Mirel/App/Launch/SingleInstanceChannel.h"
#include "Mirel/App/Launch/TerminationSignals.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Windows/StartupFailureReason.h"
#include "Mirel/Engine/GL/DriverShaderCacheMarker.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/ProcessMemorySettings.h"
#include "Mirel/Support/ThreadReaper.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"

namespace {

using mirel::app::SingleInstanceChannel;

constexpr int kUsageExitCode = 64;
// The helpers are this very executable (the same file even if an update replaced it since),
// which they must be to read the rehearsals it sends.
constexpr const char* kWarmUpHelperExecutable = "/proc/self/exe";

void showStartupFailureText(const QString& detail, const QString& action) {
    QMessageBox alert(QMessageBox::Critical, mirel::widgets::localized("app.startup.failedTitle"),
                      detail);
    alert.setInformativeText(action);
    alert.exec();
}

void showStartupFailure(const QString& detail, const char* actionKey) {
    showStartupFailureText(detail, mirel::widgets::localized(actionKey));
}

// Claims the single instance for this user, or hands `paths` to the running instance.
std::optional<SingleInstanceChannel::ClaimOrForward> claimOrForward(
    const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> forwarded;
    for (const auto& path : paths) {
        forwarded.push_back(path.string());
    }
    try {
        return SingleInstanceChannel::claimOrForward(mirel::support::runtimeDirectory(), forwarded,
                                                     std::chrono::seconds(10));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Mirel cannot use its runtime folder: %s\n", failure.what());
        return std::nullopt;
    }
}

// The exit status of a start that found another instance running.
int forwardedExitStatus(SingleInstanceChannel::ForwardOutcome outcome) {
    switch (outcome) {
        case SingleInstanceChannel::ForwardOutcome::accepted:
        case SingleInstanceChannel::ForwardOutcome::refused:
            return 0;  // the running instance has them (and says so if it refused them)
        case SingleInstanceChannel::ForwardOutcome::noRunningInstance:
        case SingleInstanceChannel::ForwardOutcome::failed:
            break;
    }
    std::fprintf(stderr, "Mirel is already running but did not answer.\n");
    return 1;
}

// Adds the package path an argument names to `paths`. An empty argument (a launcher's empty file
// field) or one that names no path is left out with a log line.
void addPackagePath(std::vector<std::filesystem::path>& paths, const std::string& argument) {
    if (argument.empty()) {
        mirel::support::log(mirel::support::LogLevel::warning, "app",
                            "an empty path argument is ignored");
        return;
    }
    try {
        paths.push_back(std::filesystem::absolute(argument).lexically_normal());
    } catch (const std::exception& failure) {
        mirel::support::log(mirel::support::LogLevel::warning, "app",
                            "the path argument \"" + argument + "\" is ignored: " + failure.what());
    }
}

// Builds the composition root on the activated library, or shows why it cannot be built and
// returns false.
bool composeApplication(std::unique_ptr<mirel::app::MirelApp>& root,
                        mirel::app::MirelProjectLibraryComposition::StartupActivation& library) {
    try {
        root = std::make_unique<mirel::app::MirelApp>(mirel::app::MirelMenuCommandBridge::shared(),
                                                      library.take());
        return true;
    } catch (const mirel::support::FileOperationFailure& failure) {
        // A folder Mirel keeps (the library's, its caches', its conversations') that cannot be
        // prepared: named by its path, not taken for the library.
        showStartupFailure(
            mirel::widgets::localized("app.startup.folderUnavailable",
                                      {{"path", failure.path().string()},
                                       {"reason", mirel::app::startupFailureReason(failure)}}),
            "app.startup.folderUnavailableAction");
    } catch (const mirel::settings::ProjectLibraryLocationFailure& failure) {
        // No library could be activated: the failure's sentence, and what to do about it.
        using Code = mirel::settings::ProjectLibraryLocationFailure::Code;
        const QString action =
            failure.code == Code::activeDirectoryUnavailable && failure.suggestedAction
                ? mirel::widgets::localizedSentence(*failure.suggestedAction)
                : mirel::widgets::localized(
                      "app.startup.librarySettingsAction",
                      {{"path", QString::fromStdString(
                                    mirel::settings::FileProjectLibraryLocationStore::defaultFile()
                                        .string())}});
        showStartupFailureText(mirel::widgets::localizedSentence(failure.message), action);
    } catch (const mirel::account::AccountFailure& failure) {
        // The service address or credential given to this build is not usable.
        showStartupFailure(mirel::widgets::localized(
                               "app.startup.accountServiceInvalid",
                               {{"reason", mirel::widgets::localizedSentence(failure.message)}}),
                           "app.startup.accountServiceInvalidAction");
    }
    return false;
}

// In a new home (no driver's shader cache known filled) the first renderer's warm-up draws in
// helper processes, whose start (loading this large executable, making a driver context) takes
// hundreds of milliseconds: started now, on the thread they end with, they are ready when the
// first frame is planned. Those no renderer takes are stopped a while later. Only a start that
// opens a project at once starts them: one that shows the dashboard alone would hold a dozen
// idle driver processes for nothing, and its first project starts its own as the canvas is made.
void startWarmUpHelpersForANewHome(const std::vector<std::filesystem::path>& paths) {
    if (!paths.empty() && mirel::engine::DriverShaderCacheMarker::noneInCachesFolder()) {
        const mirel::support::PerformanceTraceSpan traced("app.warmup.helpers");
        mirel::engine::startWarmUpHelpersAhead(
            kWarmUpHelperExecutable, mirel::engine::warmUpHelperCount(), std::chrono::seconds(20));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // A warm-up helper started by this program's renderer builds the graphics driver's shader
    // code and nothing else: no Qt, no trace, no instance channel.
    if (mirel::engine::isWarmUpHelperStart(argc, argv)) {
        // Its parent settled the driver's cache, but the index may have gone (a cleared cache
        // folder) and the disk filled since.
        mirel::support::settleGraphicsDriverCache();
        return mirel::engine::runWarmUpHelper(argc, argv);
    }
    mirel::engine::setWarmUpHelperExecutable(kWarmUpHelperExecutable);
    // A read-only or full caches folder must not stop the start, nor let the graphics driver
    // write its cache where a full disk would kill the process.
    mirel::support::settleCachesDirectory();
    // Before anything large is allocated.
    mirel::support::applyProcessMemorySettings();
    mirel::support::PerformanceTrace::mark("process.main");
    mirel::app::watchMainThreadTurns();
    // A command line of package paths alone is settled before the Qt application exists, so a
    // second start hands its paths over without connecting to the display. Options may be Qt's
    // own, which only the Qt application takes out, so those wait for it.
    std::optional<SingleInstanceChannel::ClaimOrForward> instance;
    // The project library is activated on a thread of its own once this is the running
    // instance and Qt has started (a thread started during Qt's start slows its start), while
    // the window thread applies the look.
    std::optional<mirel::app::MirelProjectLibraryComposition::StartupActivation> library;
    std::vector<std::filesystem::path> paths;
    bool onlyPlainPaths = true;
    for (int index = 1; index < argc; ++index) {
        onlyPlainPaths = onlyPlainPaths && argv[index][0] != '-';
    }
    if (onlyPlainPaths) {
        for (int index = 1; index < argc; ++index) {
            addPackagePath(paths, argv[index]);
        }
        instance = claimOrForward(paths);
        if (!instance) {
            return 1;
        }
        if (!instance->channel) {
            return forwardedExitStatus(instance->forwarded);
        }
        startWarmUpHelpersForANewHome(paths);
    }

    // Qt Multimedia's players (the conversation's audio and video artifacts) decode with FFmpeg,
    // as the rest of the application does; its GStreamer backend crashes on a machine that lacks
    // some GStreamer plugins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    // Without a session bus that answers, Qt's accessibility bridge would wait for one on the
    // window thread before the first window shows: accessibility is turned off instead.
    mirel::app::SessionBusAccessibility::turnOffWithoutSessionBus();
    QApplication application(argc, argv);
    mirel::app::SessionBusAccessibility::settleBridge();
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationVersion(QStringLiteral(MIREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("mirel"));
    QApplication::setQuitOnLastWindowClosed(false);

    if (!instance) {
        // Only package paths: Qt has already taken its own arguments out.
        bool onlyPaths = false;
        for (const QString& argument : QApplication::arguments().mid(1)) {
            if (!onlyPaths && argument == QLatin1String("--")) {
                onlyPaths = true;
                continue;
            }
            if (!onlyPaths && argument.startsWith(QLatin1Char('-'))) {
                std::fprintf(
                    stderr,
                    "Mirel takes no options, only the paths of project packages to open.\n");
                return kUsageExitCode;
            }
            addPackagePath(paths, argument.toStdString());
        }
        instance = claimOrForward(paths);
        if (!instance) {
            return 1;
        }
        if (!instance->channel) {
            return forwardedExitStatus(instance->forwarded);
        }
        startWarmUpHelpersForANewHome(paths);
    }
    library.emplace();
    // Exports record the staging folders they make beside their destinations; what killed ones
    // left is removed now, on a thread of its own (a destination may be a slow disk).
    mirel::render::RenderStagingJournal::setFolder(mirel::support::applicationSupportDirectory() /
                                                   "RenderStaging");
    // So are the folders of pasted pictures that ended processes staged and never handed over.
    std::jthread stagingSweep([] {
        mirel::render::RenderStagingJournal::removeAbandoned(std::nullopt);
        mirel::workspace::WorkspaceDeviceClipboardMedia::removeAbandonedStaging();
    });

    // The look, the composition root, the dashboard window and its showing each take tens of
    // milliseconds on the window thread: each runs in a turn of its own once the event loop
    // runs, so the window system is answered between them. Each step posts the next.
    std::unique_ptr<mirel::app::MirelApp> root;
    // SIGTERM and SIGINT end the application as a quit does: exports are cancelled and their
    // staging removed, edits committed.
    const mirel::app::TerminationSignals terminationSignals([&root] {
        if (root) {
            root->terminate();
        } else {
            QApplication::quit();
        }
    });
    const auto launch = [&root, &paths] {
        root->launch();
        if (!paths.empty()) {
            // On a turn of its own: showing the dashboard took this one.
            QTimer::singleShot(0, root.get(), [&root, &paths] { root->openFiles(paths); });
        }
    };
    const auto prepare = [&root, launch] { root->prepareLaunch(launch); };
    const auto compose = [&root, &instance, &library, prepare] {
        const mirel::support::PerformanceTraceSpan traced("app.compose");
        mirel::widgets::Localization::shared().setLanguage(
            mirel::widgets::Localization::shared().language());
        if (!composeApplication(root, *library)) {
            QApplication::exit(1);
            return;
        }
        instance->channel->setOpenHandler([&root](const std::vector<std::string>& requested) {
            std::vector<std::filesystem::path> packages(requested.begin(), requested.end());
            return root->openFiles(packages);
        });
        if (!instance->channel->listen()) {
            std::fprintf(stderr, "Mirel cannot accept open requests of later starts.\n");
        }
        mirel::support::PerformanceTrace::mark("app.composed");
        QTimer::singleShot(0, root.get(), prepare);
    };
    // The composition takes the turn after the library is activated and the interface's string
    // tables are read. Reading them takes tens of milliseconds: a thread reads them while the
    // window thread applies the look.
    const auto awaited = std::make_shared<std::atomic<int>>(2);
    const auto prerequisiteMet = [&application, compose, awaited] {
        if (awaited->fetch_sub(1) == 1) {
            QMetaObject::invokeMethod(&application, compose, Qt::QueuedConnection);
        }
    };
    std::jthread stringTables([prerequisiteMet] {
        mirel::widgets::Localization::shared();
        prerequisiteMet();
    });
    // Registering the dashboard's bundled font family (decompressing its faces, and the first
    // use of the font database reading the system's font configuration) takes tens of
    // milliseconds: a thread does it while the window thread starts, so the dashboard's first
    // widgets find the family registered. The font database may be used from any thread.
    std::jthread dashboardFonts([] { mirel::widgets::DashboardTypography::families(); });
    QTimer::singleShot(0, &application, [&application, &library, prerequisiteMet] {
        using mirel::widgets::InterfaceLanguage;
        const InterfaceLanguage language = mirel::app::DesktopLanguage::prefersSimplifiedChinese()
                                               ? InterfaceLanguage::simplifiedChinese
                                               : InterfaceLanguage::english;
        mirel::support::InterfaceLanguage::setCurrentLocaleIdentifier(
            std::string(mirel::widgets::localeIdentifier(language)));
        {
            const mirel::support::PerformanceTraceSpan traced("app.look");
            mirel::widgets::applyApplicationLook(application);
        }
        library->whenReady(prerequisiteMet);
    });
    const int status = QApplication::exec();
    library->forgetReady();
    root.reset();
    // Threads whose owners went without waiting for them (canvas renderers) end before the
    // application and the process's statics do.
    mirel::support::ThreadReaper::joinAll();
    // A worker may still be starting the graphics driver (the canvas probe), which reads what the
    // driver's own exit handler frees.
    mirel::engine::waitUntilNoDriverStarts(std::chrono::seconds(10));
    return status;
}
