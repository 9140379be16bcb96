#pragma once

#include <optional>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

namespace mirel::catalog::DeviceCatalogContractValidator {

// Every bound a summary meets before any catalog hands it out (identifier, texts, year,
// choices, articulations). The preview and the articulation kind are not checked.
bool isSafe(const DeviceResourceSummary& summary);
// An absent choice is safe; otherwise an identifier of at most 180 and a name of at most 160
// characters.
bool isSafe(const std::optional<DeviceCatalogChoiceSummary>& choice);

}  // namespace mirel::catalog::DeviceCatalogContractValidator
