#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): what the module's load binds (module.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error "for kal_feature_bridge and its tests only (docs/layout.md)"
#endif

#include <functional>
#include <memory>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/intake_stamps/intake_stamps.hpp"

namespace kal::sketchboard::feature_bridge::detail {

struct Bindings {
    bool has_shapely = false;
    int DEFAULT_DRAWING_SCALE = 0;
    std::function<int(long long)> normalize_drawing_scale;
    std::function<double(double, int)> scale_length_from_500;
    std::function<double(double, int)> scale_label_length_from_500;
    std::function<double(int)> symbol_scale_factor;
    // The modules the import driver calls on, as bound at load.
    std::shared_ptr<kal::host::intake_stamps::Api> intake_stamps;
    std::shared_ptr<kal::host::coordinate_rounding::Api> coordinate_rounding;
};

/// The bindings of the loaded module (loading it first).
const Bindings& bindings();

} // namespace kal::sketchboard::feature_bridge::detail
