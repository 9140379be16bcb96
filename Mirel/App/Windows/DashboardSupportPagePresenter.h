#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace mirel::supportchat {
class DashboardSupportModel;
class DashboardSupportPage;
}  // namespace mirel::supportchat

namespace mirel::app {

// Shows the support page in place of the dashboard's destination content (over it, filling it)
// and removes it again on close; the page follows the signed-in account while it shows. Its
// sign-in button closes the page and asks for the sign-in sheet. Main thread only.
class DashboardSupportPagePresenter final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        supportchat::DashboardSupportModel& model;
        // The signed-in account's identifier; none for a guest.
        std::function<std::optional<std::string>()> accountID;
        // Presents the sign-in sheet.
        std::function<void()> presentLogin;
        // Whether someone is signed in: the page opens only then, and closes on sign-out.
        std::function<bool()> isSignedIn;
    };

    DashboardSupportPagePresenter(Environment environment, QWidget& content);

    // Shows the page; does nothing while nobody is signed in.
    void present();
    void dismiss();
    bool isPresented() const;
    // Called whenever the signed-in account may have changed; a sign-out closes the page.
    void accountChanged();
    supportchat::DashboardSupportPage* page() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Environment environment_;
    QWidget& content_;
    QPointer<supportchat::DashboardSupportPage> page_;
};

}  // namespace mirel::app
