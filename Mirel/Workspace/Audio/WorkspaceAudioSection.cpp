/*
 * Builds the audio inspector and keeps it in step with the model. The constructor creates the
 * widgets once and connects the controls to model operations. The changed() signals of the model
 * and of its preview controller both lead to refresh(), which reads the state again and fills,
 * shows or hides the widgets. A language change goes through retranslate(), which replaces the
 * fixed texts and ends in refresh() for those that depend on state. File-local helpers make the
 * labels, spinners, choice lists and the open dialog.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/MediaFileDialogFilters.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Sync/WorkspaceGivenUpCopyText.h"

namespace mirel::workspace {

using widgets::localized;
using widgets::Palette;

namespace {

// Scales the colour's own alpha instead of replacing it, so a palette colour that is already
// translucent stays in proportion: 0.5 scaled by 0.74 gives 0.37.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

// The closure captures labelKey as a bare pointer, so the key must live as long as the tracking
// does; the callers pass string literals. The accessible name is set by this closure, which is why
// retranslate() leaves the spinners alone.
widgets::ActivitySpinner* smallSpinner(QWidget* parent, const char* labelKey) {
    auto* spinner = new widgets::ActivitySpinner(16, parent);
    widgets::Localization::shared().track(
        spinner, [spinner, labelKey] { spinner->setAccessibleName(localized(labelKey)); });
    return spinner;
}

// A label in the inspector's typography: the application's font at `pixelSize` logical pixels,
// regular weight.
QLabel* audioSectionLabel(const QString& text, qreal pixelSize, const QColor& colour,
                          QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(widgets::Typography::font(pixelSize, QFont::Normal));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choicesOf(
    const std::vector<WorkspaceAudioCatalogCategory>& categories) {
    std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
    const widgets::Localization& strings = widgets::Localization::shared();
    for (const auto& category : categories) {
        // A catalog name the string tables know reads in the interface language; any other
        // keeps the catalog's own title.
        const bool localizable =
            !category.nameLocalizationKey.empty() && strings.contains(category.nameLocalizationKey);
        choices.push_back({QString::fromStdString(category.id),
                           localizable ? strings.text(category.nameLocalizationKey)
                                       : QString::fromStdString(category.displayName),
                           {}});
    }
    return choices;
}

// Ids travel with the titles because a picker's selectionChanged hands back an id, which the
// section passes on to the model.
std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choicesOf(
    const std::vector<WorkspaceAudioCatalogItem>& items) {
    std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
    for (const auto& item : items)
        choices.push_back({QString::fromStdString(item.id),
                           widgets::localizedMusicTrack(item.id, item.title),
                           {}});
    return choices;
}

// refresh() rebuilds its choice lists on each change signal, so a list equal to the one already
// shown is not set again.
void setChoicesIfChanged(widgets::WorkspaceInspectorChoicePicker& picker,
                         std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices) {
    if (picker.choices() != choices)
        picker.setChoices(std::move(choices));
}

void chooseWithDialog(QWidget* parent, std::function<void(const std::filesystem::path&)> chosen) {
    // A window-modal dialog over the section's window: the sheet-like form; without a window it
    // stands on its own.
    QWidget* window = parent ? parent->window() : nullptr;
    auto* dialog = new QFileDialog(window);
    // open() returns at once and nobody waits for the dialog, so it has to delete itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(WorkspaceAudioSection::audioDialogNameFilters());
    dialog->setLabelText(QFileDialog::Accept, localized("workspace.audio.add"));
    // With a visible window and no other modal widget, the dialog blocks just that window. In the
    // remaining cases it blocks the whole application.
    dialog->setWindowModality(window && window->isVisible() && !QApplication::activeModalWidget()
                                  ? Qt::WindowModal
                                  : Qt::ApplicationModal);
    // The callback moves into the connection and therefore outlives this function. A cancelled
    // dialog emits no fileSelected, so chosen is then not called.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& file) {
                         if (!file.isEmpty())
                             chosen(std::filesystem::path(file.toStdString()));
                     });
    dialog->open();
}

}  // namespace

QStringList WorkspaceAudioSection::audioDialogNameFilters() {
    return widgets::mediaFileDialogNameFilters(
        {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/mp4"),
         QStringLiteral("audio/aac"), QStringLiteral("audio/x-aiff"), QStringLiteral("audio/flac"),
         QStringLiteral("audio/ogg")});
}

// MARK: - Action button

WorkspaceAudioActionButton::WorkspaceAudioActionButton(const QString& title, std::string symbolName,
                                                       bool accent, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), accent_(accent) {
    setText(title);
    setAccessibleName(title);
    setFont(widgets::Typography::workspaceChromeLabel());
    setCursor(Qt::PointingHandCursor);
    // The button takes whatever width the layout offers, while its height is exactly the one from
    // sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void WorkspaceAudioActionButton::setContent(const QString& title, const std::string& symbolName) {
    // refresh() calls this for the play button each time it runs, so equal content returns before
    // a new layout pass and repaint are requested.
    if (text() == title && symbolName_ == symbolName)
        return;
    setText(title);
    setAccessibleName(title);
    symbolName_ = symbolName;
    // The title is part of sizeHint(), so the layout has to be told; update() alone would repaint
    // at the old size.
    updateGeometry();
    update();
}

QSize WorkspaceAudioActionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Width is the title plus 16 for the icon, 6 for the gap and 32 of side room, so a title 100
    // wide asks for 154. A font 20 high gives 36, which is raised to 40; one 30 high gives 46. The
    // 16 and the 6 repeat iconSize and spacing in paintEvent() and have to change with them.
    return {metrics.horizontalAdvance(text()) + 16 + 6 + 32, std::max(40, metrics.height() + 16)};
}

void WorkspaceAudioActionButton::enterEvent(QEnterEvent* event) {
    // The flag affects nothing but paintEvent(), so a change of it needs a repaint to show.
    isHovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceAudioActionButton::leaveEvent(QEvent* event) {
    isHovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WorkspaceAudioActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for all that follows, so fill, outline, icon and title fade together when
    // the button is disabled.
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    // The inset is half the width of the 0.5 pen, so the outline lies inside the widget and is not
    // clipped at its edge.
    const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    painter.fillPath(path, withAlpha(Palette::control(), isHovering_ ? 0.94 : 0.72));
    painter.setPen(QPen(withAlpha(Palette::separator(), isHovering_ ? 0.7 : 0.42), 0.5));
    painter.drawPath(path);

    const QColor tint = accent_ ? Palette::workspaceAccent() : Palette::textPrimary();
    const QFontMetrics metrics(font());
    const int iconSize = 16;
    const int spacing = 6;
    // At a width of 200 the title may take 200 - 24 - 16 - 6 = 154 before it is shortened. The
    // lower bound of 0 keeps a very narrow button from asking for a negative width.
    const QString title =
        metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 24 - iconSize - spacing));
    // Icon and title are centred as one group, measured with the shortened title. At a width of
    // 200, a title 100 wide makes the group 122, so the icon starts at 39 and the text at 61.
    const int contentWidth = iconSize + spacing + metrics.horizontalAdvance(title);
    int x = (width() - contentWidth) / 2;
    widgets::Icons::icon(symbolName_, tint)
        .paint(&painter, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
    x += iconSize + spacing;
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

// MARK: - Section

WorkspaceAudioSection::WorkspaceAudioSection(WorkspaceAudioModel& model, QWidget* parent)
    : QWidget(parent), model_(model), chooseFile_(chooseWithDialog) {
    // The widgets made below belong to their Qt parents, so the member pointers are plain
    // references that need no deletion. The model is held by reference and has to outlive the
    // section.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    // Catalog block.
    catalogBlock_ = new QWidget(this);
    auto* catalog = new QVBoxLayout(catalogBlock_);
    catalog->setContentsMargins(0, 0, 0, 0);
    catalog->setSpacing(18);
    heading_ = audioSectionLabel(localized("workspace.audio.background.title"), 13,
                                 withAlpha(Palette::textSecondary(), 0.74), catalogBlock_);
    catalog->addWidget(heading_);
    categories_ = new widgets::WorkspaceInspectorChoicePicker(catalogBlock_);
    categories_->setAccessibleName(localized("workspace.audio.categories"));
    catalog->addWidget(categories_);
    tracks_ = new widgets::WorkspaceInspectorChoicePicker(catalogBlock_);
    tracks_->setAccessibleName(localized("workspace.audio.tracks"));
    catalog->addWidget(tracks_);

    emptyState_ = new QFrame(catalogBlock_);
    emptyState_->setObjectName("workspaceAudioUserLibraryEmptyState");
    // The rule selects by object name, so it styles this frame and not the label and button inside
    // it. HexArgb is needed because the default colour name leaves out the alpha.
    emptyState_->setStyleSheet(
        QStringLiteral("#workspaceAudioUserLibraryEmptyState { background: %1; border: 0.5px "
                       "solid %2; border-radius: 8px; }")
            .arg(withAlpha(Palette::control(), 0.34).name(QColor::HexArgb),
                 withAlpha(Palette::separator(), 0.42).name(QColor::HexArgb)));
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(12, 12, 12, 12);
    empty->setSpacing(12);
    emptyText_ = audioSectionLabel(localized("workspace.audio.userLibrary.empty"), 12,
                                   Palette::textSecondary(), emptyState_);
    emptyText_->setWordWrap(true);
    empty->addWidget(emptyText_);
    // The spinner gets a row of its own, and refresh() shows or hides that row through
    // emptyLoading_->parentWidget(). Its minimum height of 40 is also the least height of the
    // folder button, which takes its place when loading ends.
    auto* loadingRow = new QWidget(emptyState_);
    loadingRow->setMinimumHeight(40);
    auto* loading = new QHBoxLayout(loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    emptyLoading_ = smallSpinner(loadingRow, "workspace.audio.userLibrary.loading");
    loading->addStretch();
    loading->addWidget(emptyLoading_);
    loading->addStretch();
    empty->addWidget(loadingRow);
    openFolder_ = new WorkspaceAudioActionButton(localized("workspace.audio.userLibrary.open"),
                                                 "folder", false, emptyState_);
    openFolder_->setAccessibleDescription(localized("workspace.audio.userLibrary.open.help"));
    empty->addWidget(openFolder_);
    catalog->addWidget(emptyState_);
    layout->addWidget(catalogBlock_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    // A plain line in the separator colour; the sunken default draws a bright edge on the dark
    // inspector.
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::WindowText, withAlpha(Palette::separator(), 0.42));
    divider->setPalette(dividerColours);
    divider_ = divider;
    layout->addWidget(divider_);

    // The track's file gone from the project: said above the import button, which then shows
    // to choose it again.
    missing_ =
        audioSectionLabel(localized("workspace.audio.fileMissing"), 12, Palette::warning(), this);
    missing_->setWordWrap(true);
    missing_->setObjectName(QStringLiteral("workspace.audio.fileMissing"));
    layout->addWidget(missing_);

    // Import button.
    add_ = new WorkspaceAudioActionButton(localized("workspace.audio.add"),
                                          "hifispeaker.badge.plus", true, this);
    add_->setAccessibleDescription(localized("workspace.audio.add.help"));
    layout->addWidget(add_);

    // Track controls.
    trackControls_ = new QWidget(this);
    auto* controls = new QVBoxLayout(trackControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(24);
    // The title stays empty here; the refresh() at the end of the constructor supplies it together
    // with the matching symbol.
    play_ = new WorkspaceAudioActionButton({}, "play.circle", true, trackControls_);
    play_->setAccessibleDescription(localized("workspace.audio.playback.help"));
    controls->addWidget(play_);
    mute_ = new widgets::SwitchToggle(localized("workspace.audio.mute"), trackControls_);
    mute_->setToolTip(localized("workspace.audio.mute.help"));
    controls->addWidget(mute_);
    volumeControls_ = new QWidget(trackControls_);
    auto* volume = new QVBoxLayout(volumeControls_);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(8);
    auto* volumeRow = new QWidget(volumeControls_);
    auto* volumeLabelRow = new QHBoxLayout(volumeRow);
    volumeLabelRow->setContentsMargins(0, 0, 0, 0);
    volumeLabelRow->setSpacing(6);
    auto* volumeIcon = new QLabel(volumeRow);
    volumeIcon->setPixmap(
        widgets::Icons::icon("hifispeaker", Palette::textPrimary()).pixmap(QSize(14, 14)));
    volumeLabelRow->addWidget(volumeIcon);
    volumeLabel_ = audioSectionLabel(localized("workspace.audio.volume"), 13,
                                     Palette::textPrimary(), volumeRow);
    volumeLabelRow->addWidget(volumeLabel_);
    volumeLabelRow->addStretch();
    volume->addWidget(volumeRow);
    widgets::WorkspaceInspectorSlider::Options options;
    // Volume runs from 0 to 1 in steps of 0.01. refresh() treats 1 as the default: it is the value
    // shown without a track and the one at which reset is disabled.
    options.lower = 0;
    options.upper = 1;
    options.step = 0.01;
    options.labelKey = "workspace.audio.volume";
    options.hasReset = true;
    options.usesTextReset = true;
    volume_ = new widgets::WorkspaceInspectorSlider(options, volumeControls_);
    volume->addWidget(volume_);
    controls->addWidget(volumeControls_);
    remove_ = new WorkspaceAudioActionButton(localized("workspace.audio.remove"),
                                             "hifispeaker.badge.minus", false, trackControls_);
    remove_->setAccessibleDescription(localized("workspace.audio.remove.help"));
    controls->addWidget(remove_);
    layout->addWidget(trackControls_);

    // Status row.
    importStatus_ = new WorkspaceInspectorImportStatus(
        "workspace.audio.installing",
        [this] {
            // The task is looked up when the action runs, not when the row is built, so it is the
            // current one; with no task the action does nothing.
            if (const auto& task = model_.installationTask())
                task->cancel();
        },
        this);
    layout->addWidget(importStatus_);
    saving_ = smallSpinner(this, "workspace.audio.saving");
    layout->addWidget(saving_);
    // The stretch takes up the spare height, so the visible blocks stay at the top when others are
    // hidden.
    layout->addStretch();

    // Actions: each calls one of the model's operations.
    connect(categories_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) { model_.selectCategory(id.toStdString()); });
    // Picking a track goes straight to installAudio(), with no confirming step in between.
    connect(tracks_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) { model_.installAudio(id.toStdString()); });
    connect(openFolder_, &QAbstractButton::clicked, this, [this] { model_.openUserLibrary(); });
    connect(add_, &QAbstractButton::clicked, this, [this] { chooseAudioFile(); });
    connect(play_, &QAbstractButton::clicked, this, [this] {
        // One button serves both actions. The preview's state at the moment of the click decides,
        // and the controller's changed() then brings refresh() to swap title and symbol.
        if (model_.preview().isPlaying())
            model_.preview().stop();
        else
            model_.preview().play();
    });
    connect(mute_, &QAbstractButton::toggled, this, [this](bool muted) {
        // A toggle that merely repeats the model's state, or arrives without a track, is dropped
        // here.
        if (model_.track() && model_.track()->muted != muted)
            model_.setMuted(muted);
    });
    // A drag is bracketed by these two calls: beginVolumeInteraction() opens it, valueEdited feeds
    // previewVolume() meanwhile, and commitVolumeInteraction() closes it.
    connect(volume_, &widgets::WorkspaceInspectorSlider::editingChanged, this,
            [this](bool editing) {
                if (editing)
                    model_.beginVolumeInteraction();
                else
                    model_.commitVolumeInteraction();
            });
    connect(volume_, &widgets::WorkspaceInspectorSlider::valueEdited, this,
            [this](double value) { model_.previewVolume(value); });
    connect(volume_, &widgets::WorkspaceInspectorSlider::resetRequested, this,
            [this] { model_.resetVolume(); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeAudio(); });

    connect(&model_, &WorkspaceAudioModel::changed, this, [this] { refresh(); });
    // The interface language switches live: every text, the category names included, follows.
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] { retranslate(); });
    // The play state lives in the preview controller, which has its own signal, so the play button
    // follows it through this connection.
    connect(&model_.preview(), &WorkspaceAudioPreviewController::changed, this,
            [this] { refresh(); });
    // The folder's content can change while another application is in front. A hidden section
    // skips the reload.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && isVisible())
                    model_.reloadUserLibraryIfSelected();
            });
    // No signal has arrived yet, so this first call sets visibility, enabled states and the
    // remaining texts from the model as it stands.
    refresh();
}

void WorkspaceAudioSection::chooseAudioFile() {
    // The busy check matters beside the disabled import button, because this method is public and
    // can be called directly.
    if (!chooseFile_ || model_.isBusy())
        return;
    // The chooser may answer long after this call returns, and its dialog belongs to the window,
    // not to the section. If the section has been destroyed by then, the pointer reads null and
    // the file is ignored.
    QPointer<WorkspaceAudioSection> self(this);
    chooseFile_(this, [self](const std::filesystem::path& file) {
        if (self)
            self->model_.importAudio(file);
    });
}

// isHidden() reads the widget's own flag, so the answer is right even while the section is not on
// screen; isVisible() would be false then.
bool WorkspaceAudioSection::showsImportStatus() const {
    return !importStatus_->isHidden();
}

bool WorkspaceAudioSection::showsSavingIndicator() const {
    return !saving_->isHidden();
}

bool WorkspaceAudioSection::showsUserLibraryLoading() const {
    // Both flags count, because refresh() sets the loading row by the model's state whether or not
    // the frame around it is shown.
    return !emptyState_->isHidden() && !emptyLoading_->parentWidget()->isHidden();
}

void WorkspaceAudioSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each loads at most once per model.
    model_.loadCatalogIfNeeded();
    model_.loadUserLibraryIfNeeded();
}

// Qt's own language event ends in the same place as the Localization signal. retranslate() sets
// texts from the current state, so running it twice for one switch gives the same result.
void WorkspaceAudioSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Sets the texts that were fixed at construction. Choice titles, the play button's title, the
// missing-file notice and the formatted volume are made in refresh(), so that call has to stay at
// the end.
void WorkspaceAudioSection::retranslate() {
    heading_->setText(localized("workspace.audio.background.title"));
    categories_->setAccessibleName(localized("workspace.audio.categories"));
    tracks_->setAccessibleName(localized("workspace.audio.tracks"));
    emptyText_->setText(localized("workspace.audio.userLibrary.empty"));
    openFolder_->setContent(localized("workspace.audio.userLibrary.open"), "folder");
    openFolder_->setAccessibleDescription(localized("workspace.audio.userLibrary.open.help"));
    add_->setContent(localized("workspace.audio.add"), "hifispeaker.badge.plus");
    add_->setAccessibleDescription(localized("workspace.audio.add.help"));
    play_->setAccessibleDescription(localized("workspace.audio.playback.help"));
    mute_->setText(localized("workspace.audio.mute"));
    mute_->setToolTip(localized("workspace.audio.mute.help"));
    volumeLabel_->setText(localized("workspace.audio.volume"));
    remove_->setContent(localized("workspace.audio.remove"), "hifispeaker.badge.minus");
    remove_->setAccessibleDescription(localized("workspace.audio.remove.help"));
    refresh();
}

// Reads the model afresh and keeps no state of its own, so it may run repeatedly and after signals
// in any order. Its writes to the widgets must not return to the model as user actions.
void WorkspaceAudioSection::refresh() {
    const bool busy = model_.isBusy();
    const auto& track = model_.track();

    // Catalog block.
    const auto categories = model_.audioCategories();
    const bool hasCatalog = !categories.empty();
    catalogBlock_->setVisible(hasCatalog);
    divider_->setVisible(hasCatalog);
    catalogBlock_->setEnabled(!busy);
    // Without categories the block and the divider are hidden, and the widgets inside keep their
    // last content until a catalog arrives.
    if (hasCatalog) {
        setChoicesIfChanged(*categories_, choicesOf(categories));
        categories_->setSelection(QString::fromStdString(model_.selectedCategoryID().value_or("")));
        const auto audio = model_.visibleCatalogAudio();
        tracks_->setVisible(!audio.empty());
        if (!audio.empty()) {
            setChoicesIfChanged(*tracks_, choicesOf(audio));
            tracks_->setSelection(
                QString::fromStdString(model_.activeVisibleAudioID().value_or("")));
        }
        // An unset selection never equals a filled optional, so having no category selected does
        // not count as the user's folder.
        const bool userLibrary =
            model_.selectedCategoryID() ==
            std::optional<std::string>(WorkspaceAudioModel::kUserLibraryCategoryID);
        // The notice is for the user's folder alone; another category without tracks shows neither
        // a track row nor this frame.
        emptyState_->setVisible(audio.empty() && userLibrary);
        emptyLoading_->parentWidget()->setVisible(model_.isLoadingUserLibrary());
        openFolder_->setVisible(!model_.isLoadingUserLibrary());
    }

    // Import button or track controls.
    const bool fileMissing = model_.isTrackFileMissing();
    // A copy the import gave up is named missing with why.
    QString missingText = localized("workspace.audio.fileMissing");
    // A reason is added on a second line just while the file is missing; one reported for a file
    // that is present is ignored.
    if (const auto reason = model_.trackFileGivenUpReason(); fileMissing && reason)
        missingText += QLatin1Char('\n') + givenUpCopyText(*reason);
    missing_->setText(missingText);
    missing_->setVisible(fileMissing);
    // The import button shows without a track and also when the track's file is missing. In the
    // second case it stands beside the track controls, so the user can choose a file again or
    // remove the track.
    add_->setVisible(!track || fileMissing);
    add_->setEnabled(!busy);
    trackControls_->setVisible(track.has_value());
    trackControls_->setEnabled(!busy);
    const bool playing = model_.preview().isPlaying();
    play_->setContent(model_.playbackButtonTitle(), playing ? "stop.circle" : "play.circle");
    // A disabled parent disables its children too, so canPreview() makes a difference only while
    // the model is not busy.
    play_->setEnabled(model_.canPreview());
    {
        // setChecked() emits toggled on a change, which the connected handler would take for a
        // click by the user. The blocker stops that, and the small scope ends it right after the
        // call.
        const QSignalBlocker blocker(mute_);
        mute_->setChecked(track && track->muted);
    }
    volumeControls_->setVisible(track && !track->muted);
    // During a drag the slider keeps the user's value; writing the model's value back would pull
    // the handle away from the pointer.
    if (!volume_->isDragging())
        volume_->setValue(track ? track->volume : 1);
    volume_->setFormattedValue(model_.formattedVolume());
    // The tolerance absorbs floating-point rounding: a volume of 0.99 is 0.01 away and enables
    // reset, while one that misses 1 by a billionth still counts as 1.
    volume_->setResetDisabled(!track || std::abs(track->volume - 1) <= 0.000001);

    // Status row.
    const bool adding = model_.isImporting() || model_.isInstalling();
    importStatus_->setVisible(adding);
    // Adding a track takes precedence over saving, so at most one of the two status indicators
    // shows at a time.
    saving_->setVisible(!adding && model_.isSaving());
}

}  // namespace mirel::workspace
