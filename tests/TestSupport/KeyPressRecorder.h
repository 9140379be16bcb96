#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace mirel::testing {

// Records the key presses the widget it filters receives, letting each through.
class KeyPressRecorder final : public QObject {
public:
    explicit KeyPressRecorder(std::function<void(const QKeyEvent&)> onPress)
        : onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            onPress_(static_cast<const QKeyEvent&>(*event));
        return false;
    }

private:
    std::function<void(const QKeyEvent&)> onPress_;
};

}  // namespace mirel::testing
