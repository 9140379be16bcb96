#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::notifications {

// Turns a message's HTML into the document the message view loads: sanitised on a worker, so a
// large message never holds up the window, and put in a fixed document whose
// Content-Security-Policy allows only inline styles and https images. When messages follow each
// other faster than they are sanitised, only the latest one's document is delivered. Main thread.
class NotificationHTMLDocumentLoader final : public QObject {
    Q_OBJECT
public:
    // Runs on a worker thread; the default is `NotificationHTMLSanitizer::sanitize`.
    using Sanitize = std::function<std::string(std::string_view html)>;

    explicit NotificationHTMLDocumentLoader(Sanitize sanitize = {}, QObject* parent = nullptr);

    // Starts on the message unless it is the HTML last asked for.
    void load(const std::string& html);
    const std::optional<std::string>& requestedHTML() const { return requestedHTML_; }
    int requestCount() const { return requestCount_; }
    // Messages still being sanitised, including those whose result will be dropped.
    int pendingCount() const { return pendingCount_; }

    // The document for a message's already sanitised HTML.
    static QString document(std::string_view sanitizedHTML);

Q_SIGNALS:
    void documentReady(const QString& document);

private:
    Sanitize sanitize_;
    std::optional<std::string> requestedHTML_;
    int requestCount_ = 0;
    int pendingCount_ = 0;
};

}  // namespace mirel::notifications
