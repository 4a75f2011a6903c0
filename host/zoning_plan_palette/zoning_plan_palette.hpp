#pragma once

// Stand-in of the host's module `sketchboard.zoning_plan_palette`: the area
// fill colour of a planning zone by its designation.  The colours are this
// stand-in's own choice: the letters of the designation's symbol (its
// trailing letters, "12MN" -> "MN"), or of the symbol given, pick a colour
// index; anything else gets 8 (grey).

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kal::host::zoning_plan_palette {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.zoning_plan_palette";

/// Colour (ACI) of plan boundaries and plan titles.
inline constexpr int GRANICA_COLOR_ACI = 6;
/// Line width of plan boundaries (hundredths of a millimetre).
inline constexpr int GRANICA_LINEWEIGHT = 100;
/// Colour (ACI) of zone outlines and zone labels.
inline constexpr int STREFA_OUTLINE_COLOR_ACI = 7;
/// Line width of area-regulation outlines (hundredths of a millimetre).
inline constexpr int REGULACJA_LINEWEIGHT = 35;

using Rgb = std::array<int, 3>;

/// `get_strefa_fill_aci`: the fill colour index of a zone.
int get_strefa_fill_aci(const std::string& oznaczenie, const std::string& symbol);
/// `get_strefa_official_rgb`: the official colour of a zone's designation
/// (same symbol rule), or nothing for a designation outside the table.
std::optional<Rgb> get_strefa_official_rgb(const std::string& oznaczenie,
                                           const std::string& symbol);

/// The module object registered under MODULE_NAME; a test may blank the
/// function to reproduce a host that lacks it.
struct Api {
    std::function<int(const std::string&, const std::string&)> get_strefa_fill_aci =
        zoning_plan_palette::get_strefa_fill_aci;
    std::function<std::optional<Rgb>(const std::string&, const std::string&)>
        get_strefa_official_rgb = zoning_plan_palette::get_strefa_official_rgb;
    /// The four constants; a test may blank one (nothing) to reproduce a host that lacks it.
    std::optional<int> GRANICA_COLOR_ACI = zoning_plan_palette::GRANICA_COLOR_ACI;
    std::optional<int> GRANICA_LINEWEIGHT = zoning_plan_palette::GRANICA_LINEWEIGHT;
    std::optional<int> STREFA_OUTLINE_COLOR_ACI = zoning_plan_palette::STREFA_OUTLINE_COLOR_ACI;
    std::optional<int> REGULACJA_LINEWEIGHT = zoning_plan_palette::REGULACJA_LINEWEIGHT;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::zoning_plan_palette
