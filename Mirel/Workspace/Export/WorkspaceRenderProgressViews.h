#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QTimer;

namespace mirel::workspace {

class WorkspaceExportChoiceButton;
class WorkspaceExportFileRevealing;

// The page of a running export: what is exported and how far it is, the job's phase and a stop
// button.
class WorkspaceRenderProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderProgressView(WorkspaceRenderModel& model, QWidget* parent = nullptr);
    QString progressTitle() const;
    // What is being exported ("Exporting video"), without the percentage.
    QString progressName() const;
    QString phaseTitle() const;
    WorkspaceExportChoiceButton& stopButton() const { return *stop_; }
    void refresh();

private:
    QPointer<WorkspaceRenderModel> model_;
    QLabel* title_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* phase_ = nullptr;
    WorkspaceExportChoiceButton* stop_ = nullptr;
};

// The page of a finished export: a confirmation, the facts of the written output (format, size
// in pixels, bytes, duration, files), the folder it is in with a button that shows it in the file
// manager, and a five-second countdown.
class WorkspaceRenderSuccessView final : public QWidget {
    Q_OBJECT
public:
    struct Detail {
        std::string id;
        std::string titleKey;
        QString value;
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    WorkspaceRenderSuccessView(WorkspaceRenderModel::CompletedExport completedExport,
                               WorkspaceExportFileRevealing* revealer, QWidget* parent = nullptr);

    static std::vector<Detail> details(const WorkspaceRenderModel::CompletedExport& completed);
    static QString formatSummary(const render::RenderOutputDefinitionV2& definition);
    static QString dimensionsSummary(const render::RenderOutputDefinitionV2& definition);
    static QString destinationFolder(const std::filesystem::path& outputURL);
    int remainingSeconds() const { return remainingSeconds_; }
    QString closingMessage() const;
    // Starts the countdown again for another completed export when its output differs.
    void setCompletedExport(WorkspaceRenderModel::CompletedExport completedExport);

private:
    void rebuild();
    void tick();

    WorkspaceRenderModel::CompletedExport completed_;
    WorkspaceExportFileRevealing* revealer_ = nullptr;
    int remainingSeconds_ = 5;
    QTimer* countdown_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLabel* fileIcon_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* closing_ = nullptr;
};

}  // namespace mirel::workspace
