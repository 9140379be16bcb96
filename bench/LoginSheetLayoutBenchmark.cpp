// The sign-in sheet showing a refusal whose message the service sent at 1 KB, 100 KB, 1 MB and
// 4 MB (the largest answer the client accepts), and the dashboard sidebar showing a nickname of
// 4 MB, each built of plain letters, of one letter under combining marks or of emoji sequences,
// on Qt's off-screen platform in the release build. The answer is decoded untimed (the
// application decodes it on a worker thread); the time is the window thread's: the model taking
// the text and the view laid out and painted. The texts are clipped where they are decoded, so
// every size and kind should cost what the short one does (target: no turn over 50 ms; each run
// reports its turns' min, median and max). For scale, `BM_UnclippedNoteLayout` lays out a
// word-wrapped note holding the whole raw text, as the sheet once did, at 100 KB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <string>

#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Widgets/Typography.h"
#include "WindowThreadTurns.h"

namespace {

using namespace mirel;
using namespace mirel::account;
using bench::WindowThreadTurns;

QApplication& application() {
    static int argc = 1;
    static char name[] = "LoginSheetLayoutBenchmark";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// How a service text is built: plain letters, one letter under combining acute accents, or
// family emoji (four people joined by zero-width joiners).
enum class ServiceTextKind : std::int64_t { plain, combiningMarks, emojiSequences };

std::string serviceText(std::size_t bytes, std::int64_t kind) {
    switch (static_cast<ServiceTextKind>(kind)) {
        case ServiceTextKind::plain:
            return std::string(bytes, 'w');
        case ServiceTextKind::combiningMarks: {
            std::string text = "a";
            while (text.size() + 2 <= bytes) {
                text += "\u0301";
            }
            return text;
        }
        case ServiceTextKind::emojiSequences: {
            const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
            std::string text;
            while (text.size() + family.size() <= bytes) {
                text += family;
            }
            return text;
        }
    }
    return {};
}

std::string refusal(std::size_t bytes, std::int64_t kind) {
    return R"({"code":7,"msg":")" + serviceText(bytes, kind) + R"("})";
}

void BM_SheetShowsServiceRefusal(benchmark::State& state) {
    application();
    auto service = std::make_shared<testing::FakeAccountService>();
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr))};
    model.setPresentedSheet(DashboardAccountPresentation::login);
    DashboardLoginSheet sheet{model};
    sheet.show();
    const std::string body = refusal(static_cast<std::size_t>(state.range(0)), state.range(1));
    const auto decoded = [&body]() -> AccountFailure {
        try {
            MirelAccountHTTPClient::decodeEnvelope({200, {}, body});
        } catch (const AccountFailure& failure) {
            return failure;
        }
        return AccountFailure::invalidResponse();
    };
    // The sheet's first layout loads its fonts and icons; it is not what is measured.
    model.setFailure(decoded());
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(sheet.grab());
    double shown = 0;
    bool endsInEllipsis = false;
    WindowThreadTurns turns;
    for (auto _ : state) {
        model.setFailure(std::nullopt);
        QCoreApplication::processEvents();
        const AccountFailure failure = decoded();
        const auto turn = turns.time([&] {
            model.setFailure(failure);
            QCoreApplication::processEvents();
            sheet.adjustSize();
            benchmark::DoNotOptimize(sheet.grab());
        });
        state.SetIterationTime(std::chrono::duration<double>(turn).count());
        const QString text = sheet.failureLabel()->text();
        shown = static_cast<double>(text.size());
        endsInEllipsis = text.endsWith(QChar(0x2026));
    }
    turns.report(state);
    state.counters["shown_utf16_units"] = shown;
    state.counters["ends_in_ellipsis"] = endsInEllipsis ? 1 : 0;
}
BENCHMARK(BM_SheetShowsServiceRefusal)
    ->ArgNames({"bytes", "kind"})
    ->ArgsProduct({{1024, 100 * 1024, 1024 * 1024, 4 * 1024 * 1024}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A signed-in account whose display name is the nickname the service sent.
class BenchmarkSidebarAccount final : public dashboard::DashboardAccountPresenting {
public:
    bool isAuthenticated() const override { return true; }
    std::optional<dashboard::DashboardAccountPresentation> presentedSheet() const override {
        return std::nullopt;
    }
    void setPresentedSheet(std::optional<dashboard::DashboardAccountPresentation>) override {}
    void setPresentationAfterLogin(dashboard::DashboardAccountPresentation) override {}
    std::string displayName() const override { return name; }

    void show(std::string nickname) {
        name = std::move(nickname);
        Q_EMIT profileChanged();
    }

    std::string name;
};

void BM_SidebarShowsServiceNickname(benchmark::State& state) {
    application();
    BenchmarkSidebarAccount account;
    dashboard::DashboardSidebar sidebar{account};
    sidebar.resize(dashboard::DashboardSidebar::kWidth, 720);
    sidebar.show();
    const std::string body = R"({"nickname":")" +
                             serviceText(static_cast<std::size_t>(state.range(0)), state.range(1)) +
                             R"("})";
    const auto decoded = [&body] {
        return MirelUserPayload::fromJSON(scene::LosslessJSONValueCodec::decode(body))
            .nickname.value_or("");
    };
    account.show("Mirel");
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(sidebar.grab());
    bool endsInEllipsis = false;
    WindowThreadTurns turns;
    for (auto _ : state) {
        account.show("Mirel");
        QCoreApplication::processEvents();
        std::string nickname = decoded();
        const auto turn = turns.time([&] {
            account.show(std::move(nickname));
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(sidebar.grab());
        });
        state.SetIterationTime(std::chrono::duration<double>(turn).count());
        endsInEllipsis = sidebar.settingsButton()->text().endsWith(QChar(0x2026));
    }
    turns.report(state);
    state.counters["ends_in_ellipsis"] = endsInEllipsis ? 1 : 0;
}
BENCHMARK(BM_SidebarShowsServiceNickname)
    ->ArgNames({"bytes", "kind"})
    ->ArgsProduct({{4 * 1024 * 1024}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_UnclippedNoteLayout(benchmark::State& state) {
    application();
    QLabel note;
    note.setTextFormat(Qt::PlainText);
    note.setWordWrap(true);
    note.setFont(widgets::Typography::font(12));
    note.setFixedWidth(360);
    const QString text(static_cast<int>(state.range(0)), QLatin1Char('w'));
    for (auto _ : state) {
        note.setText(text);
        benchmark::DoNotOptimize(note.heightForWidth(360));
        note.setText({});
    }
}
BENCHMARK(BM_UnclippedNoteLayout)->Arg(100 * 1024)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
