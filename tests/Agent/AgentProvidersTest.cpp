/*
 * Tests how the local Codex provider is inspected, presented and equipped with its plugin.
 * Inspection runs against a scripted host client, and the model and the agents sheet against a
 * probe that answers from memory. The plugin installer and its command runner start a real shell
 * script that FakePluginCodex writes into a temporary directory and that logs each call. Widget
 * tests call ensureApplication first, as no widget can exist without an application object. Tests
 * that change the shared language set it back to English.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/AgentsViews.h"
#include "Mirel/Agent/Providers/CodexPluginCommandRunner.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Providers/LocalCodexProviderInspection.h"
#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "TestSupport/AccessibleNames.h"

namespace mirel::agent {
namespace {

namespace fs = std::filesystem;
using Code = ProjectConversationFailure::Code;

// Creates the application once for the process and never deletes it. The platform is set before
// construction, which is when Qt picks its plugin, so no display is needed. argc and argv are
// static because QApplication keeps references to them for its whole life.
void ensureApplication() {
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "AgentTests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Runs the event loop in steps of 10 ms until the condition holds or the time is up. The condition
// is asked once more at the end, so it has to be repeatable without side effects.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QTest::qWait(10);
    }
    return condition();
}

// A host client that answers from a script and counts what it was asked.
class ScriptedHostClient : public RuntimeHostCommandPerforming {
public:
    // Has to be set before the first command, since perform calls it without checking.
    std::function<MirelRuntimeHostPayload(const MirelRuntimeHostCommand&)> answer;
    std::vector<std::size_t> commands;
    int invalidations = 0;
    MirelRuntimeHostPayload perform(const MirelRuntimeHostCommand& command,
                                    std::stop_token) override {
        // Recorded before the answer is made, so a command whose answer throws is counted too. The
        // index is the command's position in its variant; 0 is the installation check.
        commands.push_back(command.index());
        return answer(command);
    }
    void invalidate() override { ++invalidations; }
};

// A minimal catalog entry whose name derives from its id: "m1" becomes "m1 name", the text the
// sheet tests look for.
AgentRuntimeModel model(const char* id, bool hidden = false) {
    return {id, std::string(id) + " name", hidden, false, std::nullopt, {}, {"text"}};
}

// Runs one whole inspection against a client that lives in the test. With refresh set, the catalog
// request must ask for the account to be refreshed.
InspectLocalCodexProviderResult inspect(ScriptedHostClient& client, bool refresh = false) {
    // The deleter does nothing because the client is a local variable of the test. Probe and use
    // case are gone when this function returns, so the pointer does not outlive it.
    auto shared = std::shared_ptr<ScriptedHostClient>(&client, [](auto*) {});
    auto probe = std::make_shared<HostLocalCodexProviderProbe>(
        "1.0", [] { return CodexProcessProxyEnvironment{}; }, shared);
    return InspectLocalCodexProviderUseCase(probe).execute({refresh});
}

TEST(LocalCodexProviderInspectionTest, FoldsInstallationAndCatalogIntoOneState) {
    ScriptedHostClient notInstalled;
    notInstalled.answer = [](const auto&) -> MirelRuntimeHostPayload {
        return LocalCodexInstallationStatus::notInstalled;
    };
    const auto missing = inspect(notInstalled);
    EXPECT_EQ(missing.state, LocalCodexProviderState::notInstalled);
    EXPECT_FALSE(missing.account);
    // One command: without an installation the catalog is not asked for.
    EXPECT_EQ(notInstalled.commands.size(), 1u);

    // Builds an answer that says installed and then returns a catalog with the given account
    // status and models. Both are captured by value, so the answer stays valid after this call
    // returns. A command that is neither of the two makes std::get throw.
    const auto catalogAnswer = [](AgentRuntimeAccountStatus status,
                                  std::vector<AgentRuntimeModel> models) {
        return [status, models](const MirelRuntimeHostCommand& command) -> MirelRuntimeHostPayload {
            if (command.index() == 0) {
                return LocalCodexInstallationStatus::installed;
            }
            EXPECT_TRUE(std::get<LocalCodexProviderCatalogProbeRequest>(command).refreshAccount);
            return LocalCodexProviderCatalog{
                {AgentRuntimeID::codex, status, std::nullopt, std::nullopt}, models};
        };
    };
    ScriptedHostClient signIn;
    signIn.answer =
        catalogAnswer(AgentRuntimeAccountStatus::authenticationRequired, {model("a"), model("b")});
    const auto needsSignIn = inspect(signIn, true);
    EXPECT_EQ(needsSignIn.state, LocalCodexProviderState::authenticationRequired);
    // The catalog held two models, but none are offered until the person has signed in.
    EXPECT_TRUE(needsSignIn.models.empty());

    ScriptedHostClient connected;
    connected.answer =
        catalogAnswer(AgentRuntimeAccountStatus::authenticationNotRequired, {model("a")});
    // An account that needs no authentication counts as connected, just like an authenticated one.
    EXPECT_EQ(inspect(connected, true).state, LocalCodexProviderState::connected);

    // Model b is marked hidden. One such entry makes the whole response invalid; it is not simply
    // filtered out.
    ScriptedHostClient hidden;
    hidden.answer =
        catalogAnswer(AgentRuntimeAccountStatus::authenticated, {model("a"), model("b", true)});
    try {
        inspect(hidden, true);
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "Mirel received an invalid local Codex provider response.");
    }

    ScriptedHostClient wrongPayload;
    // Answers the installation check with a payload of another type. The caller cannot rely on
    // such a host connection, so it is invalidated once and the failure has its own message.
    wrongPayload.answer = [](const auto&) -> MirelRuntimeHostPayload {
        return RuntimeAcknowledgement{};
    };
    try {
        inspect(wrongPayload);
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message,
                  "Mirel Runtime Host returned an invalid Codex provider response.");
    }
    EXPECT_EQ(wrongPayload.invalidations, 1);
}

// The same failure can read differently in the two places. runtimeUnavailable means an unavailable
// provider in the one and an interrupted connection in the other, and runtimeProtocolError depends
// on whether it can be retried. A null key means that the failure's own message is shown.
TEST(AgentProviderModelTest, FailuresMapToTheirPresentationKeys) {
    ensureApplication();
    struct Case {
        Code code;
        bool retryable;
        const char* provider;
        const char* connection;
    };
    const std::vector<Case> cases{
        {Code::runtimeUnavailable, true, "unavailable", "connectionInterrupted"},
        {Code::runtimeFailed, false, "runtimeHost", "runtimeHost"},
        {Code::internalError, true, "runtimeHost", "runtimeHost"},
        {Code::runtimeProxyUnavailable, false, "proxy", "proxy"},
        {Code::runtimeRequestTimedOut, true, "timeout", "timeout"},
        {Code::runtimeProtocolError, true, "communication", "communication"},
        {Code::runtimeProtocolError, false, "check", "check"},
        {Code::operationOutcomeUnknown, false, nullptr, "outcomeUnknown"},
    };
    for (const Case& testCase : cases) {
        const ProjectConversationFailure failure(testCase.code, "Own message.", testCase.retryable,
                                                 true, "Own action.");
        const auto provider = AgentProviderModel::providerInspectionPresentation(failure);
        const auto connection = AgentProviderModel::projectConnectionPresentation(failure);
        // A name becomes a full key: "timeout" gives agents.error.codexCLI.timeout.message. Null
        // falls back to the message the failure was constructed with.
        const auto expected = [](const char* name) {
            return name ? widgets::localized(std::string("agents.error.codexCLI.") + name +
                                             ".message")
                        : QStringLiteral("Own message.");
        };
        EXPECT_EQ(provider.message, expected(testCase.provider)) << toString(testCase.code);
        EXPECT_EQ(connection.message, expected(testCase.connection)) << toString(testCase.code);
    }
}

// Another program at the host's address is said for what it is, wherever the failure shows, not
// as a Codex CLI to open in a terminal or a Mirel to restart.
TEST(AgentProviderModelTest, AnotherProgramAtTheAgentAddressIsShownInItsOwnWords) {
    ensureApplication();
    const ProjectConversationFailure failure = MirelRuntimeHostClient::addressHeldFailure();
    auto& localization = widgets::Localization::shared();
    for (const bool chinese : {false, true}) {
        localization.setLanguage(chinese ? widgets::InterfaceLanguage::simplifiedChinese
                                         : widgets::InterfaceLanguage::english);
        // Both presentations are made inside the language loop because their texts are fixed in
        // the language current at that moment.
        for (const auto& presentation :
             {AgentProviderModel::providerInspectionPresentation(failure),
              AgentProviderModel::projectConnectionPresentation(failure)}) {
            EXPECT_EQ(presentation.message,
                      chinese ? QString::fromUtf8("另一个程序占用了 Mirel 的智能体地址。")
                              : QStringLiteral("Another program holds Mirel's agent address."));
            EXPECT_EQ(presentation.suggestedAction,
                      chinese ? QString::fromUtf8("该地址空出后，Mirel 会重新连接。")
                              : QStringLiteral("Mirel will reconnect when it is free."));
        }
    }
    localization.setLanguage(widgets::InterfaceLanguage::english);
}

// A failure shown with its own sentences reads them in the interface language.
TEST(AgentProviderModelTest, OwnFailureSentencesReadInTheInterfaceLanguage) {
    ensureApplication();
    const ProjectConversationFailure failure(Code::invalidAttachment,
                                             "The selected attachment could not be used.", true,
                                             true, "Choose another image or video and retry.");
    auto& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // Made while the language is Chinese. The texts are already resolved, so the language can be
    // set back before the checks and a failing check does not leave it changed.
    const auto presentation = AgentProviderModel::providerInspectionPresentation(failure);
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(presentation.message, QString::fromUtf8("无法使用所选附件。"));
    EXPECT_EQ(presentation.suggestedAction, QString::fromUtf8("请选择其他图片或视频后重试。"));
}

// A probe answering from memory, counting the checks.
class CountingProbe : public LocalCodexProviderProbing {
public:
    // Atomic, so the count stays correct if checks run on a thread other than the test's.
    std::atomic<int> checks = 0;
    LocalCodexInstallationStatus inspectInstallation(std::stop_token) override {
        ++checks;
        return LocalCodexInstallationStatus::installed;
    }
    // Five models, more than the sheet lists: the row shows the first four and the detail the
    // first three. Loading the catalog is not counted; a check is counted once, at the
    // installation step.
    LocalCodexProviderCatalog loadCatalog(bool, std::stop_token) override {
        return {{AgentRuntimeID::codex, AgentRuntimeAccountStatus::authenticated, std::nullopt,
                 std::nullopt},
                {model("m1"), model("m2"), model("m3"), model("m4"), model("m5")}};
    }
};

TEST(AgentsSheetTest, ShowsTheProviderItsDetailAndTheUpcomingList) {
    ensureApplication();
    auto probe = std::make_shared<CountingProbe>();
    AgentProviderModel model(std::make_shared<InspectLocalCodexProviderUseCase>(probe), nullptr);
    AgentsSheet sheet(model);
    sheet.show();
    // The result arrives through the event loop after the sheet is shown, so nothing below may be
    // read before it is there.
    ASSERT_TRUE(waitUntil([&] { return model.result().has_value(); }));
    EXPECT_EQ(probe->checks.load(), 1);
    EXPECT_EQ(sheet.providerRow().descriptionText(),
              QString::fromUtf8("m1 name \xC2\xB7 m2 name \xC2\xB7 m3 name \xC2\xB7 m4 name"));
    // The number of entries in the upcoming list; it has to change when that list does.
    EXPECT_EQ(sheet.findChildren<UpcomingAgentProviderCard*>().size(), 17);
    EXPECT_FALSE(sheet.isShowingFailure());
    const auto* badge = sheet.providerRow().findChild<AgentsProviderStatusBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->statusKey(), "agents.status.connected");
    EXPECT_EQ(badge->statusColor(), widgets::Palette::success());

    QTest::mouseClick(&sheet.providerRow(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isShowingDetail());
    EXPECT_EQ(sheet.detail().summaryText(),
              QString::fromUtf8("m1 name \xC2\xB7 m2 name \xC2\xB7 m3 name"));
    EXPECT_EQ(sheet.detail().getStartedActionKey(), "agents.detail.getStarted.guide");

    // A connection failure shows in both places; a second opening starts no new check.
    model.setProjectConnectionFailure(
        ProjectConversationFailure(Code::operationOutcomeUnknown, "x", false, false, std::nullopt));
    EXPECT_TRUE(sheet.detail().isShowingFailure());
    EXPECT_TRUE(sheet.isShowingFailure());
    sheet.hide();
    sheet.show();
    // Gives a check that was started by mistake time to reach the probe; without the wait the
    // count would be 1 either way.
    QTest::qWait(50);
    EXPECT_EQ(probe->checks.load(), 1);

    // A failure to reach the runtime host may have passed: opening the sheet checks again and
    // the failure goes once the check succeeds.
    model.setProjectConnectionFailure(
        ProjectConversationFailure(Code::runtimeHostTimedOut, "x", true, true, std::nullopt));
    sheet.hide();
    sheet.show();
    // The count rises at the start of a check, before its result is in, so the end of checking is
    // awaited as well.
    ASSERT_TRUE(waitUntil([&] { return probe->checks.load() == 2 && !model.isChecking(); }));
    EXPECT_FALSE(sheet.isShowingFailure());

    bool allowed = false;
    model.setProjectConnectionFailure(std::nullopt);
    // With a good result and no failure the answer comes before the call returns; allowed is read
    // on the next line.
    model.prepareForAutomaticConnection([&](bool answer) { allowed = answer; });
    EXPECT_TRUE(allowed);
}

// Nothing a reader meets on the agents sheet is nameless or English in Chinese: the provider
// list and the provider's detail.
TEST(AgentsSheetTest, EveryElementIsNamedInBothLanguages) {
    ensureApplication();
    auto probe = std::make_shared<CountingProbe>();
    AgentProviderModel model(std::make_shared<InspectLocalCodexProviderUseCase>(probe), nullptr);
    AgentsSheet sheet(model);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return model.result().has_value(); }));
    // Checks the sheet in whatever page it currently shows, so it is called again after the click
    // that opens the detail.
    const auto expectNamed = [&](const char* state) {
        SCOPED_TRACE(state);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(sheet, 10))
            ADD_FAILURE() << fault;
    };
    expectNamed("providers");
    QTest::mouseClick(&sheet.providerRow(), Qt::LeftButton);
    ASSERT_TRUE(sheet.isShowingDetail());
    expectNamed("detail");
}

// Every card and the detail header keep one row while it fits and stack their parts when not.
TEST(AgentsSheetTest, RowsStackTheirPartsWhenTooNarrow) {
    ensureApplication();
    auto probe = std::make_shared<CountingProbe>();
    AgentProviderModel model(std::make_shared<InspectLocalCodexProviderUseCase>(probe), nullptr);
    AgentsSheet sheet(model);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return model.result().has_value(); }));
    // Lets pending resize and layout events run, because whether a row stacks is read from the
    // finished layout.
    QTest::qWait(20);
    EXPECT_FALSE(sheet.providerRow().isStacked());
    for (const auto* card : sheet.findChildren<UpcomingAgentProviderCard*>()) {
        EXPECT_FALSE(card->isStacked()) << card->objectName().toStdString();
    }

    // Separate widgets without a parent, so each can be given a width directly instead of through
    // the sheet's layout.
    AgentsProviderRow row(model, [] {});
    UpcomingAgentProviderCard card(upcomingAgentProviders().front());
    AgentsProviderDetail detail(model, [] {});
    for (QWidget* widget : std::initializer_list<QWidget*>{&row, &card, &detail}) {
        // The hinted width plus 40 pixels leaves room for a single row.
        widget->resize(widget->sizeHint().width() + 40, 400);
        widget->show();
    }
    QTest::qWait(20);
    EXPECT_FALSE(row.isStacked());
    EXPECT_FALSE(card.isStacked());
    EXPECT_FALSE(detail.isHeaderStacked());
    // The get-started link sits at the section's leading edge, like its heading and text.
    const auto* link =
        detail.findChild<QPushButton*>(QStringLiteral("agents.detail.getStarted.link"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->x(), 16);
    // Kept while the row is still unstacked, to compare with its height at 150 pixels.
    const int rowHeight = row.heightForWidth(row.width());

    for (QWidget* widget : std::initializer_list<QWidget*>{&row, &card, &detail}) {
        widget->resize(150, 400);
    }
    QTest::qWait(20);
    EXPECT_TRUE(row.isStacked());
    EXPECT_TRUE(card.isStacked());
    EXPECT_TRUE(detail.isHeaderStacked());
    // Stacked, the badge is at the leading edge under the identity and the row grows to hold it.
    const auto* badge = row.findChild<AgentsProviderStatusBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->x(), 16);
    // Below 36, the 16 pixel margin plus 20 more, so the badge lies under the identity and not
    // beside it.
    EXPECT_GT(badge->y(), 16 + 20);
    EXPECT_GT(row.heightForWidth(150), rowHeight);
}

// A default Environment takes its marketplace and install path from the build's settings. The
// short form is passed to Codex as one argument, so it must hold no blanks or quotes.
TEST(LocalCodexPluginInstallerTest, UsesTheBuildsMarketplaceAndInstallLocation) {
    const LocalCodexPluginInstaller::Environment environment;
    const CodexPluginMarketplaceSource official = CodexPluginSettings::officialMarketplace();
    EXPECT_EQ(environment.marketplace.shortForm(), official.shortForm());
    EXPECT_FALSE(official.host.empty());
    EXPECT_EQ(official.shortForm().find_first_of(" \t\n\"'"), std::string::npos);
    EXPECT_TRUE(environment.supportedApplicationExecutable.is_absolute());
    EXPECT_EQ(environment.supportedApplicationExecutable,
              CodexPluginSettings::supportedApplicationExecutable());
    EXPECT_TRUE(
        official.isOfficial("git", "https://" + official.host + "/" + official.shortForm()));
}

// A `codex` stand-in whose plugin commands print canned JSON, recording each call.
class FakePluginCodex {
public:
    FakePluginCodex() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal. Each object gets a directory of its own.
        char pattern[] = "/tmp/mplug-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "bin");
    }
    // Removes the script, the log and whatever the script itself created in there.
    ~FakePluginCodex() { fs::remove_all(root_); }
    fs::path executable() const { return root_ / "bin" / "codex"; }
    fs::path calls() const { return root_ / "calls.log"; }
    // `script` is the body of a shell `case "$*" in ... esac`.
    void write(const std::string& cases) const {
        // Replaces the script but leaves the log, so recorded() adds up over several writes. Each
        // run appends its arguments as one line before the case is chosen, so calls without a
        // matching case are logged too. The temporary stream closes at the end of the statement,
        // before the script can be run.
        std::ofstream(executable())
            << "#!/bin/sh\necho \"$*\" >> " << calls().string() << "\ncase \"$*\" in\n"
            << cases << "\nesac\n";
        fs::permissions(executable(), fs::perms::owner_all);
    }
    // One entry for each run, oldest first; empty when the script has not run yet, as the log does
    // not exist then.
    std::vector<std::string> recorded() const {
        std::ifstream file(calls());
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // supported decides whether the application's path equals the one plugins are supported from;
    // installed decides whether Codex is found at all.
    LocalCodexPluginInstaller installer(bool supported = true, bool installed = true) const {
        LocalCodexPluginInstaller::Environment environment;
        environment.applicationExecutable = "/opt/mirel/bin/Mirel";
        environment.supportedApplicationExecutable =
            supported ? "/opt/mirel/bin/Mirel" : "/usr/bin/Mirel";
        // Captured as a copy of the path, so the installer's lambda does not depend on this
        // object.
        const fs::path codex = executable();
        environment.locateCodex = [codex, installed]() -> std::optional<fs::path> {
            return installed ? std::optional(codex) : std::nullopt;
        };
        // The script needs this PATH to find tools such as touch.
        environment.processEnvironment = [] {
            return ProcessEnvironment{{"PATH", "/usr/bin:/bin"}};
        };
        return LocalCodexPluginInstaller(environment, std::make_shared<CodexPluginCommandRunner>());
    }

private:
    fs::path root_;
};

// A fragment without braces, to be placed inside a plugin entry. The address differs from the
// plain form in its host's letter case, the .git ending and the trailing slash, and must still be
// recognized as the official source.
const char* kOfficial =
    R"("marketplaceSource":{"sourceType":"git","source":"https://GitHub.com/mirel-app/codex-plugins.git/"})";

TEST(LocalCodexPluginInstallerTest, DecidesFromCodexsPluginLists) {
    FakePluginCodex codex;
    codex.write(std::string("'plugin list --json') echo "
                            "'{\"installed\":[{\"pluginId\":\"mirel@mirel\",\"version\":\"1.2.0\","
                            "\"installed\":true,\"enabled\":true,") +
                kOfficial + "}]}' ;;");
    const auto ready = codex.installer().ensure({}, {});
    EXPECT_EQ(ready.state, LocalCodexPluginInstallationState::ready);
    EXPECT_EQ(ready.version, "1.2.0");
    EXPECT_FALSE(ready.installedThisRun);
    // An installed and enabled plugin from the official source is settled by one list command;
    // nothing is added.
    EXPECT_EQ(codex.recorded().size(), 1u);

    // A version is bounded by its characters, not its bytes.
    std::string accented;
    // Each of these characters takes two bytes in UTF-8: 128 characters are 256 bytes and still
    // kept, while one more character makes 129 and the version is left out.
    for (int index = 0; index < 128; ++index) {
        accented += "\u00e9";
    }
    for (const auto& [version, kept] :
         std::vector<std::pair<std::string, bool>>{{accented, true}, {accented + "1", false}}) {
        codex.write(
            "'plugin list --json') echo '{\"installed\":[{\"pluginId\":\"mirel@mirel\","
            "\"version\":\"" +
            version + "\",\"installed\":true,\"enabled\":true," + kOfficial + "}]}' ;;");
        EXPECT_EQ(codex.installer().ensure({}, {}).version.has_value(), kept);
    }

    // Codex is found here, so the application's location alone decides the answer. The next check
    // turns this round.
    EXPECT_EQ(codex.installer(false).ensure({}, {}).state,
              LocalCodexPluginInstallationState::applicationLocationUnsupported);
    EXPECT_EQ(codex.installer(true, false).ensure({}, {}).state,
              LocalCodexPluginInstallationState::codexNotInstalled);

    // Same plugin id and repository path, but on another host: this is a conflict over the
    // marketplace name, and trying again would not resolve it.
    codex.write(
        "'plugin list --json') echo "
        "'{\"installed\":[{\"pluginId\":\"mirel@mirel\",\"installed\":true,"
        "\"enabled\":true,\"marketplaceSource\":{\"sourceType\":\"git\",\"source\":\"https://"
        "evil.example/mirel-app/codex-plugins\"}}]}' ;;");
    try {
        codex.installer().ensure({}, {});
        FAIL();
    } catch (const LocalCodexPluginInstallationFailure& failure) {
        EXPECT_EQ(failure.code, LocalCodexPluginInstallationFailure::Code::marketplaceConflict);
        EXPECT_FALSE(failure.retryable);
    }

    // Valid JSON after a line of other text is still refused: the output as a whole has to parse.
    codex.write("'plugin list --json') echo 'notice'; echo '{}' ;;");
    try {
        codex.installer().ensure({}, {});
        FAIL();
    } catch (const LocalCodexPluginInstallationFailure& failure) {
        EXPECT_EQ(failure.message, "Codex returned an invalid Plugin status response.");
    }
}

TEST(LocalCodexPluginInstallerTest, InstallsTheMarketplaceAndPluginThenConfirms) {
    FakePluginCodex codex;
    // The plugin list is empty until "plugin add" ran.
    const std::string marker = (codex.executable().parent_path() / "added").string();
    // The listed marketplace is called "Mirel", not "mirel". It does not count as the wanted one,
    // so the add command is still expected.
    codex.write(
        "'plugin list --json') if [ -f " + marker +
        " ]; then echo '{\"installed\":[{\"pluginId\":\"mirel@mirel\","
        "\"installed\":true,\"enabled\":true," +
        kOfficial +
        "}]}'; else echo '{\"installed\":[]}'; fi ;;\n"
        "'plugin marketplace list --json') echo '{\"marketplaces\":[{\"name\":\"Mirel\"}]}' ;;\n"
        "'plugin marketplace add mirel-app/codex-plugins --ref main --json') echo '{}' ;;\n"
        "'plugin add mirel@mirel --json') touch " +
        marker + "; echo '{}' ;;");
    const auto result = codex.installer().ensure({}, {});
    EXPECT_EQ(result.state, LocalCodexPluginInstallationState::ready);
    EXPECT_TRUE(result.installedThisRun);
    // The order matters: the marketplace must be known before a plugin can be added from it, and
    // the last list confirms the result instead of trusting the add command's success.
    EXPECT_EQ(codex.recorded(),
              (std::vector<std::string>{
                  "plugin list --json", "plugin marketplace list --json",
                  "plugin marketplace add mirel-app/codex-plugins --ref main --json",
                  "plugin add mirel@mirel --json", "plugin list --json"}));
}

TEST(CodexPluginCommandRunnerTest, BoundsOutputTimeAndStrayChildren) {
    FakePluginCodex codex;
    // Limits of 60 seconds and 2097152 bytes. Output of exactly that size is accepted; one byte
    // more is an invalidOutput failure.
    CodexPluginCommandRunner runner(std::chrono::seconds(60), 2097152);
    codex.write(
        "exact) head -c 2097152 /dev/zero ;;\nover) head -c 2097153 /dev/zero ;;\nfail) echo out; "
        "exit 3 ;;\n"
        "path) echo \"$PATH\" ;;\nstray) sleep 30 & echo done ;;");
    EXPECT_EQ(runner.run(codex.executable(), {"exact"}, {}).size(), 2097152u);
    try {
        runner.run(codex.executable(), {"over"}, {});
        FAIL();
    } catch (const CodexPluginCommandFailure& failure) {
        EXPECT_EQ(failure.kind, CodexPluginCommandFailure::Kind::invalidOutput);
    }
    // Prints something and exits with 3: the exit status decides, whatever was printed.
    try {
        runner.run(codex.executable(), {"fail"}, {});
        FAIL();
    } catch (const CodexPluginCommandFailure& failure) {
        EXPECT_EQ(failure.kind, CodexPluginCommandFailure::Kind::nonzeroExit);
    }
    const std::string folder = codex.executable().parent_path().string();
    // Empty and repeated PATH entries are dropped: folder::/usr/bin:folder becomes
    // folder:/usr/bin, in the order of first appearance. The newline comes from echo.
    EXPECT_EQ(runner.run(codex.executable(), {"path"}, {{"PATH", folder + "::/usr/bin:" + folder}}),
              folder + ":/usr/bin\n");
    // A grandchild that keeps standard output open does not hold the run.
    const auto started = std::chrono::steady_clock::now();
    // The background sleep inherits standard output and holds it for 30 seconds. The run has to
    // end with the direct child, not when the pipe closes, hence the bound of 5 seconds below.
    EXPECT_EQ(runner.run(codex.executable(), {"stray"}, {}), "done\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    try {
        // A program that cannot be started is told apart from one that started and failed.
        runner.run("/nonexistent/codex", {}, {});
        FAIL();
    } catch (const CodexPluginCommandFailure& failure) {
        EXPECT_EQ(failure.kind, CodexPluginCommandFailure::Kind::launchFailed);
    }

    CodexPluginCommandRunner quick(std::chrono::milliseconds(300), 1024);
    // The script ignores TERM, and the sleep it starts inherits that, so a termination request
    // alone would not end the run at 300 ms. The timeout has to be reported all the same.
    codex.write("*) trap '' TERM; sleep 30 ;;");
    try {
        quick.run(codex.executable(), {}, {});
        FAIL();
    } catch (const CodexPluginCommandFailure& failure) {
        EXPECT_EQ(failure.kind, CodexPluginCommandFailure::Kind::timedOut);
    }
}

}  // namespace
}  // namespace mirel::agent
