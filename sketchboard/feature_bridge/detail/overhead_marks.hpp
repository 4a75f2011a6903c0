#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the class marks of overhead lines (overhead_marks.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error "for kal_feature_bridge and its tests only (docs/layout.md)"
#endif

#include <optional>
#include <string>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// Every value of a map (or list), lower-cased and one after another, keys
/// left out, appended to `out`.
void render_values(const kal::Value& value, std::string& out);
/// The voltage class a rendered text names by word ("ww", "w", "s"), or "".
std::string voltage_from_words(const std::string& rendered);
/// The voltage class of an attribute map: its "typPrzewodu", else its
/// "typ_przewodu", else the words among its values.
std::string voltage_of_map(const kal::Value& attrs);

/// The source of an overhead line's class: its code, object type, attribute
/// map and its own `typ_przewodu` field (absent: no field).
struct OverheadClassSource {
    std::string gml_code;
    std::string object_type;
    kal::Value gml_attributes;
    std::optional<kal::Value> typ_przewodu;
    /// Every field's value, for the word search when only the field is there.
    kal::Value fields = kal::Value::map();
};

/// The class of an overhead line: "tele" for telecommunication, else
/// "ww", "w", "s" (letters or the register's words) or "n".
std::string overhead_line_class(const OverheadClassSource* source);

/// `generate_overhead_arrows`: the class marks of every segment, placed
/// from both ends towards its middle.
EntityList generate_overhead_arrows(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci,
                                    const OverheadClassSource* obj = nullptr);
/// `generate_overhead_chevrons`: groups of chevrons and circles along every
/// segment in the line's direction.
EntityList generate_overhead_chevrons(const GmlFileImporter& importer, const Points& points,
                                      const std::string& layer, int color_aci,
                                      const std::string& gml_code, const std::string& typ_przewodu);

} // namespace kal::sketchboard::feature_bridge::detail
