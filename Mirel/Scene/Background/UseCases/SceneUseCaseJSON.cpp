#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader) {
    if (reader.optionalValue("warnings") == nullptr) {
        return {};
    }
    return decodeApplicationWarnings(reader, "warnings");
}

}  // namespace mirel::scene
