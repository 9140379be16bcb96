/*
 * Gives the account decoders one way to report bad JSON: a dataCorrupted failure whose description
 * is the caller's detail text.
 */
#include "Mirel/Account/Service/AccountJSONDecoding.h"

#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::account {

void throwCorruptedAccountJSON(std::string detail) {
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted, {},
                                     std::move(detail));
}

}  // namespace mirel::account
