// One decode of a project document in a process of its own, as opening a project does it: read
// the file, decode it, free the tree, exit. Built twice: JSONFreshDecode with the application's
// codec, RapidJSONFreshDecode with RapidJSON (full precision, its default allocator), so the two
// whole processes can be timed side by side from outside:
//   build/release/bench/JSONFreshDecode --write /tmp/project.json
//   farm-bench -n 21 -- build/release/bench/JSONFreshDecode /tmp/project.json
//     --vs 'build/release/bench/RapidJSONFreshDecode /tmp/project.json'
// Ours runs with the application's heap settings (applyProcessMemorySettings), RapidJSON with
// glibc's defaults. `--write FILE` writes a pretty-printed document of about 16 MiB shaped like a
// saved project: cameras and devices with transforms, camera clips with keyframes, all numbers
// distinct.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#ifdef MIREL_FRESH_DECODE_RAPIDJSON
#include <rapidjson/document.h>
#else
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ProcessMemorySettings.h"
#endif

namespace {

#ifndef MIREL_FRESH_DECODE_RAPIDJSON

class FreshDecodeDocumentWriter {
public:
    std::string make(std::size_t targetBytes) {
        text_ = "{\n  \"activeCameraID\": \"camera_0\",\n  \"animationClips\": [\n";
        for (int clip = 0; text_.size() < targetBytes / 2; ++clip) {
            text_ += clip == 0 ? "" : ",\n";
            writeClip(clip);
        }
        text_ += "\n  ],\n  \"cameras\": [\n";
        for (int camera = 0; text_.size() < targetBytes * 3 / 4; ++camera) {
            text_ += camera == 0 ? "" : ",\n";
            writeCamera(camera);
        }
        text_ += "\n  ],\n  \"devices\": [\n";
        for (int device = 0; text_.size() < targetBytes; ++device) {
            text_ += device == 0 ? "" : ",\n";
            writeDevice(device);
        }
        text_ += "\n  ],\n  \"projectID\": \"project_fresh_decode\",\n  \"revision\": 1\n}\n";
        return std::move(text_);
    }

private:
    std::string number() {
        return mirel::scene::LosslessJSONValueCodec::renderDouble(unit_(random_));
    }
    void line(int depth, const std::string& body) {
        text_.append(static_cast<std::size_t>(2 * depth), ' ');
        text_ += body;
    }
    void vector(int depth, const char* name, const char* const* axes, bool last) {
        line(depth, std::string("\"") + name + "\": {\n");
        for (int axis = 0; axes[axis] != nullptr; ++axis) {
            line(depth + 1, std::string("\"") + axes[axis] + "\": " + number() +
                                (axes[axis + 1] != nullptr ? ",\n" : "\n"));
        }
        line(depth, last ? "}\n" : "},\n");
    }
    void transform(int depth) {
        static const char* const xyz[] = {"x", "y", "z", nullptr};
        static const char* const wxyz[] = {"w", "x", "y", "z", nullptr};
        line(depth, "\"transform\": {\n");
        vector(depth + 1, "position", xyz, false);
        vector(depth + 1, "rotation", wxyz, false);
        vector(depth + 1, "rotationEulerDegrees", xyz, false);
        vector(depth + 1, "scale", xyz, false);
        line(depth + 1, "\"space\": \"world\"\n");
        line(depth, "},\n");
    }
    void writeCamera(int index) {
        line(2, "{\n");
        line(3, "\"aperture\": " + number() + ",\n");
        line(3, "\"fieldOfViewDegrees\": " + number() + ",\n");
        line(3, "\"focusDistance\": " + number() + ",\n");
        line(3, "\"id\": \"camera_" + std::to_string(index) + "\",\n");
        line(3, "\"name\": \"Camera " + std::to_string(index) + "\",\n");
        transform(3);
        line(3, "\"zFar\": 1000,\n");
        line(3, "\"zNear\": 0.01\n");
        line(2, "}");
    }
    void writeDevice(int index) {
        line(2, "{\n");
        line(3, "\"articulationValues\": {},\n");
        line(3, "\"colorID\": null,\n");
        line(3, "\"deviceID\": \"mirel.phone.standard\",\n");
        line(3, "\"id\": \"device_" + std::to_string(index) + "\",\n");
        line(3, "\"isVisible\": true,\n");
        line(3, "\"screenContent\": {\n");
        line(4, "\"mediaAssetID\": \"asset_" + std::to_string(index) + "\",\n");
        line(4, "\"mode\": \"fill\"\n");
        line(3, "},\n");
        transform(3);
        line(3, "\"wallpaperID\": null\n");
        line(2, "}");
    }
    void writeClip(int index) {
        static const char* const xyz[] = {"x", "y", "z", nullptr};
        line(2, "{\n");
        line(3, "\"id\": \"clip_" + std::to_string(index) + "\",\n");
        line(3, "\"keyframes\": [\n");
        for (int key = 0; key < 6; ++key) {
            line(4, "{\n");
            line(5, "\"easing\": \"easeInOut\",\n");
            vector(5, "position", xyz, false);
            line(5, "\"time\": " + number() + "\n");
            line(4, key == 5 ? "}\n" : "},\n");
        }
        line(3, "],\n");
        line(3, "\"kind\": \"camera\",\n");
        line(3, "\"targetID\": \"camera_" + std::to_string(index % 16) + "\"\n");
        line(2, "}");
    }

    std::mt19937_64 random_{7};
    std::uniform_real_distribution<double> unit_{-100.0, 100.0};
    std::string text_;
};

#endif

// The whole file in one read of its size, as the application reads a project document.
bool readWhole(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    read = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        text.resize(static_cast<std::size_t>(size));
        read = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef MIREL_FRESH_DECODE_RAPIDJSON
    // The application's own heap settings; RapidJSON runs with glibc's defaults.
    mirel::support::applyProcessMemorySettings();
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file << FreshDecodeDocumentWriter().make(std::size_t{16} << 20);
        return file ? 0 : 1;
    }
#endif
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROJECT.json\n", argv[0]);
        return 2;
    }
    std::string text;
    if (!readWhole(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
#ifdef MIREL_FRESH_DECODE_RAPIDJSON
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    if (parsed.HasParseError() || !parsed.IsObject()) {
        std::fprintf(stderr, "not a JSON object\n");
        return 1;
    }
    return parsed.MemberCount() > 0 ? 0 : 1;
#else
    try {
        const mirel::scene::JSONValue value = mirel::scene::LosslessJSONValueCodec::decode(text);
        return value.isObject() ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
#endif
}
