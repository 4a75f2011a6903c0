#pragma once

// The module's public constants.

#include <filesystem>

namespace kal::dossier_core {

/// The folder of the document templates: the module's folder, then
/// "szablony", then "operat".  Computed when the module loads; its existence
/// is not tested (each generator tests its template).
const std::filesystem::path& SZABLONY_DIR();

/// The tolerance (metres) with which the building change lists match the
/// building outline to surveyed points.
inline constexpr double TOLERANCJA_KONTURU_WZDE_M = 0.01;

} // namespace kal::dossier_core
