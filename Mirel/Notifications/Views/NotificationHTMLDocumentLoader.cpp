/*
 * Sanitises a message's HTML off the calling thread, wraps it in a fixed page and emits the
 * result. load() numbers each request, and the completion handler emits only if its number is
 * still the latest. The background step works on copies of the sanitiser and the HTML, so it
 * touches no member.
 */
#include "Mirel/Notifications/Views/NotificationHTMLDocumentLoader.h"

#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::notifications {

namespace {

constexpr const char* kDocumentStart =
    "<!doctype html><html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src https:; "
    "style-src 'unsafe-inline'\">\n"
    "<style>body{margin:0;padding:0 20px 20px;color:#4b5563;font:13px "
    "-apple-system,BlinkMacSystemFont,sans-serif;line-height:1.65;word-wrap:break-word}h1,h2,h3{"
    "color:#111827;line-height:1.3}img{display:block;max-width:100%;height:auto;margin:14px "
    "auto;border-radius:10px}a{color:#2563eb;text-decoration:underline}blockquote{margin:12px 0;"
    "border-left:3px solid #93b4ff;padding-left:12px}ul,ol{padding-left:22px}</style>\n"
    "</head><body>";

}  // namespace

NotificationHTMLDocumentLoader::NotificationHTMLDocumentLoader(Sanitize sanitize, QObject* parent)
    : QObject(parent), sanitize_(std::move(sanitize)) {
    // Calling an empty std::function throws std::bad_function_call, so an empty argument is
    // replaced before load() can copy it.
    if (!sanitize_) {
        sanitize_ = [](std::string_view html) { return NotificationHTMLSanitizer::sanitize(html); };
    }
}

QString NotificationHTMLDocumentLoader::document(std::string_view sanitizedHTML) {
    return QString::fromUtf8(kDocumentStart) +
           QString::fromUtf8(sanitizedHTML.data(), static_cast<qsizetype>(sanitizedHTML.size())) +
           QStringLiteral("</body></html>");
}

void NotificationHTMLDocumentLoader::load(const std::string& html) {
    if (requestedHTML_ == html) {
        return;
    }
    requestedHTML_ = html;
    // If A gets 1 and B gets 2 before A is done, A's handler finds 1 != 2 and emits nothing.
    const int request = ++requestCount_;
    ++pendingCount_;
    support::runInBackground(
        this, [sanitize = sanitize_, html] { return document(sanitize(html)); },
        [this, request](support::Outcome<QString> outcome) {
            // Counted down before the check, so that dropped and failed requests leave the count
            // too.
            --pendingCount_;
            if (request != requestCount_ || !outcome.succeeded()) {
                return;  // a newer message has been asked for since, or sanitising failed
            }
            Q_EMIT documentReady(outcome.get());
        });
}

}  // namespace mirel::notifications
