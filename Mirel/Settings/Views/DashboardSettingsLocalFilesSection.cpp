/*
 * Builds a card of four rows with a status line beneath, and keeps it in step with two models: one
 * for the library's location, one for local storage. Clicks call those models or raise the
 * settings model's importer flag, and the changed signals of the two models lead back to
 * refresh(), which redraws the card from their current state. Choosing a folder runs as a chain:
 * row click, a confirmation if the present library is accessible, the importer flag, the picker,
 * then the location model. Showing the section starts the loading of both models' data.
 */
#include "Mirel/Settings/Views/DashboardSettingsLocalFilesSection.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Storage/DashboardLocalStorageModel.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Widgets/GuardedDialog.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::settings {

namespace {

using widgets::localized;
using LocationKind = DashboardProjectLibraryLocationModel::Phase::Kind;

// Byte counts as the file manager shows them (decimal units).
QString formatBytes(std::int64_t bytes) {
    // One decimal in the default locale: 1500000 bytes read "1.5 MB" in English.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Puts "~" in place of the home directory at the start of a path. With the home "/home/me",
// "/home/me/Mirel" becomes "~/Mirel" and "/home/me" itself "~", while "/home/melon" stays whole
// because the match must end at a slash.
QString abbreviatingHome(const std::string& path) {
    const QString text = QString::fromStdString(path);
    const QString home = QDir::homePath();
    if (!home.isEmpty() && (text == home || text.startsWith(home + QLatin1Char('/')))) {
        return QStringLiteral("~") + text.mid(home.size());
    }
    return text;
}

// The small indeterminate indicator a row shows in place of its value while work runs.
QWidget* makeBusyIndicator(const QString& name) {
    QWidget* busy = makeSettingsListSpinner();
    busy->setObjectName(name);
    // Hidden explicitly so that it doesn't appear along with its parent; refresh() shows it while
    // work runs.
    busy->hide();
    return busy;
}

}  // namespace

DashboardSettingsLocalFilesSection::DashboardSettingsLocalFilesSection(
    DashboardSettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* group = new DashboardSettingsListGroup(localized("settings.localFiles"));
    layout->addWidget(group);

    auto* folderTrailing = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderTrailing);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    folderBusy_ = makeBusyIndicator(QStringLiteral("settings.projectLibrary.busy"));
    folderLayout->addWidget(folderBusy_);
    folderPath_ = makeSettingsListValue();
    // The same 210 pixels to which refresh() elides the path. Change both together, or the label
    // clips the text or the path is shortened more than it needs to be.
    folderPath_->setMaximumWidth(210);
    folderAction_ = new QLabel;
    folderAction_->setFont(widgets::DashboardTypography::font(11, QFont::Medium));
    folderLayout->addWidget(folderPath_);
    folderLayout->addWidget(folderAction_);
    folderRow_ = new DashboardSettingsListRow("folder", localized("settings.localFiles.folder"),
                                              folderTrailing, true);
    folderRow_->setObjectName(QStringLiteral("settings.projectLibrary.location"));
    connect(folderRow_, &QPushButton::clicked, this, [this] { requestFolderSelection(); });
    group->addRow(folderRow_);

    auto* storageTrailing = new QWidget;
    auto* storageLayout = new QHBoxLayout(storageTrailing);
    storageLayout->setContentsMargins(0, 0, 0, 0);
    storageLayout->setSpacing(10);
    storageBusy_ = makeBusyIndicator(QStringLiteral("settings.localFiles.storage.busy"));
    storageLayout->addWidget(storageBusy_);
    storageValue_ = makeSettingsListValue();
    storageValue_->setObjectName(QStringLiteral("settings.localFiles.storage.value"));
    refreshButton_ = makeSettingsSmallButton(localized("settings.localFiles.refresh"));
    storageLayout->addWidget(storageValue_);
    storageLayout->addWidget(refreshButton_);
    connect(refreshButton_, &QPushButton::clicked, this,
            [this] { settings_.localStorage().refresh(); });
    group->addRow(new DashboardSettingsListRow(
        "externaldrive", localized("settings.localFiles.storage"), storageTrailing, false));

    auto* cacheTrailing = new QWidget;
    auto* cacheLayout = new QHBoxLayout(cacheTrailing);
    cacheLayout->setContentsMargins(0, 0, 0, 0);
    cacheLayout->setSpacing(10);
    cacheValue_ = makeSettingsListValue();
    clearButton_ = makeSettingsSmallButton(localized("settings.localFiles.clear"));
    cacheLayout->addWidget(cacheValue_);
    cacheLayout->addWidget(clearButton_);
    connect(clearButton_, &QPushButton::clicked, this,
            [this] { settings_.localStorage().clearCache(); });
    group->addRow(new DashboardSettingsListRow(
        "photo.stack", localized("settings.localFiles.cache"), cacheTrailing, false));

    auto* arrow = new QLabel;
    arrow->setPixmap(
        widgets::Icons::icon("arrow.up.right", DashboardSettingsColor::tertiary()).pixmap(12, 12));
    finderRow_ = new DashboardSettingsListRow("folder.badge.gearshape",
                                              localized("settings.localFiles.reveal"), arrow, true);
    connect(finderRow_, &QPushButton::clicked, this,
            [this] { settings_.projectLibraryLocation().revealActiveDirectory(); });
    group->addRow(finderRow_);

    status_ = new QLabel;
    status_->setFont(widgets::DashboardTypography::font(10));
    status_->setWordWrap(true);
    status_->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(status_);

    // Either model's change redraws everything, so it doesn't matter which reports first. With the
    // section as context object, these connections end when it is destroyed.
    connect(&settings_.projectLibraryLocation(), &DashboardProjectLibraryLocationModel::changed,
            this, [this] { refresh(); });
    connect(&settings_.localStorage(), &DashboardLocalStorageModel::changed, this,
            [this] { refresh(); });
    // The picker opens from the model's flag rather than straight from the click, so whatever code
    // raises the flag gets the same picker.
    connect(&settings_, &DashboardSettingsModel::changed, this, [this] {
        if (settings_.showsFolderImporter()) {
            presentFolderPicker();
        }
    });
    // Must come last: refresh() writes through the widget pointers, which are set only by the code
    // above.
    refresh();
}

void DashboardSettingsLocalFilesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Projects made, filled or deleted since the last scan change the figures: a section shown
    // again scans again, so it never shows what the library held earlier.
    if (settings_.localStorage().summary()) {
        settings_.localStorage().refresh();
    } else {
        settings_.localStorage().loadIfNeeded();
    }
    settings_.projectLibraryLocation().loadIfNeeded();
}

QString DashboardSettingsLocalFilesSection::statusText() const {
    return status_->isVisible() || !status_->text().isEmpty() ? status_->text() : QString();
}

// Redraws the card from both models and changes neither, so it may run at any time after
// construction, however often.
void DashboardSettingsLocalFilesSection::refresh() {
    const DashboardProjectLibraryLocationModel& location = settings_.projectLibraryLocation();
    const DashboardLocalStorageModel& storage = settings_.localStorage();
    const bool busy = location.isBusy();
    const bool accessible =
        location.snapshot().accessState == ProjectLibraryAccessState::accessible;
    folderRow_->setSymbol(accessible ? "folder" : "folder.badge.questionmark");
    folderRow_->setEnabled(!busy);
    folderBusy_->setVisible(busy);
    folderPath_->setVisible(!busy);
    // Eliding in the middle keeps both the start of the path and the folder at its end readable;
    // the tooltip carries the path in full, without "~".
    folderPath_->setText(folderPath_->fontMetrics().elidedText(
        abbreviatingHome(location.snapshot().displayPath), Qt::ElideMiddle, 210));
    folderPath_->setToolTip(QString::fromStdString(location.snapshot().displayPath));
    folderAction_->setText(
        localized(accessible ? "settings.localFiles.change" : "settings.localFiles.chooseAgain"));
    // This row also waits for a reveal already in progress, so a second click can't start another
    // one meanwhile.
    finderRow_->setEnabled(!busy && !location.isRevealing());

    using LoadKind = DashboardLocalStorageModel::LoadPhase::Kind;
    using ClearKind = DashboardLocalStorageModel::ClearPhase::Kind;
    const auto& summary = storage.summary();
    const bool loading = storage.loadPhase().kind == LoadKind::loading;
    const bool clearing = storage.clearPhase().kind == ClearKind::clearing;
    storageBusy_->setVisible(loading);
    storageValue_->setVisible(!loading);
    storageValue_->setText(summary ? formatBytes(summary->projectsBytes) : QStringLiteral("—"));
    // The summary is tested first, so a known cache figure stays in view during a rescan. The
    // loading text appears during a scan with no summary yet, and the dash when there is neither.
    // The projects' figure differs: it gives way to its spinner on every scan.
    cacheValue_->setText(summary   ? formatBytes(summary->previewCacheBytes)
                         : loading ? localized("settings.localFiles.loading")
                                   : QStringLiteral("—"));
    clearButton_->setText(
        localized(clearing ? "settings.localFiles.clearing" : "settings.localFiles.clear"));
    // Clearing has to wait for a running scan as well as for a clearing already under way.
    clearButton_->setEnabled(!loading && !clearing);

    // One line serves both models, so the first match wins and the order is the priority: trouble
    // with the library's location hides any storage message. If the location has failed and the
    // cache was just cleared, the failure shows and the cleared size doesn't. With no match the
    // text stays empty.
    QString text;
    // Failure is the default colour; the restart notice and the clearing success replace it. The
    // light variant is fixed because the settings palette is the same in both appearances.
    QColor color = widgets::Palette::failureText(widgets::Appearance::light);
    if (location.phase().kind == LocationKind::failed) {
        text = widgets::localizedSentence(location.phase().message);
    } else if (location.startupRecoveryState()) {
        text =
            localized("settings.localFiles.unavailable",
                      {{"path", abbreviatingHome(location.snapshot().activeDirectory.string())}});
    } else if (location.snapshot().effectiveState ==
               ProjectLibraryEffectiveState::requiresRelaunch) {
        text = localized("settings.localFiles.restarting");
        color = widgets::Palette::warningText(widgets::Appearance::light);
    } else if (storage.loadPhase().kind == LoadKind::failed) {
        text = widgets::localizedSentence(storage.loadPhase().message);
    } else if (storage.clearPhase().kind == ClearKind::succeeded) {
        color = widgets::Palette::successText(widgets::Appearance::light);
        // A clearing that succeeded but removed nothing gets its own sentence rather than a size
        // of zero.
        text = storage.clearPhase().changed
                   ? localized("settings.localFiles.cleared",
                               {{"size", formatBytes(storage.clearPhase().removedBytes)}})
                   : localized("settings.localFiles.cacheEmpty");
    } else if (storage.clearPhase().kind == ClearKind::failed) {
        text = widgets::localizedSentence(storage.clearPhase().message);
    }
    status_->setText(text);
    // Hiding the empty label also gives its space in the layout back.
    status_->setVisible(!text.isEmpty());
    // QLabel paints its text in the WindowText role; editing a copy of the palette leaves the
    // other roles as they are.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, color);
    status_->setPalette(palette);
}

// An accessible library is changed only after a confirmation. An inaccessible one skips the
// question and goes straight to the picker. Both ways end in raising the importer flag, whose
// changed signal opens the picker.
void DashboardSettingsLocalFilesSection::requestFolderSelection() {
    if (settings_.projectLibraryLocation().snapshot().accessState !=
        ProjectLibraryAccessState::accessible) {
        settings_.setShowsFolderImporter(true);
        return;
    }
    // Without a nested event loop; the answer reaches this section only while it lives.
    auto* confirmation = new QMessageBox(
        QMessageBox::Warning, localized("settings.localFiles.changeTitle"),
        localized("settings.localFiles.changeMessage"), QMessageBox::NoButton, window());
    confirmation->addButton(localized("settings.cancel"), QMessageBox::RejectRole);
    QPushButton* proceed =
        confirmation->addButton(localized("settings.localFiles.continue"), QMessageBox::AcceptRole);
    // The result code is ignored because QMessageBox gives no standard value for custom buttons.
    // Comparing the clicked button instead makes Cancel and Esc alike leave the flag down.
    widgets::openGuardedDialog(*this, *confirmation, [this, confirmation, proceed](int) {
        if (confirmation->clickedButton() == proceed)
            settings_.setShowsFolderImporter(true);
    });
}

// Opens the directory picker and returns at once; the choice arrives later through finished. The
// dialog belongs to the window, but its handler is bound to this section and is dropped if the
// section goes first.
void DashboardSettingsLocalFilesSection::presentFolderPicker() {
    auto* dialog = new QFileDialog(window(), localized("settings.localFiles.pickerTitle"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        // Lowered on cancel as well as on accept: the setter emits only on a change, so a flag
        // left raised would keep the next request from opening a picker. The signal sent here
        // finds the flag down and opens nothing.
        settings_.setShowsFolderImporter(false);
        // Still valid despite WA_DeleteOnClose, which deletes the dialog through the event loop,
        // after this handler has returned.
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            settings_.projectLibraryLocation().selectDirectory(chosen.first().toStdString());
        }
    });
    dialog->open();
}

}  // namespace mirel::settings
