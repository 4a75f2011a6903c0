// The history copy of a changed register object and the basis link of an
// EGiB version.

#include <string>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Builds the object from the state before the edit: original points and attributes come first and
// current ones serve only as a fallback. The status goes in through the options, so the entity's
// own status isn't rewritten here.
GMLObjectPtr build_historical_object(const EntityPtr& ent, const std::string& default_przestrzen,
                                     const std::string& export_timestamp, bool close_object) {
    EntityToGmlOptions options;
    PointList source_points = ent->gml_original_points;
    // Without stored original points, the formal points of the compound symbol are tried before
    // the drawn ones. The module is looked up only in this case.
    if (source_points.empty()) {
        namespace mm = kal::host::multipart_marks;
        source_points = kal::plugin::require_module<mm::Api>(mm::MODULE_NAME)
                            ->compound_symbol_formal_points(*ent);
    }
    if (source_points.empty()) {
        source_points = ent->points;
    }
    options.source_points = std::move(source_points);
    const Value& original = ent->gml_original_attributes;
    if (original.is_map() && !original.empty()) {
        options.source_attrs = original;
    } else if (ent->gml_attributes.is_map() && !ent->gml_attributes.empty()) {
        options.source_attrs = ent->gml_attributes;
    } else {
        options.source_attrs = Value::map();
    }
    options.status_override = "historical";
    options.historical_close_object = close_object;
    EntityList no_labels;
    return entity_to_gml_object(ent, no_labels, default_przestrzen, export_timestamp, options);
}

// Gives new and modified EGiB objects a clean basis link. A new object ends with an empty field; a
// modified one takes over the link found in its original attributes. Other object types return
// untouched.
void apply_egib_version_link(GMLObject& obj, const Entity& ent,
                             const std::string& /*default_przestrzen*/) {
    if (obj.object_type.rfind("EGB_", 0) != 0) {
        return;
    }
    Value attrs = map_or_empty(obj.attributes);
    const std::string status = normalize_entity_status(ent.gml_status);
    // Both spellings are removed first, so that a link carried in the current attributes can't
    // survive next to the one set below.
    if (status == "new" || status == "modified") {
        attrs.erase("podstawa_utworzenia_wersji_obiektu_ref");
        attrs.erase("podstawaUtworzeniaWersjiObiektu");
        obj.set_field("podstawa_utworzenia_wersji_obiektu_ref", Value(""));
    }
    if (status == "modified") {
        const Value& original = map_or_empty(ent.gml_original_attributes);
        Value basis = original.get_or("podstawa_utworzenia_wersji_obiektu_ref");
        // The second spelling is read only if the first is missing or empty: with "" under the
        // first and " A7 " under the second, the stripped "A7" ends up in both the attributes and
        // the field. If both are blank, the field keeps the empty text set above.
        if (kal::py::is_null_or_empty_text(basis)) {
            basis = original.get_or("podstawaUtworzeniaWersjiObiektu");
        }
        const std::string text = basis.is_none() ? std::string() : strip(kal::py::py_str(basis));
        if (!text.empty()) {
            attrs.set("podstawa_utworzenia_wersji_obiektu_ref", Value(text));
            obj.set_field("podstawa_utworzenia_wersji_obiektu_ref", Value(text));
        }
    }
    obj.attributes = std::move(attrs);
}

} // namespace kal::sketchboard::delta_publisher::detail
