#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace mirel::workspace {

class WorkspaceExportChoiceButton;
class WorkspaceExportElidedLabel;
class WorkspaceExportRefresher;
class WorkspaceExportRowFocus;
class WorkspaceRenderModel;

// The explanation of a frame rate, chosen by the rate rounded to a whole number (24, 30, 60, 120,
// anything else), in the current interface language.
namespace WorkspaceRenderFrameRatePresentation {
QString help(double frameRate);
}

// A strip of frame-rate buttons, one per offered rate, labelled with its whole number; the one
// within 0.001 of the selected rate is selected. 38 high, never compressed. One Tab stop, as
// every strip of choices is; the arrow keys move between its buttons.
class WorkspaceRenderFrameRateChoiceStrip final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderFrameRateChoiceStrip(QWidget* parent = nullptr);
    ~WorkspaceRenderFrameRateChoiceStrip() override;
    void setState(const std::vector<double>& frameRates, double selectedFrameRate,
                  std::function<void(double)> select);
    const std::vector<WorkspaceExportChoiceButton*>& buttons() const { return buttons_; }

private:
    std::vector<double> frameRates_;
    std::vector<WorkspaceExportChoiceButton*> buttons_;
    std::function<void(double)> select_;
    WorkspaceExportRowFocus* focus_ = nullptr;
};

// The advanced panel's timing section for animated outputs: header, the strip of the rates the
// project and mode allow, and the explanation of the chosen rate. A click stores the rate and
// brings the rest of the configuration back onto available choices.
class WorkspaceRenderFrameRateControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceRenderFrameRateControls(WorkspaceRenderModel& model,
                                              QWidget* parent = nullptr);
    WorkspaceRenderFrameRateChoiceStrip& strip() const { return *strip_; }
    QString helpText() const;
    void refresh();

private:
    QPointer<WorkspaceRenderModel> model_;
    WorkspaceRenderFrameRateChoiceStrip* strip_ = nullptr;
    WorkspaceExportElidedLabel* help_ = nullptr;
    QWidget* header_ = nullptr;
};

}  // namespace mirel::workspace
