// The EGiB building reader.  Unlike the parcel, a building outline is
// quantised to the register's two decimals, and its relations are taken from
// the href attributes exactly as written (not trimmed): the exporter writes
// them back byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

void set_float(GMLObject& obj, std::string_view field, const xml::Element& elem,
               std::string_view path) {
    if (const auto number = parse_egib_float(get_text(elem, path))) {
        obj.set_field(field, Value(*number));
    }
}

void read_parcels_built_on(GMLObject& obj, const xml::Element& elem) {
    // Only the direct children are looked at when there are any, so a
    // relation nested deeper never stands in for an empty direct one.
    std::vector<xml::Element> relations =
        elem.findall("./egb:dzialkaZabudowana", namespaces_nsmap());
    if (relations.empty()) {
        relations = elem.findall(".//egb:dzialkaZabudowana", namespaces_nsmap());
    }
    std::vector<std::string> refs;
    for (const auto& relation : relations) {
        std::string href = relation.get(XLINK_HREF_ATTR).value_or(std::string());
        if (!href.empty()) {
            refs.push_back(std::move(href));
        }
    }
    if (!refs.empty()) {
        obj.set_field("dzialka_zabudowana_ref", Value(refs.front()));
        // Value lists are copied on write, so the attribute copy and the
        // field never change each other.
        const Value list = texts_to_value(refs);
        obj.set_field("dzialki_zabudowane_refs", list);
        obj.attributes.set("dzialki_zabudowane_refs", list);
    } else if (!relations.empty()) {
        // The exporter tells a building whose source named its parcels
        // without references from one that named none.
        obj.attributes.set("_source_empty_building_parcel_ref_count",
                           Value(static_cast<std::int64_t>(relations.size())));
    }
}

} // namespace

void import_budynek(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu budynku: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_Budynek", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem);

        obj->set_field("id_budynku", Value(get_text(elem, ".//egb:idBudynku")));
        obj->set_field("rodzaj_budynku", Value(get_text(elem, ".//egb:rodzajWgKST")));
        set_whole_number(*obj, "liczba_kondygnacji", elem, ".//egb:liczbaKondygnacjiNadziemnych");
        set_whole_number(*obj, "liczba_kondygnacji_podziemnych", elem,
                         ".//egb:liczbaKondygnacjiPodziemnych");
        set_float(*obj, "powierzchnia_zabudowy", elem, ".//egb:powZabudowy");
        set_joined_texts(*obj, "dokumenty_wlasnosci", elem, ".//egb:dokumentWlasnosci");
        set_joined_texts(*obj, "numer_kw", elem, ".//egb:numerKW");
        obj->set_field("dodatkowe_informacje", Value(get_text(elem, ".//egb:dodatkoweInformacje")));
        set_float(*obj, "laczna_pow_lokali_wyodrebnionych", elem,
                  ".//egb:lacznaPowUzytkowaLokaliWyodrebnionych");
        set_float(*obj, "laczna_pow_lokali_niewyodrebnionych", elem,
                  ".//egb:lacznaPowUzytkowaLokaliNiewyodrebnionych");
        set_float(*obj, "laczna_pow_pomieszczen_przynaleznych", elem,
                  ".//egb:lacznaPowUzytkowaPomieszczenPrzynaleznych");

        read_parcels_built_on(*obj, elem);
        // Only the first address relation counts, even when its href is
        // empty and a later one has one.
        if (std::string href = raw_href(elem, ".//egb:adresBudynku"); !href.empty()) {
            obj->set_field("adres_budynku_ref", Value(std::move(href)));
        }
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
