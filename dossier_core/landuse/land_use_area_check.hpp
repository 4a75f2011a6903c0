#pragma once

// The check of a parcel's land-use rows against its register area, shared by
// the change lists: the rows are written as the register gives them, and a
// sum that differs from the area is told on the console.

#include <initializer_list>
#include <set>
#include <string>
#include <unordered_map>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core::detail {

/// Warns on the console, "[OPERAT] UWAGA: dzialka <numer> - suma klasouzytkow
/// <sum> ha rozni sie od pola ewidencyjnego <area> ha" (both with four
/// decimals), when kal::landuse::sum_against_area, the differential export's
/// rule, finds the rows at odds with the area at the step of the area's
/// accuracy code `dokladnosc` (an absent area counting 0 ha).  A parcel
/// without rows, or a host without landuse_areas, is not compared.  True
/// when it warned.
bool ostrzez_suma_klasouzytkow(const std::string& numer, const Value& klasouzytki,
                               const Value& pole, const Value& dokladnosc = Value());

/// Whether the rows `klasouzytki` sum to `pole` by the rule of
/// ostrzez_suma_klasouzytkow: false for no rows or a host without
/// landuse_areas (nothing compared).
bool klasouzytki_zgodne_z_polem(const Value& klasouzytki, const Value& pole,
                                const Value& dokladnosc = Value());

/// Whether the two lists of rows give some land use (OFU, OZU, OZK; one a
/// list lacks counting 0 ha) areas that differ by more than half the step of
/// the area `pole` at the accuracy code `dokladnosc` (as the sum is compared
/// with the area); false for a host without landuse_areas.
bool klasouzytki_rozne_ponad_krok(const Value& a, const Value& b, const Value& pole,
                                  const Value& dokladnosc = Value());

/// The area accuracy codes the register gives for the parcels the project
/// stores in its columns of register parcel records (JSON lists, read when
/// made; one that does not read gives none): the code of a parcel is its
/// record's `dokladnosc_reprezentacji_pola`, else `dokladnoscReprezentacjiPola`,
/// in the first column, in the order given, that has a record of the parcel
/// with a code.  A check of a row that lacks the code takes it from here.
class StoredAreaAccuracy {
public:
    StoredAreaAccuracy(const RecordRef& projekt, std::initializer_list<const char*> columns);
    /// The same codes for the parcels whose full identifiers and numbers
    /// (trimmed) are given, the only ones asked later: a column with an
    /// index (dossier_core/sources/state_index.hpp) decodes only the records
    /// that name one of them.
    StoredAreaAccuracy(const RecordRef& projekt, std::initializer_list<const char*> columns,
                       const std::set<std::string>& ids, const std::set<std::string>& numbers);
    /// The code of the parcel with this full identifier, else (no record
    /// with it) of this number; null when no record gives one.
    Value code(const std::string& id_full, const std::string& numer) const;

private:
    /// Takes the record's code under its identifier and number, the first
    /// record of each winning.
    void note(const Value& record);
    /// Notes every record of the column's decoded list.
    void note_column(const RecordRef& projekt, const char* column);

    std::unordered_map<std::string, Value> m_by_id;
    std::unordered_map<std::string, Value> m_by_number;
};

} // namespace kal::dossier_core::detail
