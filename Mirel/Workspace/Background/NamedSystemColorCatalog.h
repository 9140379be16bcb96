#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::workspace {

// The named colours the colour well's palette offers: three lists of ours (named after the
// desktop's classic colour lists) resolved for a light or dark appearance, plus the 216 web-safe
// colours, as plain validated records.

enum class NamedSystemColorGroupID { apple, system, crayons, webSafe };
// "apple", "system", "crayons", "web-safe".
std::string_view toString(NamedSystemColorGroupID id);
inline constexpr NamedSystemColorGroupID kAllNamedSystemColorGroups[] = {
    NamedSystemColorGroupID::apple, NamedSystemColorGroupID::system,
    NamedSystemColorGroupID::crayons, NamedSystemColorGroupID::webSafe};

enum class NamedSystemColorAppearance { light, dark };

struct NamedSystemColorRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const NamedSystemColorRGBA&, const NamedSystemColorRGBA&) = default;
};

struct NamedSystemColorSummary {
    std::string id;
    NamedSystemColorGroupID groupID = NamedSystemColorGroupID::apple;
    std::string displayName;
    std::int64_t displayOrder = 0;
    NamedSystemColorRGBA rgba;
    std::string hexRGBA;
    friend bool operator==(const NamedSystemColorSummary&,
                           const NamedSystemColorSummary&) = default;
};

struct NamedSystemColorGroupSummary {
    NamedSystemColorGroupID id = NamedSystemColorGroupID::apple;
    std::string displayName;
    std::int64_t availableColorCount = 0;
    friend bool operator==(const NamedSystemColorGroupSummary&,
                           const NamedSystemColorGroupSummary&) = default;
};

struct NamedSystemColorCatalogSnapshot {
    std::vector<NamedSystemColorSummary> colors;
};

struct ListNamedSystemColorsRequest {
    NamedSystemColorAppearance appearance = NamedSystemColorAppearance::light;
    std::optional<NamedSystemColorGroupID> groupID;
    std::optional<std::string> query;
    std::int64_t offset = 0;
    std::int64_t limit = 512;
};

struct ListNamedSystemColorsResult {
    NamedSystemColorAppearance appearance = NamedSystemColorAppearance::light;
    std::vector<NamedSystemColorGroupSummary> groups;
    std::vector<NamedSystemColorSummary> colors;
    std::int64_t totalCount = 0;
    std::int64_t offset = 0;
    std::optional<std::int64_t> nextOffset;
};

// The pure checks of the catalog and the canonical hex text of a colour.
namespace NamedSystemColorCatalogContract {
constexpr std::size_t kMaximumListKeys = 256;
constexpr std::size_t kWebSafeCount = 216;
constexpr std::int64_t kMaximumColors = 984;
constexpr std::int64_t kMaximumLimit = 512;
constexpr std::size_t kMaximumQueryCharacters = 160;
// "#RRGGBBAA", each channel clamped to 0...1 and rounded half away from zero.
std::string hexRGBA(const NamedSystemColorRGBA& rgba);
bool isSafeOptionalText(std::string_view text, std::size_t maximumCharacters);
bool isSafe(const NamedSystemColorSummary& summary);
bool hasCanonicalColor(const NamedSystemColorSummary& summary);
}  // namespace NamedSystemColorCatalogContract

namespace NamedSystemColorCatalogFailures {
// "The named-color catalog request is outside the supported range."
scene::ProjectOperationFailure invalidRequest();
// "The named system colors could not be read safely."
scene::ProjectOperationFailure catalogIntegrity();
}  // namespace NamedSystemColorCatalogFailures

class NamedSystemColorCatalogProviding {
public:
    virtual ~NamedSystemColorCatalogProviding() = default;
    virtual NamedSystemColorCatalogSnapshot loadNamedSystemColors(
        NamedSystemColorAppearance appearance, std::stop_token stop) const = 0;
};

// Our own named colour lists, each colour with a light and a dark value and a name in English and
// Simplified Chinese (shown in the interface language; the identifier uses the English name).
class SystemNamedColorCatalogProvider final : public NamedSystemColorCatalogProviding {
public:
    NamedSystemColorCatalogSnapshot loadNamedSystemColors(NamedSystemColorAppearance appearance,
                                                          std::stop_token stop) const override;
    // The 216 web-safe colours, white first, red varying slowest.
    static std::vector<NamedSystemColorSummary> webSafeColors();
};

// Validates a request, loads and checks the catalog, and answers one filtered page with the
// four group summaries. Throws ProjectOperationFailure only.
class ListNamedSystemColorsUseCase {
public:
    explicit ListNamedSystemColorsUseCase(const NamedSystemColorCatalogProviding& provider);
    ListNamedSystemColorsResult execute(const ListNamedSystemColorsRequest& request,
                                        std::stop_token stop = {}) const;

private:
    const NamedSystemColorCatalogProviding& provider_;
};

}  // namespace mirel::workspace
