#pragma once

#include <cstddef>

// Integrity constants of the catalog this build ships (Resources/Devices, made by
// tools/devicegen). A catalog whose counts differ is refused, so these change only together
// with the generated catalog.
namespace mirel::catalog::BundledCatalogCensus {

// Resource identities by role.
inline constexpr std::size_t kStandaloneDevices = 7;
inline constexpr std::size_t kCompositions = 4;
inline constexpr std::size_t kTemplates = 3;
inline constexpr std::size_t kCompositionDependencies = 0;
inline constexpr std::size_t kTemplateDependencies = 0;
inline constexpr std::size_t kIdentities = kStandaloneDevices + kCompositions + kTemplates +
                                           kCompositionDependencies + kTemplateDependencies;

// Scene resources: one per standalone device plus the compositions.
inline constexpr std::size_t kSceneResources = kStandaloneDevices + kCompositions;
inline constexpr std::size_t kDeviceSceneResources = kStandaloneDevices;
inline constexpr std::size_t kCompositionSceneResources = kCompositions;
inline constexpr std::size_t kSceneResourceInstances = 21;
inline constexpr std::size_t kSceneResourceDistinctDevices = 7;

}  // namespace mirel::catalog::BundledCatalogCensus
