#include "Mirel/Workspace/Export/WorkspaceRenderCanvasSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Workspace/Export/WorkspaceExportControls.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

using render::WorkspaceRenderPreset;
using widgets::Palette;
using widgets::Typography;
using widgets::withOpacity;
namespace Format = WorkspaceExportFormatting;

namespace {

std::string presetSymbol(WorkspaceRenderPreset preset) {
    switch (preset) {
        case WorkspaceRenderPreset::square:
            return "square";
        case WorkspaceRenderPreset::tikTok:
        case WorkspaceRenderPreset::phone67:
        case WorkspaceRenderPreset::phone58:
        case WorkspaceRenderPreset::phone55:
        case WorkspaceRenderPreset::phone47:
        case WorkspaceRenderPreset::phone4:
        case WorkspaceRenderPreset::ipad129:
        case WorkspaceRenderPreset::ipad11:
        case WorkspaceRenderPreset::ipad105:
        case WorkspaceRenderPreset::ipad97:
        case WorkspaceRenderPreset::appleWatch:
            return "rectangle.portrait";
        default:
            return "rectangle";
    }
}

// The custom width and height fields on a hover surface.
class CustomSizeEditor final : public QWidget {
public:
    explicit CustomSizeEditor(QWidget* parent) : QWidget(parent) {
        setFixedHeight(38);
        hover_ = new widgets::InteractionAnimation(0, this);
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double hover = hover_->value();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        painter.fillPath(path, withOpacity(Palette::control(), 0.58 + 0.24 * hover));
        if (hover > 0.5) {
            painter.setPen(QPen(withOpacity(Palette::workspaceSelectionBorder(), 0.72), 1.5));
        } else {
            painter.setPen(QPen(withOpacity(Palette::separator(), 0.34), 0.5));
        }
        painter.drawPath(path);
    }
    void enterEvent(QEnterEvent*) override { hover_->animateTo(1); }
    void leaveEvent(QEvent*) override { hover_->animateTo(0); }

private:
    widgets::InteractionAnimation* hover_ = nullptr;
};

QLineEdit* makeSizeField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(Typography::controlLabel());
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                             .arg(Palette::textPrimary().name()));
    return field;
}

}  // namespace

WorkspaceRenderCanvasSettings::WorkspaceRenderCanvasSettings(
    WorkspaceRenderModel& model, render::ListRenderOutputPresetsResult outputPresetCatalog,
    QWidget* parent)
    : QWidget(parent), model_(&model), catalog_(std::move(outputPresetCatalog)) {
    setObjectName(QStringLiteral("workspace.export.canvasSettings"));
    auto* column = WorkspaceExportStyle::makeColumn(this, 0);
    header_ = new WorkspaceExportSectionHeader(widgets::localized("workspace.export.resolution"),
                                               "rectangle.dashed", this);
    column->addWidget(header_);
    column->addSpacing(8);
    presetStrip_ = new WorkspaceExportScrollingRow(12, this);
    presetStrip_->setFixedHeight(38);
    column->addWidget(presetStrip_);
    column->addSpacing(10);

    auto* dependentRow = new QWidget(this);
    dependentRow->setFixedHeight(38);
    // The groups a reader passes through are named: the settings, the row that depends on the
    // preset, and its pages.
    WorkspaceExportStyle::nameForReader(*this, "workspace.export.resolution");
    WorkspaceExportStyle::nameForReader(*dependentRow,
                                        "workspace.export.sizeDetailsAccessibilityLabel");
    auto* rowLayout = WorkspaceExportStyle::makeRow(dependentRow, 8);
    presetName_ = new WorkspaceExportDependentOptionLabel(QString(), dependentRow);
    dependent_ = new QStackedWidget(dependentRow);
    WorkspaceExportStyle::nameForReader(*dependent_,
                                        "workspace.export.sizeDetailsAccessibilityLabel");
    resolutionStrip_ = new WorkspaceExportScrollingRow(12, dependent_);
    fixedLine_ = new WorkspaceExportElidedLabel(Qt::ElideRight, dependent_);
    fixedLine_->setFont(Typography::controlLabel());
    fixedLine_->setTextColor(Palette::textSecondary());
    fixedLine_->setFixedHeight(38);
    customEditor_ = new CustomSizeEditor(dependent_);
    auto* editorLayout = new QHBoxLayout(customEditor_);
    editorLayout->setContentsMargins(8, 0, 8, 0);
    editorLayout->setSpacing(8);
    customWidth_ = makeSizeField(customEditor_);
    customHeight_ = makeSizeField(customEditor_);
    customWidth_->setObjectName(QStringLiteral("workspace.export.width"));
    customHeight_->setObjectName(QStringLiteral("workspace.export.height"));
    editorLayout->addWidget(customWidth_);
    editorLayout->addWidget(
        WorkspaceExportStyle::makeLabel(QStringLiteral("\u00D7"), Typography::controlLabel(),
                                        Palette::textSecondary(), customEditor_));
    editorLayout->addWidget(customHeight_);
    dependent_->addWidget(resolutionStrip_);
    dependent_->addWidget(fixedLine_);
    dependent_->addWidget(customEditor_);
    rowLayout->addWidget(presetName_);
    rowLayout->addWidget(dependent_, 1);
    column->addWidget(dependentRow);
    column->addSpacing(8);
    detail_ = WorkspaceExportStyle::makeElidedLabel(Typography::metadata(),
                                                    Palette::textSecondary(), 2, this);
    column->addWidget(detail_);
    column->addStretch(1);

    // What a field parses is stored unchanged; text that does not parse leaves the value alone.
    const auto bindField = [this](QLineEdit* field, bool isWidth) {
        connect(field, &QLineEdit::textEdited, this, [this, isWidth](const QString& text) {
            bool ok = false;
            const qlonglong value = QLocale().toLongLong(text, &ok);
            if (!ok || !model_) {
                return;
            }
            auto& configuration = model_->configuration();
            if (isWidth) {
                configuration.setCustomWidth(value);
            } else {
                configuration.setCustomHeight(value);
            }
        });
    };
    bindField(customWidth_, true);
    bindField(customHeight_, false);
    new WorkspaceExportRefresher(*this, model, [this] { refresh(); });
    refresh();
}

QString WorkspaceRenderCanvasSettings::selectedPresetDisplayName() const {
    const WorkspaceRenderPreset preset = model_->configuration().preset();
    if (const auto* summary = catalog_.preset(preset)) {
        return QString::fromStdString(summary->displayName);
    }
    return QString::fromUtf8(render::toString(preset).data(),
                             static_cast<int>(render::toString(preset).size()));
}

QString WorkspaceRenderCanvasSettings::compactSize() const {
    const render::WorkspaceRenderSize size = model_->configuration().size();
    return Format::pixelSize(size.width, size.height);
}

QString WorkspaceRenderCanvasSettings::fixedPresetText() const {
    return widgets::localized("workspace.export.fixedPreset") +
           QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) + compactSize();
}

QString WorkspaceRenderCanvasSettings::presetHelp(
    const render::RenderOutputPresetSummary& preset) const {
    if (preset.id == WorkspaceRenderPreset::custom) {
        return widgets::localized("workspace.export.customPresetHelp");
    }
    if (preset.fixedSize) {
        return Format::pixelSize(preset.fixedSize->width, preset.fixedSize->height, false);
    }
    return widgets::localized("workspace.export.aspectPresetHelp");
}

QString WorkspaceRenderCanvasSettings::detailText() const {
    const auto& configuration = model_->configuration();
    const WorkspaceRenderPreset preset = configuration.preset();
    std::string_view key;
    if (!model_->settingsAreLocallySupported(configuration.mode(), configuration.size(),
                                             configuration.frameRate())) {
        key = "workspace.export.selectionUnavailable";
    } else if (preset == WorkspaceRenderPreset::custom) {
        key = "workspace.export.customPresetHelp";
    } else if (render::supportsResolution(preset)) {
        key = "workspace.export.resolutionHelp";
    } else {
        key = "workspace.export.fixedPresetHelp";
    }
    return compactSize() + QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
           widgets::localized(key);
}

QWidget* WorkspaceRenderCanvasSettings::dependentView() const {
    return dependent_->currentWidget();
}

void WorkspaceRenderCanvasSettings::rebuildPresetStrip() {
    const auto& configuration = model_->configuration();
    QString key;
    std::vector<std::pair<const render::RenderOutputPresetGroup*,
                          std::vector<const render::RenderOutputPresetSummary*>>>
        groups;
    for (const auto& group : catalog_.presetGroups) {
        std::vector<const render::RenderOutputPresetSummary*> offered;
        for (const auto& preset : group.presets) {
            if (model_->isPresetAvailable(preset.id)) {
                offered.push_back(&preset);
                key += QString::fromStdString(std::string(render::toString(preset.id))) + ',';
            }
        }
        if (!offered.empty()) {
            groups.emplace_back(&group, std::move(offered));
            key += '|';
        }
    }
    if (key != presetKey_) {
        presetKey_ = key;
        centredPreset_.reset();
        presetStrip_->clear();
        bool first = true;
        for (const auto& [group, presets] : groups) {
            if (!first) {
                presetStrip_->addDivider();
            }
            first = false;
            presetStrip_->addItem(
                new WorkspaceExportInlineGroupLabel(QString::fromStdString(group->displayName)));
            for (const auto* preset : presets) {
                const QString title = QString::fromStdString(preset->displayName);
                const WorkspaceRenderPreset id = preset->id;
                auto* button = new WorkspaceExportChoiceButton(
                    title, title, presetSymbol(id), false, [this, id] {
                        if (!model_) {
                            return;
                        }
                        model_->configuration().setPreset(id);
                        model_->synchronizeConfiguration();
                    });
                button->setObjectName(QString::fromUtf8(render::toString(id).data()));
                button->setAccessibleDescription(presetHelp(*preset));
                button->setHint(presetHelp(*preset));
                presetStrip_->addItem(button);
            }
        }
    }
    WorkspaceExportChoiceButton* selected = nullptr;
    for (QWidget* item : presetStrip_->items()) {
        if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item)) {
            const bool isSelected =
                button->objectName() ==
                QString::fromUtf8(render::toString(configuration.preset()).data());
            button->setSelected(isSelected);
            if (isSelected) {
                selected = button;
            }
        }
    }
    if (centredPreset_ != configuration.preset()) {
        centredPreset_ = configuration.preset();
        presetStrip_->centreOn(selected);
    }
}

void WorkspaceRenderCanvasSettings::rebuildResolutionStrip() {
    const auto& configuration = model_->configuration();
    const auto available = model_->availableResolutions();
    QString key;
    for (auto resolution : available) {
        key += QString::fromUtf8(render::toString(resolution).data()) + ',';
    }
    if (key != resolutionKey_) {
        resolutionKey_ = key;
        centredResolution_.reset();
        resolutionStrip_->clear();
        bool first = true;
        for (const auto& group : catalog_.resolutionGroups) {
            if (!first) {
                resolutionStrip_->addDivider();
            }
            first = false;
            resolutionStrip_->addItem(
                new WorkspaceExportInlineGroupLabel(QString::fromStdString(group.displayName)));
            for (const auto& resolution : group.resolutions) {
                if (std::find(available.begin(), available.end(), resolution.id) ==
                    available.end()) {
                    continue;
                }
                const QString title = QString::fromStdString(resolution.displayName);
                const auto id = resolution.id;
                auto* button =
                    new WorkspaceExportChoiceButton(title, title, std::nullopt, false, [this, id] {
                        if (!model_) {
                            return;
                        }
                        model_->configuration().setResolution(id);
                        model_->synchronizeConfiguration();
                    });
                button->setObjectName(QString::fromUtf8(render::toString(id).data()));
                const QString hint = title +
                                     QString::fromUtf16(WorkspaceExportFormatting::kMiddleDot) +
                                     QString::number(resolution.height) + QLatin1Char('p');
                button->setAccessibleDescription(hint);
                button->setHint(hint);
                resolutionStrip_->addItem(button);
            }
        }
    }
    WorkspaceExportChoiceButton* selected = nullptr;
    for (QWidget* item : resolutionStrip_->items()) {
        if (auto* button = qobject_cast<WorkspaceExportChoiceButton*>(item)) {
            const bool isSelected =
                button->objectName() ==
                QString::fromUtf8(render::toString(configuration.resolution()).data());
            button->setSelected(isSelected);
            if (isSelected) {
                selected = button;
            }
        }
    }
    if (centredResolution_ != configuration.resolution()) {
        centredResolution_ = configuration.resolution();
        resolutionStrip_->centreOn(selected);
    }
}

void WorkspaceRenderCanvasSettings::refresh() {
    if (!model_) {
        return;
    }
    static_cast<WorkspaceExportSectionHeader*>(header_)->setTitle(
        widgets::localized("workspace.export.resolution"));
    presetStrip_->setAccessibleTitle(widgets::localized("workspace.export.presetOptions"));
    resolutionStrip_->setAccessibleTitle(widgets::localized("workspace.export.resolutionOptions"));
    customWidth_->setPlaceholderText(widgets::localized("workspace.export.width"));
    customHeight_->setPlaceholderText(widgets::localized("workspace.export.height"));
    customEditor_->setAccessibleDescription(
        widgets::localized("workspace.export.customPresetHelp"));
    rebuildPresetStrip();
    const auto& configuration = model_->configuration();
    presetName_->setTitle(selectedPresetDisplayName());
    const WorkspaceRenderPreset preset = configuration.preset();
    if (preset == WorkspaceRenderPreset::custom) {
        dependent_->setCurrentWidget(customEditor_);
        for (auto [field, value] : {std::pair{customWidth_, configuration.customWidth()},
                                    std::pair{customHeight_, configuration.customHeight()}}) {
            if (!field->hasFocus()) {
                field->setText(QLocale().toString(static_cast<qlonglong>(value)));
            }
        }
    } else if (!render::supportsResolution(preset)) {
        dependent_->setCurrentWidget(fixedLine_);
        fixedLine_->setText(fixedPresetText());
        fixedLine_->setAccessibleDescription(
            widgets::localized("workspace.export.fixedPresetHelp"));
    } else {
        dependent_->setCurrentWidget(resolutionStrip_);
        rebuildResolutionStrip();
    }
    detail_->setText(detailText());
}

}  // namespace mirel::workspace
