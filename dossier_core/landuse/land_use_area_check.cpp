// The land-use rows of a parcel against its register area.

#include "dossier_core/landuse/land_use_area_check.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/landuse/landuse.hpp"
#include "common/value/py.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace lu = kal::host::landuse_areas;

// Callers test the pointer for null before using it, so on a host without the module the checks
// answer false instead of failing.
std::shared_ptr<const lu::Api> landuse_module() {
    return plugin::Registry::instance().find<lu::Api>(lu::MODULE_NAME);
}

/// The rows as areas by land use, each row's area added to its key's.
lu::LandUseAreaMap area_map(const lu::Api& landuse, const Value& klasouzytki) {
    // A row that lacks a code and one that stores it as an empty text fall under the same key, and
    // a row without an area adds 0.0.
    lu::LandUseAreaMap map;
    for (const Value& row : landuse.wiersze_z_atrybutu(klasouzytki)) {
        map.add({py::text_or_empty(row.get_or("ofu")), py::text_or_empty(row.get_or("ozu")),
                 py::text_or_empty(row.get_or("ozk"))},
                row.get_or("powierzchnia", Value(0.0)).as_float());
    }
    return map;
}

} // namespace

bool klasouzytki_zgodne_z_polem(const Value& klasouzytki, const Value& pole,
                                const Value& dokladnosc) {
    const auto landuse = landuse_module();
    // The test for rows has to stand beside the sum check: an absent mismatch also comes back when
    // nothing was compared, so without it a parcel with no rows would pass as agreeing with its
    // area.
    return landuse && !landuse->wiersze_z_atrybutu(klasouzytki).empty() &&
           !kal::landuse::sum_against_area(*landuse, klasouzytki, pole, dokladnosc);
}

bool klasouzytki_rozne_ponad_krok(const Value& a, const Value& b, const Value& pole,
                                  const Value& dokladnosc) {
    const auto landuse = landuse_module();
    if (!landuse) {
        return false;
    }
    // Half a step either way, as the sum is compared with the area.
    const double step = landuse->krok_z_dokladnosci(dokladnosc, pole);
    // With a step of 0.0001 ha the tolerance is 0.00005 ha, so 0.2715 against 0.2716 counts as
    // different. The 1e-12 leaves room for the binary error of a difference that is half a step on
    // paper.
    return !landuse->rowne(area_map(*landuse, a), area_map(*landuse, b), step / 2.0 + 1e-12);
}

bool ostrzez_suma_klasouzytkow(const std::string& numer, const Value& klasouzytki,
                               const Value& pole, const Value& dokladnosc) {
    const auto landuse = landuse_module();
    if (!landuse) {
        return false;
    }
    const std::optional<kal::landuse::SumMismatch> mismatch =
        kal::landuse::sum_against_area(*landuse, klasouzytki, pole, dokladnosc);
    if (!mismatch) {
        return false;
    }
    console::warning("[OPERAT] UWAGA: dzialka " + numer + " - suma klasouzytkow " +
                     py::fixed(mismatch->suma.as_float(), 4) +
                     " ha rozni sie od pola ewidencyjnego " +
                     py::fixed(mismatch->pole.as_float(), 4) + " ha");
    return true;
}

StoredAreaAccuracy::StoredAreaAccuracy(const RecordRef& projekt,
                                       std::initializer_list<const char*> columns) {
    // The order of the columns is their precedence: note keeps the first code it meets for a key,
    // so a later column only fills the gaps.
    for (const char* column : columns) {
        note_column(projekt, column);
    }
}

StoredAreaAccuracy::StoredAreaAccuracy(const RecordRef& projekt,
                                       std::initializer_list<const char*> columns,
                                       const std::set<std::string>& ids,
                                       const std::set<std::string>& numbers) {
    for (const char* column : columns) {
        const std::optional<IndexedParcelList> indexed = IndexedParcelList::open(projekt, column);
        if (!indexed) {
            // Without an index the whole column is noted. The maps then also hold parcels nobody
            // asked for, which changes no answer for the requested ones.
            note_column(projekt, column);
            continue;
        }
        // The records that name one of them, looked up by their texts where
        // the index keeps them, else every record's keys walked.
        if (const std::optional<std::vector<std::size_t>> positions =
                indexed->positions_naming({{"id_full", &ids}, {"nr", &numbers}})) {
            for (const std::size_t position : *positions) {
                note(indexed->record(position));
            }
            continue;
        }
        indexed->for_each_keys([&](std::size_t position, const Value& keys) {
            // Either match is enough, because code() looks by identifier first and then by number.
            // Both texts are trimmed here as they are in note, so the same records qualify on
            // either route.
            if (ids.count(py::trimmed_text(keys.get_or("id_full"))) > 0 ||
                numbers.count(py::trimmed_text(keys.get_or("nr"))) > 0) {
                note(indexed->record(position));
            }
        });
    }
}

void StoredAreaAccuracy::note_column(const RecordRef& projekt, const char* column) {
    std::optional<Value> records;
    // Only a decoding error is swallowed; anything else thrown while the column is read leaves the
    // constructor.
    try {
        records = json_column(projekt, column);
    } catch (const JsonDecodeError&) {
        return; // a column that does not read gives no code
    }
    if (!records || !records->is_list()) {
        return;
    }
    for (const Value& record : records->elements()) {
        note(record);
    }
}

void StoredAreaAccuracy::note(const Value& record) {
    if (!record.is_map()) {
        return;
    }
    Value kod = record.get_or("dokladnosc_reprezentacji_pola");
    // An empty code counts as missing, so the second spelling of the key gets its turn.
    if (!py::truthy(kod)) {
        kod = record.get_or("dokladnoscReprezentacjiPola");
    }
    if (!py::truthy(kod)) {
        // Leaving without an entry keeps the parcel's keys free, so a later record or column that
        // does have a code can still supply it.
        return;
    }
    const std::string id = py::trimmed_text(record.get_or("id_full"));
    const std::string numer = py::trimmed_text(record.get_or("nr"));
    if (!id.empty()) {
        // try_emplace never overwrites. The two maps fill independently: a record whose identifier
        // is already taken can still be the first one under its number.
        m_by_id.try_emplace(id, kod);
    }
    if (!numer.empty()) {
        m_by_number.try_emplace(numer, kod);
    }
}

Value StoredAreaAccuracy::code(const std::string& id_full, const std::string& numer) const {
    // The arguments are trimmed like the stored keys. The number is consulted only when the
    // identifier has no entry, so an identifier match wins even if the number leads to another
    // code.
    if (const auto found = m_by_id.find(py::trimmed_text(Value(id_full))); found != m_by_id.end()) {
        return found->second;
    }
    const auto found = m_by_number.find(py::trimmed_text(Value(numer)));
    return found == m_by_number.end() ? Value() : found->second;
}

} // namespace kal::dossier_core::detail
