/*
 * Reads the compound-symbol map out of an entity's attributes and picks its points and geometry
 * kind from it. Both readers go through one metadata lookup, which answers absent or malformed
 * metadata with an empty map, so they end in an empty result instead of an error.
 */
#include "host/multipart_marks/multipart_marks.hpp"

#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::multipart_marks {

Value compound_symbol_metadata(const sheet_items::DxfEntity& ent) {
    if (!ent.gml_attributes.is_map()) {
        return Value::map();
    }
    const Value* meta = ent.gml_attributes.find(COMPOUND_SYMBOL_META_KEY);
    // An empty map counts as no symbol, so callers can test the result with empty() alone.
    if (meta == nullptr || !meta->is_map() || meta->empty()) {
        return Value::map();
    }
    return *meta;
}

sheet_items::PointList compound_symbol_formal_points(const sheet_items::DxfEntity& ent) {
    // Held in a local because the points pointer below refers into it.
    const Value meta = compound_symbol_metadata(ent);
    const Value* points = meta.is_map() ? meta.find("formal_points") : nullptr;
    sheet_items::PointList out;
    if (points == nullptr || !points->is_sequence()) {
        return out;
    }
    for (const auto& point : points->elements()) {
        // One bad point drops the whole list, including the good points before it. Values after
        // the second are ignored, so [1, 2, 3] gives (1, 2).
        if (!point.is_sequence() || point.size() < 2) {
            return {};
        }
        const Value& x = point.at(0);
        const Value& y = point.at(1);
        const auto numeric = [](const Value& v) { return v.is_int() || v.is_float(); };
        if (!numeric(x) || !numeric(y)) {
            return {};
        }
        out.emplace_back(x.as_float(), y.as_float());
    }
    return out;
}

std::string compound_symbol_geometry(const sheet_items::DxfEntity& ent) {
    const Value meta = compound_symbol_metadata(ent);
    const Value* kind = meta.is_map() ? meta.find("geometry") : nullptr;
    return kind != nullptr && kind->is_str() ? kind->as_str() : std::string();
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::multipart_marks
