// The mapping signature and the freshness of a stored mapping.

#include "dossier_core/sources/mapping_signature.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core {

namespace {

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
    // The digest of the canonical payload, the project's texts fed to it a
    // piece at a time from the database: the payload is written with each
    // text empty, and each text's escaped form goes between its quotes.
    Value payload =
        mapowanie_punktow_payload(projekt, lista_id_dzialek, zrodlo_danych, tryb_podzialu, false);
    const std::string text = kanoniczny_json(payload);
    hash::Sha256Stream digest;
    std::size_t done = 0;
    for (const std::string_view column : SIGNED_TEXTS) {
        // The members are in key order, and a key's quotes stand bare only
        // as the payload's own: a text's quotes are escaped.
        const std::string member = "\"" + std::string(column) + "\":\"\"";
        const std::size_t at = text.find(member, done);
        if (at == std::string::npos) {
            throw RuntimeError("Podpis mapowania punktów: brak pola " + std::string(column));
        }
        const std::size_t open = at + member.size() - 1;
        digest.update(std::string_view(text).substr(done, open - done));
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
        stream_column_text(projekt, column, [&](std::string_view piece) { feed(piece, false); });
        feed({}, true);
        done = open;
    }
    digest.update(std::string_view(text).substr(done));
    return digest.hex();
}

} // namespace detail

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
