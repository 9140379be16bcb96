/*
 * Supplies the terms and privacy addresses, taking each from the environment or else from the
 * build, and lets parse refuse whatever is not an absolute web address.
 */
#include "Mirel/Account/Models/DashboardLegalLinks.h"

#include <cstdlib>

#ifndef MIREL_TERMS_URL
#define MIREL_TERMS_URL ""
#endif
#ifndef MIREL_PRIVACY_URL
#define MIREL_PRIVACY_URL ""
#endif

namespace mirel::account {

namespace {

std::optional<QUrl> setting(const char* name, const char* built) {
    // A variable that is set but empty still replaces the build's value, which leaves the page
    // without an address.
    const char* override = std::getenv(name);
    return DashboardLegalLinks::parse(QString::fromUtf8(override != nullptr ? override : built));
}

}  // namespace

std::optional<QUrl> DashboardLegalLinks::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host check matters too: "https:page" has a permitted scheme but names no server.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> DashboardLegalLinks::terms() {
    return setting("MIREL_TERMS_URL", MIREL_TERMS_URL);
}

std::optional<QUrl> DashboardLegalLinks::privacy() {
    return setting("MIREL_PRIVACY_URL", MIREL_PRIVACY_URL);
}

}  // namespace mirel::account
