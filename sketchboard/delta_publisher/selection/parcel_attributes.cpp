// Small operations on parcels and their values: a local identifier for an
// entity without one, lenient numbers, area texts in hectares, the area of a
// parcel, land-use rows scaled to a split child, the contour classes and the
// first attribute present among several keys.

#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The class the table gives the code exactly as stored ("" outside the table).
const std::string& class_of_code(const Entity& ent) {
    // The function returns a reference, so the fallback must outlive the call; a local string
    // would leave the caller with a dangling reference.
    static const std::string none;
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code);
    return it == table.end() ? none : it->second;
}

} // namespace

// An existing identifier is returned stripped, but the stored text is not rewritten. A generated
// one is stored in the entity, so a second call returns the same value.
std::string ensure_entity_local_id(Entity& ent) {
    std::string local_id = strip(ent.gml_local_id);
    if (!local_id.empty()) {
        return local_id;
    }
    ent.gml_local_id = kal::hash::uuid4_text();
    return ent.gml_local_id;
}

// Replaces every comma with a dot before parsing: "0,25" gives 0.25, while "1,234.5" becomes
// "1.234.5", which is no number, and gives 0.0. A caller cannot tell a real zero from unreadable
// text.
double float_or_zero(const Value& value) {
    std::string text = kal::py::py_str(value);
    for (auto& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    try {
        return kal::py::py_float(text);
    } catch (const kal::ValueError&) {
        // A text that is not a number counts as 0.0, as the function's name says.
        return 0.0;
    }
}

std::string format_area_ha(double value) {
    std::string text = kal::py::fixed(value, 4);
    // Stops at the decimal point, so zeros of the whole part survive: 10.0000 becomes "10." and
    // then "10", and 0.1200 becomes "0.12".
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    if (text.empty() || text == "-") {
        return "0";
    }
    return text;
}

// A positive registered area takes precedence over the drawn one. Otherwise the polygon area is
// converted from square metres to hectares.
double entity_area_ha(const Entity& ent) {
    const Value* pole = map_or_empty(ent.gml_attributes).find("pole_ewidencyjne");
    const double registered = pole != nullptr ? float_or_zero(*pole) : 0.0;
    if (registered > 0.0) {
        return registered;
    }
    return entity_polygon_area(ent.points) / 10000.0;
}

Value scaled_klasouzytki_for_child(const Value& parent_kl, const Entity& child,
                                   const Entity& parent) {
    const double child_area = entity_area_ha(child);
    double parent_area = entity_area_ha(parent);
    const auto rows = [&]() -> const ValueList& {
        static const ValueList none;
        return parent_kl.is_sequence() ? parent_kl.elements() : none;
    };
    // Reached when the parent has neither a registered nor a drawn area; the sum of its rows then
    // serves as the whole.
    if (parent_area <= 0.0) {
        parent_area = 0.0;
        for (const auto& row : rows()) {
            if (row.is_map()) {
                const Value* area = row.find("powierzchnia");
                parent_area += area != nullptr ? float_or_zero(*area) : 0.0;
            }
        }
    }
    if (child_area <= 0.0 || parent_area <= 0.0) {
        return parent_kl;
    }
    const double ratio = child_area / parent_area;
    ValueList result;
    for (const auto& row : rows()) {
        if (!row.is_map()) {
            continue;
        }
        Value copy = row;
        const Value* area = row.find("powierzchnia");
        const double value = area != nullptr ? float_or_zero(*area) : 0.0;
        if (value > 0.0) {
            // Rows are rounded one by one, so their sum can miss the child's area slightly: three
            // rows of 0.1 at a ratio of one third give 0.0333 each, 0.0999 in total.
            copy.set("powierzchnia", Value(format_area_ha(value * ratio)));
        }
        result.push_back(std::move(copy));
    }
    // Also covers a value that is not a sequence, for which `rows` yields nothing.
    if (result.empty()) {
        return parent_kl;
    }
    return Value::list(std::move(result));
}

// The order of `keys` is the order of preference. A key holding null or an empty text is passed
// over as if it were missing, so a later key can still supply the value.
Value pick_attr(const Value& attrs, std::initializer_list<std::string_view> keys) {
    const Value& map = map_or_empty(attrs);
    for (const auto key : keys) {
        const Value* value = map.find(key);
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return *value;
        }
    }
    return Value("");
}

bool entity_is_egib_land_use(const Entity& ent) {
    return class_of_code(ent) == "EGB_KonturUzytkuGruntowego";
}

bool entity_is_egib_class_contour(const Entity& ent) {
    return class_of_code(ent) == "EGB_KonturKlasyfikacyjny";
}

// Looks the code up once and compares the result with both class names.
bool entity_is_egib_kontur(const Entity& ent) {
    const std::string& object_class = class_of_code(ent);
    return object_class == "EGB_KonturKlasyfikacyjny" ||
           object_class == "EGB_KonturUzytkuGruntowego";
}

} // namespace kal::sketchboard::delta_publisher::detail
