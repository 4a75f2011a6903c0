// The mapping signature and the freshness of a stored mapping.

#include "dossier_core/sources/mapping_signature.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// A parcel id as a whole number: an int, a text of one, a number without
/// its fraction.
std::int64_t parcel_id(const Value& id) {
    try {
        if (id.is_number() || id.is_str()) {
            return py::py_int(id);
        }
    } catch (const ValueError&) {
    } catch (const OverflowError&) {
    }
    throw ValueError("Niepoprawny identyfikator dzialki w mapowaniu punktow: " + py::py_repr(id) +
                     ".");
}

bool effective_mode(const RecordRef& projekt, const Value& zrodlo_danych,
                    const Value& tryb_podzialu) {
    UstalTrybPodzialuMapowaniaPunktowOptions options;
    options.zrodlo_danych = py::text_or_empty(zrodlo_danych);
    options.tryb_podzialu = py::truthy(tryb_podzialu);
    return ustal_tryb_podzialu_mapowania_punktow(&projekt, options);
}

/// The project's texts the signature embeds, in the payload's key order.
constexpr std::string_view SIGNED_TEXTS[] = {"gml_przed_podzialem_data", "gml_stan_nowy_data",
                                             "mapowanie_dzialek_json", "txt_wspolrzedne_json"};

/// The canonical text of a payload written with its texts empty, and where
/// each signed text goes: the place of its closing quote.
struct SignedLayout {
    std::string text;
    std::array<std::size_t, std::size(SIGNED_TEXTS)> open{};
};

SignedLayout signed_layout(const Value& payload) {
    SignedLayout layout{detail::kanoniczny_json(payload)};
    std::size_t done = 0;
    for (std::size_t i = 0; i < std::size(SIGNED_TEXTS); ++i) {
        // The members are in key order, and a key's quotes stand bare only
        // as the payload's own: a text's quotes are escaped.
        const std::string member = "\"" + std::string(SIGNED_TEXTS[i]) + "\":\"\"";
        const std::size_t at = layout.text.find(member, done);
        if (at == std::string::npos) {
            throw RuntimeError("Podpis mapowania punktów: brak pola " +
                               std::string(SIGNED_TEXTS[i]));
        }
        layout.open[i] = done = at + member.size() - 1;
    }
    return layout;
}

/// The text between the first two signed texts (the first one's closing
/// quote to the second one's opening quote): the fingerprint of the file
/// before division, which the state kept after both texts stands for.
std::string_view between_lists(const SignedLayout& layout) {
    return std::string_view(layout.text).substr(layout.open[0], layout.open[1] - layout.open[0]);
}

/// Feeds the escaped form of the text `read` hands out in pieces to the
/// digest (without its quotes).
void feed_escaped(hash::Sha256Stream& digest,
                  const std::function<void(const std::function<void(std::string_view)>&)>& read) {
    std::string carried;
    std::string escaped;
    const auto feed = [&](std::string_view piece, bool last) {
        carried.append(piece);
        // A piece ends before an ASCII byte, so that no character is cut.
        std::size_t cut = carried.size();
        if (!last) {
            while (cut > 0 && static_cast<unsigned char>(carried[cut - 1]) >= 0x80) {
                --cut;
            }
        }
        escaped.clear();
        json::append_quoted(escaped, std::string_view(carried).substr(0, cut), false);
        digest.update(std::string_view(escaped).substr(1, escaped.size() - 2));
        carried.erase(0, cut);
    };
    read([&](std::string_view piece) { feed(piece, false); });
    feed({}, true);
}

constexpr std::string_view STATE_TABLE = "stan_projektu_podpis";

bool has_state_table(sqlite::Connection& connection) {
    return table_has_columns(connection, STATE_TABLE, {"projekt_id", "miedzy_listami", "stan"});
}

/// The digest's state kept after the project's two lists, when the row is a
/// database row that has read neither list itself, the project keeps one
/// and it was taken with the text between the lists the payload has now.
std::optional<hash::Sha256Stream> stored_lists_state(const RecordRef& projekt,
                                                     const SignedLayout& layout) {
    const db::Row* row = projekt.row();
    db::DbSession* session = row != nullptr ? db::object_session(*row) : nullptr;
    if (session == nullptr || !row->id() || row->table().table != "projekty") {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!row->deferred(SIGNED_TEXTS[i]) || row->table().find(SIGNED_TEXTS[i]) == nullptr) {
            return std::nullopt;
        }
    }
    sqlite::Connection& connection = session->connection();
    if (!has_state_table(connection)) {
        return std::nullopt;
    }
    auto kept = connection.prepare("SELECT \"miedzy_listami\", \"stan\" FROM \"" +
                                   std::string(STATE_TABLE) + "\" WHERE \"projekt_id\" = ?");
    kept.bind(1, sqlite::Param::of_int(*row->id()));
    if (!kept.step() || kept.column_bytes(0) != between_lists(layout)) {
        return std::nullopt;
    }
    return hash::Sha256Stream::resumed(kept.column_bytes(1));
}

} // namespace

namespace detail {

std::string kanoniczny_json(const Value& payload) {
    json::DumpOptions options;
    options.sort_keys = true;
    options.item_separator = ",";
    options.key_separator = ":";
    options.ensure_ascii = false;
    return json::dumps(payload, options);
}

Value mapowanie_punktow_payload(const RecordRef& projekt, const Value& lista_id_dzialek,
                                const Value& zrodlo_danych, const Value& tryb_podzialu,
                                bool with_texts) {
    const auto stored_text = [&](std::string_view column) {
        return Value(with_texts ? py::text_or_empty(projekt.get_or(column)) : std::string());
    };
    const bool tryb = effective_mode(projekt, zrodlo_danych, tryb_podzialu);
    std::vector<std::int64_t> ids;
    if (!lista_id_dzialek.is_none()) {
        if (!lista_id_dzialek.is_sequence() && !lista_id_dzialek.is_set()) {
            throw ValueError("Lista dzialek mapowania punktow nie jest lista (" +
                             py::rodzaj_wartosci(lista_id_dzialek) + ").");
        }
        for (const Value& id : lista_id_dzialek.elements()) {
            ids.push_back(parcel_id(id));
        }
    }
    std::sort(ids.begin(), ids.end());
    Value sorted = Value::list();
    for (const std::int64_t id : ids) {
        sorted.push_back(Value(id));
    }
    Value payload = Value::map();
    payload.set("wersja_mapowania", Value(WERSJA_MAPOWANIA_PUNKTOW));
    payload.set("lista_id_dzialek", std::move(sorted));
    payload.set("zrodlo_danych", Value(py::text_or_empty(zrodlo_danych)));
    payload.set("tryb_podzialu", Value(tryb));
    payload.set("gml_stan_nowy_data", stored_text("gml_stan_nowy_data"));
    payload.set("gml_przed_podzialem_data", stored_text("gml_przed_podzialem_data"));
    payload.set("gml_stan_nowy_source", odcisk_pliku_gml(projekt.get_or("gml_stan_nowy_path")));
    payload.set("gml_przed_podzialem_source",
                odcisk_pliku_gml(projekt.get_or("gml_przed_podzialem_path")));
    payload.set("txt_wspolrzedne_json", stored_text("txt_wspolrzedne_json"));
    payload.set("mapowanie_dzialek_json", stored_text("mapowanie_dzialek_json"));
    return payload;
}

std::string mapowanie_punktow_signature(const RecordRef& projekt, const Value& lista_id_dzialek,
                                        const Value& zrodlo_danych, const Value& tryb_podzialu) {
    // One file fingerprinted for both sources is read once.
    const FingerprintRun run;
    // The digest of the canonical payload, the project's texts fed to it a
    // piece at a time from the database: the payload is written with each
    // text empty, and each text's escaped form goes between its quotes.
    const SignedLayout layout = signed_layout(
        mapowanie_punktow_payload(projekt, lista_id_dzialek, zrodlo_danych, tryb_podzialu, false));
    hash::Sha256Stream digest;
    std::size_t done = 0;
    std::size_t next = 0;
    if (std::optional<hash::Sha256Stream> stored = stored_lists_state(projekt, layout)) {
        // The state after both lists, kept by the project for the text
        // between them that the payload has now.
        digest = std::move(*stored);
        done = layout.open[1];
        next = 2;
    }
    for (; next < std::size(SIGNED_TEXTS); ++next) {
        const std::size_t open = layout.open[next];
        digest.update(std::string_view(layout.text).substr(done, open - done));
        feed_escaped(digest, [&](const std::function<void(std::string_view)>& sink) {
            stream_column_text(projekt, SIGNED_TEXTS[next], sink);
        });
        done = open;
    }
    digest.update(std::string_view(layout.text).substr(done));
    return digest.hex();
}

} // namespace detail

void zapisz_stan_podpisu_mapowania(sqlite::Connection& connection, std::int64_t projekt_id) {
    const std::string table = "\"" + std::string(STATE_TABLE) + "\"";
    connection.exec("CREATE TABLE IF NOT EXISTS " + table +
                    " (\"projekt_id\" INTEGER PRIMARY KEY, \"miedzy_listami\" TEXT NOT NULL, "
                    "\"stan\" TEXT NOT NULL)");
    // Any write of either list, by this program or another, drops the
    // state, as do the insertion and the deletion of the project row.
    const std::string drop = "DELETE FROM " + table + " WHERE \"projekt_id\" = ";
    connection.exec(
        "CREATE TRIGGER IF NOT EXISTS \"stan_projektu_podpis_zapis\" AFTER UPDATE OF " +
        ("\"" + std::string(SIGNED_TEXTS[0]) + "\", \"" + std::string(SIGNED_TEXTS[1]) + "\"") +
        " ON \"projekty\" BEGIN " + drop + "OLD.\"id\"; END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_podpis_nowy_projekt\" AFTER "
                    "INSERT ON \"projekty\" BEGIN " +
                    drop + "NEW.\"id\"; END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_podpis_usuniety_projekt\" AFTER "
                    "DELETE ON \"projekty\" BEGIN " +
                    drop + "OLD.\"id\"; END");
    auto clear = connection.prepare(drop + "?");
    clear.bind(1, sqlite::Param::of_int(projekt_id));
    clear.step();

    auto row = connection.prepare(
        "SELECT typeof(\"gml_przed_podzialem_data\"), typeof(\"gml_stan_nowy_data\"), "
        "\"gml_przed_podzialem_path\", \"gml_stan_nowy_path\" FROM \"projekty\" WHERE \"id\" = ?");
    row.bind(1, sqlite::Param::of_int(projekt_id));
    if (!row.step()) {
        return;
    }
    const std::array<std::string, 2> types = {row.column_bytes(0), row.column_bytes(1)};
    for (const std::string& type : types) {
        if (type != "text" && type != "null") {
            // A list stored as another kind of value is signed as the row
            // reads it.
            return;
        }
    }
    Value paths = Value::map();
    for (const auto& [column, at] :
         {std::pair("gml_przed_podzialem_path", 2), std::pair("gml_stan_nowy_path", 3)}) {
        if (row.column_type(at) != sqlite::ColumnType::Null) {
            paths.set(column, Value(row.column_bytes(at)));
        }
    }
    const FingerprintRun run;
    const SignedLayout layout = signed_layout(detail::mapowanie_punktow_payload(
        RecordRef(paths), Value::list(), Value("gml"), Value(false), false));
    hash::Sha256Stream digest;
    std::size_t done = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        digest.update(std::string_view(layout.text).substr(done, layout.open[i] - done));
        if (types[i] == "text") {
            feed_escaped(digest, [&](const std::function<void(std::string_view)>& sink) {
                connection.read_blob_pieces("projekty", std::string(SIGNED_TEXTS[i]), projekt_id,
                                            std::size_t{1} << 20, sink);
            });
        }
        done = layout.open[i];
    }
    auto insert =
        connection.prepare("INSERT INTO " + table +
                           " (\"projekt_id\", \"miedzy_listami\", \"stan\") VALUES (?, ?, ?)");
    insert.bind(1, sqlite::Param::of_int(projekt_id));
    insert.bind(2, sqlite::Param::of_text(std::string(between_lists(layout))));
    insert.bind(3, sqlite::Param::of_text(digest.saved_state()));
    insert.step();
}

bool czy_mapowanie_punktow_aktualne(const RecordRef& projekt, const Value& mapowanie_dane) {
    if (!mapowanie_dane.is_map()) {
        return false;
    }
    const Value* wersja = mapowanie_dane.find("wersja_mapowania");
    if (wersja == nullptr || !py::py_eq(*wersja, Value(detail::WERSJA_MAPOWANIA_PUNKTOW))) {
        return false;
    }
    const std::string stored = py::text_or_empty(mapowanie_dane.get_or("source_signature"));
    if (stored.empty()) {
        return false;
    }
    const Value ids = py::truthy(mapowanie_dane.get_or("lista_id_dzialek"))
                          ? mapowanie_dane["lista_id_dzialek"]
                          : Value::list();
    const Value zrodlo = mapowanie_dane.get_or("zrodlo_danych", Value("gml"));
    const bool tryb = py::truthy(mapowanie_dane.get_or("tryb_podzialu", Value(false)));
    const bool effective = effective_mode(projekt, zrodlo, Value(tryb));
    if (effective != tryb) {
        return false;
    }
    return detail::mapowanie_punktow_signature(projekt, ids, zrodlo, Value(effective)) == stored;
}

} // namespace kal::dossier_core
