/*
 * Builds the dotted path text for messages, and the decoding and encoding failures, which take
 * over the strings they are given.
 */
#include "Mirel/Scene/JSON/JSONFailure.h"

#include <utility>

namespace mirel::scene {

std::string describeCodingPath(const JSONCodingPath& path) {
    std::string text;
    for (const std::string& component : path) {
        // Tests the text, not the position, so an empty leading component adds no dot: {"", "a"}
        // gives "a".
        if (!text.empty()) {
            text += '.';
        }
        text += component;
    }
    return text;
}

JSONDecodingFailure::JSONDecodingFailure(Kind kind, JSONCodingPath codingPath,
                                         std::string description)
    : kind(kind), codingPath(std::move(codingPath)), description(std::move(description)) {}

JSONEncodingFailure::JSONEncodingFailure(std::string description)
    : description(std::move(description)) {}

}  // namespace mirel::scene
