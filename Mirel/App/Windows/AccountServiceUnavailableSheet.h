#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mirel::app {

// What the sign-in entry shows in a build without an account service: that no account service
// is configured, that local work is unaffected, and a Close button.
class AccountServiceUnavailableSheet final : public QWidget {
    Q_OBJECT
public:
    explicit AccountServiceUnavailableSheet(QWidget* parent = nullptr);

    QLabel* message() const { return message_; }
    QPushButton* closeButton() const { return close_; }

Q_SIGNALS:
    void closeRequested();

private:
    void retranslate();

    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace mirel::app
