#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Views/DashboardWechatNavigationPolicy.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace mirel::webviews {
class WebView;
class WebViewModule;
enum class WebLoadOutcome;
}  // namespace mirel::webviews

namespace mirel::account {

// The card that shows WeChat's QR login page for a challenge in a web view of its own (an
// off-the-record profile, so no cookies or storage outlive it; every navigation and request
// checked against the navigation policy), covered by a loading line until the page has loaded
// and by an error with "Reload" when it fails; below it a button that leaves WeChat sign-in.
// The panel only shows the page: the account model polls for the outcome. The web view comes from
// the web view module; without it the card says so in place of the page.
class DashboardWechatLoginPanel : public QWidget {
    Q_OBJECT

public:
    // `cancelKey` is the string-table key of the button under the card; `module` defaults to the
    // application's web view module. `scale` shrinks the whole panel, page included, for a host
    // drawn at a reduced scale (the login card).
    DashboardWechatLoginPanel(QString cancelKey, DashboardWechatNavigationPolicy policy,
                              QWidget* parent = nullptr, webviews::WebViewModule* module = nullptr,
                              qreal scale = 1.0);
    ~DashboardWechatLoginPanel() override;

    void setChallenge(const std::optional<DashboardWechatLoginChallenge>& challenge);
    // The address loaded for the current challenge, none without one or when it cannot be formed.
    std::optional<std::string> authorizationURL() const;
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& loadFailure() const { return loadFailure_; }
    // The page's web view, none without a challenge or without the web view module.
    webviews::WebView* webView() const { return webView_; }
    QPushButton* reloadButton() const { return reloadButton_; }
    // A fresh web view loads the address from scratch.
    void reload();

    // What the web view reports (also used by tests, which load no pages): a cancelled load
    // changes nothing.
    void pageFinished(webviews::WebLoadOutcome outcome);
    void pageReady();
    void pageFailed();

Q_SIGNALS:
    void cancelRequested();

private:
    // A length of the panel's design at its scale.
    int length(qreal points) const;
    void rebuildWebView();
    void refresh();
    QString failureText() const;

    qreal scale_ = 1.0;
    QString cancelKey_;
    DashboardWechatNavigationPolicy policy_;
    webviews::WebViewModule* module_ = nullptr;
    std::optional<DashboardWechatLoginChallenge> challenge_;
    bool isLoading_ = true;
    std::optional<QString> loadFailure_;
    bool webViewMissing_ = false;

    QWidget* card_ = nullptr;
    QStackedLayout* layers_ = nullptr;
    webviews::WebView* webView_ = nullptr;
    QWidget* loadingOverlay_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QWidget* failureOverlay_ = nullptr;
    QLabel* failureText_ = nullptr;
    QPushButton* reloadButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace mirel::account
