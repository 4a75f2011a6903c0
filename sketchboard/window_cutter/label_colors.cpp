// The colours of generated labels: a generated label takes the colour the
// drawing's own labels already use for the same object or the same code.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

// Only colours 1 to 255 count as a label's own colour. In DXF, 0 and 256 stand for by block and by
// layer, so they say nothing about the colour seen and must not win a vote in the maps below.
bool explicit_color(int color) { return color >= 1 && color <= 255; }

/// The most frequent colour; among equally frequent ones the smallest.
int dominant(const std::vector<int>& values) {
    std::map<int, int> counts;
    for (const int value : values) {
        ++counts[value];
    }
    // The list must not be empty. That holds here because the lists are created only by the
    // push_back calls in source_label_color_context. For {7, 3, 7, 3} both colours count 2 and the
    // result is 3.
    int best = values.front();
    int best_count = 0;
    for (const auto& [color, count] : counts) {
        if (count > best_count) { // ascending colours: a tie keeps the smaller
            best = color;
            best_count = count;
        }
    }
    return best;
}

kal::Value dominant_map(const std::map<std::string, std::vector<int>>& lists) {
    kal::Value map = kal::Value::map();
    for (const auto& [key, colors] : lists) {
        map.set(key, kal::Value(static_cast<std::int64_t>(dominant(colors))));
    }
    return map;
}

} // namespace

// A value that is not a map reads like a missing key, so callers simply fall through to their next
// source of colour.
std::optional<int> detail::color_map_entry(const kal::Value& map, const std::string& key) {
    const kal::Value* entry = map.is_map() ? map.find(key) : nullptr;
    if (entry == nullptr) {
        return std::nullopt;
    }
    return static_cast<int>(kal::py::py_int(*entry));
}

std::pair<kal::Value, kal::Value>
source_label_color_context(const std::vector<EntityPtr>& entities) {
    // The line ids need a pass of their own: a label may stand before its line in the list, and
    // the second pass has to know all the ids already.
    std::set<std::string> line_ids;
    for (const EntityPtr& entity : entities) {
        if (entity && is_line_type(*entity)) {
            std::string id = kal::text::py_strip(entity->gml_local_id);
            if (!id.empty()) {
                line_ids.insert(std::move(id));
            }
        }
    }
    std::map<std::string, std::vector<int>> by_parent;
    std::map<std::string, std::vector<int>> by_code;
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get())) {
            continue;
        }
        if (!is_text_label(*entity)) {
            continue;
        }
        const int color = entity->color;
        if (!explicit_color(color)) {
            continue;
        }
        // A label without a surface label code is filed under its trimmed, upper-case gml_code,
        // the same form generated_label_color uses for its lookup.
        std::string code = surface_label_code(*entity);
        if (code.empty()) {
            code = kal::text::upper(kal::text::py_strip(entity->gml_code));
        }
        if (!code.empty()) {
            by_code[code].push_back(color);
        }
        std::string parent;
        if (const kal::Value* link = entity->gml_attributes.is_map()
                                         ? entity->gml_attributes.find("label_parent_local_id")
                                         : nullptr) {
            parent = kal::py::trimmed_text(*link);
        }
        // Without a link to a parent, a label counts for a line only when it carries that line's
        // own id. Any other label votes by code alone.
        if (parent.empty()) {
            std::string own = kal::text::py_strip(entity->gml_local_id);
            if (line_ids.contains(own)) {
                parent = std::move(own);
            }
        }
        if (!parent.empty()) {
            by_parent[parent].push_back(color);
        }
    }
    return {dominant_map(by_parent), dominant_map(by_code)};
}

// The first source that yields a colour wins, and the drawing's labels for this very parent come
// first. Say the parent has colour 3 and its code maps to 5: the result is 5 with
// prefer_code_presentation and 3 without it. With parent colour 256 it is 5 either way.
int generated_label_color(const Entity& parent, const GeneratedLabelColorOptions& options) {
    const std::string local_id = kal::text::py_strip(parent.gml_local_id);
    if (!local_id.empty()) {
        if (const auto color = detail::color_map_entry(options.colors_by_parent, local_id)) {
            return *color;
        }
    }
    const std::string code = kal::text::upper(kal::text::py_strip(parent.gml_code));
    if (options.prefer_code_presentation) {
        if (const auto color = detail::color_map_entry(options.colors_by_code, code)) {
            return *color;
        }
    }
    if (explicit_color(parent.color)) {
        return parent.color;
    }
    if (const auto color = detail::color_map_entry(options.colors_by_code, code)) {
        return *color;
    }
    // Reached only when neither map has an entry and the parent has no explicit colour. This call
    // goes through the bindings, so it may load the module first.
    return detail::bound().get_dxf_color_aci(code);
}

} // namespace kal::sketchboard::window_cutter
