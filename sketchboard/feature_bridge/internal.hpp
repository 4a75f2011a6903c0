#pragma once

// What the module's load binds, shared by the module's sources.

#include <functional>
#include <memory>

#include "host/map_ratio/map_ratio.hpp"

namespace kal::sketchboard::feature_bridge::detail {

struct Bindings {
    bool has_shapely = false;
    int DEFAULT_DRAWING_SCALE = 0;
    std::function<int(long long)> normalize_drawing_scale;
    std::function<double(double, int)> scale_length_from_500;
    std::function<double(double, int)> scale_label_length_from_500;
    std::function<double(int)> symbol_scale_factor;
};

/// The bindings of the loaded module (loading it first).
const Bindings& bindings();

} // namespace kal::sketchboard::feature_bridge::detail
