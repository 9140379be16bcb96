#include "Mirel/Settings/Views/DashboardSettingsOverviewPage.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsLocalFilesSection.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::settings {

namespace {

using dashboard::DashboardSettingsLanguage;
using widgets::localized;

// The signed-out account summary: an initial-letter avatar, the local user's name, the account
// line and the sign-in entry.
QWidget* signedOutAccountSection(DashboardSettingsModel& model, std::function<void()> signIn) {
    auto* card = new QWidget;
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
    auto* button = makeSettingsSmallButton({});
    button->setEnabled(static_cast<bool>(signIn));
    QObject::connect(button, &QPushButton::clicked, card, [signIn] {
        if (signIn) {
            signIn();
        }
    });
    layout->addWidget(button);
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

QWidget* arrowUpRight() {
    auto* label = new QLabel;
    label->setPixmap(
        widgets::Icons::icon("arrow.up.right", DashboardSettingsColor::tertiary()).pixmap(12, 12));
    return label;
}

}  // namespace

DashboardSettingsOverviewPage::DashboardSettingsOverviewPage(
    DashboardSettingsModel& model, DashboardSettingsOverviewActions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settings.overview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    styleSettingsScrollArea(*scroll);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("settingsOverviewBody"));
    body->setStyleSheet(QStringLiteral("#settingsOverviewBody { background: white; }"));
    scroll->setWidget(body);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(32, 48, 32, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(608);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    // 1. The account: sections other areas registered, else the signed-out summary.
    const SettingsSectionRegistry& registry = SettingsSectionRegistry::shared();
    const auto sections = registry.sections(SettingsSectionPlacement::account);
    if (sections.empty()) {
        stack->addWidget(signedOutAccountSection(model, actions.openAccount));
    } else {
        for (const auto& factory : sections) {
            if (QWidget* section = factory(model)) {
                stack->addWidget(section);
            }
        }
    }

    // 2. General: language and keyboard shortcuts.
    auto* general = new DashboardSettingsListGroup(localized("settings.general"));
    auto* languageTrailing = new QWidget;
    auto* languageLayout = new QHBoxLayout(languageTrailing);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setFixedSize(40, 6);
    busy->setTextVisible(false);
    auto* languageMenu = new QToolButton;
    languageMenu->setObjectName(QStringLiteral("settings.language"));
    languageMenu->setPopupMode(QToolButton::InstantPopup);
    languageMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    languageMenu->setLayoutDirection(Qt::RightToLeft);
    languageMenu->setAutoRaise(true);
    languageMenu->setIcon(widgets::Icons::icon("chevron.down", DashboardSettingsColor::tertiary()));
    languageMenu->setFont(widgets::DashboardTypography::font(13));
    // The chevron is the menu's only indicator.
    languageMenu->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 4px 2px; color: %1; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(DashboardSettingsColor::secondary().name()));
    languageMenu->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(languageMenu);
    QAction* english = menu->addAction(QStringLiteral("English"));
    QAction* chinese = menu->addAction(QStringLiteral("简体中文"));
    english->setCheckable(true);
    chinese->setCheckable(true);
    languageMenu->setMenu(menu);
    connect(english, &QAction::triggered, this, [this] { selectLanguage(true); });
    connect(chinese, &QAction::triggered, this, [this] { selectLanguage(false); });
    languageLayout->addWidget(busy);
    languageLayout->addWidget(languageMenu);
    auto* languageRow = new DashboardSettingsListRow("characters", localized("settings.language"),
                                                     languageTrailing, false);
    general->addRow(languageRow);
    auto* shortcutsTrailing = new QWidget;
    auto* shortcutsLayout = new QHBoxLayout(shortcutsTrailing);
    shortcutsLayout->setContentsMargins(0, 0, 0, 0);
    shortcutsLayout->setSpacing(8);
    shortcutsLayout->addWidget(makeSettingsListValue(localized("settings.shortcuts.value")));
    shortcutsLayout->addWidget(makeSettingsListChevron());
    auto* shortcutsRow = new DashboardSettingsListRow("keyboard", localized("settings.shortcuts"),
                                                      shortcutsTrailing, true);
    shortcutsRow->setObjectName(QStringLiteral("settings.shortcuts"));
    connect(shortcutsRow, &QPushButton::clicked, this,
            [&model] { model.setSelectedTab(DashboardSettingsTab::shortcuts); });
    general->addRow(shortcutsRow);
    // Crash reports leave the machine only once the person agreed here.
    if (actions.crashReportsAllowed && actions.setCrashReportsAllowed) {
        auto* crashSwitch = new widgets::SwitchToggle;
        crashSwitch->setObjectName(QStringLiteral("settings.crashReports"));
        crashSwitch->setAccessibleName(localized("settings.crashReports"));
        crashSwitch->setChecked(actions.crashReportsAllowed());
        connect(crashSwitch, &widgets::SwitchToggle::toggled, this,
                [set = actions.setCrashReportsAllowed](bool on) { set(on); });
        auto* crashRow = new DashboardSettingsListRow(
            "exclamationmark.triangle", localized("settings.crashReports"), crashSwitch, false);
        crashRow->setNote(localized("settings.crashReports.note"));
        general->addRow(crashRow);
    }
    stack->addWidget(general);

    // 3. Local files.
    stack->addWidget(new DashboardSettingsLocalFilesSection(model));

    // 4. Notifications and Help, which other areas register (shown while signed in).
    for (const auto& factory : registry.sections(SettingsSectionPlacement::notifications)) {
        if (QWidget* section = factory(model)) {
            stack->addWidget(section);
        }
    }

    // 5. About: legal pages and the update check.
    auto* about = new DashboardSettingsListGroup(localized("settings.about"));
    const auto linkRow = [&](std::string_view symbol, const char* key, const QUrl& url) {
        auto* row = new DashboardSettingsListRow(symbol, localized(key), arrowUpRight(), true);
        row->setEnabled(url.isValid() && !url.isEmpty());
        connect(row, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        about->addRow(row);
    };
    linkRow("doc.text", "settings.terms", actions.termsURL);
    linkRow("hand.raised", "settings.privacy", actions.privacyURL);
    auto* updates =
        new DashboardSettingsListRow("arrow.triangle.2.circlepath", localized("settings.updates"),
                                     makeSettingsListChevron(), true);
    updates->setObjectName(QStringLiteral("settings.check-for-updates"));
    updates->setEnabled(static_cast<bool>(actions.checkForUpdates));
    connect(updates, &QPushButton::clicked, this, [check = actions.checkForUpdates] {
        if (check) {
            check();
        }
    });
    about->addRow(updates);
    stack->addWidget(about);

    // 6. The account actions other areas registered (delete the account, sign out).
    for (const auto& factory : registry.sections(SettingsSectionPlacement::accountActions)) {
        if (QWidget* section = factory(model)) {
            stack->addWidget(section);
        }
    }

    // 7. The version line.
    auto* version = new QLabel(localized(
        "settings.version",
        {{"version", actions.version.isEmpty() ? QStringLiteral("—") : actions.version}}));
    version->setAlignment(Qt::AlignCenter);
    version->setFont(widgets::DashboardTypography::font(12));
    version->setStyleSheet(
        QStringLiteral("color: %1;").arg(DashboardSettingsColor::tertiary().name()));
    version->setContentsMargins(0, 28, 0, 0);
    stack->addWidget(version);
    stack->addStretch(1);

    dashboard::DashboardPreferencesModel& preferences = model.preferences();
    const auto update = [&preferences, languageRow, languageMenu, busy, english, chinese] {
        const bool loadingOrSaving =
            preferences.phase().kind ==
                dashboard::DashboardPreferencesModel::Phase::Kind::loading ||
            preferences.phase().kind == dashboard::DashboardPreferencesModel::Phase::Kind::saving;
        busy->setVisible(loadingOrSaving);
        languageMenu->setVisible(!loadingOrSaving);
        languageRow->setEnabled(preferences.canEdit());
        languageMenu->setText(preferences.isEnglish() ? QStringLiteral("English")
                                                      : QStringLiteral("简体中文"));
        english->setChecked(preferences.isEnglish());
        chinese->setChecked(!preferences.isEnglish());
    };
    connect(&preferences, &dashboard::DashboardPreferencesModel::changed, this, update);
    update();
    model_ = &model;
}

void DashboardSettingsOverviewPage::selectLanguage(bool english) {
    dashboard::DashboardPreferencesModel& preferences = model_->preferences();
    if (!preferences.canEdit()) {
        return;
    }
    const auto language =
        english ? DashboardSettingsLanguage::english : DashboardSettingsLanguage::simplifiedChinese;
    if (preferences.language() == language) {
        model_->showToast(localized("settings.language.unchanged"));
        return;
    }
    QPointer<DashboardSettingsModel> model = model_;
    preferences.selectLanguage(
        language, [model](const dashboard::DashboardPreferencesOutcome& outcome) {
            if (model && outcome.succeeded()) {
                model->showToast(localized(*outcome.changed ? "settings.language.updated"
                                                            : "settings.language.unchanged"));
            }
        });
}

}  // namespace mirel::settings
