// Location identifiers and placeholders of the change lists.

#include "dossier_core/preparation/location.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

namespace {

const host::teryt::Api& teryt() { return *bound().teryt; }

/// A field read with the empty text as its default (a present null stays null).
Value field_or_empty(const RecordRef& record, std::string_view name) {
    return record.get(name).value_or(Value(""));
}

/// A field the operation requires: KeyError for a map, AttributeError for a row.
Value required_field(const RecordRef& record, std::string_view name) {
    std::optional<Value> value = record.get(name);
    if (!value) {
        if (record.map() != nullptr) {
            throw KeyError(py::py_repr(Value(std::string(name))));
        }
        throw AttributeError("Rekord nie ma pola '" + std::string(name) + "'");
    }
    return *value;
}

namespace {

/// The reads of the open ProjectParcelReadScope, by project id.
struct ParcelReadCache {
    std::unordered_map<std::int64_t, ProjectParcelIdentifiers> identifiers;
    std::unordered_map<std::int64_t, std::vector<Value>> subject_columns;
    /// The map-sheet designation, which reads the stored parcel list.
    std::unordered_map<std::int64_t, Value> map_sheets;
    /// The location identifier the host's `teryt` gives the project.
    std::unordered_map<std::int64_t, Value> location_ids;
    /// Values kept for the project by their callers, by key.
    std::unordered_map<std::int64_t, std::unordered_map<std::string, Value>> values;
    /// Project rows kept by the scope's owner.
    std::unordered_map<std::int64_t, std::shared_ptr<host::database::Projekt>> rows;
};

thread_local ParcelReadCache* t_parcel_reads = nullptr;

/// The id of a project row while a scope is open, else nothing.
std::optional<std::int64_t> scoped_project_id(const RecordRef& projekt) {
    if (t_parcel_reads == nullptr) {
        return std::nullopt;
    }
    const auto* row = dynamic_cast<const host::database::Projekt*>(projekt.row());
    if (row == nullptr) {
        return std::nullopt;
    }
    return row->id();
}

/// The given columns of the project's parcels in stored order (those that
/// meet `only` when it is given, the first `limit` of them when that is
/// given), one list of values per parcel; nothing when the project is no row
/// in a session.
std::optional<std::vector<std::vector<Value>>>
parcel_columns(const RecordRef& projekt, const std::vector<std::string>& names,
               const std::optional<host::database::Cond>& only = std::nullopt,
               std::optional<std::size_t> limit = std::nullopt) {
    namespace db = host::database;
    const auto* row = dynamic_cast<const db::Projekt*>(projekt.row());
    if (row == nullptr || !row->id()) {
        return std::nullopt;
    }
    db::DbSession* session = bound().database->object_session(*row);
    if (session == nullptr) {
        return std::nullopt;
    }
    std::vector<db::Expr> columns;
    for (const std::string& name : names) {
        columns.push_back(db::col(name));
    }
    // The columns alone, not the parcels' whole rows with their stored
    // geometry and points: a county project has thousands of them.
    auto query = session->query_columns(db::Dzialka::info(), std::move(columns));
    query.filter(db::col("projekt_id") == Value(*row->id()));
    if (only) {
        query.filter(*only);
    }
    query.order_by(db::asc(db::col("id")));
    return limit ? query.first_rows(*limit) : query.all();
}

/// The cached reads of the project in the open scope, or null.
std::vector<Value>*
cached_reads(std::unordered_map<std::int64_t, std::vector<Value>> ParcelReadCache::*member,
             const RecordRef& projekt) {
    if (t_parcel_reads == nullptr) {
        return nullptr;
    }
    const auto* row = dynamic_cast<const host::database::Projekt*>(projekt.row());
    if (row == nullptr || !row->id()) {
        return nullptr;
    }
    auto& reads = t_parcel_reads->*member;
    const auto found = reads.find(*row->id());
    return found == reads.end() ? nullptr : &found->second;
}

void cache_reads(std::unordered_map<std::int64_t, std::vector<Value>> ParcelReadCache::*member,
                 const RecordRef& projekt, const std::vector<Value>& values) {
    if (t_parcel_reads == nullptr) {
        return;
    }
    if (const auto* row = dynamic_cast<const host::database::Projekt*>(projekt.row());
        row != nullptr && row->id()) {
        (t_parcel_reads->*member)[*row->id()] = values;
    }
}

} // namespace

Value falsy_as_empty(const Value& value) { return py::truthy(value) ? value : Value(""); }

const re::Regex& precinct_identifier_pattern() {
    // Python's `$`: the end of the text or before one final line break.
    static const re::Regex pattern(R"((\d{6}_[0-9])\.(\d{4})(?:\.|$))");
    return pattern;
}

} // namespace

Value identyfikator_lokalizacji_projektu(const RecordRef& projekt) {
    const std::optional<std::int64_t> id = scoped_project_id(projekt);
    if (id) {
        if (const auto found = t_parcel_reads->location_ids.find(*id);
            found != t_parcel_reads->location_ids.end()) {
            return found->second;
        }
    }
    Value identifier = teryt().identyfikator_lokalizacji_projektu(teryt_project_record(projekt));
    if (id) {
        t_parcel_reads->location_ids.emplace(*id, identifier);
    }
    return identifier;
}

ProjectParcelReadScope::ProjectParcelReadScope() : m_outermost(t_parcel_reads == nullptr) {
    if (m_outermost) {
        t_parcel_reads = new ParcelReadCache();
    }
}

ProjectParcelReadScope::~ProjectParcelReadScope() {
    if (m_outermost) {
        delete t_parcel_reads;
        t_parcel_reads = nullptr;
    }
}

Value scoped_project_value(const RecordRef& projekt, const std::string& key,
                           const std::function<Value()>& compute) {
    const std::optional<std::int64_t> id = scoped_project_id(projekt);
    if (!id) {
        return compute();
    }
    auto& values = t_parcel_reads->values[*id];
    if (const auto found = values.find(key); found != values.end()) {
        return found->second;
    }
    Value value = compute();
    values.emplace(key, value);
    return value;
}

void keep_scoped_project_row(const std::shared_ptr<host::database::Projekt>& projekt) {
    if (t_parcel_reads != nullptr && projekt && projekt->id()) {
        t_parcel_reads->rows.insert_or_assign(*projekt->id(), projekt);
    }
}

std::shared_ptr<host::database::Projekt> scoped_project_row(const Value& projekt_id) {
    if (t_parcel_reads == nullptr || !projekt_id.is_int() || projekt_id.is_bool() ||
        projekt_id.is_big_int()) {
        return nullptr;
    }
    const auto found = t_parcel_reads->rows.find(projekt_id.as_int());
    return found == t_parcel_reads->rows.end() ? nullptr : found->second;
}

std::optional<std::vector<Value>> project_parcel_subject_columns(const RecordRef& projekt) {
    if (const std::vector<Value>* cached =
            cached_reads(&ParcelReadCache::subject_columns, projekt)) {
        return *cached;
    }
    // A flag that is null or zero is false as the readers test it: those
    // rows, most of a county's, are left to the database.
    const auto rows = parcel_columns(projekt, {"czy_przedmiotowa", "numer_dzialki", "adres"},
                                     host::database::col("czy_przedmiotowa") != Value(0));
    if (!rows) {
        return std::nullopt;
    }
    std::vector<Value> out;
    out.reserve(rows->size());
    for (const std::vector<Value>& values : *rows) {
        out.push_back(Value::map({{"czy_przedmiotowa", values.at(0)},
                                  {"numer_dzialki", values.at(1)},
                                  {"adres", values.at(2)}}));
    }
    cache_reads(&ParcelReadCache::subject_columns, projekt, out);
    return out;
}

void ProjectParcelIdentifiers::visit(const RecordRef& projekt,
                                     const std::function<bool(const Value&)>& visit) {
    for (std::size_t position = 0;; ++position) {
        if (position == m_read.size() && !read_more(projekt)) {
            return;
        }
        if (!visit(m_read[position])) {
            return;
        }
    }
}

bool ProjectParcelIdentifiers::read_more(const RecordRef& projekt) {
    if (m_complete) {
        return false;
    }
    const std::size_t before = m_read.size();
    const std::size_t batch = next_batch_size(m_read.size());
    std::optional<host::database::Cond> after;
    if (m_last_id) {
        after = host::database::col("id") > *m_last_id;
    }
    if (const auto rows = parcel_columns(projekt, {"id", "identyfikator_pelny"}, after, batch)) {
        for (const std::vector<Value>& row : *rows) {
            m_last_id = row.at(0);
            m_read.push_back(row.at(1));
        }
        m_complete = rows->size() < batch;
        return m_read.size() > before;
    }
    // No row of a session: the parcels the project holds in memory, those
    // not yet handed over.
    std::vector<Value> all;
    if (const auto* row = dynamic_cast<const host::database::Projekt*>(projekt.row())) {
        for (const std::shared_ptr<host::database::Dzialka>& parcel : row->dzialki()) {
            all.push_back(field_or_empty(RecordRef(*parcel), "identyfikator_pelny"));
        }
    } else if (const std::optional<Value> parcels = projekt.get("dzialki");
               parcels && parcels->is_sequence()) {
        for (const Value& parcel : parcels->elements()) {
            all.push_back(field_or_empty(RecordRef(parcel), "identyfikator_pelny"));
        }
    }
    for (std::size_t position = before; position < all.size(); ++position) {
        m_read.push_back(std::move(all[position]));
    }
    m_complete = true;
    return m_read.size() > before;
}

void visit_project_parcel_identifiers(const RecordRef& projekt,
                                      const std::function<bool(const Value&)>& visit) {
    if (const std::optional<std::int64_t> id = scoped_project_id(projekt)) {
        t_parcel_reads->identifiers[*id].visit(projekt, visit);
        return;
    }
    ProjectParcelIdentifiers identifiers;
    identifiers.visit(projekt, visit);
}

std::size_t scoped_parcel_identifiers_read(const RecordRef& projekt) {
    const std::optional<std::int64_t> id = scoped_project_id(projekt);
    if (!id) {
        return 0;
    }
    const auto found = t_parcel_reads->identifiers.find(*id);
    return found == t_parcel_reads->identifiers.end() ? 0 : found->second.read();
}

host::teryt::ProjectRecord teryt_project_record(const RecordRef& projekt) {
    host::teryt::ProjectRecord record;
    record.field = [projekt](std::string_view name) { return projekt.get(name); };
    record.visit_parcel_identifiers = [projekt](const std::function<bool(const Value&)>& visit) {
        visit_project_parcel_identifiers(projekt, visit);
    };
    return record;
}

Value kod_jednostki_z_wartosci(const Value& value) { return teryt().kod_jednostki_z_teryt(value); }

Value kod_jednostki_z_projektu(const RecordRef& projekt) {
    return teryt().kod_jednostki_z_teryt(identyfikator_lokalizacji_projektu(projekt));
}

std::pair<Value, Value> identyfikatory_jednostki_i_obrebu(const RecordRef& dzialka,
                                                          const std::optional<RecordRef>& projekt) {
    // The candidates in their order: the parcel's identifier, the project's
    // precinct fields, then the identifiers of the project's parcels.
    auto match_of = [](const Value& candidate) -> std::optional<std::pair<Value, Value>> {
        const std::optional<re::Match> match =
            precinct_identifier_pattern().search(py::text_or_empty(candidate));
        if (!match) {
            return std::nullopt;
        }
        const std::string unit = match->group(1).value_or("");
        return std::pair{Value(unit), Value(unit + "." + match->group(2).value_or(""))};
    };
    if (auto found = match_of(field_or_empty(dzialka, "identyfikator_pelny"))) {
        return *found;
    }
    if (projekt) {
        for (const char* field : {"zgl_id_obreb", "zgl_obreb"}) {
            if (auto found = match_of(field_or_empty(*projekt, field))) {
                return *found;
            }
        }
        std::optional<std::pair<Value, Value>> found;
        visit_project_parcel_identifiers(*projekt, [&](const Value& identifier) {
            found = match_of(identifier);
            return !found;
        });
        if (found) {
            return *found;
        }
    }
    if (projekt) {
        return {kod_jednostki_z_projektu(*projekt), Value("")};
    }
    return {Value(""), Value("")};
}

Value nazwa_gminy_z_projektu(const RecordRef& projekt, const ValueList& further) {
    return teryt().formalna_nazwa_jednostki(field_or_empty(projekt, "zgl_jednostka"), further,
                                            kod_jednostki_z_projektu(projekt), true);
}

Value nazwa_jednostki_ewidencyjnej_z_projektu(const RecordRef& projekt, const ValueList& further) {
    return teryt().formalna_nazwa_jednostki(field_or_empty(projekt, "zgl_jednostka"), further,
                                            kod_jednostki_z_projektu(projekt), false);
}

Value uzupelnij_zmienne_lokalizacji_wzde(const Value& zmienne, const RecordRef& projekt,
                                         const ValueList& further) {
    Value out = zmienne.is_map() ? zmienne : Value::map();
    const Value gmina = nazwa_gminy_z_projektu(projekt, further);
    const Value jednostka = nazwa_jednostki_ewidencyjnej_z_projektu(projekt, further);
    out.set("{GMINA}", gmina);
    out.set("{gmina}", gmina);
    out.set("{ZGL_JEDNOSTKA}", jednostka);
    out.set("{JRG_NAZWA}", jednostka);
    const Value obreb = teryt().formalna_nazwa_obrebu(field_or_empty(projekt, "zgl_obreb"), further,
                                                      identyfikator_lokalizacji_projektu(projekt));
    out.set("{OBREB}", obreb);
    out.set("{ZGL_OBREB}", obreb);
    out.set("{OBREB_NAZWA}", obreb);
    return out;
}

Value mapuj_zmienne_wzde_punktow(const RecordRef& projekt, const RecordRef& dzialka,
                                 const Value& zmienne) {
    const Value identyfikator = required_field(dzialka, "identyfikator_pelny");
    const Value numer = required_field(dzialka, "numer_dzialki");
    const Value zgl_obreb = required_field(projekt, "zgl_obreb");
    Value out = uzupelnij_zmienne_lokalizacji_wzde(zmienne, projekt, {identyfikator});
    out.set("{NUMER_DZIALKI}", falsy_as_empty(numer));
    out.set("{IDENTYFIKATOR_DZIALKI}", falsy_as_empty(identyfikator));
    const auto [jednostka_id, obreb_id] = identyfikatory_jednostki_i_obrebu(dzialka, projekt);
    out.set("{JRG_ID}", jednostka_id);
    out.set("{OBREB_ID}", obreb_id);
    // Only the precinct name of this key is asked anew, by the parcel's own
    // precinct identifier; {OBREB} and {ZGL_OBREB} keep the project's.
    out.set("{OBREB_NAZWA}", teryt().formalna_nazwa_obrebu(zgl_obreb, {}, obreb_id));
    return out;
}

Value map_sheet_designation(const RecordRef& projekt) {
    const std::shared_ptr<const host::sheet_index::Api>& sheets = bound().sheet_index;
    if (!sheets) {
        return Value("");
    }
    const auto* row = dynamic_cast<const host::database::Projekt*>(projekt.row());
    const bool cached = t_parcel_reads != nullptr && row != nullptr && row->id();
    if (cached) {
        if (const auto found = t_parcel_reads->map_sheets.find(*row->id());
            found != t_parcel_reads->map_sheets.end()) {
            return found->second;
        }
    }
    // The designation places the project by the first cached base parcel:
    // that one is read through the list's index, not the county's list.
    Value designation = sheets->oblicz_godlo_dla_projektu(
        [projekt](std::string_view name) {
            return name == "gml_cache_json" ? cached_list_head(projekt, name) : projekt.get(name);
        },
        500);
    if (cached) {
        t_parcel_reads->map_sheets.emplace(*row->id(), designation);
    }
    return designation;
}

} // namespace kal::dossier_core::detail
