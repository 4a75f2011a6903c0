// Land-use label texts, the land-use rows of a parcel and the cutting of
// geometry into polygon fragments of a usable size.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

/// The trimmed text form of a stored value; empty for null.
std::string stored_text(const kal::Value* value) {
    // A null pointer and a stored none end the same way, so the result of a map lookup can be
    // passed in without a check of its own.
    if (value == nullptr || value->is_none()) {
        return {};
    }
    return kal::text::py_strip(value->is_str() ? value->as_str() : kal::py::py_str(*value));
}

} // namespace

std::string get_attr_case_insensitive(const kal::Value& data,
                                      std::initializer_list<std::string_view> keys) {
    if (!data.is_map() || data.empty()) {
        return {};
    }
    const kal::ValueMap& map = data.as_map();
    // Exact pass, in the order of the keys. A blank value does not end it: with "ofu" holding two
    // spaces and "OFU" holding "R", the first key trims to empty and the second gives "R".
    for (const std::string_view key : keys) {
        std::string text = stored_text(map.find(key));
        if (!text.empty()) {
            return text;
        }
    }
    // Folded pass: each map key is lower-cased once; of two keys that
    // lower-case alike the later one wins.
    std::vector<std::string> wanted;
    wanted.reserve(keys.size());
    for (const std::string_view key : keys) {
        wanted.push_back(kal::text::simple_lower(key));
    }
    // One slot per wanted key, so the answer follows the order of the keys and not that of the
    // map. The slots point into the caller's map and stay null for a key that never matched.
    std::vector<const kal::Value*> folded(wanted.size(), nullptr);
    for (const auto& [key, value] : map) {
        const std::string lowered = kal::text::simple_lower(key);
        // The scan goes on after a match because several wanted keys may lower-case alike: "ofu"
        // and "OFU" both become "ofu", and both slots must be filled. A later map entry replaces
        // the slot even when its value is blank.
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (lowered == wanted[i]) {
                folded[i] = &value;
            }
        }
    }
    for (const kal::Value* value : folded) {
        std::string text = stored_text(value);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

// An OZU without an OZK does not show in the text. OFU "R", OZU "R" and OZK "IIIa" give "R-RIIIa";
// take the OZK away and the result is just "R".
std::string format_klasouzytek_label(const kal::Value& item) {
    const std::string ofu = get_attr_case_insensitive(item, {"ofu", "OFU"});
    const std::string ozu = get_attr_case_insensitive(item, {"ozu", "OZU"});
    const std::string ozk = get_attr_case_insensitive(item, {"ozk", "OZK"});
    if (!ozu.empty() && !ozk.empty()) {
        return ofu.empty() ? ozu + ozk : ofu + "-" + ozu + ozk;
    }
    if (!ozk.empty()) {
        return ofu.empty() ? ozk : ofu + "-" + ozk;
    }
    return ofu;
}

std::vector<kal::Value> extract_klasouzytki_items(const Entity& parcel_entity) {
    const kal::Value& attributes = parcel_entity.gml_attributes;
    if (!attributes.is_map()) {
        return {};
    }
    const kal::Value* rows = attributes.find("klasouzytki");
    // The second spelling is tried when the first is missing and also when it is there but empty.
    // Other spellings are not looked up.
    if (rows == nullptr || !kal::py::truthy(*rows)) {
        rows = attributes.find("Klasouzytki");
    }
    if (rows == nullptr || !kal::py::truthy(*rows)) {
        return {};
    }
    if (rows->is_map()) {
        return {*rows};
    }
    if (!rows->is_list()) {
        return {}; // a text (say, JSON never decoded), a tuple or a number: not parsed
    }
    std::vector<kal::Value> items;
    for (const kal::Value& row : rows->elements()) {
        // An empty map passes this test and stays. The list is then not empty, so the parcel still
        // counts as carrying its own rows, although such a row yields no label text.
        if (row.is_map()) {
            items.push_back(row);
        }
    }
    return items;
}

std::vector<kal::geom::Geometry> polygon_fragments(const kal::geom::Geometry* geom,
                                                   const PolygonFragmentsOptions& options) {
    std::vector<kal::geom::Geometry> fragments;
    for (kal::geom::Geometry& part : flatten_geometry(geom)) {
        // The type test drops the points and lines that an intersection leaves where shapes merely
        // touch; the area test drops slivers.
        if (part.type_id() == kal::geom::GeometryType::Polygon && !part.is_empty() &&
            part.area() > options.min_area) {
            fragments.push_back(std::move(part));
        }
    }
    return fragments;
}

std::vector<kal::geom::Geometry>
intersect_fragments_with_polygons(const std::vector<kal::geom::Geometry>& fragments,
                                  const std::vector<kal::geom::Geometry>& candidates,
                                  const PolygonFragmentsOptions& options) {
    std::vector<kal::geom::Geometry> result;
    if (fragments.empty() || candidates.empty()) {
        return result;
    }
    for (const kal::geom::Geometry& fragment : fragments) {
        for (const kal::geom::Geometry& candidate : candidates) {
            // Touching shapes pass this test too; their shared line or point is removed by
            // polygon_fragments below.
            if (!fragment.intersects(candidate)) {
                continue;
            }
            std::optional<kal::geom::Geometry> piece;
            try {
                piece = fragment.intersection(candidate);
            } catch (const kal::GeometryError&) {
                continue; // only this pair is lost
            }
            for (kal::geom::Geometry& part : polygon_fragments(&*piece, options)) {
                // Candidates that overlap each other give overlapping pieces, one set for each
                // candidate.
                result.push_back(std::move(part));
            }
        }
    }
    return result;
}

} // namespace kal::sketchboard::window_cutter
