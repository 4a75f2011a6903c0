#pragma once

// The module state shared among dossier_core's own sources.  Process-wide
// and unguarded: the host calls the module from one thread.

#include <map>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

struct ModuleState {
    /// `_ostrzezenia_wzde_budynku`: accumulates until the host reads it.
    std::vector<std::string> ostrzezenia_wzde_budynku;
    /// `_ostrzezenia_sprawozdania`: emptied when a report starts.
    std::vector<std::string> ostrzezenia_sprawozdania;
    /// `_dzialki_wzde_budynku`: key of a building change to the list of its
    /// parcel identifiers; each entry is read once.
    std::map<std::string, Value> dzialki_wzde_budynku;

    void reset_for_tests();
};

/// The one state of the module.
ModuleState& module_state();

/// Takes (removes) the parcels stored for a building change; an empty list
/// when there is none.
Value take_dzialki_wzde_budynku(const std::string& klucz);

/// The name of the context-local document date ("operat_data_dokumentu").
inline constexpr const char* DATA_DOKUMENTU_NAME = "operat_data_dokumentu";

} // namespace kal::dossier_core::detail
