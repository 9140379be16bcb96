#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Workspace/Export/WorkspaceExportControls.h"

namespace mirel::workspace {

class WorkspaceExportElidedLabel;
class WorkspaceExportRefresher;
class WorkspaceRenderModel;

// The two levels of the export popover's option panel.
enum class WorkspaceRenderPanelLevel { quick, advanced };

// A button of the render footer: the filled accent export button or a quiet one, 38 high, with an
// optional symbol before its title; drawn at 0.42 opacity when disabled.
class WorkspaceExportFooterActionButton final : public WorkspaceExportActionButton {
    Q_OBJECT
public:
    WorkspaceExportFooterActionButton(std::string titleKey, std::optional<std::string> symbol,
                                      bool isPrimary, std::string helpKey,
                                      std::function<void()> action, QWidget* parent = nullptr);
    void setTitleKey(std::string titleKey);
    void setSymbol(std::optional<std::string> symbol);
    void setHelpKey(std::string helpKey);
    bool isPrimary() const { return isPrimary_; }
    const std::string& titleKey() const { return titleKey_; }
    const std::optional<std::string>& symbol() const { return symbol_; }
    const std::string& helpKey() const { return helpKey_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTexts();

    std::string titleKey_;
    std::optional<std::string> symbol_;
    bool isPrimary_ = false;
    std::string helpKey_;
};

// The bottom bar of the export popover's option panels: the level switch, the export button
// (Return) and the cancel button (Escape); at the advanced level the output summary under them,
// cut at its start so that the size stays visible.
class WorkspaceRenderFooter final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRenderFooter(WorkspaceRenderModel& model, WorkspaceRenderPanelLevel level,
                          std::function<void()> navigate, QWidget* parent = nullptr);

    WorkspaceExportFooterActionButton& switchButton() const { return *switch_; }
    WorkspaceExportFooterActionButton& exportButton() const { return *export_; }
    WorkspaceExportFooterActionButton& cancelButton() const { return *cancel_; }
    // The summary line; none at the quick level.
    WorkspaceExportElidedLabel* summary() const { return summary_; }
    void refresh();

private:
    QPointer<WorkspaceRenderModel> model_;
    WorkspaceRenderPanelLevel level_;
    WorkspaceExportFooterActionButton* switch_ = nullptr;
    WorkspaceExportFooterActionButton* export_ = nullptr;
    WorkspaceExportFooterActionButton* cancel_ = nullptr;
    WorkspaceExportElidedLabel* summary_ = nullptr;
    WorkspaceExportRefresher* refresher_ = nullptr;
};

}  // namespace mirel::workspace
