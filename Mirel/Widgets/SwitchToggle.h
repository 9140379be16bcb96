#pragma once

#include <QAbstractButton>
#include <QColor>

namespace mirel::widgets {

class InteractionAnimation;

// The application's on/off switch: the label, 8 pixels, then a small dark capsule track with a
// white round thumb, painted in the switch colours of the palette. A click anywhere on it (label
// included) or Space while it has keyboard focus flips it; it takes focus from the keyboard
// only, like every plain control of the application. Hovering the 42 × 28 track region
// lightens an off track; a focused switch has a 1.5-pixel outline in the selection colour; a
// disabled one is drawn at 46 % opacity and ignores the pointer. Changes of the value and of
// the hover ease over 0.16 s, at once while motion is reduced. Assistive technologies see one
// checkable control named by the label (or the accessible name) with its on/off state.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);
    ~SwitchToggle() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The 42 × 28 region the track is drawn in and whose hover counts, in widget coordinates.
    QRectF trackFrame() const;
    // Whether the pointer is over the track region (whatever the enabled state).
    bool isHoveringTrack() const { return isHoveringTrack_; }
    // The thumb's horizontal distance from the track's centre as drawn now (−7.5 … +7.5 in a
    // left-to-right layout; mirrored right to left).
    qreal thumbOffset() const;

    struct TrackColours {
        QColor fill;
        QColor stroke;
        qreal strokeWidth = 1;
        friend bool operator==(const TrackColours&, const TrackColours&) = default;
    };
    // The settled colours of a track: by value and effective hover, with the selection outline
    // while focused.
    static TrackColours trackColours(bool isOn, bool effectiveHover, bool isFocused);
    // The colours as drawn now, part way through any transition.
    TrackColours currentTrackColours() const;

    static constexpr qreal kTrackFrameWidth = 42;
    static constexpr qreal kTrackFrameHeight = 28;
    static constexpr qreal kTrackWidth = 38;
    static constexpr qreal kTrackHeight = 22;
    static constexpr qreal kThumbDiameter = 15;
    static constexpr qreal kThumbTravel = 7.5;
    static constexpr qreal kLabelSpacing = 8;
    static constexpr qreal kDisabledOpacity = 0.46;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initialise();
    void setHoveringTrack(bool hovering);
    void updateHoverTarget();
    bool effectiveHover() const { return isEnabled() && isHoveringTrack_; }

    InteractionAnimation* onProgress_;
    InteractionAnimation* hoverProgress_;
    bool isHoveringTrack_ = false;
};

}  // namespace mirel::widgets
