/*
 * Carries control requests and answers between a test and the channel's folders as JSON files. A
 * request is built, encoded and put in place under its id, and the answer is later looked up by
 * that same id.
 */
#include "Workspace/Control/ControlTestSupport.h"

#include <QTest>

#include <fstream>
#include <sstream>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::workspace::testing {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
}

MirelAppWorkspaceControlRequest controlRequest(const std::string& id, const std::string& kind,
                                               const std::string& value,
                                               const std::string& projectID) {
    return {id, projectID, id, kind, 3, value, kControlSession, kLiveTurn};
}

std::string encoded(const MirelAppWorkspaceControlRequest& request) {
    return scene::LosslessJSONValueCodec::encode(request.toJSON());
}

void deliver(const fs::path& requests, const MirelAppWorkspaceControlRequest& request) {
    const fs::path temporary = requests / ("." + request.id + ".json.partial");
    // writeText closes its stream on return, so the text is written out before the rename:
    // "play-1" goes through ".play-1.json.partial" to "play-1.json".
    writeText(temporary, encoded(request));
    fs::rename(temporary, requests / (request.id + ".json"));
}

std::optional<ReadResponse> readResponse(const fs::path& responses, const std::string& id) {
    const fs::path file = responses / (id + ".json");
    // No answer yet is a normal result, which lets tests poll with this call.
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    ReadResponse read;
    // The raw object is kept so tests can check that a key is absent.
    read.json = scene::LosslessJSONValueCodec::decode(readText(file));
    read.response = MirelAppWorkspaceControlResponse::fromJSON(read.json);
    return read;
}

}  // namespace mirel::workspace::testing
