#pragma once

// Stand-in of the host's module `sketchboard.map_ratio`: the drawing-scale
// policy.  Sizes of the register map are fixed for 1:500; the policy turns
// them into sizes of the current drawing.  This stand-in accepts every
// positive integer scale denominator and scales proportionally (the
// identity at 1:500).  The attribute key under which a multi-line entity
// keeps the scale factor of its native line style is internal and never
// exported; its text is this stand-in's own choice.

#include <functional>
#include <memory>
#include <string>

namespace kal::host::map_ratio {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.map_ratio";

inline constexpr const char* NATIVE_MLINE_SCALE_FACTOR_KEY = "_native_mline_scale_factor";

/// The scale denominator of a drawing that names none.
inline constexpr int DEFAULT_DRAWING_SCALE = 500;

/// The policy's scale check: `scale` when it is a positive denominator,
/// else kal::ValueError with a Polish message.
int normalize_drawing_scale(long long scale);
/// A length fixed for 1:500 at the drawing scale `scale`.
double scale_length_from_500(double value, int scale);
/// A label size (text height, label offset) fixed for 1:500 at `scale`.
double scale_label_length_from_500(double value, int scale);
/// The insert-scale factor of symbols at `scale`.
double symbol_scale_factor(int scale);
/// `label_scale_factor`: the factor of label heights fixed for 1:500 at `scale` (scale / 500).
double label_scale_factor(int scale);

/// The module object registered under MODULE_NAME; a test may blank a name
/// (empty text, 0, empty function) to reproduce a host that lacks it.
struct Api {
    std::string NATIVE_MLINE_SCALE_FACTOR_KEY = map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY;
    int DEFAULT_DRAWING_SCALE = map_ratio::DEFAULT_DRAWING_SCALE;
    std::function<int(long long)> normalize_drawing_scale = map_ratio::normalize_drawing_scale;
    std::function<double(double, int)> scale_length_from_500 = map_ratio::scale_length_from_500;
    std::function<double(double, int)> scale_label_length_from_500 =
        map_ratio::scale_label_length_from_500;
    std::function<double(int)> symbol_scale_factor = map_ratio::symbol_scale_factor;
    std::function<double(int)> label_scale_factor = map_ratio::label_scale_factor;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::map_ratio
