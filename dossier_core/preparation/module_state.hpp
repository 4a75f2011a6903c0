#pragma once

// The module state shared among dossier_core's own sources.  Process-wide
// and unguarded: the host calls the module from one thread.

#include <map>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

struct ModuleState {
    /// `ostrzezenia_wzde_budynku`: accumulates until the host reads it.
    std::vector<std::string> ostrzezenia_wzde_budynku;
    /// `ostrzezenia_sprawozdania`: emptied when a report starts.
    std::vector<std::string> ostrzezenia_sprawozdania;
    /// `dzialki_wzde_budynku`: key of a building change to the list of its
    /// parcel identifiers; each entry is read once.
    std::map<std::string, Value> dzialki_wzde_budynku;
    /// What the technical report reads of the last building change list made
    /// from a building choice; null before one and after a failed one.
    Value metadane_wzde_budynku;

    void reset_for_tests();
};

/// The module's state, one object for the life of the process, made on first use.
ModuleState& module_state();

/// Takes (removes) the parcels stored for a building change; an empty list
/// when there is none.
Value take_dzialki_wzde_budynku(const std::string& klucz);

/// The name of the context-local document date ("operat_data_dokumentu").
inline constexpr const char* DATA_DOKUMENTU_NAME = "operat_data_dokumentu";

} // namespace kal::dossier_core::detail
