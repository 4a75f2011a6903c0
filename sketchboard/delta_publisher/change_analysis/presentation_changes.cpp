// Which parts of an object's source graphic presentations an edit touched:
// geometry, label, symbol rotation, presentation code, presentation names
// and the inputs of derived presentation geometry.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// The part before the first parenthesis: "OTBS(1)" gives "OTBS". Without a parenthesis the whole
// code is taken.
std::string code_base(std::string_view code) {
    const auto paren = code.find('(');
    return strip(code.substr(0, paren));
}

bool is_container(const Value& value) {
    return value.is_map() || value.is_sequence() || value.is_set();
}

// None has to become an empty text here; py_str would give the word "None", which could pass for a
// real name.
std::string old_or_new_text(const Value& value) {
    return value.is_none() ? std::string() : strip(kal::py::py_str(value));
}

/// The label without any white space (Python's whole set, the no-break
/// space included) and without its trailing full stops.
std::string compact_label(const std::string& text) {
    std::string out;
    for (const auto& word : kal::text::py_split(text)) {
        out += word;
    }
    while (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

double planar(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

struct SnapshotTexts {
    std::vector<std::string> codes;
    std::vector<std::string> names;
};

/// The codes and names of one snapshot, parsed with the hardened parser; a
/// snapshot it refuses counts as not well-formed.
std::optional<SnapshotTexts> read_snapshot(const Value& snapshot) {
    // Without the parser no snapshot can be read, and source_presentation_change_flags then gives
    // no verdict.
    if (!loaded_state().lxml_available) {
        return std::nullopt;
    }
    const std::string text = snapshot.is_str() ? snapshot.as_str() : kal::py::py_str(snapshot);
    try {
        const auto document = kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
        const auto root = document.root();
        SnapshotTexts texts;
        // Object codes are collected at any depth of the snapshot, but names below only from the
        // direct children of the root, so a name nested deeper is not taken for the presentation's
        // own. Both go by local name, whatever the namespace prefix.
        for (const auto& element : root.iter()) {
            if (element.local_name_view() == "kodObiektu") {
                texts.codes.push_back(strip(element.text_or_empty()));
            }
        }
        for (const auto& child : root.element_children()) {
            if (child.local_name_view() == "name") {
                texts.names.push_back(strip(child.text_or_empty()));
            }
        }
        return texts;
    } catch (const kal::SyntaxError&) {
        // A snapshot the parser refuses counts as not well-formed, as the function's comment says.
        return std::nullopt;
    } catch (const kal::ValueError&) {
        // As above: not well-formed.
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // As above: not well-formed.
        return std::nullopt;
    }
}

/// How far the object moved as a whole, northing first (the axis order of
/// a presentation's positions): the move of its first vertex when every
/// vertex moved alike (within 5 mm of it); none for a reshaped object, for
/// one whose vertex count changed, and for one that stayed within 2 cm.
std::optional<Point> rigid_object_shift(const Entity& ent) {
    // Rings are opened first so that a repeated closing vertex does not upset the count. The
    // emptiness test below also guards the calls to front().
    const PointList before = open_ring_points(ent.gml_original_points);
    const PointList after = open_ring_points(ent.points);
    if (before.empty() || before.size() != after.size()) {
        return std::nullopt;
    }
    const Point shift{after.front().first - before.front().first,
                      after.front().second - before.front().second};
    for (std::size_t i = 1; i < before.size(); ++i) {
        const Point moved{after[i].first - before[i].first, after[i].second - before[i].second};
        // With a first vertex moved by (1.000, 0), another moved by (1.003, 0) still passes, while
        // (1.010, 0) means that the object was reshaped.
        if (planar(moved, shift) > 0.005) {
            return std::nullopt;
        }
    }
    if (std::hypot(shift.first, shift.second) <= 0.02) {
        return std::nullopt;
    }
    // The axes change places here: a move of 3 in the first coordinate and 4 in the second is
    // returned as (4, 3).
    return Point{shift.second, shift.first};
}

} // namespace

// Tells whether the attributes from which presentation geometry is derived have changed, for the
// few codes that have such attributes; other codes give false. Differences of up to 5 mm are
// ignored.
bool presentation_derived_inputs_changed(std::string_view code, const Value& current_attrs,
                                         const Value& original_attrs) {
    const std::string base = code_base(code);
    const Value& current = map_or_empty(current_attrs);
    const Value& original = map_or_empty(original_attrs);
    if (tables().SKARPA_CODES_WITH_DIRECTED_TOP.count(base) != 0) {
        for (const char* key : {"poczatek_gory_skarpy", "koniec_gory_skarpy"}) {
            // A point that appears or disappears is a change, while one missing on both sides is
            // not. Past the first test both are present or both absent, so testing before is
            // enough to dereference the two.
            const auto before = normalize_xy_point(original.get_or(key));
            const auto after = normalize_xy_point(current.get_or(key));
            if (before.has_value() != after.has_value()) {
                return true;
            }
            if (before && planar(*before, *after) > 0.005) {
                return true;
            }
        }
        return false;
    }
    if (base != "OTBS" && base != "OTKS" && base != "EGBS") {
        return false;
    }
    const PointList before = normalize_polyline_ne(original.get_or("polilinia_kierunkowa"));
    const PointList after = normalize_polyline_ne(current.get_or("polilinia_kierunkowa"));
    if (before.empty() && after.empty()) {
        return false;
    }
    // This also covers a line added or removed, as one list is then empty. The vertices are
    // compared in order, so reversing the line counts as a change.
    if (before.size() != after.size()) {
        return true;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (planar(before[i], after[i]) > 0.005) {
            return true;
        }
    }
    return false;
}

// Compares a modified object with its stored source presentations and returns one flag for each
// kind of edit, with the names to be replaced. An empty optional means no verdict, not "nothing
// changed": the object is not modified, has no stored presentations, or has one that cannot be
// read.
std::optional<Value> source_presentation_change_flags(const Entity& ent) {
    if (normalize_entity_status(ent.gml_status) != "modified") {
        return std::nullopt;
    }
    const Value& original = map_or_empty(ent.gml_original_attributes);
    const Value stored = original.get_or(bound().SOURCE_PRESENTATION_XMLS_ATTR);
    if (!kal::py::truthy(stored)) {
        return std::nullopt;
    }
    // A single snapshot may be stored without a list around it; it is wrapped so that the loop
    // below handles both forms.
    const ValueList snapshots = stored.is_sequence() ? stored.elements() : ValueList{stored};
    const Value& current = map_or_empty(ent.gml_attributes);

    // An explicit mark on the object settles the matter. Otherwise the first difference among the
    // label state attributes does, after normalization, so 5 and "5" do not count as a change.
    bool label = kal::py::truthy(current.get_or("_presentation_label_changed"));
    if (!label) {
        for (const auto& key : tables().PRESENTATION_LABEL_STATE_ATTRS) {
            if (!kal::py::py_eq(normalize_compare_value(current.get_or(key)),
                                normalize_compare_value(original.get_or(key)))) {
                label = true;
                break;
            }
        }
    }
    const std::string& code = ent.gml_code;

    std::vector<std::string> source_codes;
    std::vector<std::string> source_names;
    for (const auto& snapshot : snapshots) {
        const auto texts = read_snapshot(snapshot);
        // One unreadable snapshot voids the whole answer: with part of the codes and names
        // missing, the tests below would draw conclusions from an incomplete set.
        if (!texts) {
            return std::nullopt;
        }
        source_codes.insert(source_codes.end(), texts->codes.begin(), texts->codes.end());
        source_names.insert(source_names.end(), texts->names.begin(), texts->names.end());
    }

    // Maps a name as stored in the source to its new text. Three steps fill it in turn, from
    // attributes, from the composed caption and from the GES_Rzedna name, and for the same name a
    // later step overrides an earlier one.
    Value replacements = Value::map();
    // The non-empty source names, once each, in document order.
    std::vector<std::string> names;
    for (const auto& name : source_names) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    // A source name that equals the old value of a changed attribute takes the new value: with the
    // name "110" and an attribute going from 110 to 160, "110" is replaced by "160". Attributes
    // absent from the current object, containers and values that became empty bring no
    // replacement.
    for (const auto& [key, before] : original.as_map()) {
        if (!key.empty() && key.front() == '_') {
            continue;
        }
        const Value* after = current.find(key);
        if (after == nullptr || is_container(before) || is_container(*after)) {
            continue;
        }
        if (kal::py::py_eq(normalize_compare_value(before), normalize_compare_value(*after))) {
            continue;
        }
        const std::string old_text = old_or_new_text(before);
        const std::string new_text = old_or_new_text(*after);
        if (std::find(names.begin(), names.end(), old_text) != names.end() && !new_text.empty()) {
            replacements.set(old_text, Value(new_text));
        }
    }

    const std::string baza = code_baza(code);
    // The old caption is composed for a single source code, so the step is left out when the
    // snapshots carry several different ones.
    const std::set<std::string> distinct_codes(source_codes.begin(), source_codes.end());
    if ((baza == "GESUT" || baza == "BDOT500") && distinct_codes.size() == 1) {
        namespace uct = kal::host::utility_caption_text;
        // A missing module ends the call; failures of the rule itself only
        // end this step.
        const auto captions = kal::plugin::Registry::instance().require<uct::Api>(uct::MODULE_NAME);
        if (!captions->gesut_label_text) {
            throw kal::ImportError(
                "cannot import name 'gesut_label_text' from 'sketchboard.utility_caption_text'");
        }
        try {
            // Both captions are composed with the same current geometry, so a difference between
            // them comes from the code or the attributes alone.
            const std::optional<std::string> geometry =
                ent.gml_geometry.empty() ? std::nullopt
                                         : std::optional<std::string>(ent.gml_geometry);
            const std::string old_label =
                strip(captions->gesut_label_text(source_codes.front(), original, geometry));
            const std::string new_label =
                strip(captions->gesut_label_text(code, current, geometry));
            if (!old_label.empty() && !new_label.empty() && old_label != new_label) {
                const std::string compact_old = compact_label(old_label);
                for (const auto& name : names) {
                    // The comparison ignores spacing and final full stops, so the stored name "eA
                    // 110." matches the caption "eA110". The key of the replacement remains the
                    // name in its stored spelling.
                    if (compact_label(name) == compact_old) {
                        replacements.set(name, Value(new_label));
                    }
                }
            }
        } catch (const kal::AttributeError&) {
            // A caption that cannot be composed brings no replacement; the names stay as stored.
        } catch (const kal::KeyError&) {
            // As above: no replacement.
        } catch (const kal::TypeError&) {
            // As above: no replacement.
        } catch (const kal::ValueError&) {
            // As above: no replacement.
        }
    }

    if (code == "GES_Rzedna") {
        const std::string old_name = ges_rzedna_presentation_name(original);
        const std::string new_name = ges_rzedna_presentation_name(current);
        if (!new_name.empty() && new_name != old_name) {
            std::set<std::string> parts;
            std::size_t start = 0;
            // Splits the old name at the bars: "101.20|100.10" yields "101.20" and "100.10". Empty
            // parts are dropped, since they name nothing. After the last bar the length is npos,
            // which takes the rest of the text.
            while (true) {
                const auto bar = old_name.find('|', start);
                const std::string part =
                    old_name.substr(start, bar == std::string::npos ? bar : bar - start);
                if (!part.empty()) {
                    parts.insert(part);
                }
                if (bar == std::string::npos) {
                    break;
                }
                start = bar + 1;
            }
            for (const auto& name : names) {
                // A source may hold the whole name or one of its parts; either is replaced by the
                // whole new name. A name that has a bar but is not the complete old name is left
                // alone.
                if (name == old_name ||
                    (name.find('|') == std::string::npos && parts.count(name) != 0)) {
                    replacements.set(name, Value(new_name));
                }
            }
        }
    }

    // Missing original points count as changed geometry here, unlike in parcel_geometry_changed.
    // No object_shift follows in that case, because rigid_object_shift needs the earlier vertices.
    const bool geometry =
        ent.gml_original_points.empty() ||
        !points_equal_for_modified_report(ent, ent.points, ent.gml_original_points);
    const bool symbol_rotation =
        !kal::py::py_eq(normalize_compare_value(current.get_or("symbol_rotation")),
                        normalize_compare_value(original.get_or("symbol_rotation")));
    bool code_changed = false;
    // The code counts as changed only when none of the source codes shares its base, so a
    // difference inside the parentheses does not matter. Snapshots without a code leave the flag
    // false.
    if (!source_codes.empty()) {
        const std::string own = code_base(code);
        code_changed = std::none_of(source_codes.begin(), source_codes.end(),
                                    [&](const std::string& c) { return code_base(c) == own; });
    }
    const bool derived = presentation_derived_inputs_changed(code, current, original);
    Value flags = Value::map({{"geometry", Value(geometry)},
                              {"label", Value(label)},
                              {"symbol_rotation", Value(symbol_rotation)},
                              {"code", Value(code_changed)},
                              {"name_replacements", replacements},
                              {"derived_inputs", Value(derived)}});
    // The key is present only when the geometry changed and the object moved as a whole; its
    // absence means that no common shift can be applied. The pair is northing first, as
    // rigid_object_shift returns it.
    if (const auto shift = geometry ? rigid_object_shift(ent) : std::nullopt) {
        flags.set("object_shift", Value::tuple({Value(shift->first), Value(shift->second)}));
    }
    return flags;
}

} // namespace kal::sketchboard::delta_publisher::detail
