// The reports of land-use rows entered by hand and of rows whose sum does
// not match the parcel's registered area.

#include <cmath>
#include <optional>
#include <string>

#include "common/landuse/landuse.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Only parcels with a normalized status of new or modified are reported. The entity is
// dereferenced, so both callers test the pointer first.
bool reported_parcel(const Entity& ent) {
    if (!entity_is_egib_parcel(ent)) {
        return false;
    }
    const std::string status = normalize_entity_status(ent.gml_status);
    return status == "new" || status == "modified";
}

// Attributes that are not a map give an empty Value, which lets a parcel without original
// attributes still be described.
Value rows_value(const Value& attrs) {
    return attrs.is_map() ? attrs.get_or("klasouzytki") : Value();
}

} // namespace

// Whether the rows were entered by hand is decided by the land-use module from the current and
// original attributes together. The parcels are left untouched; only stats grows.
void raportuj_reczne_klasouzytki_dzialek(Value& stats, const EntityList& parcels) {
    const auto& landuse = *bound().landuse;
    for (const auto& ent : parcels) {
        if (!ent || !reported_parcel(*ent) ||
            !landuse.klasouzytki_edytowane_recznie(ent->gml_attributes,
                                                   ent->gml_original_attributes)) {
            continue;
        }
        const std::string public_id = egib_parcel_public_id(*ent);
        const std::string before =
            landuse.opis_wierszy_klasouzytkow(rows_value(ent->gml_original_attributes));
        const std::string after =
            landuse.opis_wierszy_klasouzytkow(rows_value(ent->gml_attributes));
        // The list is created at the first hit, so stats has no such key when no parcel qualifies.
        // The same finding goes out twice: as a record here and as a sentence under "ostrzezenia".
        stats.setdefault("reczne_klasouzytki_dzialek", Value::list())
            .push_back(Value::map({{"id_dzialki", Value(public_id)},
                                   {"przed", Value(before)},
                                   {"po", Value(after)}}));
        stats.setdefault("ostrzezenia", Value::list())
            .push_back(Value("EGIB: dzialka " + public_id + " - klasouzytki wpisane recznie " +
                             before + " -> " + after +
                             " (zapisane dokladnie jak w edytorze, bez przeliczenia)."));
    }
}

// Compares the sum of the current rows with the current "pole_ewidencyjne" and reports a mismatch
// without correcting it. Its sentences join the same "ostrzezenia" list that
// raportuj_reczne_klasouzytki_dzialek fills.
void ostrzez_suma_klasouzytkow_wobec_pola(Value& stats, const EntityList& parcels) {
    const auto& landuse = *bound().landuse;
    for (const auto& ent : parcels) {
        if (!ent || !reported_parcel(*ent)) {
            continue;
        }
        // Missing attributes become an empty map. An empty registered map rules out the exemption
        // below, so a parcel without original data goes on to the comparison, as does a new one.
        // In the exemption both areas pass through float_or_zero, so an area missing on both sides
        // counts as unchanged, and 1e-09 absorbs only floating-point noise.
        const Value& current = map_or_empty(ent->gml_attributes);
        const Value& registered = map_or_empty(ent->gml_original_attributes);
        const Value rows = current.get_or("klasouzytki");
        // A modified parcel whose rows and area are the register's is not compared.
        if (normalize_entity_status(ent->gml_status) == "modified" && !registered.empty() &&
            landuse.klasouzytki_bez_zmian(rows, registered.get_or("klasouzytki")) &&
            std::fabs(float_or_zero(current.get_or("pole_ewidencyjne")) -
                      float_or_zero(registered.get_or("pole_ewidencyjne"))) < 1e-09) {
            continue;
        }
        // The step of "dokladnosc_reprezentacji_pola" alone (not of
        // "dokladnoscReprezentacjiPola"); a parcel without rows is not compared.
        const std::optional<kal::landuse::SumMismatch> mismatch =
            kal::landuse::sum_against_area(landuse, rows, current.get_or("pole_ewidencyjne"),
                                           current.get_or("dokladnosc_reprezentacji_pola"));
        // An empty result means there is nothing to report for this parcel, and stats stays as it
        // was.
        if (!mismatch) {
            continue;
        }
        const std::string public_id = egib_parcel_public_id(*ent);
        const Value& suma = mismatch->suma;
        const Value& pole = mismatch->pole;
        const Value& roznica = mismatch->roznica;
        // The record keeps the three figures as the text of the values themselves, without the
        // rounding to four places used in the sentence.
        stats.setdefault("klasouzytki_niezgodne_z_polem", Value::list())
            .push_back(Value::map({{"id_dzialki", Value(public_id)},
                                   {"suma", Value(kal::py::py_str(suma))},
                                   {"pole", Value(kal::py::py_str(pole))},
                                   {"roznica", Value(kal::py::py_str(roznica))}}));
        // The float serves only the wording. One hectare is 10000 m2, so a difference of 0.0012 ha
        // is printed as +0.0012 ha and +12 m2, the sign being kept in both units.
        const double difference = roznica.as_float();
        stats.setdefault("ostrzezenia", Value::list())
            .push_back(Value(
                "EGIB: dzialka " + public_id + " - suma klasouzytkow " +
                kal::py::fixed(suma.as_float(), 4) + " ha rozni sie od pola ewidencyjnego " +
                kal::py::fixed(pole.as_float(), 4) + " ha o " +
                kal::py::signed_fixed(difference, 4) + " ha (" +
                kal::py::signed_fixed(difference * 10000.0, 0) +
                " m2). Eksport nie zostal przerwany: klasouzytki poszly do pliku bez zmian i bez "
                "przeliczenia - sprawdz je przed oddaniem do PODGiK."));
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
