#include "RepositoryTestLibrary.h"

#include <fstream>
#include <sstream>

#include "Mirel/Scene/Document/SceneDocumentCodec.h"

namespace mirel::repository::testing {

namespace fs = std::filesystem;

RepositoryTestLibrary::RepositoryTestLibrary() : root_(temporary_.path() / "Library") {
    fs::create_directories(root_);
    fs::create_directories(outside());
}

fs::path RepositoryTestLibrary::outside() const {
    return temporary_.path() / "Outside";
}

scene::SceneDocument RepositoryTestLibrary::document(const std::string& projectID,
                                                     std::int64_t revision,
                                                     const std::string& name) {
    scene::SceneDocument document = scene::SceneDocumentCodec().decode(
        mirel::testing::readFixture("Scene/Document/minimal.json"));
    document.projectID = projectID;
    document.revision = revision;
    document.metadata.name = name;
    return document;
}

fs::path RepositoryTestLibrary::addPackage(const scene::SceneDocument& document) const {
    const fs::path package = packagePath(document.projectID);
    fs::create_directories(package / "Assets");
    writeText(package / "project.json", scene::SceneDocumentCodec().encode(document));
    return package;
}

fs::path RepositoryTestLibrary::addPackage(const std::string& projectID,
                                           std::int64_t revision) const {
    return addPackage(document(projectID, revision));
}

fs::path RepositoryTestLibrary::packagePath(const std::string& projectID) const {
    return root_ / (projectID + ".mirel");
}

scene::SceneDocument RepositoryTestLibrary::documentOnDisk(const std::string& projectID) const {
    return scene::SceneDocumentCodec().decode(readText(packagePath(projectID) / "project.json"));
}

std::string RepositoryTestLibrary::readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void RepositoryTestLibrary::writeText(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
}

}  // namespace mirel::repository::testing
