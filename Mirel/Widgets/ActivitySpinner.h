#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QTimer;

namespace mirel::widgets {

// A small indeterminate progress indicator: an arc turning over a faint ring while the widget is
// visible (a still arc while motion is reduced). Named for assistive technologies by its owner.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    // The workspace's colours: the separator ring and a secondary-text arc.
    explicit ActivitySpinner(int diameter, QWidget* parent = nullptr);
    // Colours read at each paint, so they follow an appearance change.
    ActivitySpinner(int diameter, std::function<QColor()> ring, std::function<QColor()> arc,
                    QWidget* parent = nullptr);

    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<QColor()> ring_;
    std::function<QColor()> arc_;
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace mirel::widgets
