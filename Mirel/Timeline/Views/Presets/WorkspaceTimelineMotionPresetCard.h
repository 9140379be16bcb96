#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>

#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetDefinition.h"

namespace mirel::widgets {
class WorkspaceImmediateHelp;
}

namespace mirel::timeline {

class TimelineAnimatedValue;

// One preset of the motion preset browser: its still preview (a placeholder until the bytes
// arrive or when they do not decode), its name, motion duration and description, and an insert
// badge. An unavailable card is dimmed and explains why on hover, except when the playhead sits
// inside a clip (the browser's header says so). Clicking an available card emits `clicked`.
class WorkspaceTimelineMotionPresetCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceTimelineMotionPresetCard(CameraMotionPresetSummary preset,
                                               QWidget* parent = nullptr);
    ~WorkspaceTimelineMotionPresetCard() override;

    const CameraMotionPresetSummary& preset() const { return preset_; }
    void setPreviewData(const QByteArray& bytes);
    bool hasPreviewImage() const { return !preview_.isNull(); }
    void setAvailability(const WorkspaceMotionPresetInsertionAvailability& availability);
    const WorkspaceMotionPresetInsertionAvailability& availability() const { return availability_; }
    bool isHelpPresented() const;
    // How far the hover highlight has come: 0 at rest, 1 hovered (and available).
    qreal hoverProgress() const;

    // The card's texts, in the interface language.
    static QString durationText(double motionDuration);
    static QString availabilityHelpText(const WorkspaceMotionPresetInsertionAvailability& a);

    QSize sizeHint() const override { return {360, kHeight}; }
    static constexpr int kHeight = 106;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint& point) const override;

private:
    void updateHelp();

    CameraMotionPresetSummary preset_;
    QImage preview_;
    WorkspaceMotionPresetInsertionAvailability availability_;
    bool hovering_ = false;
    TimelineAnimatedValue* lit_ = nullptr;
    widgets::WorkspaceImmediateHelp* help_ = nullptr;
};

}  // namespace mirel::timeline
