#pragma once

// Small hand-made drawing entities for the tests of the label passes:
// closed outlines of register objects, labels and lines.

#include <string>
#include <utility>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::testing {

using kal::host::sheet_items::EntityPtr;

/// A closed LWPOLYLINE of a register object with a local id.
inline EntityPtr outline(const std::string& code, const std::string& local_id, XYList points,
                         kal::Value attributes = kal::Value::map()) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "LWPOLYLINE";
    e->gml_code = code;
    e->gml_local_id = local_id;
    e->points = std::move(points);
    e->is_closed = true;
    e->gml_attributes = std::move(attributes);
    return e;
}

/// The outline of the axis-parallel box (x0, y0)-(x1, y1).
inline EntityPtr box_outline(const std::string& code, const std::string& local_id, double x0,
                             double y0, double x1, double y1,
                             kal::Value attributes = kal::Value::map()) {
    return outline(code, local_id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, std::move(attributes));
}

/// An open LWPOLYLINE of a register object.
inline EntityPtr line(const std::string& code, XYList points) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "LWPOLYLINE";
    e->gml_code = code;
    e->points = std::move(points);
    return e;
}

/// A TEXT label of a register object.
inline EntityPtr label(const std::string& code, const std::string& text, double x, double y,
                       double height = 1.0, double rotation = 0.0) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "TEXT";
    e->gml_code = code;
    e->text_content = text;
    e->points = {{x, y}};
    e->text_height = height;
    e->text_rotation = rotation;
    return e;
}

} // namespace kal::sketchboard::window_cutter::testing
