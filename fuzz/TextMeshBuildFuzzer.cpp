// Builds text meshes from arbitrary text, sizes and extrusion settings. Any input must either
// build or fail with an engine failure; a built mesh must be valid with finite bounds.
//   cmake --preset fuzz && cmake --build --preset fuzz --target TextMeshBuildFuzzer
//   build/fuzz/fuzz/TextMeshBuildFuzzer fuzz/corpus/text
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/TextMeshBuilder.h"

using namespace mirel::engine;

// fontconfig keeps a few blocks of its configuration unreachable once per process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Four header bytes choose the size, depth, chamfer and alignment; the rest is the text.
    if (size < 4 || size > 512) {
        return 0;
    }
    TextRun run;
    run.fontPostScriptName = "DejaVuSans";
    run.fontSizePoints = 1 + data[0] % 200;
    run.paragraph.alignment = static_cast<TextAlignment>(data[3] % 3);
    run.underline = static_cast<TextDecoration>((data[3] / 3) % 3);
    run.text.assign(reinterpret_cast<const char*>(data + 4), size - 4);
    TextMeshSettings settings;
    settings.extrusionDepth = data[1] / 16.0f;
    settings.chamferRadius = data[2] / 64.0f;
    settings.flatness = 0.05f;
    static TextMeshBuilder builder(FontLibrary::shared());
    std::shared_ptr<Geometry> geometry;
    try {
        geometry = builder.build({run}, settings);
    } catch (const EngineFailure&) {
        return 0;
    }
    geometry->mesh().validate();
    if (!geometry->boundingBox().isEmpty() && !geometry->boundingBox().isFinite()) {
        std::abort();
    }
    for (const Vector3& n : geometry->mesh().normals) {
        if (!n.isFinite()) {
            std::abort();
        }
    }
    return 0;
}
