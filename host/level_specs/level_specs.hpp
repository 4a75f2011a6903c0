#pragma once

// Stand-in of the host's module `sketchboard.level_specs`: the layer names
// and layer definitions of the drawing by object code.  The host owns the
// real table; this stand-in defines a few codes ("EGDE", "EGBU", "OTBU",
// "SUWP", "SUKP", "SUEP", "OTDN") and names every other code's layer after
// the code itself.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kal::host::level_specs {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.level_specs";

/// The definition of a layer: colour index, line weight (hundredths of a
/// millimetre) and line-type name.
struct LayerDef {
    int color = 7;
    int lineweight = 18;
    std::string linetype = "CONTINUOUS";
};

/// The layer of an object code.
std::string get_layer_name(const std::string& code);
/// The layer definition of an object code, or nothing when it has none.
std::optional<LayerDef> get_layer_def(const std::string& code);

/// The module object registered under MODULE_NAME; a test may replace or
/// blank a function.
struct Api {
    std::function<std::string(const std::string&)> get_layer_name = level_specs::get_layer_name;
    std::function<std::optional<LayerDef>(const std::string&)> get_layer_def =
        level_specs::get_layer_def;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::level_specs
