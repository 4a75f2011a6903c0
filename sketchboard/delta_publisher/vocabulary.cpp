// Export status and vocabulary: codes, registers and classes, tracking
// statuses, source-closed objects, message labels, attribute maps of a new
// version, progress and cancellation, and the readers of stored coordinates.

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Gives an empty text for an unknown code, so callers test for emptiness instead of catching an
// exception.
std::string lookup(const std::unordered_map<std::string, std::string>& table,
                   std::string_view code) {
    const auto it = table.find(std::string(code));
    return it == table.end() ? std::string() : it->second;
}

// Finds an opening koniecObiekt tag, with or without a prefix, whose first non-space content is
// not another tag. "<egb:koniecObiekt> 2022" matches at the "2". "<koniecObiekt>  </koniecObiekt>"
// does not, because the last class excludes white space as well and backtracking cannot settle on
// a blank. The ">" must follow the name directly, which rules out attributes and the self-closed
// form.
const kal::re::Regex& closing_date_re() {
    static const kal::re::Regex pattern(R"(<(?:[A-Za-z0-9_]+:)?koniecObiekt>\s*[^<\s])");
    return pattern;
}

} // namespace

// Returns a reference to the argument itself or to one shared empty map, so the result must not
// outlive the value passed in.
const Value& map_or_empty(const Value& value) {
    static const Value empty = Value::map();
    return value.is_map() ? value : empty;
}

// Booleans count as numbers here, and text is parsed by the Python float rules. Other kinds, null
// included, give no number.
std::optional<double> to_real(const Value& value) {
    if (value.is_bool() || value.is_int() || value.is_float()) {
        return value.as_float();
    }
    if (value.is_str()) {
        try {
            return kal::py::py_float(value.as_str());
        } catch (const kal::ValueError&) {
            // A text that is not a number gives no number.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string strip(std::string_view text) { return kal::text::py_strip(text); }

Value points_value(const PointList& points) {
    ValueList items;
    items.reserve(points.size());
    for (const auto& [a, b] : points) {
        items.push_back(Value::tuple({Value(a), Value(b)}));
    }
    return Value::list(std::move(items));
}

// The two long names share one code. Everything else comes back stripped but otherwise unchanged,
// even if no table knows it.
std::string canonical_export_code(std::string_view code) {
    std::string text = strip(code);
    if (text == "GES_Rzedna" || text == "GES_Rzedna_OPIS") {
        return "SURZ";
    }
    return text;
}

// Goes through the canonical code first, so " GES_Rzedna " is looked up as "SURZ".
std::string code_baza(std::string_view code) {
    return lookup(bound().code_tables->CODE_TO_BAZA(), canonical_export_code(code));
}

std::string code_object_type(std::string_view code) {
    return lookup(bound().code_tables->CODE_TO_OBJECT_TYPE(), canonical_export_code(code));
}

void report_export_progress(const ProgressCallback& callback, const Value& percent,
                            const Value& stage, const Value& detail) {
    if (!callback) {
        return;
    }
    try {
        std::int64_t whole = 0;
        if (percent.is_float()) {
            const double value = percent.as_float();
            // Infinity and NaN have no whole percent, so nothing is reported for them.
            if (!std::isfinite(value)) {
                return;
            }
            // The limits are applied before the cast, because converting a double outside the
            // range of the integer type is undefined. 42.9 becomes 42.
            whole = value >= 100.0 ? 100 : value <= 0.0 ? 0 : static_cast<std::int64_t>(value);
        } else {
            // Throws for a text such as "abc"; the handler below then ends the report without a
            // call.
            whole = kal::py::py_int(percent);
        }
        // Needed for the integer path, and it also makes the narrowing to int lossless.
        const int clamped = static_cast<int>(whole < 0 ? 0 : whole > 100 ? 100 : whole);
        const std::string stage_text =
            kal::py::truthy(stage) ? kal::py::py_str(stage) : "Eksport GML";
        const std::string detail_text = kal::py::truthy(detail) ? kal::py::py_str(detail) : "";
        callback(clamped, stage_text, detail_text);
    } catch (const std::exception&) {
        // A failing progress report never disturbs the export.
    }
}

void check_export_cancelled(const std::function<Value()>& cancel_callback) {
    if (!cancel_callback) {
        return;
    }
    bool cancelled = false;
    try {
        cancelled = kal::py::truthy(cancel_callback());
    } catch (const std::exception&) {
        // A cancel callback that fails does not cancel: the export goes on.
        cancelled = false;
    }
    if (cancelled) {
        // Thrown outside the try block, out of reach of the handler that turns a failing callback
        // into "not cancelled".
        throw GmlExportCancelled("Eksport GML zostal anulowany przez uzytkownika.");
    }
}

std::int64_t source_part_count(const Value& attrs) {
    if (!attrs.is_map()) {
        return 0;
    }
    // Only containers are counted. A missing key, an empty container or a scalar such as a text
    // gives 0.
    const auto count = [&](const char* key) -> std::int64_t {
        const Value* value = attrs.find(key);
        if (value == nullptr || !kal::py::truthy(*value)) {
            return 0;
        }
        return value->is_sequence() || value->is_set() || value->is_map()
                   ? static_cast<std::int64_t>(value->size())
                   : 0;
    };
    // The two lists are alternatives and are never added up: curve members matter only if no
    // surface parts were counted.
    const std::int64_t parts = count("_gml_surface_parts");
    return parts != 0 ? parts : count("_gml_curve_members");
}

// Starts from the original map and lets the current one win key by key. Two groups of inherited
// keys are then withdrawn when the current version makes them stale. Neither argument is changed.
Value merge_modified_attrs(const Value& orig, const Value& curr) {
    if (!orig.is_map() || !curr.is_map()) {
        throw kal::TypeError("the attribute maps of a modified object must be maps");
    }
    Value result = orig;
    for (const auto& [key, value] : curr.as_map()) {
        result.set(key, value);
    }
    // The flag is read from the current map, not from the result, so a single-part flag inherited
    // from the original does not remove anything.
    const Value* single = curr.find(SINGLE_PART_ATTR);
    if (single != nullptr && kal::py::truthy(*single)) {
        for (const auto& key : tables().MULTIPART_ATTRS) {
            if (!curr.contains(key)) {
                result.erase(key);
            }
        }
    }
    // Applies when the original line was synthetic and the current map says nothing about it. If
    // the current map has the key, its own value stands.
    const Value* synthetic = orig.find(SYNTHETIC_DIRECTION_ATTR);
    if (synthetic != nullptr && kal::py::truthy(*synthetic) &&
        !curr.contains(SYNTHETIC_DIRECTION_ATTR)) {
        const PointList before = normalize_polyline_ne(orig.get_or("polilinia_kierunkowa"));
        const PointList after = normalize_polyline_ne(curr.get_or("polilinia_kierunkowa"));
        // Points are compared after parsing, so "3" and 3 are the same coordinate. Two lines that
        // are both missing or unreadable are both empty, hence equal, and the flag stays.
        if (before != after) {
            result.erase(SYNTHETIC_DIRECTION_ATTR);
        }
    }
    return result;
}

// Anything that is not a map gives an empty map, unlike merge_modified_attrs, which throws.
Value copy_export_attrs(const Value& source_attrs) {
    Value copy = Value::map();
    if (!source_attrs.is_map()) {
        return copy;
    }
    const auto& internal = tables().INTERNAL_DIFF_ATTRS;
    for (const auto& [key, value] : source_attrs.as_map()) {
        if (internal.count(key) == 0) {
            copy.set(key, value); // copy-on-write: later changes never reach the source
        }
    }
    return copy;
}

// Only a truly empty status becomes "new"; a blank one or one in another case is passed on as it
// is.
std::string normalize_entity_status(std::string_view status) {
    return status.empty() ? std::string("new") : std::string(status);
}

// True for an entity that looks as if it came from a register but has lost its status: a code, a
// local id, and a version or start date. Local id "b1" with start "2020-01-01" is enough; without
// either it is simply a new object.
bool has_missing_gml_tracking_status(const Entity& ent) {
    if (!ent.gml_status.empty() || ent.gml_code.empty() || strip(ent.gml_local_id).empty()) {
        return false;
    }
    return !strip(ent.gml_version_id).empty() || !strip(ent.gml_start_obiekt).empty();
}

std::string base_entity_status_for_export(const Entity& ent) {
    // Has to come first, since normalizing would turn the same empty status into "new" and hide
    // the gap.
    if (has_missing_gml_tracking_status(ent)) {
        return "missing_status";
    }
    return normalize_entity_status(ent.gml_status);
}

// The type falls back from the class to the raw code and then to "GML", so the label is never
// empty. The version is printed only together with a local id.
std::string entity_status_error_label(const Entity& ent) {
    std::string type = entity_object_type(ent);
    if (type.empty()) {
        type = ent.gml_code.empty() ? std::string("GML") : ent.gml_code;
    }
    const std::string local_id = strip(ent.gml_local_id);
    const std::string version_id = strip(ent.gml_version_id);
    if (!local_id.empty() && !version_id.empty()) {
        return type + " lokalnyId=" + local_id + " wersjaId=" + version_id;
    }
    if (!local_id.empty()) {
        return type + " lokalnyId=" + local_id;
    }
    return type;
}

// Tells an object already closed in its source from one deleted in the drawing. The evidence is
// tried from the plainest to the most costly: the date field, the recorded closing, then a search
// through the source XML.
bool is_source_closed_entity(const Entity& ent) {
    if (normalize_entity_status(ent.gml_status) != "deleted") {
        return false;
    }
    if (!strip(ent.gml_koniec_obiekt).empty()) {
        return true;
    }
    const std::string& closed_key = bound().SOURCE_CLOSED_OBJECT_ATTR;
    // The recorded closing may sit in either map. A value whose trimmed text is empty, such as a
    // stored false, does not count.
    for (const Value* attrs : {&ent.gml_attributes, &ent.gml_original_attributes}) {
        const Value* value = map_or_empty(*attrs).find(closed_key);
        if (value != nullptr && !kal::py::trimmed_text(*value).empty()) {
            return true;
        }
    }
    // Source XML is taken from the original attributes only; the same text in the current map is
    // not evidence.
    const Value* xml =
        map_or_empty(ent.gml_original_attributes).find(bound().SOURCE_FEATURE_XML_ATTR);
    if (xml == nullptr || !xml->is_str()) {
        return false;
    }
    return closing_date_re().search(xml->as_str()).has_value();
}

// Keeps the order and shares the entities with the input list. Null pointers are dropped too, so
// the result can be dereferenced without a check.
EntityList without_source_closed_entities(const EntityList& entities) {
    EntityList kept;
    kept.reserve(entities.size());
    for (const auto& ent : entities) {
        if (ent && !is_source_closed_entity(*ent)) {
            kept.push_back(ent);
        }
    }
    return kept;
}

bool entity_is_egib_parcel(const Entity& ent) {
    if (ent.is_decoration || ent.entity_type == "TEXT" || ent.entity_type == "MTEXT") {
        return false;
    }
    // Looks the code up as stored, without stripping or aliases, so " EGDE" is not a parcel here
    // although code_object_type does resolve it.
    return lookup(bound().code_tables->CODE_TO_OBJECT_TYPE(), ent.gml_code) ==
           "EGB_DzialkaEwidencyjna";
}

bool entity_is_egib_building(const Entity& ent) {
    return lookup(bound().code_tables->CODE_TO_OBJECT_TYPE(), ent.gml_code) == "EGB_Budynek";
}

// Takes the first two items as the point and ignores the rest, such as a height.
std::optional<Point> normalize_label_point_ne(const Value& value) {
    if (!value.is_sequence() || value.size() < 2) {
        return std::nullopt;
    }
    const auto a = to_real(value.at(0));
    const auto b = to_real(value.at(1));
    if (!a || !b) {
        return std::nullopt;
    }
    return Point{*a, *b};
}

PointList normalize_polyline_ne(const Value& value) {
    if (!value.is_sequence()) {
        return {};
    }
    PointList points;
    for (const auto& item : value.elements()) {
        const auto point = normalize_label_point_ne(item);
        // All or nothing: one bad item empties the result, so callers never get a line with a
        // vertex silently left out.
        if (!point) {
            return {};
        }
        points.push_back(*point);
    }
    // Fewer than two points make no line. An empty result can therefore mean a value that is
    // unreadable, too short or not a sequence.
    return points.size() < 2 ? PointList{} : points;
}

} // namespace kal::sketchboard::delta_publisher::detail
