#pragma once

// Small hand-written analysis records for the tests of plan building and of
// the subject-parcel rules.

#include <initializer_list>
#include <string>
#include <utility>

#include "common/value/py.hpp"
#include "common/value/value.hpp"

namespace kal::operat::ledger_change_outline::testing {

/// A copy of the record with the given keys set (in place when present).
inline Value with(Value record, std::initializer_list<std::pair<std::string, Value>> keys) {
    for (const auto& [key, value] : keys) {
        record.set(key, value);
    }
    return record;
}

inline Value text_values(std::initializer_list<const char*> items) {
    Value list = Value::list();
    for (const char* item : items) {
        list.push_back(Value(item));
    }
    return list;
}

/// A proposed, modified parcel whose own questions come to none: register
/// area kept, geometric area unchanged, no land-use rows.
inline Value parcel_record(const std::string& local_id, const std::string& numer) {
    return Value::map({{"local_id", Value(local_id)},
                       {"isd_spd_1", Value(false)},
                       {"identyfikator", Value("061304_5.0012." + numer)},
                       {"numer", Value(numer)},
                       {"status", Value("modified")},
                       {"pole_ewidencyjne_stare", Value(0.2049)},
                       {"pole_ewidencyjne_nowe", Value(0.2049)},
                       {"pow_geom_stara_ha", Value(0.2049)},
                       {"pow_geom_nowa_ha", Value(0.2049)},
                       {"roznica_ksztaltu_m2", Value(0.0)},
                       {"ku_rejestr_stare", Value::list()},
                       {"ku_rejestr_nowe", Value::list()},
                       {"ku_geom_stare", Value::list()},
                       {"ku_geom_nowe", Value::list()},
                       {"ku_roznicowo", Value::list()},
                       {"zmiana_ku_rejestr", Value(false)},
                       {"zmiana_ku_geom", Value(false)},
                       {"zmiana_atrybutow", Value::list()},
                       {"zmiana_tylko_konturow", Value(false)},
                       {"wzde", Value("proponowane")},
                       {"powody", text_values({"zmiana granic (3.1 m2 roznicy)"})}});
}

/// A parcel whose register area is gone from the new state: it gets exactly
/// one question of its own, "pole:<local_id>".
inline Value parcel_asking_area(const std::string& local_id, const std::string& numer) {
    return with(parcel_record(local_id, numer), {{"pole_ewidencyjne_nowe", Value()}});
}

/// An analysis with the given parcels and nothing else.
inline Value analysis_of(Value parcels, Value relations = Value::map()) {
    return Value::map({{"bazy_ze_zmianami", Value::map()},
                       {"dzialki", std::move(parcels)},
                       {"budynki", Value::list()},
                       {"punkty", Value::list()},
                       {"kolizje_oznaczen", Value::list()},
                       {"podzial", Value::map({{"wykryty", Value(kal::py::truthy(relations))},
                                               {"relacje", relations}})}});
}

} // namespace kal::operat::ledger_change_outline::testing
