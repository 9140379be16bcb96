/*
 * Exercises how a workspace view turns the failures its models hold into message boxes, from the
 * wording through to the dismissal. FailureSlot stands in for a model: setting it notifies its
 * observers, the alerts read the value back through the source's closures, and a dismissal comes
 * back to clear the slot. The first tests check the text alone, and the later ones run real
 * windows and read the dialog that opens. The interface language is shared by the whole process,
 * so each test that switches to Chinese sets English again at its end.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <filesystem>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Render/Jobs/RenderJobFailures.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentFailures.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Workspace/Views/FakeWorkspaceModels.h"
#include "Workspace/Views/ViewsTestApplication.h"

namespace mirel::workspace {
namespace {

using Failure = scene::ProjectOperationFailure;
using MessageStyle = WorkspaceFailureMessageStyle;

// Builds a failure from its message, with defaults for the rest. The default projectUnchanged
// makes the detailed style add a reassurance paragraph, so a test that wants the bare message in
// that style has to pass false, as DetailedMessagesAddTheReassuranceAndTheAction does.
Failure failure(std::string message, bool projectUnchanged = true,
                std::optional<std::string> suggestedAction = std::nullopt,
                Failure::Code code = Failure::Code::persistenceFailed) {
    return Failure(code, std::move(message), true, projectUnchanged, std::nullopt,
                   std::move(suggestedAction));
}

// A model's failure slot: what the alerts read, clear and observe.
struct FailureSlot {
    // Empty means there is nothing to show; a new failure simply replaces the one held.
    std::optional<Failure> value;
    // Counts calls of the dismiss closure and nothing else, so a slot cleared with
    // set(std::nullopt) leaves it as it was. That lets a test tell a user's dismissal from a model
    // that withdrew its failure.
    int dismissals = 0;
    FakeObservers observers;

    // The value is stored before the observers run, because they read it back through the source's
    // failure closure and would otherwise see the old one.
    void set(std::optional<Failure> next) {
        value = std::move(next);
        observers.notify();
    }
    // The three closures hold the address of this slot and read it at each call, so the slot must
    // stay where it is for as long as the alerts may call them.
    WorkspaceFailureAlertSource source(std::string titleKey, MessageStyle style) {
        return WorkspaceFailureAlertSource{
            .titleKey = std::move(titleKey),
            .messageStyle = style,
            .failure = [this] { return value; },
            .dismiss =
                [this] {
                    // Counted first, then cleared through set, so that the alerts are notified and
                    // can move on to another failure that is waiting.
                    ++dismissals;
                    set(std::nullopt);
                },
            .observe = [this](const QObject* context,
                              std::function<void()> onChange) { observers.add(context, onChange); },
        };
    }
};

TEST(WorkspaceFailureAlertsMessage, DetailedMessagesAddTheReassuranceAndTheAction) {
    ensureViewsTestApplication();
    // Taken from the localization table and not spelled out, so a rewording of the reassurance
    // does not break the expectation below.
    const QString unchanged = widgets::localized("workspace.failure.projectUnchanged");
    const auto full = failure("The save failed.", true, "Try again.");
    // The parts come in a fixed order, message, reassurance, action, with a blank line between
    // each two.
    EXPECT_EQ(
        WorkspaceFailureAlerts::message(full, MessageStyle::detailed),
        QStringLiteral("The save failed.\n\n") + unchanged + QStringLiteral("\n\nTry again."));
    // With the project possibly changed and no action given, both extra parts fall away and leave
    // no trailing blank lines behind.
    EXPECT_EQ(
        WorkspaceFailureAlerts::message(failure("The save failed.", false), MessageStyle::detailed),
        QStringLiteral("The save failed."));
    // The same failure as above, which carries both extras: the plain style drops them whatever
    // the failure holds.
    EXPECT_EQ(WorkspaceFailureAlerts::message(full, MessageStyle::plain),
              QStringLiteral("The save failed."));

    // The text is put together under the language set at the time of the call, so the string is
    // made between the two switches and checked after English is back. The reassurance turns
    // Chinese, while the invented sentence "The save failed." is expected to stay as it is.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese = WorkspaceFailureAlerts::message(full, MessageStyle::detailed);
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(chinese.contains(QStringLiteral("你的项目未被更改")));
    EXPECT_TRUE(chinese.startsWith(QStringLiteral("The save failed.")));
}

// Failures of the environment, music and label editors read wholly in Chinese (the product name
// aside), their problem and their recovery; an environment import refused names each writer.
TEST(WorkspaceFailureAlertsMessage, EditorFailuresReadInTheInterfaceLanguage) {
    ensureViewsTestApplication();
    // The failures are made before the switch to Chinese below, so their texts have to be
    // translated when the message is put together and not when the failure is created.
    std::vector<scene::ProjectOperationFailure> failures = {
        WorkspaceEnvironmentModel::internalFailure(),
        WorkspaceEnvironmentModel::missingPresetFailure(),
        scene::ListEnvironmentPresetsUseCase::catalogFailure(),
        scene::BackgroundAudioCatalogFailures::integrity(),
        scene::UserBackgroundAudioLibraryFailures::tooLarge(),
        scene::UserBackgroundAudioLibraryFailures::openFailed(),
        scene::UpdateSceneDirectionalLabelsUseCase::fontNotInstalledFailure(),
    };
    for (const WorkspaceOutsideWriter writer :
         {WorkspaceOutsideWriter::agent, WorkspaceOutsideWriter::otherWindow,
          WorkspaceOutsideWriter::unknown, WorkspaceOutsideWriter::undetermined})
        failures.push_back(WorkspaceEnvironmentModel::importChangedAlsoFailure(writer));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // Detailed style is used so that the reassurance and the suggested action are checked along
    // with the problem itself.
    for (const auto& shown : failures) {
        QString text = WorkspaceFailureAlerts::message(shown, MessageStyle::detailed);
        // The pattern below rejects a single Latin letter, so the one name that is expected to
        // stay in Latin script is taken out first. A sentence left in English, or one English word
        // within a Chinese sentence, then fails the check.
        text.remove(QStringLiteral("Mirel"));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << text.toStdString();
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// Real failures of the scene, the render jobs and the model loader, values and all, read in
// Chinese under the Chinese interface.
TEST(WorkspaceFailureAlertsMessage, FailuresOfTheSceneAndTheRenderReadInChinese) {
    ensureViewsTestApplication();
    // Declared outside the try block because the exception, and the text that what() points to,
    // are gone once the handler ends.
    std::string modelProblem;
    try {
        // Seven bytes that spell "not glb": too short for the twelve-byte header of a binary glTF
        // file and without its "glTF" magic, so the loader has to refuse them.
        engine::GLBModelLoader::loadBytes({'n', 'o', 't', ' ', 'g', 'l', 'b'});
    } catch (const engine::EngineFailure& failure) {
        modelProblem = failure.what();
    }
    // Stops here if the loader threw nothing. It comes before the language switch, so this early
    // return leaves the shared language untouched.
    ASSERT_FALSE(modelProblem.empty());

    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // The resource name is a value inside the sentence; the expectation below wants it carried
    // unchanged into the Chinese text, between Chinese quotation marks.
    const QString device = WorkspaceFailureAlerts::message(
        scene::SceneDeviceIntentFailures::unknownResource("phone-x"), MessageStyle::detailed);
    const QString render = WorkspaceFailureAlerts::message(render::RenderJobFailures::jobNotFound(),
                                                           MessageStyle::detailed);
    // The loader's error is a bare string and no ProjectOperationFailure, so it goes through the
    // sentence lookup directly and not through the alerts.
    const QString model = widgets::localizedSentence(modelProblem);
    // The three texts are finished by now, so the language can go back before the first check.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);

    EXPECT_TRUE(device.startsWith(QStringLiteral("此 Mirel 版本未安装设备资源“phone-x”。")))
        << device.toStdString();
    EXPECT_TRUE(device.endsWith(QStringLiteral("请从已安装的目录中选择设备。")));
    EXPECT_TRUE(render.startsWith(QStringLiteral("找不到该渲染任务。"))) << render.toStdString();
    EXPECT_TRUE(render.endsWith(QStringLiteral("请提交新的渲染任务。")));
    // Matched up to the colon alone; the detail that follows it is left unchecked here.
    EXPECT_TRUE(model.startsWith(QStringLiteral("模型文件不是有效的 glTF 二进制文件：")))
        << modelProblem;
}

// A project opened read-only fails before its window shows: the alert waits for the window, whose
// child the view is, and opens over it as a dialog of that window.
TEST(WorkspaceFailureAlertsStacking, AFailureMetBeforeTheWindowShowsOpensOverIt) {
    ensureViewsTestApplication();
    FailureSlot opening;
    // The failure is rebuilt from the message alone, with the helper's default code, and the last
    // check still expects the read-only title in place of the source's own.
    opening.set(failure(repository::RepositoryFailures::projectReadOnly().message));
    // The order of the locals matters at the end of the test: the alerts go first, then the
    // window, which by then owns the view and deletes it, and last the slot that the source's
    // closures point to.
    QWidget window;
    window.resize(800, 600);
    auto* view = new QWidget();
    WorkspaceFailureAlerts alerts(view);
    alerts.addSource(opening.source("workspace.history.failureTitle", MessageStyle::plain));
    // The source already holds a failure when it is added, yet no dialog may open while the view
    // has no visible window to put it over.
    EXPECT_EQ(alerts.presentedAlert(), nullptr);

    view->setParent(&window);
    window.show();
    // The alert may open only after later events have run, so the test waits for it, and stops if
    // it never comes since the pointer is used right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presentedAlert() != nullptr; }));
    QMessageBox* alert = alerts.presentedAlert();
    // The parent is the window and not the view the alerts were made for, which is what makes the
    // dialog stack over the whole window.
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), widgets::localized("workspace.failure.readOnlyTitle"));
}

// Two slots behind one set of alerts, over a window that is already visible, so that a failure set
// in a test shows at once. The order of addSource gives the indexes the tests compare with: 0 for
// history, 1 for synchronization. Both share a title key, but history is plain and synchronization
// detailed, so only the latter can add further paragraphs.
class WorkspaceFailureAlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureViewsTestApplication();
        window.resize(800, 600);
        window.show();
        alerts = new WorkspaceFailureAlerts(&window);
        alerts->addSource(history.source("workspace.history.failureTitle", MessageStyle::plain));
        alerts->addSource(
            synchronization.source("workspace.history.failureTitle", MessageStyle::detailed));
    }

    // The alert's message as a reader sees it.
    QString shownMessage() const {
        // The dialog's text is HTML, so it is parsed and read back as plain text. Each paragraph
        // becomes a block and blocks are joined by one newline, so two paragraphs A and B read
        // "A\nB". An alert must be showing, since the pointer is used unchecked.
        QTextDocument document;
        document.setHtml(alerts->presentedAlert()->informativeText());
        return document.toPlainText();
    }

    // Also checks that the alert has exactly one button, so it does not fit the missing package
    // alert, which adds a second. A failed assertion leaves this helper and not the test that
    // called it.
    void dismissByButton() {
        QMessageBox* alert = alerts->presentedAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->buttons().size(), 1);
        alert->buttons().front()->click();
        // Lets the closing of this alert and the opening of the next one settle before the caller
        // looks at the result.
        pumpEvents();
    }

    QWidget window;
    WorkspaceFailureAlerts* alerts = nullptr;
    FailureSlot history;
    FailureSlot synchronization;
};

TEST_F(WorkspaceFailureAlertsTest, PendingFailuresAreShownOneAtATime) {
    // The source with the higher index fails first and keeps its alert when history fails after
    // it: what is on screen is not pushed aside by a source added earlier.
    synchronization.set(failure("The project changed on disk.", true, "Reopen it."));
    history.set(failure("Mirel could not navigate project history."));
    ASSERT_EQ(alerts->presentedSourceIndex(), 1u);
    EXPECT_EQ(alerts->presentedAlert()->windowTitle(),
              widgets::localized("workspace.history.failureTitle"));
    // Its three paragraphs, one per block.
    EXPECT_EQ(shownMessage(),
              WorkspaceFailureAlerts::message(*synchronization.value, MessageStyle::detailed)
                  .replace(QStringLiteral("\n\n"), QStringLiteral("\n")));

    dismissByButton();
    // The dismissal reaches the source that was shown and no other; history keeps its failure and
    // is presented next without being set again.
    EXPECT_EQ(synchronization.dismissals, 1);
    EXPECT_FALSE(synchronization.value.has_value());
    EXPECT_TRUE(history.value.has_value());
    ASSERT_EQ(alerts->presentedSourceIndex(), 0u);
    EXPECT_EQ(shownMessage(), QStringLiteral("Mirel could not navigate project history."));

    // Escape dismisses as the button does.
    QTest::keyClick(alerts->presentedAlert(), Qt::Key_Escape);
    pumpEvents();
    EXPECT_EQ(history.dismissals, 1);
    EXPECT_EQ(alerts->presentedAlert(), nullptr);
}

// A full disk is said of the project by its name, never of the folders the library keeps inside
// it (its package, the snapshot an export reads), in both languages.
TEST_F(WorkspaceFailureAlertsTest, AFullDiskNamesTheProjectByItsName) {
    // The braces make the name look like a placeholder in a message template; they must come
    // through unchanged in both languages.
    alerts->setProjectName("Launch {video}");
    struct Case {
        widgets::InterfaceLanguage language;
        QString message;
    };
    const Case cases[] = {
        {widgets::InterfaceLanguage::english,
         QStringLiteral("There is no space left on the disk that holds the project “Launch "
                        "{video}”.\nFree up space on that disk, then try again.")},
        {widgets::InterfaceLanguage::simplifiedChinese,
         QStringLiteral("项目“Launch {video}”所在的磁盘已没有剩余空间。\n请在该磁盘上释放一些"
                        "空间，然后重试。")},
    };
    // Two folders by two languages gives four rounds. The expected text depends on the language
    // alone, so a folder name that leaks into the message fails the comparison.
    for (const std::filesystem::path& folder :
         {std::filesystem::path("/home/ada/Projects/project_1b2c.mirel"),
          std::filesystem::path("/home/ada/Projects/.snapshots/5f0e")}) {
        for (const Case& test : cases) {
            // Set before the failure is, because the alert takes its words when the slot notifies
            // it.
            widgets::Localization::shared().setLanguage(test.language);
            auto full = repository::RepositoryFailures::noSpaceLeft(folder);
            // The synchronization source is detailed, so leaving this true would add the
            // reassurance as a third paragraph to the two expected.
            full.projectUnchanged = false;
            synchronization.set(full);
            ASSERT_NE(alerts->presentedAlert(), nullptr);
            EXPECT_EQ(shownMessage(), test.message) << folder;
            dismissByButton();
        }
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// A project that cannot be written says so, in the interface language, whichever model met the
// refusal, never under that model's "could not be updated" title.
TEST_F(WorkspaceFailureAlertsTest, AReadOnlyProjectSaysSoInTheInterfaceLanguage) {
    struct Case {
        widgets::InterfaceLanguage language;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {widgets::InterfaceLanguage::english, QStringLiteral("This Project Is Read-Only"),
         QStringLiteral("This project is read-only, so Mirel cannot save changes to it.")},
        {widgets::InterfaceLanguage::simplifiedChinese, QStringLiteral("此项目为只读"),
         QStringLiteral("此项目为只读，Mirel 无法保存对它的更改。")},
    };
    for (const Case& test : cases) {
        widgets::Localization::shared().setLanguage(test.language);
        // The history source has a title of its own, so the titles expected here show that this
        // kind of failure overrides it.
        history.set(repository::RepositoryFailures::projectReadOnly());
        ASSERT_NE(alerts->presentedAlert(), nullptr);
        EXPECT_EQ(alerts->presentedAlert()->windowTitle(), test.title);
        EXPECT_EQ(shownMessage(), test.message);
        // Clears the slot, so the next language starts from a new alert.
        dismissByButton();
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// A project whose package went away while open names that under its own title and offers the
// dashboard as the way forward; dismissing instead only clears the failure.
TEST_F(WorkspaceFailureAlertsTest, AMissingPackageOffersTheWayBackToTheDashboard) {
    int returns = 0;
    alerts->setReturnToDashboard([&] { ++returns; });
    synchronization.set(repository::RepositoryFailures::mutationProjectNotFound());
    QMessageBox* alert = alerts->presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("This Project Was Moved or Deleted"));
    // Looked up by object name, which does not change with the interface language as the label
    // does.
    auto* leave = alert->findChild<QPushButton*>(QStringLiteral("workspace.returnToDashboard"));
    ASSERT_NE(leave, nullptr);
    // As the default button it is what Enter presses, so going back is the choice nearest at hand.
    EXPECT_EQ(alert->defaultButton(), leave);
    leave->click();
    // Two rounds of events, so that work queued during the first one has also run before the
    // counts are read.
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(returns, 1);
    // Leaving for the dashboard also dismisses the failure, once, so it does not stay in the
    // model.
    EXPECT_EQ(synchronization.dismissals, 1);

    // Other failures keep the single dismiss button.
    history.set(failure("Mirel could not navigate project history."));
    // The helper insists on a single button, which is what shows that the extra one is gone again.
    dismissByButton();
    EXPECT_EQ(returns, 1);
}

// The message must be escaped before it goes into the dialog's HTML. Unescaped, the tags would be
// taken as markup and the text would read back as "Could not read Launch & friends."
TEST_F(WorkspaceFailureAlertsTest, MessagesAreShownAsPlainText) {
    history.set(failure("Could not read <b>Launch</b> & friends."));
    EXPECT_EQ(shownMessage(), QStringLiteral("Could not read <b>Launch</b> & friends."));
}

TEST_F(WorkspaceFailureAlertsTest, ACancelledFailureIsNeverShown) {
    history.set(failure("Cancelled.", true, std::nullopt, Failure::Code::cancelled));
    EXPECT_EQ(alerts->presentedAlert(), nullptr);
    // The cancelled failure still sits in slot 0 at this point. It must neither show nor hold up
    // the queue, so slot 1 is presented straight away.
    synchronization.set(failure("The project changed on disk."));
    EXPECT_EQ(alerts->presentedSourceIndex(), 1u);
}

TEST_F(WorkspaceFailureAlertsTest, TheModelClearingOrReplacingItsFailureUpdatesTheAlert) {
    history.set(failure("First."));
    // A guarded pointer, because clearing the failure may delete the dialog and a raw one would
    // then dangle in the last check.
    QPointer<QMessageBox> alert = alerts->presentedAlert();
    ASSERT_TRUE(alert);
    history.set(failure("Second."));
    // The open dialog is kept and given the new text, so a changed failure does not make a window
    // close and another appear.
    EXPECT_EQ(alerts->presentedAlert(), alert.data());
    EXPECT_EQ(shownMessage(), QStringLiteral("Second."));

    history.set(std::nullopt);
    pumpEvents();
    EXPECT_EQ(alerts->presentedAlert(), nullptr);
    // Hidden and deleted are both accepted, since the dialog may outlive its closing for a while.
    EXPECT_TRUE(alert.isNull() || !alert->isVisible());
}

}  // namespace
}  // namespace mirel::workspace
