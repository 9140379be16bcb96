/*
 * Translates scene operation authors between enum, raw text and JSON. One table serves both
 * directions, and the JSON decoder turns a text the table lacks into a failure that names the text
 * and its path.
 */
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

#include <array>
#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

// Each position equals the enumerator's value, so "mcp_client" at index 2 stands for mcpClient. A
// new author needs its text at the matching place and a larger array size.
constexpr std::array<std::string_view, 4> kAuthorTexts = {"human", "automation", "mcp_client",
                                                          "migration"};

}  // namespace

std::string_view toString(SceneOperationAuthor author) {
    return kAuthorTexts[static_cast<std::size_t>(author)];
}

// Returns nothing for an unknown text and leaves it to the caller whether that is an error.
std::optional<SceneOperationAuthor> sceneOperationAuthorFromString(std::string_view text) {
    for (std::size_t index = 0; index < kAuthorTexts.size(); ++index) {
        if (kAuthorTexts[index] == text) {
            return static_cast<SceneOperationAuthor>(index);
        }
    }
    return std::nullopt;
}

JSONValue sceneOperationAuthorToJSON(SceneOperationAuthor author) {
    return toString(author);
}

SceneOperationAuthor sceneOperationAuthorFromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    const std::string text = decodeJSONString(value, path);
    const auto author = sceneOperationAuthorFromString(text);
    if (!author) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, path,
            "Cannot initialize SceneOperationAuthor from invalid String value " + text);
    }
    return *author;
}

}  // namespace mirel::scene
