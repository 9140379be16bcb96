// The catalog checks a device model with the loader the canvas draws with: whatever the device
// scene cache refuses (not only what tinygltf refuses) makes the device unusable for scenes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogIndex.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

using Bytes = std::string;

Bytes readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t readWord(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void writeWord(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The model with its JSON chunk edited: the first `from` becomes `to`, lengths kept consistent.
Bytes withJSONEdit(const Bytes& glb, const std::string& from, const std::string& to) {
    const auto jsonLength = readWord(glb, 12);
    std::string json = glb.substr(20, jsonLength);
    const auto at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    json.replace(at, from.size(), to);
    json.resize((json.size() + 3) / 4 * 4, ' ');
    Bytes result = glb.substr(0, 20) + json + glb.substr(20 + jsonLength);
    writeWord(result, 8, static_cast<std::uint32_t>(result.size()));
    writeWord(result, 12, static_cast<std::uint32_t>(json.size()));
    return result;
}

TEST(DeviceModelCheck, ModelsTheCanvasRefusesFailTheCatalogCheck) {
    const testing::CatalogCopy copy;
    const auto index = BundledDeviceCatalogScanner::scan(copy.devices(), {});
    auto model = index.descriptors.at("mirel.laptop.fourteen").renderModelDescriptor();
    const auto original = readAll(model.modelURL);
    canvas::BundledDeviceSceneCache cache;
    canvas::BundledDeviceModelCheck check(cache);
    ASSERT_NO_THROW(check.loadModel(model, {}));

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"truncated", original.substr(0, original.size() / 2)},
        // tinygltf accepts a node placed 1e30 away; the engine refuses its bounds.
        {"out of range",
         withJSONEdit(original, "\"translation\":[", "\"translation\":[1e30,0,0],\"extras\":[")},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        model.modelURL = copy.resources() / (std::string(damaged.name) + ".glb");
        std::ofstream(model.modelURL, std::ios::binary) << damaged.bytes;
        try {
            check.loadModel(model, {});
            ADD_FAILURE() << "the damaged model loaded";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::resourceIntegrityFailed);
        }
    }
}

}  // namespace
}  // namespace mirel::catalog
