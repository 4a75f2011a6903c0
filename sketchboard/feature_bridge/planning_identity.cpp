// Identity of the entities made from planning-zone objects: fill colour,
// references, identity attributes and rings of a polygon part.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

/// The field's text: empty for a missing record or field and for a falsy value.
std::string field_text(const kal::Value* record, const char* key) {
    // A null record is accepted so that the result of `member` can be passed straight in, without
    // a check at each call.
    if (record == nullptr || !record->is_map()) {
        return "";
    }
    const kal::Value* value = record->find(key);
    return value == nullptr ? std::string() : kal::py::text_or_empty(*value);
}

// A field holding None counts as missing. The pointer refers into `record` and must not outlive
// it.
const kal::Value* member(const kal::Value& record, const char* key) {
    if (!record.is_map()) {
        return nullptr;
    }
    const kal::Value* value = record.find(key);
    return value == nullptr || value->is_none() ? nullptr : value;
}

// Floats lose their fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Infinities, NaN and
// values of other kinds end in the ValueError.
std::int64_t as_integer(const kal::Value& value) {
    if (value.is_bool() || value.is_int()) {
        return value.as_int();
    }
    if (value.is_float() && std::isfinite(value.as_float())) {
        return static_cast<std::int64_t>(std::trunc(value.as_float()));
    }
    if (value.is_str()) {
        try {
            // std::stoll stops at the first character that does not fit and reports how many it
            // used. "12" uses 2 of 2 and passes; "12a" uses 2 of 3 and falls through to the error.
            // Empty or out-of-range text throws and lands in the catch, so it ends in the same
            // ValueError.
            std::size_t used = 0;
            const std::string text = value.as_str();
            const long long number = std::stoll(text, &used);
            if (used == text.size()) {
                return number;
            }
        } catch (const std::exception&) {
            // Not a whole number: the ValueError below says so.
        }
    }
    throw kal::ValueError("Numer czesci geometrii nie jest liczba calkowita: " +
                          kal::py::py_str(value));
}

// Anything that is not a sequence yields an empty list instead of an error, so an unusable ring
// later looks like one with too few points.
kal::ValueList copied(const kal::Value* value) {
    if (value == nullptr || !value->is_sequence()) {
        return {};
    }
    return value->elements();
}

} // namespace

int GmlFileImporter::_mpzp_fill_aci(const std::string& oznaczenie,
                                    const std::string& symbol) const {
    // Decided before the registry is asked, so an import with fills switched off does not need the
    // palette module here. -1 is the value returned for no fill.
    if (!mpzp_area_fill) {
        return -1;
    }
    namespace zp = kal::host::zoning_plan_palette;
    const auto palette = kal::plugin::Registry::instance().require<zp::Api>(zp::MODULE_NAME);
    // The module can be registered without this function, so it is tested before the call and
    // reported by name.
    if (!palette->get_strefa_fill_aci) {
        throw kal::ImportError(std::string("cannot import name 'get_strefa_fill_aci' from '") +
                               zp::MODULE_NAME + "'");
    }
    return palette->get_strefa_fill_aci(oznaczenie, symbol);
}

kal::Value GmlFileImporter::_mpzp_reference_dict(const kal::Value& reference) {
    // None becomes a null record, for which every field reads as empty text. The result therefore
    // has all three keys whatever the reference holds.
    const kal::Value* record = reference.is_none() ? nullptr : &reference;
    return kal::Value::map({{"href", field_text(record, "href")},
                            {"title", field_text(record, "title")},
                            {"text", field_text(record, "text")}});
}

kal::Value GmlFileImporter::_mpzp_identity_attrs(const kal::Value& source,
                                                 const kal::Value& part_index,
                                                 const kal::Value& part_count) const {
    // The identifier is a nested record. Without it the three "iip_" texts are empty while the
    // other fields are still read from `source`.
    const kal::Value* identifier = member(source, "identyfikator");
    return kal::Value::map({{"app_gml_id", field_text(&source, "gml_id")},
                            {"app_namespace", field_text(&source, "app_namespace")},
                            {"app_class", field_text(&source, "app_class")},
                            {"gml_identifier", field_text(&source, "gml_identifier")},
                            {"iip_przestrzen_nazw", field_text(identifier, "przestrzen_nazw")},
                            {"iip_lokalny_id", field_text(identifier, "lokalny_id")},
                            {"iip_wersja_id", field_text(identifier, "wersja_id")},
                            {"app_part_index", as_integer(part_index)},
                            {"app_part_count", as_integer(part_count)}});
}

void GmlFileImporter::_mpzp_entity_identity(DxfEntity& entity, const kal::Value& source) const {
    // Missing identifiers overwrite too: all three fields are assigned, with empty text when the
    // source has no identifier.
    const kal::Value* identifier = member(source, "identyfikator");
    entity.gml_local_id = field_text(identifier, "lokalny_id");
    entity.gml_version_id = field_text(identifier, "wersja_id");
    entity.gml_przestrzen_nazw = field_text(identifier, "przestrzen_nazw");
}

std::pair<kal::ValueList, kal::ValueList>
GmlFileImporter::_mpzp_part_rings(const kal::Value& part) {
    // A part comes either as a map with "exterior" and "interiors" or as a bare ring. For a bare
    // list of four points there is no "exterior", so the list itself becomes the outer ring and
    // the holes stay empty. A map whose "exterior" is None gives an empty outer ring, which
    // callers reject by its length.
    const bool has_exterior = part.is_map() && part.find("exterior") != nullptr;
    const bool has_interiors = part.is_map() && part.find("interiors") != nullptr;
    kal::ValueList exterior = has_exterior ? copied(part.find("exterior")) : copied(&part);
    kal::ValueList holes = has_interiors ? copied(part.find("interiors")) : kal::ValueList{};
    return {std::move(exterior), std::move(holes)};
}

} // namespace kal::sketchboard::feature_bridge
