/*
 * Builds the inspector controls for a workspace's directional labels and for the labels position
 * at the selected keyframe. Edits go to the model as previews closed by a commit, or as single
 * discrete edits, and the widgets are then filled again from the model in `refresh`, so the
 * controls hold no settings of their own. The installed font names are loaded page by page in the
 * background each time the section is shown, and a generation counter drops the pages of a load
 * that was replaced or cancelled. The position controls work the same way against the timeline's
 * editing interface and are added only when one is given.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelsSection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelTextEditor.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsPositionEditing.h"

namespace mirel::workspace {

using scene::SceneDirectionalLabelAnchorMode;
using scene::SceneDirectionalLabelSettings;
using scene::SceneDirectionalLabelSlot;
using widgets::localized;
using widgets::Palette;

namespace {

// The most font names asked for in one request; a longer list is gathered over several requests,
// each starting at the offset the previous page returned.
constexpr std::int64_t kFontPageLimit = 512;

// `key` is kept as a bare pointer by the tracked callback and read again when the language
// changes, so it must stay valid as long as the label does; a string literal does.
QLabel* labelsCaption(const char* key, QWidget* parent) {
    auto* label = new QLabel(parent);
    widgets::Localization::shared().track(label, [label, key] { label->setText(localized(key)); });
    label->setWordWrap(true);
    label->setFont(widgets::Typography::metadata());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::textSecondary());
    label->setPalette(palette);
    return label;
}

}  // namespace

// The model is held by reference and used again in the destructor, so it must outlive the section.
// The order of construction matters: all controls exist before the tracked callback near the end,
// which writes to them and calls `refresh`.
WorkspaceLabelsSection::WorkspaceLabelsSection(
    WorkspaceLabelsModel& model, bool showsHeader,
    std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts,
    QWidget* parent)
    : QWidget(parent), model_(model), listInstalledFonts_(std::move(listInstalledFonts)) {
    // Created without a parent because its owner depends on `showsHeader`: the disclosure group or
    // the section itself takes it below.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    // Block one: the diagram, then the mode with its reset.
    auto* first = new QVBoxLayout;
    first->setSpacing(18);
    // The second callback builds the editor when the diagram asks for it, not here. It reads
    // `selectedSlot_` and the font list at that moment, so the slot must be stored before the
    // editor is presented.
    diagram_ = new WorkspaceLabelAnchorDiagram(
        [this](SceneDirectionalLabelSlot slot) { selectSlot(slot); },
        [this]() -> QWidget* {
            return new WorkspaceLabelTextEditor(model_, selectedSlot_, availableFonts(), [this] {
                // Ends the typing burst first, so the previewed text is queued as one save before
                // the editor is closed.
                model_.commitInteraction();
                setShowsTextEditor(false);
            });
        },
        content);
    // Follows a change the diagram made to its editor. Just the flag is updated, since calling
    // `setShowsTextEditor` here would tell the diagram again what it has just reported.
    diagram_->setOnPresentsEditorChanged([this](bool presents) {
        if (!presents)
            showsTextEditor_ = false;
    });
    first->addWidget(diagram_, 0, Qt::AlignHCenter);
    auto* modeBlock = new QVBoxLayout;
    modeBlock->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new widgets::WorkspaceInspectorTitleDescription(
        "workspace.labels.mode", "workspace.inspector.help.labelMode", {},
        widgets::Typography::font(13), Palette::textPrimary(), content);
    header->addWidget(title, 1, Qt::AlignTop);
    header->addSpacing(8);
    reset_ = new widgets::WorkspaceInspectorHeaderActionButton(QString(), content);
    reset_->setFont(widgets::Typography::font(11, QFont::Medium));
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        setShowsTextEditor(false);
        model_.resetPlacement();
    });
    header->addWidget(reset_, 0, Qt::AlignTop);
    modeBlock->addLayout(header);
    modePicker_ = new widgets::WorkspaceInspectorChoicePicker(content);
    connect(modePicker_, &widgets::WorkspaceInspectorChoicePicker::selectionChanged, this,
            [this](const QString& id) {
                // The ids are the mode strings put into the choices further down, so they convert
                // back to a mode; an id that names no mode is ignored.
                const auto mode =
                    scene::sceneDirectionalLabelAnchorModeFromString(id.toStdString());
                if (!mode)
                    return;
                model_.applyEdit([mode](SceneDirectionalLabelSettings& settings) {
                    settings.anchorMode = *mode;
                });
                // The model emits `changed` only for a real change. When the edit is refused or
                // alters nothing there is no signal, and this call puts the picker back on the
                // mode the model holds.
                refresh();
            });
    modeBlock->addWidget(modePicker_);
    first->addLayout(modeBlock);
    stack->addLayout(first);

    // Block two: the levitation and its explanation.
    auto* second = new QVBoxLayout;
    second->setSpacing(8);
    // Each step of a drag is a preview and its end is one commit: going from 0 through 10 to 25
    // shows all three values on the canvas but queues a single save, of 25.
    levitation_ = new WorkspaceDeviceValueField(
        {"workspace.labels.levitation", -200, 200, 0, 1, 0.1, true,
         std::string("workspace.camera.help.valueScrubber"),
         WorkspaceDeviceValueField::Layout::horizontal},
        [this](double value) {
            model_.previewSettings(
                [value](SceneDirectionalLabelSettings& settings) { settings.levitation = value; });
        },
        [this](double) { model_.commitInteraction(); }, content);
    // A drag ended by Escape shows its start value again: the interaction ends, saving nothing.
    levitation_->setOnCancel([this] { model_.commitInteraction(); });
    second->addWidget(levitation_);
    second->addWidget(labelsCaption("workspace.inspector.help.labelLevitation", content));
    stack->addLayout(second);

    // Block three: clear all.
    clear_ = new widgets::WorkspaceInspectorHeaderActionButton(QString(), content);
    clear_->setIcon(widgets::Icons::icon("trash", Palette::textSecondary()));
    clear_->setMinimumHeight(34);
    clear_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        setShowsTextEditor(false);
        model_.clearAll();
    });
    stack->addWidget(clear_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (showsHeader) {
        auto* label = new widgets::WorkspaceInspectorTitleDescription(
            "workspace.labels.title", {}, "character.textbox", widgets::Typography::sectionTitle(),
            Palette::textPrimary());
        group_ = new widgets::WorkspaceInspectorDisclosureGroup(label, content, true, this);
        layout->addWidget(group_);
    } else {
        // Without a header the content is placed directly in the section, and `group_` is not
        // assigned.
        content->setParent(this);
        layout->addWidget(content);
    }

    // The texts follow the interface language, also after a live switch.
    widgets::Localization::shared().track(this, [this] {
        reset_->setText(localized("workspace.labels.reset"));
        reset_->setToolTip(localized("workspace.inspector.help.resetLabels"));
        // The ids are the same in every language and only the titles are looked up again, so a
        // switch of language cannot change which mode a choice stands for.
        std::vector<widgets::WorkspaceInspectorChoicePicker::Choice> choices;
        for (auto mode : scene::allSceneDirectionalLabelAnchorModes())
            choices.push_back({QString::fromUtf8(scene::toString(mode)),
                               localized("workspace.labels." + std::string(scene::toString(mode))),
                               {}});
        modePicker_->setChoices(std::move(choices));
        modePicker_->setAccessibleDescription(localized("workspace.inspector.help.labelMode"));
        levitation_->setAccessibleDescription(
            localized("workspace.inspector.help.labelLevitation"));
        clear_->setText(localized("workspace.labels.clearAll"));
        clear_->setToolTip(localized("workspace.inspector.help.clearLabels"));
        // Comes after `setChoices`, so the selection is applied to the new choices; the same call
        // brings the enabled states and the levitation up to date.
        refresh();
    });
    connect(&model_, &WorkspaceLabelsModel::changed, this, &WorkspaceLabelsSection::refresh);
}

WorkspaceLabelsSection::~WorkspaceLabelsSection() {
    // An editor still open commits its typing as the section's children go; the section, by then
    // half destroyed, must not take the model's change.
    disconnect(&model_, nullptr, this, nullptr);
}

// Null when the diagram holds no editor, or one of another type.
WorkspaceLabelTextEditor* WorkspaceLabelsSection::textEditor() const {
    return qobject_cast<WorkspaceLabelTextEditor*>(diagram_->editor());
}

// The result always contains the font of the selected slot, so the editor can show it even when it
// is not installed or the list has not loaded yet. With A and B installed and C in use it is C, A,
// B; before the first load ends it is C alone.
std::vector<std::string> WorkspaceLabelsSection::availableFonts() const {
    const std::string current = model_.settings().style(selectedSlot_).fontPostScriptName;
    if (std::find(installedFontNames_.begin(), installedFontNames_.end(), current) !=
        installedFontNames_.end())
        return installedFontNames_;
    std::vector<std::string> fonts{current};
    fonts.insert(fonts.end(), installedFontNames_.begin(), installedFontNames_.end());
    return fonts;
}

void WorkspaceLabelsSection::selectSlot(SceneDirectionalLabelSlot slot) {
    // A text still previewed in the previous slot's editor is queued first.
    model_.commitInteraction();
    // Stored before the editor is shown, because the callback that builds the editor reads it to
    // choose the slot.
    selectedSlot_ = slot;
    diagram_->setSelection(slot);
    setShowsTextEditor(true);
}

// The flag is set before the diagram is told, so a callback from the diagram while it closes the
// editor finds the value already in place. The selection is passed on first, so the diagram has
// the right slot when it presents.
void WorkspaceLabelsSection::setShowsTextEditor(bool shows) {
    showsTextEditor_ = shows;
    diagram_->setSelection(selectedSlot_);
    diagram_->setPresentsEditor(shows);
}

// Copies the model's state into the controls and writes nothing back. It runs on every `changed`,
// so also during a live preview, when the settings shown are ahead of the document. Reset is
// enabled only while the placement differs from the default.
void WorkspaceLabelsSection::refresh() {
    const auto& settings = model_.settings();
    diagram_->setSettings(settings);
    modePicker_->setSelection(QString::fromUtf8(scene::toString(settings.anchorMode)));
    reset_->setEnabled(!model_.hasDefaultPlacement());
    clear_->setEnabled(model_.canClearAll());
    levitation_->setValue(settings.levitation);
}

// MARK: - Installed fonts

void WorkspaceLabelsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loads again at each show, so fonts installed while the section was hidden appear in the
    // list.
    loadInstalledFonts();
}

void WorkspaceLabelsSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Cancels the running load: its pages are dropped.
    ++loadGeneration_;
    // Zero stands for no load running; it is also set when a load finishes, fails or stops early.
    activeLoad_ = 0;
}

// Taking a new generation makes the pages of any earlier load stale. The names are collected in a
// fresh vector, and the list from the last complete load stays in use until this one has its last
// page.
void WorkspaceLabelsSection::loadInstalledFonts() {
    const std::uint64_t generation = ++loadGeneration_;
    activeLoad_ = generation;
    requestFontPage(generation, 0, std::make_shared<std::vector<std::string>>());
}

void WorkspaceLabelsSection::requestFontPage(std::uint64_t generation, std::int64_t offset,
                                             std::shared_ptr<std::vector<std::string>> names) {
    // The background work captures this copy rather than the section, so the use case stays alive
    // until the request has run, even if the section is destroyed meanwhile.
    std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> list =
        listInstalledFonts_;
    scene::ListInstalledDirectionalLabelFontsRequest request;
    request.offset = offset;
    request.limit = kFontPageLimit;
    support::runInBackground(
        this,
        [list, request] {
            // The installed faces the font rows and the text tools look up are listed here, off the
            // window thread, once per change of the installed fonts.
            if (request.offset == 0)
                WorkspaceLabelFontFaces::prepare();
            return list->execute(request);
        },
        [this, generation, offset,
         names](support::Outcome<scene::ListInstalledDirectionalLabelFontsResult> outcome) {
            // A stale page leaves `activeLoad_` alone, as it now belongs to a newer load or was
            // cleared on hide. If load 3 is running and the section is hidden, the counter becomes
            // 4 and the page of load 3 ends here.
            if (generation != loadGeneration_)
                return;
            // A failure on any page discards the names gathered so far and keeps the previous
            // list, so a partial list is never offered.
            if (!outcome.succeeded()) {
                activeLoad_ = 0;
                return;
            }
            const auto& page = outcome.get();
            for (const auto& font : page.fonts)
                names->push_back(font.postScriptName);
            // No next offset marks the last page; the whole list is replaced in one step.
            if (!page.nextOffset) {
                installedFontNames_ = std::move(*names);
                activeLoad_ = 0;
                return;
            }
            // A pager that does not advance stores nothing.
            if (*page.nextOffset <= offset) {
                // After the page at 512, a next offset of 512 or 0 would ask for the same names
                // again without end, so the load stops here and the previous list stays.
                activeLoad_ = 0;
                return;
            }
            requestFontPage(generation, *page.nextOffset, names);
        });
}

// MARK: - Position controls

WorkspaceLabelsPositionControls::WorkspaceLabelsPositionControls(
    WorkspaceLabelsPositionEditing& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(this);
    title->setFont(widgets::Typography::inspectorFieldLabel());
    header->addWidget(title);
    header->addStretch(1);
    auto* reset = new widgets::WorkspaceInspectorHeaderActionButton(QString(), this);
    widgets::Localization::shared().track(this, [title, reset] {
        title->setText(localized("workspace.labels.position"));
        reset->setText(localized("workspace.labels.positionReset"));
    });
    reset->setFont(widgets::Typography::font(10, QFont::Medium));
    // Both axes are previewed before the one commit, so they are saved as a single edit: from
    // (120, -40) the preview goes to (0, -40), then (0, 0), and that is what gets committed.
    connect(reset, &QAbstractButton::clicked, this, [this] {
        model_.previewLabelsPositionX(0);
        model_.previewLabelsPositionY(0);
        model_.commitLabelsPosition();
    });
    reset_ = reset;
    header->addWidget(reset);
    stack->addLayout(header);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    // Both fields share one setup. Its range of -10000 to 10000 is the one the model accepts, so a
    // value within the field's limits is not ignored as a preview.
    auto options = [](const char* label) {
        return WorkspaceDeviceValueField::Options{label,
                                                  -10000,
                                                  10000,
                                                  0,
                                                  3,
                                                  0.01,
                                                  false,
                                                  std::nullopt,
                                                  WorkspaceDeviceValueField::Layout::stacked};
    };
    // Each field previews its own axis, while a commit from either ends the edit of the position
    // as a whole.
    x_ = new WorkspaceDeviceValueField(
        options("X"), [this](double value) { model_.previewLabelsPositionX(value); },
        [this](double) { model_.commitLabelsPosition(); }, this);
    y_ = new WorkspaceDeviceValueField(
        options("Y"), [this](double value) { model_.previewLabelsPositionY(value); },
        [this](double) { model_.commitLabelsPosition(); }, this);
    // An edit that ends where it began ends the editor's session too: its preview (shown on the
    // canvas) goes, and nothing is saved.
    for (WorkspaceDeviceValueField* field : {x_, y_})
        field->setOnCancel([this] { model_.commitLabelsPosition(); });
    fields->addWidget(x_);
    fields->addWidget(y_);
    stack->addLayout(fields);
    // `observe` reports later changes, so the first values are filled in by the direct `refresh`
    // that follows.
    model_.observe(this, [this] { refresh(); });
    refresh();
}

void WorkspaceLabelsPositionControls::refresh() {
    // Disabling this widget disables the fields and the reset button with it, for instance during
    // playback, when the fields still show the position where playback started.
    setEnabled(model_.canEditLabelsPosition());
    const auto position = model_.inspectorLabelsPosition();
    x_->setValue(position.x);
    y_->setValue(position.y);
}

// MARK: - Inspector content

WorkspaceLabelsInspectorContent::WorkspaceLabelsInspectorContent(
    WorkspaceLabelsModel& labelsModel,
    std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts,
    WorkspaceLabelsPositionEditing* timelineModel, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);
    // Built without its own header, so the content stands directly in this panel.
    section_ = new WorkspaceLabelsSection(labelsModel, false, std::move(listInstalledFonts), this);
    stack->addWidget(section_);
    // The timeline interface is optional: with null, neither the divider nor the position controls
    // are created. When given it is kept by reference and must outlive them.
    if (timelineModel != nullptr) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        stack->addWidget(divider);
        position_ = new WorkspaceLabelsPositionControls(*timelineModel, this);
        stack->addWidget(position_);
    }
    // Takes up the spare height, so the blocks stay together at the top.
    stack->addStretch(1);
}

}  // namespace mirel::workspace
