#pragma once

// Private to drawing_loader (its sources and tests): the host modules bound
// at load (module_state.cpp): the register object model, the coordinate
// rounding and the labels.

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// The bound register object model (load-time).
const host::register_features::Module& register_model();
/// A new record of the named register class (through the bound model).
GMLObjectPtr make_record(std::string_view class_name);
/// Whether the record is an elevation point of the register model.
bool is_rzedna(const GMLObject& obj);
/// A GESUT parent whose class names a device ("Urzadzen", "Towarzysz", "Inne").
bool is_gesut_device(const GMLObject& obj);
/// The record's register as its value text ("GESUT"), or "" without one.
std::string namespace_text(const GMLObject& obj);

/// `quantize_coordinate` of sketchboard.coordinate_rounding.
double quantize_coordinate(double value, int places);
/// `canonicalize_point` of sketchboard.coordinate_rounding (may throw ValueError).
Point canonicalize_point(const Point& point, int places);
/// `coordinate_decimal_places` of sketchboard.coordinate_rounding.
int coordinate_decimal_places(std::string_view token);
/// `IMPORTED_CONTOUR_MIN_DECIMALS` of sketchboard.coordinate_rounding.
int IMPORTED_CONTOUR_MIN_DECIMALS();
/// `SOURCE_GEOMETRY_DECIMALS_ATTR` of sketchboard.coordinate_rounding.
const std::string& SOURCE_GEOMETRY_DECIMALS_ATTR();

/// `apply_label` of sketchboard.graphic_annotations (bound on first use).
void apply_label(GMLObject& record, const Value& label);

} // namespace kal::sketchboard::drawing_loader::detail
