// The dashboard over a library of 1,000 generated projects, each with a 720-pixel thumbnail, in
// the release build on Qt's off-screen platform:
// - first paint: from building the dashboard's models and view to the first painted frame that
//   shows the loaded content (target: at most 1 s);
// - projects page scrolling: one frame of the projects page (its 50 most recent projects as a
//   grid) scrolled by 40 pixels and painted, with thumbnails decoded off the main thread and
//   kept in the memory cache (target: at most 8 ms a frame). Cold: the first pass down the page,
//   while pictures still arrive; warm: later passes;
// - projects page opening: the sidebar's choice of the projects page over a library of 1, 60 or
//   500 projects (its grid of the 50 most recent), timed from the choice to the painted page, and
//   every later turn of the window thread until each card is made and the page's fade-in has
//   ended (target: no turn over 50 ms);
//   beside it, the 50 cards made in one turn as the page once made them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "BenchmarkProject.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalog.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/ProjectUsageChecking.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"
#include "WindowThreadTurns.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;
using namespace mirel::dashboard;

constexpr int kProjectCount = 1000;

QApplication& application() {
    static int argc = 1;
    static char name[] = "DashboardPaintBenchmark";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto* app = new QApplication(argc, argv);
    return *app;
}

void waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class NoOpenProjects final : public scene::ProjectUsageChecking {
public:
    bool isProjectInUse(std::string_view) override { return false; }
};

class NoResourceAccess final : public scene::ResourceAccessCatalogLoading {
public:
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        return {};
    }
};

class LocalAccount final : public DashboardAccountPresenting {
public:
    bool isAuthenticated() const override { return false; }
    bool requiresSignInForProjectActions() const override { return false; }
    std::optional<DashboardAccountPresentation> presentedSheet() const override { return {}; }
    void setPresentedSheet(std::optional<DashboardAccountPresentation>) override {}
    void setPresentationAfterLogin(DashboardAccountPresentation) override {}
};

// A generated library: small projects with distinct edit times and a thumbnail each.
struct Library {
    explicit Library(int projectCount = kProjectCount) {
        library = scratch.path() / "Projects";
        thumbnails = scratch.path() / "Thumbnails";
        fs::create_directories(library);
        fs::create_directories(thumbnails);
        QImage picture(720, 450, QImage::Format_RGB32);
        const scene::SceneDocumentCodec codec;
        for (int index = 0; index < projectCount; ++index) {
            const std::string id = "project_bench_" + std::to_string(index);
            scene::SceneDocument document = bench::largeDocument(id, 1);
            document.extensionFields = {};
            document.metadata.name = "Project " + std::to_string(index);
            document.metadata.updatedAt += std::chrono::minutes(index);
            const fs::path package = library / (id + ".mirel");
            fs::create_directories(package / "Assets");
            std::ofstream(package / "project.json", std::ios::binary) << codec.encode(document);
            picture.fill(QColor::fromHsv(index * 7 % 360, 120, 220));
            QPainter(&picture).drawEllipse(200, 100, 320, 250);
            picture.save(QString::fromStdString(
                (thumbnails / FileDashboardProjectCatalog::thumbnailFileName(id, 1)).string()));
        }
    }

    bench::ScratchFolder scratch;
    fs::path library;
    fs::path thumbnails;
};

Library& library(int projectCount = kProjectCount) {
    static std::map<int, std::unique_ptr<Library>> made;
    auto& entry = made[projectCount];
    if (!entry) {
        entry = std::make_unique<Library>(projectCount);
    }
    return *entry;
}

// The dashboard's models and view over the library, as the composition root builds them (without
// the device catalog, which reads the shipped catalog and not the library).
struct Dashboard {
    explicit Dashboard(Library& source = library())
        : repository(source.library),
          projectCatalog(source.library, source.thumbnails),
          templateCatalog(BundledDashboardTemplateCatalog::shipped(nullptr)),
          loader(DashboardThumbnailLoader::Configuration{
              templateCatalog->catalogDirectory(), source.thumbnails,
              source.scratch.path() / "Previews", nullptr,
              catalog::BundledCatalogLocation::resourcesRoot(),
              DashboardThumbnailMemoryCache::kDefaultByteBudget}),
          model(DashboardViewModelServices{
              LoadDashboardContentUseCase(projectCatalog, *templateCatalog),
              scene::ImportMirelProjectCopyUseCase(repository, repository, resourceAccess, nullptr),
              scene::MoveProjectToTrashUseCase(repository, usage), std::nullopt, std::nullopt,
              std::nullopt, nullptr}),
          view(DashboardView::Environment{model, account, &loader, nullptr, {}, {}}) {
        view.resize(1440, 900);
    }

    bool isLoaded() const { return model.phase().kind == DashboardViewModel::Phase::Kind::loaded; }

    repository::FileProjectRepository repository;
    NoOpenProjects usage;
    NoResourceAccess resourceAccess;
    LocalAccount account;
    FileDashboardProjectCatalog projectCatalog;
    std::unique_ptr<BundledDashboardTemplateCatalog> templateCatalog;
    DashboardThumbnailLoader loader;
    DashboardViewModel model;
    DashboardView view;
};

void BM_DashboardFirstPaint(benchmark::State& state) {
    application();
    library();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Dashboard dashboard;
        dashboard.model.reload();
        dashboard.view.show();
        waitUntil([&] { return dashboard.isLoaded(); });
        QCoreApplication::processEvents();  // the page's queued refresh
        dashboard.view.repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        state.counters["recentProjects"] =
            static_cast<double>(dashboard.model.recentProjects().size());
        waitUntil([&] {
            return dashboard.model.projectActionState().kind !=
                   DashboardViewModel::ProjectActionState::Kind::running;
        });
    }
}
BENCHMARK(BM_DashboardFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProjectsPageScrollFrame(benchmark::State& state) {
    application();
    library();
    Dashboard dashboard;
    dashboard.model.reload();
    dashboard.view.show();
    waitUntil([&] { return dashboard.isLoaded(); });
    dashboard.view.selectDestination(DashboardDestination::projects);
    QCoreApplication::processEvents();
    QScrollArea* scroll = dashboard.view.page().scrollArea();
    QScrollBar* bar = scroll->verticalScrollBar();
    const bool warm = state.range(0) == 1;
    if (warm) {
        // One pass down and up, with time for every picture to arrive.
        for (int position = 0; position <= bar->maximum(); position += 200) {
            bar->setValue(position);
            scroll->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        waitUntil([&] { return std::chrono::steady_clock::now() > until; });
        bar->setValue(0);
    }
    int direction = 40;
    for (auto _ : state) {
        if (bar->value() + direction > bar->maximum() || bar->value() + direction < 0) {
            direction = -direction;
        }
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + direction);
        QCoreApplication::processEvents();  // pictures that arrived
        scroll->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["cards"] = static_cast<double>(dashboard.view.page().cards().size());
    state.counters["scrollHeight"] = bar->maximum();
    waitUntil([&] {
        return dashboard.model.projectActionState().kind !=
               DashboardViewModel::ProjectActionState::Kind::running;
    });
}
BENCHMARK(BM_ProjectsPageScrollFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"warm"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// From choosing the projects page (what the sidebar's click does) to its paint, then every turn of
// the window thread until the grid has made each card. The home page is shown between rounds.
void BM_ProjectsPageOpens(benchmark::State& state) {
    application();
    Dashboard dashboard(library(static_cast<int>(state.range(0))));
    dashboard.model.reload();
    dashboard.view.show();
    waitUntil([&] { return dashboard.isLoaded(); });
    QCoreApplication::processEvents();
    bench::WindowThreadTurns turns;
    bench::WindowThreadTurns firstTurns;
    for (auto _ : state) {
        dashboard.view.selectDestination(DashboardDestination::home);
        QCoreApplication::processEvents();
        dashboard.view.repaint();
        const auto first = turns.time([&] {
            dashboard.view.selectDestination(DashboardDestination::projects);
            dashboard.view.repaint();
        });
        firstTurns.time([] {});  // keeps the count of openings
        state.SetIterationTime(std::chrono::duration<double>(first).count());
        auto* grid = dashboard.view.findChild<DashboardResponsiveGrid*>(
            QStringLiteral("dashboard.projects.grid"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Every turn until each card is made and the page's fade-in has ended (its effect goes).
        QWidget* viewport = dashboard.view.page().scrollArea()->viewport();
        while (((grid != nullptr && grid->hasPendingItems()) ||
                viewport->graphicsEffect() != nullptr) &&
               std::chrono::steady_clock::now() < until) {
            turns.time([] { QCoreApplication::processEvents(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    state.counters["cards"] = static_cast<double>(dashboard.view.page().cards().size());
    turns.report(state);
    waitUntil([&] {
        return dashboard.model.projectActionState().kind !=
               DashboardViewModel::ProjectActionState::Kind::running;
    });
}
BENCHMARK(BM_ProjectsPageOpens)
    ->Arg(1)
    ->Arg(60)
    ->Arg(500)
    ->ArgNames({"projects"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// For scale: the 50 most recent projects' cards made and laid out in one turn, as the page made
// them before its grid made them in turns.
void BM_ProjectCardsMadeInOneTurn(benchmark::State& state) {
    application();
    Dashboard dashboard(library(60));
    dashboard.model.reload();
    dashboard.view.show();
    waitUntil([&] { return dashboard.isLoaded(); });
    const DashboardCardContext context{&dashboard.loader, &dashboard.account, nullptr,
                                       &dashboard.model.templates()};
    QWidget host;
    host.resize(1100, 800);
    host.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* grid = new DashboardResponsiveGrid(&host);
        for (const DashboardProjectSummary& project : dashboard.model.recentProjects()) {
            grid->addItem(DashboardCards::project(project, context, {}, {}, grid));
        }
        grid->resize(1100, grid->heightForWidth(1100));
        grid->show();
        host.repaint();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        delete grid;
        QCoreApplication::processEvents();
    }
    state.counters["cards"] = static_cast<double>(dashboard.model.recentProjects().size());
}
BENCHMARK(BM_ProjectCardsMadeInOneTurn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
