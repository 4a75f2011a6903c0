#pragma once

// The parcel change list made from a drawing change record with a watch on
// its row copies (tests make one fail), shared among dossier_core's own
// sources.

#include <cstddef>
#include <functional>
#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// Called with the position of each row copy (0 for the first data row)
/// once it stands in the table with its cells filled; an exception fails
/// that copy.
using PoWstawieniuKopiiWiersza = std::function<void(std::size_t pozycja)>;

/// generuj_wzde_dzialki_z_encji() with `po_wstawieniu` watching the copies.
std::string generuj_wzde_dzialki_z_encji(const Value& projekt_id, const Value& zmiana,
                                         const Value& klasouzytki_stare, const Value& klasouzytki_nowe,
                                         const PoWstawieniuKopiiWiersza& po_wstawieniu);

} // namespace kal::dossier_core::detail
