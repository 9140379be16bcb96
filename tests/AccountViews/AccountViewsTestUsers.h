#pragma once

#include <optional>
#include <string>

#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account::testing {

// Ada's signed-in account (ada@example.com, no WeChat connection), under `name`.
inline AccountUser ada(std::string name = "Ada") {
    return {"1234567890", {}, std::string("ada@example.com"), std::move(name), {}, false};
}

// Ada's account with the given e-mail address and WeChat connection.
inline AccountUser person(std::optional<std::string> email, bool wechat) {
    return {"1234567890", {}, std::move(email), std::string("Ada"), {}, wechat};
}

}  // namespace mirel::account::testing
