/*
 * Clones the non-null children of an entity in order, provided its metadata marks it as a compound
 * symbol.
 */
#include "host/multipart_marks/multipart_marks.hpp"

namespace kal::host::multipart_marks {

std::vector<sheet_items::EntityPtr> expand_compound_symbol(const sheet_items::DxfEntity& ent) {
    std::vector<sheet_items::EntityPtr> parts;
    if (compound_symbol_metadata(ent).empty()) {
        return parts;
    }
    parts.reserve(ent.children.size());
    for (const auto& child : ent.children) {
        // Null children are skipped, so the result can be shorter than the child list.
        if (child) {
            parts.push_back(child->clone());
        }
    }
    return parts;
}

} // namespace kal::host::multipart_marks
