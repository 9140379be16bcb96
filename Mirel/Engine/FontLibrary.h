#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace mirel::engine {

class FontFace;

// Where one installed font face lives.
struct FontFaceInfo {
    std::string file;
    int index = 0;  // face within a collection file
    std::string postScriptName;
    std::string family;
    // fontconfig's weight (80 regular, 200 bold) and slant (0 roman) of the face.
    int weight = 80;
    int slant = 0;

    friend bool operator==(const FontFaceInfo&, const FontFaceInfo&) = default;
};

// The installed fonts as fontconfig knows them: lookup by exact PostScript name, a fallback
// face for characters a font lacks (Chinese text in a Latin font), and the loaded faces,
// shared and cached. Thread-safe.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // One library for the process.
    static FontLibrary& shared();

    // The face whose PostScript name is exactly `postScriptName`; absent when none is
    // installed (no substitute).
    std::optional<FontFaceInfo> findByPostScriptName(std::string_view postScriptName) const;
    // An installed face that has a glyph for `codepoint`, preferring faces like `primary` (same
    // family first, then fontconfig's sort order); absent when no font has it.
    std::optional<FontFaceInfo> fallbackFor(char32_t codepoint, const FontFaceInfo& primary) const;

    // Makes a font file known for this process (fonts shipped with the application). Throws
    // EngineFailure "font_unreadable" when fontconfig cannot read it.
    void addFontFile(const std::string& path);

    // The loaded face for `info`, loaded once. Throws EngineFailure "font_unreadable".
    std::shared_ptr<FontFace> face(const FontFaceInfo& info) const;

private:
    mutable std::mutex mutex_;
    mutable std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> faces_;
    // By the primary's family, whether it is bold, and the character.
    mutable std::map<std::tuple<std::string, bool, char32_t>, std::optional<FontFaceInfo>>
        fallbacks_;
    mutable std::uint64_t fallbackGeneration_ = 0;  // of the fontconfig configuration
};

}  // namespace mirel::engine
