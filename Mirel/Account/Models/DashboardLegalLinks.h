#pragma once

#include <QUrl>
#include <optional>

namespace mirel::account {

// The addresses of the terms of use and the privacy policy. Like the service's address they are
// settings, with no built-in value: MIREL_TERMS_URL and MIREL_PRIVACY_URL in the environment, else
// the build's values of the same names. Only an absolute http or https address counts; without
// one the page is not offered.
struct DashboardLegalLinks {
    static std::optional<QUrl> terms();
    static std::optional<QUrl> privacy();
    // The address `text` names, when it is an absolute http or https address.
    static std::optional<QUrl> parse(const QString& text);
};

}  // namespace mirel::account
