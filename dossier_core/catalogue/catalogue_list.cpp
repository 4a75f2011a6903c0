// The document list of a project, the custom category names and setting the
// operat category of chosen documents.

#include <algorithm>
#include <exception>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

// The order is binding: pobierz_dokumenty_projektu reads the values by position, row[0] being "id"
// and row[7] "plik_path". The content columns are left out, so listing does not load document
// bytes.
constexpr const char* kListColumns[] = {"id",
                                        "typ_dokumentu",
                                        "nazwa",
                                        "data_utworzenia",
                                        "data_modyfikacji",
                                        "kategoria_operatu",
                                        "storage_type",
                                        "plik_path"};

/// The integer of an identifier (an integer, or the decimal text of one);
/// nothing for anything else.
std::optional<std::int64_t> identifier_of(const Value& value) {
    // Null, lists and maps are turned away before the conversion. Text that is not a number gets
    // past this check and is caught below as a kal::Error.
    if (!value.is_int() && !value.is_str() && !value.is_bool() && !value.is_float()) {
        return std::nullopt;
    }
    try {
        return py::py_int(value);
    } catch (const kal::Error&) {
        return std::nullopt;
    }
}

/// The custom name a category-20 row carries: "nazwa_kategorii_operatu",
/// else "nazwa_inne", as text without outer white space.
std::string custom_name_of(const Value& meta) {
    // The second key is consulted only when the first is missing or empty. A value of nothing but
    // spaces counts as present, so it is not replaced by "nazwa_inne" and is trimmed to an empty
    // result, which callers treat as no name.
    Value value = meta.get_or(OPERAT_CUSTOM_CATEGORY_METADATA_KEY);
    if (!py::truthy(value)) {
        value = meta.get_or("nazwa_inne");
    }
    if (!py::truthy(value)) {
        return {};
    }
    return py::trimmed_text(Value(py::py_str(value)));
}

} // namespace

namespace detail {

// Strict reader of the metadata column. Null or empty metadata is a valid empty map, while broken
// JSON and JSON of another kind, such as "[1]", throw ValueError. Returning an empty map for those
// as well would let a caller that writes the result back wipe out whatever the column held. The ID
// serves only the error text and may be null.
Value operat_document_metadata_object(const Value& metadata_json, const Value& dokument_id) {
    if (!py::truthy(metadata_json)) {
        return Value::map();
    }
    const std::string suffix =
        dokument_id.is_none() ? std::string() : " dokumentu ID=" + py::py_str(dokument_id);
    Value parsed;
    try {
        parsed = json::parse(metadata_json.is_str() ? metadata_json.as_str()
                                                    : py::py_str(metadata_json));
    } catch (const kal::Error&) {
        throw ValueError("Uszkodzone metadane" + suffix + ".");
    }
    if (!parsed.is_map()) {
        throw ValueError("Nieprawidlowy format metadanych" + suffix + ".");
    }
    return parsed;
}

} // namespace detail

// Returns the project's documents with the newest creation date first; rows with equal dates have
// no fixed order between them. A project without documents gives an empty list.
std::vector<DocumentListRecord> pobierz_dokumenty_projektu(const Value& projekt_id) {
    std::vector<db::Expr> columns;
    for (const char* name : kListColumns) {
        columns.push_back(db::col(name));
    }
    db::DbSession session(detail::bound().database->engine);
    const auto rows = session.query_columns(db::OperatDokument::info(), columns)
                          .filter(db::col("projekt_id") == projekt_id)
                          .order_by(db::desc(db::col("data_utworzenia")))
                          .all();
    std::vector<DocumentListRecord> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        DocumentListRecord record;
        record.id = row[0].as_int();
        record.typ_dokumentu = row[1];
        record.nazwa = row[2];
        record.data_utworzenia = row[3];
        record.data_modyfikacji = row[4];
        record.kategoria_operatu = row[5];
        record.storage_type = row[6];
        record.plik_path = row[7];
        out.push_back(std::move(record));
    }
    return out;
}

// Maps document IDs to custom names for rows in category 20. Rows without a usable name are absent
// from the map, so a caller must expect missing IDs.
std::map<std::int64_t, std::string>
pobierz_wlasne_nazwy_kategorii_operatu(const Value& projekt_id) {
    std::vector<std::vector<Value>> rows;
    {
        // The inner block ends the session as soon as the rows are fetched; parsing works on the
        // values alone.
        db::DbSession session(detail::bound().database->engine);
        rows = session
                   .query_columns(db::OperatDokument::info(),
                                  {db::col("id"), db::col("metadane_json")})
                   .filter(db::col("projekt_id") == projekt_id)
                   .filter(db::col("kategoria_operatu") == Value(20))
                   .all();
    }
    std::map<std::int64_t, std::string> names;
    for (const auto& row : rows) {
        Value meta;
        try {
            meta = detail::operat_document_metadata_object(row[1], row[0]);
        } catch (const ValueError& damaged) {
            // This only reads, so one damaged row costs its own name and not the whole result. The
            // setter below lets the same error through, because it would write the metadata back.
            console::warning(std::string("[OPERAT] Pomijam wlasna nazwe kategorii: ") +
                             damaged.what());
            continue;
        }
        std::string name = custom_name_of(meta);
        if (!name.empty()) {
            names[row[0].as_int()] = std::move(name);
        }
    }
    return names;
}

// Sets or, with a null category, clears the category of all the given documents in one
// transaction, and returns how many rows were changed. It is all or nothing: a bad category, an
// unknown ID or damaged metadata throws before the commit.
std::int64_t ustaw_kategorie_dokumentow_operatu(const Value& dokument_ids, const Value& kategoria,
                                                const Value& nazwa_inne) {
    std::vector<std::int64_t> ids;
    if (dokument_ids.is_sequence() || dokument_ids.is_set()) {
        for (const Value& entry : dokument_ids) {
            const auto id = identifier_of(entry);
            // Entries that are no identifier are dropped silently and repeats are merged: 5, "5",
            // "x", 7 becomes 5, 7. The count returned at the end relies on the IDs being distinct.
            if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
                ids.push_back(*id);
            }
        }
    }
    // This comes before the category check, so a call without usable IDs returns 0 even if its
    // category is invalid.
    if (ids.empty()) {
        return 0;
    }
    Value category;
    if (!kategoria.is_none()) {
        std::optional<std::int64_t> number;
        try {
            number = py::py_int(kategoria);
        } catch (const kal::Error&) {
            number.reset();
        }
        // Allowed are 1 and 3 to 21; 2 is refused although it lies inside the range. Text that
        // cannot be converted ends in the same error.
        if (!number || *number == 2 || *number < 1 || *number > 21) {
            throw ValueError("Nieprawidlowy numer kategorii operatu.");
        }
        category = Value(*number);
    }
    const std::string name =
        py::truthy(nazwa_inne) ? py::trimmed_text(Value(py::py_str(nazwa_inne))) : std::string();
    // A null category compares unequal to 20, so clearing needs no name. For other categories, a
    // name passed in is ignored.
    const bool custom = category == Value(20);
    if (custom && name.empty()) {
        throw ValueError("Wpisz wlasna nazwe kategorii dokumentow.");
    }

    std::vector<Value> wanted;
    wanted.reserve(ids.size());
    for (const std::int64_t id : ids) {
        wanted.emplace_back(id);
    }
    db::DbSession session(detail::bound().database->engine);
    // Taken before the rows are read, so that reading the metadata, changing one key and writing
    // it back happens under one hold.
    const detail::WriterHold hold = detail::begin_writing(session);
    const auto rows = session.query<db::OperatDokument>()
                          .options(db::load_only(
                              {"id", "kategoria_operatu", "metadane_json", "data_modyfikacji"}))
                          .filter(db::in_(db::col("id"), wanted))
                          .all();
    // Every requested ID must have a row before the first one is changed. With 5, 7, 9 requested
    // and only 5 and 7 found, the error lists 9 and neither of the others is touched.
    std::vector<std::int64_t> missing;
    for (const std::int64_t id : ids) {
        const bool found =
            std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row->id() == id; });
        if (!found) {
            missing.push_back(id);
        }
    }
    if (!missing.empty()) {
        std::string listed;
        for (const std::int64_t id : missing) {
            listed += (listed.empty() ? "" : ", ") + std::to_string(id);
        }
        throw ValueError("Nie znaleziono dokumentow: " + listed + ".");
    }
    const DateTime now = detail::local_now();
    for (const auto& row : rows) {
        if (custom) {
            // Parsing the stored metadata first keeps its other keys. If it is damaged, the
            // exception leaves the loop before the commit, so changes set on earlier rows are not
            // committed. When the category is not 20, the metadata is left alone and may keep an
            // old custom name, which pobierz_wlasne_nazwy_kategorii_operatu does not read because
            // it selects category 20 only.
            Value meta = detail::operat_document_metadata_object(row->get_or("metadane_json"),
                                                                 Value(*row->id()));
            meta.set(OPERAT_CUSTOM_CATEGORY_METADATA_KEY, Value(name));
            row->set("metadane_json", Value(detail::dump_metadata(meta)));
        }
        row->set("kategoria_operatu", category);
        row->set("data_modyfikacji", Value(now));
    }
    session.commit();
    return static_cast<std::int64_t>(rows.size());
}

} // namespace kal::dossier_core
