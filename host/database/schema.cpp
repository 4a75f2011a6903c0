// The row classes, their columns and the rows' own field access.

#include <utility>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/value/py.hpp"
#include "host/database/database.hpp"
#include "host/database/detail/internal.hpp"

namespace kal::host::database {

namespace {

using K = ColumnKind;

// Puts an integer id column in front of the listed ones, so the column list of a table made here
// begins with id. The rest of the code counts on it: rows are read, updated and deleted by "id",
// and fetch() loads it whatever the load options say.
TableInfo make_table(std::string class_name, std::string table, std::vector<Column> columns) {
    columns.insert(columns.begin(), Column{"id", K::Integer, false});
    return TableInfo{std::move(class_name), std::move(table), std::move(columns)};
}

// Decides whether set() may store a value in a column. Null passes for every kind, which lets
// erase() clear a column of whatever kind. Integer and Boolean columns take each other's values;
// Date and DateTime each ask for their own type.
bool kind_accepts(ColumnKind kind, const Value& value) {
    if (value.is_none()) {
        return true;
    }
    switch (kind) {
    case K::Integer:
        return value.is_int() || value.is_bool();
    case K::Boolean:
        return value.is_bool() || value.is_int();
    case K::Real:
        return value.is_number();
    case K::Text:
    case K::Blob:
        return value.is_str();
    case K::Date:
        return value.is_date();
    case K::DateTime:
        return value.is_datetime();
    }
    return false;
}

// Gives the kind's name for the message of the TypeError that Row::set() throws.
const char* kind_name(ColumnKind kind) {
    switch (kind) {
    case K::Integer:
        return "Integer";
    case K::Boolean:
        return "Boolean";
    case K::Real:
        return "Float";
    case K::Text:
        return "Text";
    case K::Blob:
        return "LargeBinary";
    case K::Date:
        return "Date";
    case K::DateTime:
        return "DateTime";
    }
    return "?";
}

} // namespace

// A linear search by exact name. The pointer leads into the table's own column list, so it lasts
// as long as the TableInfo; those returned by the info() functions are static.
const Column* TableInfo::find(std::string_view name) const {
    for (const Column& column : columns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

// The throwing form of find(). The query code passes column names through it before they enter
// SQL, so a misspelt name ends as an AttributeError and not as a database error.
const Column& TableInfo::require(std::string_view name) const {
    if (const Column* column = find(name)) {
        return *column;
    }
    throw AttributeError("type object '" + class_name + "' has no attribute '" + std::string(name) +
                         "'");
}

// The static table is built at the first call and keeps one address from then on, which new_row()
// compares to pick the row class. The third field marks a column as heavy: schema_statements()
// stores such columns last, and bez_ciezkich_kolumn_projektu() defers them.
const TableInfo& Projekt::info() {
    static const TableInfo table = make_table("Projekt", "projekty",
                                              {{"folder_path", K::Text},
                                               {"numer_zgloszenia", K::Text},
                                               {"nazwa_pracy", K::Text},
                                               {"zgl_data", K::Date},
                                               {"zgl_cel", K::Text},
                                               {"zgl_cel2", K::Text},
                                               {"zgl_wykonawca_nazwa", K::Text},
                                               {"zgl_wykonawca_adres", K::Text},
                                               {"zgl_wykonawca_id", K::Text},
                                               {"zgl_kierownik", K::Text},
                                               {"kierownik_nr_upr", K::Text},
                                               {"zgl_wojewodztwo", K::Text},
                                               {"zgl_powiat", K::Text},
                                               {"zgl_jednostka", K::Text},
                                               {"zgl_obreb", K::Text},
                                               {"zgl_id_obreb", K::Text},
                                               {"ksiega_robot", K::Text},
                                               {"epsg_kod", K::Text},
                                               {"data_pomiaru", K::Date},
                                               {"adres_dzialki", K::Text},
                                               {"gml_stan_nowy_path", K::Text},
                                               {"gml_stan_nowy_data", K::Text, true},
                                               {"gml_stan_nowy_buildings", K::Text, true},
                                               {"gml_przed_podzialem_path", K::Text},
                                               {"gml_przed_podzialem_data", K::Text, true},
                                               {"gml_przed_podzialem_punkty", K::Text, true},
                                               {"gml_cache_json", K::Text, true},
                                               {"gml_kontury_uzytkow_json", K::Text, true},
                                               {"gml_kontury_klasyfikacyjne_json", K::Text, true},
                                               {"mapowanie_dzialek_json", K::Text},
                                               {"mapowanie_punktow_json", K::Text, true},
                                               {"txt_wspolrzedne_json", K::Text, true},
                                               {"txt_wspolrzedne_terenowe_json", K::Text, true}});
    return table;
}

// No column here is heavy. The projekt_id column carries the link that Projekt::dzialki() filters
// on, and schema_statements() gives it an index. As powierzchnia is Text, set() takes a string for
// it and refuses a number.
const TableInfo& Dzialka::info() {
    static const TableInfo table = make_table("Dzialka", "dzialki",
                                              {{"projekt_id", K::Integer},
                                               {"czy_przedmiotowa", K::Boolean},
                                               {"numer_dzialki", K::Text},
                                               {"identyfikator_pelny", K::Text},
                                               {"adres", K::Text},
                                               {"powierzchnia", K::Text},
                                               {"klasouzytki_json", K::Text},
                                               {"geometria_json", K::Text},
                                               {"punkty_graniczne_json", K::Text},
                                               {"numer_kw", K::Text},
                                               {"jrg_nr", K::Text}});
    return table;
}

// Unlike powierzchnia of Dzialka, powierzchnia_zabudowy is Real and takes a number. No column is a
// Blob, so the table gets no side table.
const TableInfo& Budynek::info() {
    static const TableInfo table = make_table("Budynek", "budynki",
                                              {{"projekt_id", K::Integer},
                                               {"identyfikator_budynku", K::Text},
                                               {"powierzchnia_zabudowy", K::Real},
                                               {"liczba_kondygnacji_nadziemnych", K::Integer},
                                               {"liczba_kondygnacji_podziemnych", K::Integer},
                                               {"rodzaj_budynku", K::Text},
                                               {"adres_json", K::Text},
                                               {"dzialki_ids_json", K::Text},
                                               {"dzialka_id", K::Integer},
                                               {"geometria_json", K::Text}});
    return table;
}

// The three Blob columns are not stored in operat_dokumenty itself: has_side_table() sees their
// kind, and they live in operat_dokumenty_tresc under the same id. Giving another column the Blob
// kind would move it there as well.
const TableInfo& OperatDokument::info() {
    static const TableInfo table = make_table("OperatDokument", "operat_dokumenty",
                                              {{"projekt_id", K::Integer},
                                               {"typ_dokumentu", K::Text},
                                               {"nazwa", K::Text},
                                               {"data_utworzenia", K::DateTime},
                                               {"data_modyfikacji", K::DateTime},
                                               {"plik_path", K::Text},
                                               {"rozszerzenie", K::Text},
                                               {"storage_type", K::Text},
                                               {"kategoria_operatu", K::Integer},
                                               {"metadane_json", K::Text},
                                               {"dokument_docx", K::Blob, true},
                                               {"dokument_pdf", K::Blob, true},
                                               {"dokument_zewnetrzny", K::Blob, true}});
    return table;
}

// The coordinates x and y are Real and take numbers, while the columns ending in _json hold their
// content as plain text that is not parsed on reading.
const TableInfo& PunktGraniczny::info() {
    static const TableInfo table = make_table("PunktGraniczny", "punkty_graniczne",
                                              {{"projekt_id", K::Integer},
                                               {"id_punktu", K::Text},
                                               {"x", K::Real},
                                               {"y", K::Real},
                                               {"spd", K::Text},
                                               {"isd", K::Text},
                                               {"stb", K::Text},
                                               {"dzialki_powiazane_json", K::Text},
                                               {"pelne_dane_json", K::Text}});
    return table;
}

// Tells three cases apart: a column with a value gives it, a column without one gives a null
// Value, and a name that is neither a column nor an extra field gives nullopt. Columns are looked
// up first, so an extra field cannot hide one.
std::optional<Value> Row::get(std::string_view name) const {
    if (m_table->find(name) != nullptr) {
        const std::string key(name);
        // The column was left out when the row was read; it is fetched now, once, and found in
        // m_values below.
        if (m_deferred.count(key) != 0) {
            load_deferred(key);
        }
        const auto it = m_values.find(key);
        return it == m_values.end() ? Value() : it->second;
    }
    if (const Value* extra = m_extra.find(name)) {
        return *extra;
    }
    return std::nullopt;
}

// The fallback serves unknown names alone. A column that is null returns null, not the fallback,
// because get() has an answer for it.
Value Row::get_or(std::string_view name, Value fallback) const {
    auto value = get(name);
    return value ? std::move(*value) : std::move(fallback);
}

// Asks whether the name is known, not whether it has a value: a null or deferred column counts as
// present, and nothing is loaded.
bool Row::has(std::string_view name) const {
    return m_table->find(name) != nullptr || m_extra.contains(name);
}

// Stores a value in memory and marks it for the next flush of the row's session. The checks come
// before the first change, so a refused value leaves the row as it was. A name that is no column
// becomes an extra field and has no type check.
void Row::set(const std::string& name, Value value) {
    if (const Column* column = m_table->find(name)) {
        if (!kind_accepts(column->kind, value)) {
            throw TypeError(m_table->class_name + "." + name + ": wartość typu " +
                            py::py_type_name(value) + " nie pasuje do kolumny " +
                            kind_name(column->kind));
        }
        // Boolean columns hold true or false in memory even when given a number: 2 becomes true, 0
        // becomes false.
        if (column->kind == K::Boolean && value.is_int()) {
            value = Value(value.as_int() != 0);
        }
        // The id is the row's key in the session's identity map and in the WHERE of its UPDATE;
        // changing it after saving would part the object from its stored row.
        if (name == "id" && m_persistent) {
            throw ValueError(m_table->class_name + ": nie można zmienić id zapisanego wiersza");
        }
        // A value set by hand ends the deferral. Otherwise get() would load the stored value over
        // it, and adopt() would do so at the next query.
        m_deferred.erase(name);
        m_values[name] = std::move(value);
        m_dirty.insert(name);
        return;
    }
    // Extra fields are written together as one JSON text in "_extra", so one flag covers them and
    // no single name is tracked.
    m_extra.set(name, std::move(value));
    m_extra_dirty = true;
}

// A column cannot leave the row, so erasing it sets null and reports true even if it was null
// before. Erasing the id of a saved row throws, as set() does. An extra field is really removed,
// and the result tells whether it was there.
bool Row::erase(std::string_view name) {
    if (m_table->find(name) != nullptr) {
        set(std::string(name), Value());
        return true;
    }
    const bool erased = m_extra.erase(name);
    // Keeps an earlier pending change when this call found nothing to remove.
    m_extra_dirty = m_extra_dirty || erased;
    return erased;
}

// Empty until the row has an id, which for a new row usually comes with the INSERT in flush().
// Callers that dereference the result without a check rely on the row having been saved or read.
std::optional<std::int64_t> Row::id() const {
    const auto it = m_values.find("id");
    if (it == m_values.end() || it->second.is_none()) {
        return std::nullopt;
    }
    return it->second.as_int();
}

std::vector<std::string> Row::extra_names() const { return m_extra.keys(); }

// Fills m_values from a const method, since reading a deferred column changes nothing that a
// caller can observe but the time it takes. The column is not marked dirty, so no UPDATE follows.
void Row::load_deferred(const std::string& name) const {
    // A heavy column still yields its value: read it through the row's
    // session while attached, else through a connection of its own.
    const auto row_id = id();
    // The mark goes before the read: if the row is no longer in the table, the column then reads
    // as null and is not queried again.
    m_deferred.erase(name);
    if (!row_id) {
        return;
    }
    // column_sql() makes this work for side-table content too: for dokument_pdf the selected
    // expression is a subselect on operat_dokumenty_tresc tied to the id of the outer row.
    const std::string sql = "SELECT " + detail::column_sql(*m_table, name) + " FROM " +
                            detail::quoted(m_table->table) + " WHERE \"id\" = ?";
    auto read = [&](sqlite::Connection& connection) {
        auto statement = connection.prepare(sql);
        statement.bind(1, sqlite::Param::of_int(*row_id));
        if (statement.step()) {
            m_values[name] = detail::read_column(statement, 0, m_table->require(name).kind);
        }
    };
    // The session's connection sees what its open transaction has written, which a second
    // connection would not.
    if (m_session != nullptr) {
        read(m_session->connection());
        return;
    }
    if (!m_engine) {
        // The mark is put back before throwing, so that a later read, once the row has a session
        // or an engine, tries again and does not pass off the column as null.
        m_deferred.insert(name);
        throw RuntimeError(m_table->class_name + "." + name +
                           ": kolumna nie została wczytana, a wiersz nie ma bazy");
    }
    auto connection = m_engine->connect();
    read(*connection);
}

} // namespace kal::host::database
