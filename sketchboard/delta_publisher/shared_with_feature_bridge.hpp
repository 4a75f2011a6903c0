#pragma once

// Included by delta_publisher and feature_bridge, which registers the converter (and tools/,
// bench/, the tests that use delta_publisher's fixtures) only; not part of the public API.
//
// The converter of the drawing import (`GmlFileImporter` of
// "sketchboard.feature_bridge"), as far as the differential export uses it:
// the label text the import writes for a register object, and the centre of
// the top line of a multi-line label.  The module is looked up when the
// first label text is asked for, not when delta_publisher loads.
//
// register_least_feature_bridge() offers a least converter under the same
// name, for the benchmarks and unit tests that register it themselves: its
// label text is the object's point number (the first non-empty of
// `id_punktu`, `nr_punktu`, `ozn_w_materiale_zrodlowym`, `identyfikator`,
// field first, then `attributes`), exactly what a label entity of that point
// shows; objects without a number get no label.  The command-line host never
// registers it: its commands load the drawing import, whose converter
// registers its own FeatureBridgeApi.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH) &&                                    \
    !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/, bench/ and kal_feature_bridge only (docs/layout.md)"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::sketchboard::delta_publisher {

/// The module name of the drawing import.
inline constexpr const char* FEATURE_BRIDGE_MODULE_NAME = "sketchboard.feature_bridge";

/// One converter, created with its default settings.
class GmlFileImporter {
public:
    virtual ~GmlFileImporter() = default;
    /// `generate_label_text`: the label text of the object; an empty text or
    /// None when the object gets no label.  May throw.
    virtual Value generate_label_text(const kal::host::register_features::GMLObject& obj) = 0;
};

/// `adjust_rzedna_top_center_by_just`: (x, y) of the centre of the top line
/// of a label of `line_count` lines anchored at (x_anchor, y_anchor) with the
/// justification `just` (1 to 9); the anchor unchanged when `just` is no
/// whole number in 1..9.
std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg);

/// The module object of the drawing import.
struct FeatureBridgeApi {
    /// Creates a converter with its defaults; its failure reaches the caller.
    std::function<std::shared_ptr<GmlFileImporter>()> make_gml_file_importer;
    std::function<std::pair<double, double>(double, double, const Value&, double, double,
                                            std::int64_t, double, double)>
        adjust_rzedna_top_center_by_just = delta_publisher::adjust_rzedna_top_center_by_just;
};

/// Registers the least converter under FEATURE_BRIDGE_MODULE_NAME, unless a
/// module of that name is registered already, and returns the one registered.
std::shared_ptr<FeatureBridgeApi> register_least_feature_bridge();

} // namespace kal::sketchboard::delta_publisher
