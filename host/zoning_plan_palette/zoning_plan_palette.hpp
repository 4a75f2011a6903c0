#pragma once

// Stand-in of the host's module `sketchboard.zoning_plan_palette`: the area
// fill colour of a planning zone by its designation.  The colours are this
// stand-in's own choice: the letters of the designation's symbol (its
// trailing letters, "12MN" -> "MN"), or of the symbol given, pick a colour
// index; anything else gets 8 (grey).

#include <functional>
#include <memory>
#include <string>

namespace kal::host::zoning_plan_palette {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.zoning_plan_palette";

/// `get_strefa_fill_aci`: the fill colour index of a zone.
int get_strefa_fill_aci(const std::string& oznaczenie, const std::string& symbol);

/// The module object registered under MODULE_NAME; a test may blank the
/// function to reproduce a host that lacks it.
struct Api {
    std::function<int(const std::string&, const std::string&)> get_strefa_fill_aci =
        zoning_plan_palette::get_strefa_fill_aci;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::zoning_plan_palette
