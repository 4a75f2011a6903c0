#pragma once

// Stand-in of the host's module `sketchboard.map_ratio`, as far as the
// deliverables use it so far: the attribute key under which a multi-line
// entity keeps the scale factor of its native line style.  The key text is
// this stand-in's own choice; the key is internal and never exported.

#include <memory>
#include <string>

namespace kal::host::map_ratio {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.map_ratio";

inline constexpr const char* NATIVE_MLINE_SCALE_FACTOR_KEY = "_native_mline_scale_factor";

/// The module object registered under MODULE_NAME; a test may blank the key
/// to reproduce a host that lacks the name.
struct Api {
    std::string NATIVE_MLINE_SCALE_FACTOR_KEY = map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::map_ratio
