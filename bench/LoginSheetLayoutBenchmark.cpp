// The sign-in sheet showing a refusal whose message the service sent at 1 KB, 100 KB, 1 MB and
// 4 MB (the largest answer the client accepts), on Qt's off-screen platform in the release build.
// The answer is decoded untimed (the application decodes it on a worker thread); the time is the
// window thread's: the account model taking the failure and the sheet's note laid out and
// painted. The message is clipped where it is decoded, so every size should cost what the short
// one does (target: no frame over 50 ms). For scale, `BM_UnclippedNoteLayout`
// lays out a word-wrapped note holding the whole raw text, as the sheet once did, at 100 KB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <memory>
#include <string>

#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Widgets/Typography.h"

namespace {

using namespace mirel;
using namespace mirel::account;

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

std::string refusal(std::size_t bytes) {
    return R"({"code":7,"msg":")" + std::string(bytes, 'w') + R"("})";
}

void BM_SheetShowsServiceRefusal(benchmark::State& state) {
    application();
    auto service = std::make_shared<testing::FakeAccountService>();
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr))};
    model.setPresentedSheet(DashboardAccountPresentation::login);
    DashboardLoginSheet sheet{model};
    sheet.show();
    const std::string body = refusal(static_cast<std::size_t>(state.range(0)));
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
    for (auto _ : state) {
        state.PauseTiming();
        model.setFailure(std::nullopt);
        QCoreApplication::processEvents();
        const AccountFailure failure = decoded();
        state.ResumeTiming();
        model.setFailure(failure);
        QCoreApplication::processEvents();
        sheet.adjustSize();
        benchmark::DoNotOptimize(sheet.grab());
        shown = static_cast<double>(sheet.failureLabel()->text().size());
    }
    state.counters["shown_characters"] = shown;
}
BENCHMARK(BM_SheetShowsServiceRefusal)
    ->Arg(1024)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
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
