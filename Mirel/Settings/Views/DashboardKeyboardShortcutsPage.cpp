/*
 * Lists the commands with their keyboard shortcuts, and lets the user search them, record a new
 * chord or restore defaults. The preferences model owns the shortcuts; the page keeps only the
 * command being recorded and whether its application-wide event filter is installed. Clicking a
 * pill starts a recording, eventFilter() turns the next usable key press into a shortcut, and the
 * model saves it and answers through a callback. rebuild() recreates the rows from the model and
 * the search text on each model change, search edit and start or stop of a recording, so nothing
 * may hold on to a row widget across those calls. Saving callbacks hold the page through a
 * QPointer, because the answer may come after the page is gone.
 */
#include "Mirel/Settings/Views/DashboardKeyboardShortcutsPage.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::settings {

namespace {

// The side of the square a row's restore button takes (kept when there is nothing to restore).
constexpr int kRestoreButtonSize = 28;

using dashboard::InstallationKeyboardShortcut;
using dashboard::InstallationShortcutModifiers;
using dashboard::MirelCommandCatalog::effectiveShortcut;
using widgets::localized;

// The small spinner that stands where a shortcut change is being saved.
widgets::ActivitySpinner* makeSavingSpinner(QWidget* parent = nullptr) {
    // Without a parent the spinner belongs to nobody until a layout takes it in, as rebuild() does
    // for a row; the restore-all button passes itself as the parent.
    auto* spinner = new widgets::ActivitySpinner(
        14, [] { return DashboardSettingsColor::border(); },
        [] { return DashboardSettingsColor::secondary(); }, parent);
    spinner->setObjectName(QStringLiteral("settings.shortcuts.saving"));
    spinner->setAccessibleName(localized("settings.shortcuts.saving"));
    return spinner;
}

QString pillStyle(bool recording) {
    // The places are filled in order: border, background, text, disabled text. A recording pill is
    // white on blue; the disabled colour is the same in both states.
    return QStringLiteral(
               "QPushButton { min-width: 58px; padding: 0 10px; border-radius: 8px; "
               "border: 1px solid %1; background: %2; color: %3; }"
               "QPushButton:disabled { color: %4; }")
        .arg(recording ? DashboardSettingsColor::blue().name()
                       : DashboardSettingsColor::border().name(),
             recording ? DashboardSettingsColor::blue().name() : QStringLiteral("white"),
             recording ? QStringLiteral("white") : DashboardSettingsColor::primary().name(),
             DashboardSettingsColor::tertiary().name());
}

}  // namespace

// Writes the modifiers in a fixed order, then the key, whatever order they were pressed in.
// Command and shift with the key "k" give "Ctrl+Shift+K"; with no modifiers only the key is shown.
QString shortcutDisplayText(const InstallationKeyboardShortcut& shortcut) {
    QStringList parts;
    const InstallationShortcutModifiers modifiers = shortcut.modifiers;
    // The stored modifier names differ from the keys shown: command reads Ctrl, option Alt and
    // control Super. shortcutFromKeyEvent() makes the same pairing in the other direction, so the
    // two must change together.
    if (modifiers.contains(InstallationShortcutModifiers::command()))
        parts << QStringLiteral("Ctrl");
    if (modifiers.contains(InstallationShortcutModifiers::option()))
        parts << QStringLiteral("Alt");
    if (modifiers.contains(InstallationShortcutModifiers::shift()))
        parts << QStringLiteral("Shift");
    if (modifiers.contains(InstallationShortcutModifiers::control()))
        parts << QStringLiteral("Super");
    if (shortcut.key == InstallationKeyboardShortcut::kSpace) {
        // The one key named in words: its name reads in the interface language.
        parts << localized("settings.shortcuts.key.space");
    } else if (shortcut.key == InstallationKeyboardShortcut::kLeftArrow) {
        parts << QStringLiteral("\u2190");
    } else if (shortcut.key == InstallationKeyboardShortcut::kRightArrow) {
        parts << QStringLiteral("\u2192");
    } else if (shortcut.key == InstallationKeyboardShortcut::kDelete) {
        parts << QStringLiteral("\u232B");
    } else {
        // Letters are stored in lower case and only shown in upper case.
        parts << QString::fromStdString(shortcut.key).toUpper();
    }
    return parts.join(QLatin1Char('+'));
}

// Returns no value for a key that cannot complete a chord, such as a modifier pressed alone. A
// value only means that a key was recognised; whether it is allowed as a shortcut is left to the
// model.
std::optional<InstallationKeyboardShortcut> shortcutFromKeyEvent(const QKeyEvent& event) {
    InstallationKeyboardShortcut shortcut;
    switch (event.key()) {
        case Qt::Key_Space:
            shortcut.key = InstallationKeyboardShortcut::kSpace;
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // Backspace and Delete are stored as the same key, so a chord recorded with one reads
            // the same as with the other.
            shortcut.key = InstallationKeyboardShortcut::kDelete;
            break;
        case Qt::Key_Left:
            shortcut.key = InstallationKeyboardShortcut::kLeftArrow;
            break;
        case Qt::Key_Right:
            shortcut.key = InstallationKeyboardShortcut::kRightArrow;
            break;
        default: {
            const int key = event.key();
            // Printable ASCII without the space, which has its own case above. Qt reports letter
            // keys by their upper-case code, so K arrives as 0x4B and is stored as "k"; a held
            // Shift is kept in the modifiers and not in the letter.
            if (key >= 0x21 && key <= 0x7E) {
                shortcut.key = std::string(1, static_cast<char>(QChar(key).toLower().unicode()));
            } else if (key > 0x7E && key < Qt::Key_Escape) {
                // A non-ASCII character: kept as typed, so that the model refuses it.
                shortcut.key = QString(QChar(key)).toLower().toStdString();
            } else if (key >= Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter &&
                       key != Qt::Key_Tab && key != Qt::Key_Backtab &&
                       (key < Qt::Key_Shift || key > Qt::Key_ScrollLock) &&
                       key != Qt::Key_Super_L && key != Qt::Key_Super_R && key != Qt::Key_Meta &&
                       key != Qt::Key_AltGr && key != Qt::Key_Mode_switch &&
                       key != Qt::Key_Hyper_L && key != Qt::Key_Hyper_R) {
                // Function and other special keys: a private-use character the model refuses.
                shortcut.key = QString(QChar(0xF700 + (key & 0xFF))).toStdString();
            } else {
                // Modifier and lock keys, Return, Enter, Tab and Backtab end here. The caller
                // keeps recording, so the Ctrl press that precedes the K of Ctrl+K does no harm.
                return std::nullopt;
            }
        }
    }
    // Only these four modifiers are carried over; others that Qt reports, such as the keypad flag,
    // are dropped.
    const Qt::KeyboardModifiers held = event.modifiers();
    std::int64_t flags = 0;
    if (held & Qt::ControlModifier)
        flags |= InstallationShortcutModifiers::kCommand;
    if (held & Qt::AltModifier)
        flags |= InstallationShortcutModifiers::kOption;
    if (held & Qt::ShiftModifier)
        flags |= InstallationShortcutModifiers::kShift;
    // Qt's MetaModifier, the Super key on a PC keyboard, becomes the stored control flag, while
    // Ctrl became command above.
    if (held & Qt::MetaModifier)
        flags |= InstallationShortcutModifiers::kControl;
    shortcut.modifiers = {flags};
    return shortcut;
}

// Translates a stored failure message for display. A shortcut conflict is taken apart so that both
// command titles can be shown in the interface language; any other message goes to
// localizedSentence() whole.
QString shortcutFailureText(std::string_view message) {
    // The catalog composes a conflict as “later”与“earlier”使用了同一个快捷键。 from stored titles.
    static constexpr std::string_view kOpen = "\u201C";
    // The pieces must match the catalog's sentence exactly, quotation marks included. If its
    // wording changes, conflicts are no longer recognised here and fall through to the general
    // translation.
    static constexpr std::string_view kJoin = "\u201D与\u201C";
    static constexpr std::string_view kEnd = "\u201D使用了同一个快捷键。";
    if (message.starts_with(kOpen) && message.ends_with(kEnd)) {
        // The subtraction cannot wrap around: the opening and closing patterns start with
        // different quotation marks, so they cannot overlap in a message that matches both.
        const std::string_view inner =
            message.substr(kOpen.size(), message.size() - kOpen.size() - kEnd.size());
        // For “A”与“B” followed by the closing words, inner is A”与“B; the text before the join is
        // the first title and the text after it the second. Without a join the message is treated
        // as an ordinary sentence.
        const std::size_t join = inner.find(kJoin);
        if (join != std::string_view::npos) {
            const std::string_view first = inner.substr(0, join);
            const std::string_view second = inner.substr(join + kJoin.size());
            const bool english =
                widgets::Localization::shared().language() == widgets::InterfaceLanguage::english;
            const auto shownTitle = [english](std::string_view stored) {
                // The message carries stored titles, so the lookup compares with definition.title
                // and not with the translated one.
                for (const dashboard::MirelCommandDefinition& definition :
                     dashboard::MirelCommandCatalog::definitions()) {
                    if (definition.title == stored) {
                        const std::string_view shown = dashboard::title(definition, english);
                        return QString::fromUtf8(shown.data(),
                                                 static_cast<qsizetype>(shown.size()));
                    }
                }
                // A title no definition carries is shown as it was stored, so the conflict is
                // still reported.
                return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
            };
            return localized("failure.preferences.shortcutConflict",
                             {{"first", shownTitle(first)}, {"second", shownTitle(second)}});
        }
    }
    return widgets::localizedSentence(message);
}

// Gives the commands whose title or category title contains the query, in catalog order. The
// pointers refer to the catalog's definitions and are not owned by the caller.
std::vector<const dashboard::MirelCommandDefinition*> filteredShortcutDefinitions(
    const QString& query, bool isEnglish) {
    std::vector<const dashboard::MirelCommandDefinition*> result;
    const QString trimmed = query.trimmed();
    for (const dashboard::MirelCommandDefinition* definition :
         dashboard::MirelCommandCatalog::shortcutSettingsDefinitions()) {
        result.push_back(definition);
    }
    // A query of spaces only counts as empty and keeps each command.
    if (trimmed.isEmpty()) {
        return result;
    }
    // Matching uses the titles in the language on screen and ignores case. A hit on the category
    // title keeps all commands of that category, even those whose own title does not match.
    std::erase_if(result, [&](const dashboard::MirelCommandDefinition* definition) {
        const QString title = QString::fromUtf8(
            dashboard::title(*definition, isEnglish).data(),
            static_cast<qsizetype>(dashboard::title(*definition, isEnglish).size()));
        const auto category = dashboard::title(definition->category, isEnglish);
        const QString categoryTitle =
            QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size()));
        return !title.contains(trimmed, Qt::CaseInsensitive) &&
               !categoryTitle.contains(trimmed, Qt::CaseInsensitive);
    });
    return result;
}

DashboardKeyboardShortcutsPage::DashboardKeyboardShortcutsPage(DashboardSettingsModel& model,
                                                               QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("settings.shortcuts.detail"));
    QVBoxLayout* stack = makeSettingsPageColumn(*this, QStringLiteral("settingsShortcutsBody"),
                                                QMargins(32, 44, 32, 32), 680);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* back = new QPushButton;
    back->setFixedSize(36, 36);
    back->setIcon(widgets::Icons::icon("chevron.left", DashboardSettingsColor::primary()));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 10px; background: %1; }")
            .arg(DashboardSettingsColor::field().name()));
    widgets::applyDashboardPlainButtonStyle(*back, 10, widgets::DashboardButtonHoverTone::standard);
    back->setAccessibleName(localized("settings.shortcuts.back"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Ends a recording before leaving, so that the application filter does not go on
        // swallowing keys on another tab.
        stopRecording();
        model_.setSelectedTab(DashboardSettingsTab::overview);
    });
    header->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new QLabel(localized("settings.shortcuts.title"));
    title->setFont(widgets::DashboardTypography::font(20, QFont::DemiBold));
    auto* hint = new QLabel(localized("settings.shortcuts.hint"));
    hint->setFont(widgets::DashboardTypography::font(12));
    hint->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(widgets::Palette::messageText(widgets::Appearance::light).name()));
    titles->addWidget(title);
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    search_ = new QLineEdit;
    search_->setPlaceholderText(localized("settings.shortcuts.search"));
    search_->setAccessibleName(localized("settings.shortcuts.search"));
    search_->setClearButtonEnabled(true);
    // Qt's clear button is named, for a reader, by its action.
    if (auto* clear = search_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        // Found by Qt's internal object name; where a Qt build names the action otherwise, this
        // block is skipped and the button keeps Qt's own name.
        clear->setText(localized("settings.shortcuts.clearSearch"));
        clear->setToolTip(clear->text());
        // The objects associated with the action include the line edit itself as well as the
        // button. The line edit is left out so that it keeps its own accessible name.
        for (QObject* shown : clear->associatedObjects()) {
            if (auto* button = qobject_cast<QWidget*>(shown);
                button != nullptr && button != search_)
                button->setAccessibleName(clear->text());
        }
    }
    search_->setFixedHeight(42);
    search_->setFont(widgets::DashboardTypography::font(13));
    QAction* glass = search_->addAction(
        widgets::Icons::icon("magnifyingglass", DashboardSettingsColor::tertiary()),
        QLineEdit::LeadingPosition);
    // The magnifying glass only shows what the field is for (its name says it): no reader element.
    for (QObject* shown : glass->associatedObjects()) {
        if (auto* icon = qobject_cast<QWidget*>(shown); icon != nullptr && icon != search_)
            widgets::markAccessibleHidden(icon);
    }
    search_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 11px; "
                                          "padding: 0 14px; background: %1; }")
                               .arg(DashboardSettingsColor::field().name()));
    // Covers typing, the clear button and setSearchQuery() alike, since each of them changes the
    // text.
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    stack->addWidget(search_);
    // The page opens ready for a search.
    setFocusProxy(search_);

    // The refusal banner: a warning symbol beside the whole message, top-aligned.
    bannerBox_ = new QWidget;
    bannerBox_->setObjectName(QStringLiteral("settingsShortcutsBanner"));
    // Makes the plain widget paint the background from its style sheet. The sheet selects by
    // object name, so the red fill and round corners do not spread to the labels inside.
    bannerBox_->setAttribute(Qt::WA_StyledBackground);
    bannerBox_->setStyleSheet(
        QStringLiteral("#settingsShortcutsBanner { background: %1; border-radius: 10px; }")
            .arg(DashboardSettingsColor::redSoft().name()));
    auto* bannerLayout = new QHBoxLayout(bannerBox_);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    bannerLayout->setSpacing(9);
    auto* bannerSymbol = new QLabel;
    bannerSymbol->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", DashboardSettingsColor::red())
            .pixmap(13, 13));
    bannerLayout->addWidget(bannerSymbol, 0, Qt::AlignTop);
    banner_ = new QLabel;
    banner_->setWordWrap(true);
    banner_->setFont(widgets::DashboardTypography::font(11));
    banner_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }")
            .arg(widgets::Palette::failureText(widgets::Appearance::light).name()));
    bannerLayout->addWidget(banner_, 1, Qt::AlignTop);
    stack->addWidget(bannerBox_);

    auto* groupsHolder = new QWidget;
    // This layout holds nothing but the command groups, because rebuild() empties it completely.
    // Fixed parts of the page belong in the outer column.
    groups_ = new QVBoxLayout(groupsHolder);
    groups_->setContentsMargins(0, 0, 0, 0);
    groups_->setSpacing(24);
    stack->addWidget(groupsHolder);

    restoreAll_ = new QPushButton(localized("settings.shortcuts.restoreAll"));
    restoreAll_->setFixedHeight(44);
    restoreAll_->setFont(widgets::DashboardTypography::font(13, QFont::Medium));
    restoreAll_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 11px; "
                       "background: %1; color: %2; } QPushButton:disabled { color: %3; }")
            .arg(DashboardSettingsColor::field().name(), DashboardSettingsColor::primary().name(),
                 DashboardSettingsColor::tertiary().name()));
    widgets::applyDashboardPlainButtonStyle(*restoreAll_, 11,
                                            widgets::DashboardButtonHoverTone::standard);
    restoreAll_->setCursor(Qt::PointingHandCursor);
    connect(restoreAll_, &QPushButton::clicked, this, [this] { restoreAll(); });
    // Stands for the label while a restore of all defaults is saved.
    auto* restoreAllLayout = new QHBoxLayout(restoreAll_);
    restoreAllLayout->setContentsMargins(0, 0, 0, 0);
    // The spinner lies inside the button; rebuild() blanks the label whenever it shows the
    // spinner, so the two are not drawn over each other.
    restoreAllSpinner_ = makeSavingSpinner(restoreAll_);
    restoreAllLayout->addWidget(restoreAllSpinner_, 0, Qt::AlignCenter);
    stack->addWidget(restoreAll_);
    stack->addStretch(1);

    // Saves, failures and restores become visible through this signal; the completion callbacks
    // only show a toast.
    connect(&model_.preferences(), &dashboard::DashboardPreferencesModel::changed, this,
            [this] { rebuild(); });
    // Comes last because rebuild() uses the search field, banner, groups layout, button and
    // spinner created above.
    rebuild();
}

// Takes the filter off when the page is destroyed in the middle of a recording. It does not go
// through stopRecording(), which would build the rows again.
DashboardKeyboardShortcutsPage::~DashboardKeyboardShortcutsPage() {
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
    }
}

// Setting a different text emits textChanged, which rebuilds the rows; no separate call is needed.
void DashboardKeyboardShortcutsPage::setSearchQuery(const QString& query) {
    search_->setText(query);
}

// Makes the command's pill wait for a chord. A fixed command, or preferences that cannot be edited
// now, leave everything as it is.
void DashboardKeyboardShortcutsPage::startRecording(dashboard::MirelCommandID id) {
    if (!dashboard::MirelCommandCatalog::definition(id).isCustomizable ||
        !model_.preferences().canEdit()) {
        return;
    }
    // Starting on another row while one is recording just moves the recording there; the filter is
    // already installed and stays installed once.
    recording_ = id;
    if (!filterInstalled_) {
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    rebuild();
}

// Leaves recording mode without saving anything. It may be called with no recording under way, in
// which case it only rebuilds the rows.
void DashboardKeyboardShortcutsPage::stopRecording() {
    // Cleared before rebuild(), which would otherwise draw the pill as still recording.
    recording_.reset();
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    rebuild();
}

// Installed on the application, so it sees keys meant for any widget. While recording it consumes
// each key press, and neither the search field nor a focused button reacts to the chord.
bool DashboardKeyboardShortcutsPage::eventFilter(QObject* watched, QEvent* event) {
    // Without a recording, or for other kinds of event, nothing is consumed.
    if (!recording_ ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Keeps menu shortcuts from firing while a chord is recorded.
        event->accept();
        // Qt sends ShortcutOverride ahead of the key press. Accepting it makes the key arrive as
        // an ordinary KeyPress, and it is that second event which records the chord.
        return true;
    }
    // Escape ends the recording whatever modifiers are held, so it cannot be part of a shortcut.
    if (key->key() == Qt::Key_Escape) {
        stopRecording();
        return true;
    }
    // A key still held down from before the recording began repeats; those repeats are swallowed
    // and not taken as the chord.
    if (key->isAutoRepeat()) {
        return true;
    }
    const std::optional<InstallationKeyboardShortcut> shortcut = shortcutFromKeyEvent(*key);
    if (!shortcut) {
        // Swallowed, and the recording goes on. For Ctrl+K the Ctrl press stops here, and the K
        // press that follows gives the key "k" with the command flag.
        return true;
    }
    // Copied first, because stopRecording() empties recording_.
    const dashboard::MirelCommandID command = *recording_;
    stopRecording();
    QPointer<DashboardKeyboardShortcutsPage> page = this;
    // The recording is already over when the save starts, so the row can show its saving spinner
    // instead of the prompt, and a refused chord does not leave the page capturing keys.
    model_.preferences().setShortcut(
        *shortcut, command, [page](const dashboard::DashboardPreferencesOutcome& outcome) {
            if (page) {
                page->presentResult(outcome.succeeded(), outcome.changed.value_or(false), false);
            }
        });
    return true;
}

// Shows a toast for a finished save or restore. A failure gets none: the banner filled by
// rebuild() carries the model's message.
void DashboardKeyboardShortcutsPage::presentResult(bool succeeded, bool changed, bool reset) {
    if (!succeeded) {
        return;
    }
    // Unchanged is tested first, so restoring a shortcut that already has its default says
    // "unchanged" and not "restored".
    model_.showToast(localized(!changed ? "settings.shortcuts.unchanged"
                               : reset  ? "settings.shortcuts.restored"
                                        : "settings.shortcuts.updated"));
}

void DashboardKeyboardShortcutsPage::restoreAll() {
    // Created with no standard buttons; the two added below are the only answers.
    auto* confirmation = new QMessageBox(
        QMessageBox::Warning, localized("settings.shortcuts.restoreAllTitle"),
        localized("settings.shortcuts.restoreAllMessage"), QMessageBox::NoButton, window());
    QPushButton* cancel =
        confirmation->addButton(localized("settings.cancel"), QMessageBox::RejectRole);
    QPushButton* restore = confirmation->addButton(localized("settings.shortcuts.restoreDefaults"),
                                                   QMessageBox::DestructiveRole);
    // The destructive button is never the default.
    confirmation->setDefaultButton(cancel);
    // Escape, and closing the dialog, count as cancelling.
    confirmation->setEscapeButton(cancel);
    // Without a nested event loop; the answer reaches this page only while it lives.
    widgets::openGuardedDialog(*this, *confirmation, [this, confirmation, restore](int) {
        // The buttons are custom ones, so the dialog's integer result is not a standard button
        // value; the answer is told by comparing the clicked button.
        if (confirmation->clickedButton() == restore)
            restoreAllConfirmed();
    });
}

void DashboardKeyboardShortcutsPage::restoreAllConfirmed() {
    // Ends a recording left open behind the dialog, so a key pressed during the restore does not
    // start a second save.
    stopRecording();
    QPointer<DashboardKeyboardShortcutsPage> page = this;
    // Defaults are restored by replacing the stored overrides with an empty set, in one save for
    // all commands.
    model_.preferences().replaceShortcutOverrides(
        {}, std::nullopt, [page](const dashboard::DashboardPreferencesOutcome& outcome) {
            if (page) {
                page->presentResult(outcome.succeeded(), outcome.changed.value_or(false), true);
            }
        });
}

// Brings the whole page in line with the model: banner, restore-all button, then the rows from
// scratch. It writes neither to the model nor to the search field, and so does not trigger itself.
void DashboardKeyboardShortcutsPage::rebuild() {
    dashboard::DashboardPreferencesModel& preferences = model_.preferences();
    const bool english = preferences.isEnglish();
    // With no failure the text is empty and the box is hidden, so an earlier message does not
    // linger.
    banner_->setText(shortcutFailureText(preferences.shortcutFailureMessage().value_or("")));
    bannerBox_->setVisible(preferences.shortcutFailureMessage().has_value());
    restoreAll_->setEnabled(preferences.canEdit());
    // Replacing without a command being saved means all defaults are being restored. With a
    // command ID set, it is a single change, and the spinner appears in that command's row
    // instead.
    const bool restoringAll =
        preferences.isReplacingKeyboardShortcuts() && !preferences.shortcutSavingCommandID();
    restoreAll_->setText(restoringAll ? QString() : localized("settings.shortcuts.restoreAll"));
    restoreAllSpinner_->setVisible(restoringAll);

    // The rows are rebuilt from their own buttons' and recorders' handlers (start or stop a
    // recording): the old groups leave now and are deleted once that event is handled.
    while (QLayoutItem* item = groups_->takeAt(0)) {
        // takeAt() only takes the item out of the layout; the group is still a visible child of
        // the holder. Hiding it keeps the old rows from showing beside the new ones until
        // deletion.
        if (QWidget* group = item->widget()) {
            group->hide();
            group->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete the widget
        // it stood for.
        delete item;
    }
    // Filtered once for the page and then split by category below, so groups follow the category
    // order and rows keep the catalog order.
    const auto definitions = filteredShortcutDefinitions(search_->text(), english);
    for (const dashboard::MirelCommandCategory category : dashboard::allMirelCommandCategories()) {
        std::vector<const dashboard::MirelCommandDefinition*> rows;
        for (const auto* definition : definitions) {
            if (definition->category == category) {
                rows.push_back(definition);
            }
        }
        // A category without a match gets no group, and so no heading with nothing below it.
        if (rows.empty()) {
            continue;
        }
        const auto categoryTitle = dashboard::title(category, english);
        auto* group = new DashboardSettingsListGroup(
            QString::fromUtf8(categoryTitle.data(), static_cast<qsizetype>(categoryTitle.size())));
        for (const auto* definition : rows) {
            // An empty recording_ compares unequal to each ID, so outside a recording no row is
            // highlighted.
            const bool recording = recording_ == definition->id;
            auto* trailing = new QWidget;
            auto* layout = new QHBoxLayout(trailing);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            // Reads the committed shortcuts, so the pill follows what the model holds as committed
            // and not the chord just pressed.
            const auto shortcut =
                effectiveShortcut(definition->id, preferences.committed().keyboardShortcuts);
            // The prompt wins over the current shortcut while recording; a command without a
            // shortcut says so in words.
            QString pillText = recording  ? localized("settings.shortcuts.press")
                               : shortcut ? shortcutDisplayText(*shortcut)
                                          : localized("settings.shortcuts.notSet");
            // A "&" key is drawn as itself, not taken as a mnemonic marker.
            auto* pill = new QPushButton(pillText.replace(u'&', QStringLiteral("&&")));
            pill->setFixedHeight(30);
            pill->setStyleSheet(pillStyle(recording));
            widgets::applyDashboardPlainButtonStyle(*pill, 8,
                                                    widgets::DashboardButtonHoverTone::standard);
            // A fixed command's pill is disabled for good, the others only while the preferences
            // cannot be edited. startRecording() checks the same two conditions.
            pill->setEnabled(definition->isCustomizable && preferences.canEdit());
            pill->setObjectName(QString::fromUtf8(toString(definition->id).data()));
            const auto titleText = dashboard::title(*definition, english);
            pill->setAccessibleName(localized(
                "settings.shortcuts.rowLabel",
                {{"title",
                  QString::fromUtf8(titleText.data(), static_cast<qsizetype>(titleText.size()))}}));
            // The keys it shows are its value.
            widgets::markAccessibleValueButton(pill);
            // The handlers capture the ID by value, since the loop variable is gone by the time a
            // button is clicked.
            const dashboard::MirelCommandID id = definition->id;
            connect(pill, &QPushButton::clicked, this, [this, id] { startRecording(id); });
            // At most one row matches, as the model names a single command being saved.
            if (definition->isCustomizable && preferences.shortcutSavingCommandID() == id) {
                layout->addWidget(makeSavingSpinner());
            }
            layout->addWidget(pill);
            // Only a command that differs from its default gets a restore button. The other branch
            // reserves the same width, so the pills line up from row to row.
            if (definition->isCustomizable && !preferences.shortcutIsDefault(id)) {
                auto* restore = new QPushButton;
                restore->setFixedSize(kRestoreButtonSize, kRestoreButtonSize);
                restore->setFlat(true);
                restore->setStyleSheet(
                    QStringLiteral("QPushButton { border: none; background: transparent; }"));
                widgets::applyDashboardPlainButtonStyle(
                    *restore, 7, widgets::DashboardButtonHoverTone::standard);
                restore->setIcon(widgets::Icons::icon("arrow.counterclockwise",
                                                      DashboardSettingsColor::secondary()));
                restore->setToolTip(localized("settings.shortcuts.restoreOne"));
                restore->setAccessibleName(localized("settings.shortcuts.restoreOne"));
                restore->setEnabled(preferences.canEdit());
                connect(restore, &QPushButton::clicked, this, [this, id] {
                    // Drops any recording first; with recording_ empty, eventFilter() lets keys
                    // through again.
                    recording_.reset();
                    QPointer<DashboardKeyboardShortcutsPage> page = this;
                    model_.preferences().resetShortcut(
                        id, [page](const dashboard::DashboardPreferencesOutcome& outcome) {
                            if (page) {
                                page->presentResult(outcome.succeeded(),
                                                    outcome.changed.value_or(false), true);
                            }
                        });
                });
                layout->addWidget(restore);
            } else {
                // Nothing to restore: the place stays empty, with no control in it for the
                // keyboard or a reader to meet.
                layout->addSpacing(kRestoreButtonSize);
            }
            auto* row = new DashboardSettingsListRow(
                definition->systemImage,
                QString::fromUtf8(titleText.data(), static_cast<qsizetype>(titleText.size())),
                trailing, false);
            // Explains a pill that cannot be clicked: "fixed" where the command has a built-in
            // shortcut, "none" where it has no shortcut at all.
            if (!definition->isCustomizable) {
                row->setNote(localized(definition->defaultShortcut ? "settings.shortcuts.fixed"
                                                                   : "settings.shortcuts.none"));
            }
            row->setFixedHeight(54);
            group->addRow(row);
        }
        // Added after its rows are complete; the layout then makes the holder the group's parent,
        // which owns it until the next rebuild() removes it.
        groups_->addWidget(group);
    }
}

}  // namespace mirel::settings
