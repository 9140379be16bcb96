#pragma once

#include <optional>
#include <string>

#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account::testing {

// Ada's account with the given e-mail address and WeChat connection.
inline AccountUser person(std::optional<std::string> email, bool wechat) {
    return {"1234567890", {}, std::move(email), std::string("Ada"), {}, wechat};
}

}  // namespace mirel::account::testing
