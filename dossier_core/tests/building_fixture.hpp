#pragma once

// Small pieces of the building-data tests: outlines as point maps and the
// written location of a test project.

#include "common/value/value.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace building_fixture {

/// An outline as a list of {x, y} maps.
inline kal::Value outline(double x0, double y0, double x1, double y1) {
    kal::Value points = kal::Value::list();
    const kal::Value corners = host_fixture::rect(x0, y0, x1, y1);
    for (const kal::Value& corner : corners.elements()) {
        points.push_back(kal::Value::map({{"x", corner[0]}, {"y", corner[1]}}));
    }
    return points;
}

/// `fields` with the written location of the test district.
inline kal::Value location(kal::Value fields) {
    fields.set("zgl_wojewodztwo", "mazowieckie");
    fields.set("zgl_powiat", "wzorcowski");
    fields.set("zgl_jednostka", "Wzorcowo");
    fields.set("zgl_obreb", "Zarzecze");
    fields.set("zgl_id_obreb", "146501_1.0005");
    return fields;
}

} // namespace building_fixture
