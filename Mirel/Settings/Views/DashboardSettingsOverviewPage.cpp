/*
 * Builds the settings start page once, in the constructor, as a single scrolling column;
 * afterwards small update closures change what it shows. What it displays comes from the settings
 * model, the preferences model reached through it and a struct of callbacks, and clicks travel
 * back the same way. The longest path is the language choice: a menu action calls selectLanguage,
 * which either answers with a toast at once or hands the choice to the preferences model and
 * toasts in the completion. The update row has no signal to follow, so its state is asked for
 * again at construction, on show and around each click.
 */
#include "Mirel/Settings/Views/DashboardSettingsOverviewPage.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsLocalFilesSection.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/PopupMenuButton.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::settings {

namespace {

using dashboard::DashboardSettingsLanguage;
using widgets::localized;

// The signed-out account summary: an initial-letter avatar, the local user's name, the account
// line and the sign-in entry.
QWidget* signedOutAccountSection(DashboardSettingsModel& model, std::function<void()> signIn) {
    auto* card = new QWidget;
    // The style sheet below selects by this name, which keeps the background and the rounded
    // corners off the labels and the button inside the card.
    card->setObjectName(QStringLiteral("settingsAccount"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#settingsAccount { background: %1; border-radius: 12px; }")
                            .arg(DashboardSettingsColor::field().name()));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* avatar = new QLabel;
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    // The letter is 34 % of the avatar's 44-pixel diameter, 14.96 here, and the radius of 22 below
    // is half of it, which makes the square label a circle. The three numbers have to change
    // together.
    avatar->setFont(widgets::DashboardTypography::font(44 * 0.34));
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 22px;")
                              .arg(DashboardSettingsColor::primary().name()));
    layout->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel;
    name->setFont(widgets::DashboardTypography::font(14, QFont::Medium));
    auto* line = new QLabel;
    line->setFont(widgets::DashboardTypography::font(12));
    line->setStyleSheet(
        QStringLiteral("color: %1;").arg(DashboardSettingsColor::secondary().name()));
    texts->addWidget(name);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    // Created without text, because the update closure below writes the label and can then rewrite
    // it in another language.
    auto* button = makeSettingsSmallButton({});
    // With no sign-in callback the button stays visible but disabled. The cast is needed because
    // std::function converts to bool only explicitly.
    button->setEnabled(static_cast<bool>(signIn));
    QObject::connect(button, &QPushButton::clicked, card, [signIn] {
        if (signIn) {
            signIn();
        }
    });
    layout->addWidget(button);
    // Captures bare pointers to widgets that end up as children of the card. The model's
    // connection names the card as its context, so it ends with the card and the closure is not
    // called for deleted labels.
    const auto update = [&model, avatar, name, line, button] {
        const QString visible = model.visibleDisplayName();
        avatar->setText(visible.isEmpty() ? QString() : visible.left(1).toUpper());
        name->setText(visible);
        line->setText(model.accountLine());
        button->setText(localized("settings.account.signIn"));
    };
    QObject::connect(&model, &DashboardSettingsModel::changed, card, update);
    widgets::Localization::shared().track(card, update);
    return card;
}

// Adds the sections other areas registered for `placement`; answers whether there were any.
bool addRegisteredSections(QVBoxLayout& stack, SettingsSectionPlacement placement,
                           DashboardSettingsModel& model) {
    const auto sections = SettingsSectionRegistry::shared().sections(placement);
    for (const auto& factory : sections) {
        // A factory may answer null when it has nothing to show; no widget is added then.
        if (QWidget* section = factory(model)) {
            stack.addWidget(section);
        }
    }
    // Counts registrations, not widgets. If the single factory registered for a placement returns
    // null, nothing is added and the answer is still true, so the constructor leaves out the
    // signed-out summary too.
    return !sections.empty();
}

// The language row: a menu of the two languages, replaced by a spinner while the preferences
// load or save; `select` is given true for English.
DashboardSettingsListRow* languageRow(dashboard::DashboardPreferencesModel& preferences,
                                      std::function<void(bool)> select) {
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    // The spinner and the menu button share one layout, and the update closure shows exactly one
    // of them at a time.
    QWidget* busy = makeSettingsListSpinner();
    auto* languageMenu = new QToolButton;
    languageMenu->setObjectName(QLatin1String(SettingsWindow::kLanguageMenuName));
    languageMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A button with text beside its icon puts the icon first; reversing the direction moves the
    // chevron behind the language name.
    languageMenu->setLayoutDirection(Qt::RightToLeft);
    languageMenu->setAutoRaise(true);
    languageMenu->setIcon(widgets::Icons::icon("chevron.down", DashboardSettingsColor::tertiary()));
    languageMenu->setFont(widgets::DashboardTypography::font(13));
    // The chevron is the menu's only indicator.
    languageMenu->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 4px 2px; color: %1; }")
            .arg(DashboardSettingsColor::secondary().name()));
    languageMenu->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(languageMenu);
    // Each language's name is written in that language, whatever the interface language.
    QAction* english = menu->addAction(localized("settings.language.name.english"));
    QAction* chinese = menu->addAction(localized("settings.language.name.simplifiedChinese"));
    english->setCheckable(true);
    chinese->setCheckable(true);
    // Opened as a popup, so that a reader's press returns while the menu shows.
    widgets::attachPopupMenu(languageMenu, menu);
    // Named "Language"; the language it shows is its value.
    languageMenu->setAccessibleName(localized("settings.language"));
    widgets::markAccessibleValueButton(languageMenu);
    // Listens to triggered, not toggled: the update closure calls setChecked on these actions,
    // which emits toggled but not triggered, so refreshing the check marks cannot start another
    // language change.
    QObject::connect(english, &QAction::triggered, english, [select] { select(true); });
    QObject::connect(chinese, &QAction::triggered, chinese, [select] { select(false); });
    layout->addWidget(busy);
    layout->addWidget(languageMenu);
    auto* row =
        new DashboardSettingsListRow("characters", localized("settings.language"), trailing, false);
    // The row is not clickable as a whole, and its constructor switched the highlight off for that
    // reason; it has to be switched on again after construction.
    row->setShowsHoverHighlight(true);
    // Brings the whole row in line with the preferences model; it runs once while the row is built
    // and then after each change the model reports.
    const auto update = [&preferences, row, languageMenu, busy, english, chinese] {
        const auto phase = preferences.phase().kind;
        const bool loadingOrSaving =
            phase == dashboard::DashboardPreferencesModel::Phase::Kind::loading ||
            phase == dashboard::DashboardPreferencesModel::Phase::Kind::saving;
        // Looked up on each run rather than once, because during the first run the row has not
        // been placed in a window yet.
        QWidget* window = languageMenu->window();
        // Has to be read before the button is hidden: hiding a focused widget takes the focus away
        // from it, and the question could no longer be answered.
        const bool givesWayWithTheFocus = loadingOrSaving && window->focusWidget() == languageMenu;
        busy->setVisible(loadingOrSaving);
        languageMenu->setVisible(!loadingOrSaving);
        // Disabling the row disables the menu button inside it as well, so no choice can be made
        // while the preferences cannot be edited.
        row->setEnabled(preferences.canEdit());
        // The cast gives null during the first run and wherever the row stands outside a settings
        // window; nobody is told about the focus then. The call comes after the hiding, so the
        // window reacts to the final state of the row.
        if (auto* settings = dynamic_cast<SettingsWindow*>(window);
            settings != nullptr && givesWayWithTheFocus) {
            settings->languageMenuLeftTheFocus();
        }
        languageMenu->setText(localized(preferences.isEnglish()
                                            ? "settings.language.name.english"
                                            : "settings.language.name.simplifiedChinese"));
        // Both marks are derived from the same answer, so exactly one of them is set after each
        // run.
        english->setChecked(preferences.isEnglish());
        chinese->setChecked(!preferences.isEnglish());
    };
    QObject::connect(&preferences, &dashboard::DashboardPreferencesModel::changed, row, update);
    update();
    return row;
}

// The keyboard shortcuts row, which opens the shortcuts page.
DashboardSettingsListRow* shortcutsRow(DashboardSettingsModel& model) {
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeSettingsListValue(localized("settings.shortcuts.value")));
    layout->addWidget(makeSettingsListChevron());
    auto* row =
        new DashboardSettingsListRow("keyboard", localized("settings.shortcuts"), trailing, true);
    row->setObjectName(QStringLiteral("settings.shortcuts"));
    // Only changes the selected tab in the model; the row does not open a page itself.
    QObject::connect(row, &QPushButton::clicked, row,
                     [&model] { model.setSelectedTab(DashboardSettingsTab::shortcuts); });
    return row;
}

// Crash reports leave the machine only once the person agreed here.
DashboardSettingsListRow* crashReportsRow(const DashboardSettingsOverviewActions& actions) {
    auto* crashSwitch = new widgets::SwitchToggle;
    crashSwitch->setObjectName(QStringLiteral("settings.crashReports"));
    crashSwitch->setAccessibleName(localized("settings.crashReports"));
    // Set before the signal is connected, so showing the stored consent does not write it back.
    // Both consent callbacks must exist here, since calling an empty std::function throws; the
    // constructor checks them before it builds this row.
    crashSwitch->setChecked(actions.crashReportsAllowed());
    // Copies the setter alone. Capturing `actions` by reference would leave the switch with a
    // dangling reference, since it outlives the constructor's parameter.
    QObject::connect(crashSwitch, &widgets::SwitchToggle::toggled, crashSwitch,
                     [set = actions.setCrashReportsAllowed](bool on) { set(on); });
    auto* row = new DashboardSettingsListRow(
        "exclamationmark.triangle", localized("settings.crashReports"), crashSwitch, false);
    row->setNote(localized("settings.crashReports.note"));
    return row;
}

// About: the legal pages and the update check.
DashboardSettingsListGroup* aboutSection(const DashboardSettingsOverviewActions& actions) {
    auto* about = new DashboardSettingsListGroup(localized("settings.about"));
    // Takes a reference to the address, but the click handler keeps its own copy, because the row
    // outlives the struct it was read from.
    const auto linkRow = [about](std::string_view symbol, const char* key, const QUrl& url) {
        auto* row = new DashboardSettingsListRow(symbol, localized(key),
                                                 makeSettingsListSymbol("arrow.up.right"), true);
        // An address that is empty or malformed leaves its row in place, dimmed and without
        // reaction, so the group keeps its shape.
        row->setEnabled(url.isValid() && !url.isEmpty());
        QObject::connect(row, &QPushButton::clicked, row,
                         [url] { QDesktopServices::openUrl(url); });
        about->addRow(row);
    };
    linkRow("doc.text", "settings.terms", actions.termsURL);
    linkRow("hand.raised", "settings.privacy", actions.privacyURL);
    auto* updates =
        new DashboardSettingsListRow("arrow.triangle.2.circlepath", localized("settings.updates"),
                                     makeSettingsListChevron(), true);
    // The constructor finds the row again by this name; both strings have to stay equal, or the
    // lookup yields null.
    updates->setObjectName(QStringLiteral("settings.check-for-updates"));
    about->addRow(updates);
    return about;
}

// An empty version is shown as a dash. The top margin of 28 adds to the page column's spacing of
// 24, which puts the text 52 pixels below the last section.
QLabel* versionLine(const QString& version) {
    auto* label = new QLabel(localized(
        "settings.version", {{"version", version.isEmpty() ? QStringLiteral("—") : version}}));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(widgets::DashboardTypography::font(12));
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(DashboardSettingsColor::tertiary().name()));
    label->setContentsMargins(0, 28, 0, 0);
    return label;
}

}  // namespace

// The callbacks are copied into the member, not moved, because the body goes on reading the
// parameter while it builds the sections. The order of the calls below is the order on screen.
DashboardSettingsOverviewPage::DashboardSettingsOverviewPage(
    DashboardSettingsModel& model, DashboardSettingsOverviewActions actions, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(actions) {
    setObjectName(QStringLiteral("settings.overview"));
    QVBoxLayout* stack = makeSettingsPageColumn(*this, QStringLiteral("settingsOverviewBody"),
                                                QMargins(32, 48, 32, 24), 608);

    // 1. The account: sections other areas registered, else the signed-out summary.
    if (!addRegisteredSections(*stack, SettingsSectionPlacement::account, model)) {
        stack->addWidget(signedOutAccountSection(model, actions.openAccount));
    }

    // 2. General: language, keyboard shortcuts and, when offered, crash reports.
    auto* general = new DashboardSettingsListGroup(localized("settings.general"));
    // Capturing `this` holds because the row becomes a descendant of the page and is destroyed
    // with it.
    general->addRow(
        languageRow(model.preferences(), [this](bool english) { selectLanguage(english); }));
    general->addRow(shortcutsRow(model));
    // Both halves are required: the row calls the reader while it is built and the setter on each
    // toggle, without testing either.
    if (actions.crashReportsAllowed && actions.setCrashReportsAllowed) {
        general->addRow(crashReportsRow(actions));
    }
    stack->addWidget(general);

    // 3. Local files.
    stack->addWidget(new DashboardSettingsLocalFilesSection(model));

    // 4. Notifications and Help, which other areas register (shown while signed in).
    addRegisteredSections(*stack, SettingsSectionPlacement::notifications, model);

    // 5. About.
    DashboardSettingsListGroup* about = aboutSection(actions);
    updateRow_ = about->findChild<QWidget*>(QStringLiteral("settings.check-for-updates"));
    // The updater's answer may have changed since the page was shown, so it is asked again before
    // acting. If it is now false, the first refresh disables the row and the check is skipped; an
    // enabled row also proves that the callback exists. The second refresh picks up the state
    // after the start, when a running check may forbid another.
    connect(static_cast<QPushButton*>(updateRow_), &QPushButton::clicked, this, [this] {
        refreshUpdateRow();
        if (updateRow_->isEnabled()) {
            actions_.checkForUpdates();
        }
        refreshUpdateRow();
    });
    refreshUpdateRow();
    stack->addWidget(about);

    // 6. The account actions other areas registered (delete the account, sign out).
    addRegisteredSections(*stack, SettingsSectionPlacement::accountActions, model);

    // 7. The version line.
    stack->addWidget(versionLine(actions.version));
    // Takes the spare height on a tall window, so the sections stay at the top instead of
    // spreading apart.
    stack->addStretch(1);
}

void DashboardSettingsOverviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshUpdateRow();
}

// The updater may be busy or gone: its answer is read again whenever the page shows.
void DashboardSettingsOverviewPage::refreshUpdateRow() {
    // Three cases: without a starting callback the row is disabled; with one but no query it is
    // enabled; with both the query decides. The query is not called when there is nothing to
    // start.
    updateRow_->setEnabled(actions_.checkForUpdates &&
                           (!actions_.canCheckForUpdates || actions_.canCheckForUpdates()));
}

// Compares the choice with two things separately, the stored language and the one on screen. With
// English stored and Chinese shown, choosing English saves nothing, switches the interface and
// reports an update; with English in both places it only reports that nothing changed.
void DashboardSettingsOverviewPage::selectLanguage(bool english) {
    dashboard::DashboardPreferencesModel& preferences = model_->preferences();
    // The method is public, so it cannot rely on the disabled row to keep calls away while editing
    // is not possible.
    if (!preferences.canEdit()) {
        return;
    }
    const auto language =
        english ? DashboardSettingsLanguage::english : DashboardSettingsLanguage::simplifiedChinese;
    // The toast answers what the person sees: the language on screen (which may be the desktop's
    // and not yet stored) changing counts as an update even when the stored record stays equal.
    const auto chosen = english ? widgets::InterfaceLanguage::english
                                : widgets::InterfaceLanguage::simplifiedChinese;
    const bool shownChanges = widgets::Localization::shared().language() != chosen;
    if (preferences.language() == language) {
        if (shownChanges) {
            dashboard::MirelInterfaceLocalization::update(
                english ? dashboard::InstallationLanguage::english
                        : dashboard::InstallationLanguage::simplifiedChinese);
        }
        model_->showToast(
            localized(shownChanges ? "settings.language.updated" : "settings.language.unchanged"));
        return;
    }
    // The save may finish after the model is destroyed; the guarded pointer is null then and the
    // toast is dropped, where a plain pointer would dangle.
    QPointer<DashboardSettingsModel> model = model_;
    // shownChanges is captured as it was before the save, since the language on screen may already
    // be the new one when the completion runs. A failed save shows no toast from here, and
    // `changed` is read only after success is known.
    preferences.selectLanguage(
        language, [model, shownChanges](const dashboard::DashboardPreferencesOutcome& outcome) {
            if (model && outcome.succeeded()) {
                model->showToast(localized(*outcome.changed || shownChanges
                                               ? "settings.language.updated"
                                               : "settings.language.unchanged"));
            }
        });
}

}  // namespace mirel::settings
