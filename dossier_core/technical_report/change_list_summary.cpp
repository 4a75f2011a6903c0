// The change-list passage of the technical report: one line for every list
// of changes made for the project, named after the parcel or the building
// as far as the list's metadata and the project database tell.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/identifiers.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/report_text_utils.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;
using Dokumenty = std::vector<std::shared_ptr<db::OperatDokument>>;
using Dzialki = std::vector<std::shared_ptr<db::Dzialka>>;

constexpr const char* LINIA_PUNKTOW =
    "- Sporządzono wykaz zmian danych ewidencyjnych punktów granicznych dla działki ";
constexpr const char* LINIA_DZIALKI = "- Sporządzono wykaz zmian danych ewidencyjnych dla działki ";
constexpr const char* LINIA_DZIALEK = "- Sporządzono wykaz zmian danych ewidencyjnych dla działek ";
constexpr const char* LINIA_NOWEGO_BUDYNKU =
    "- Sporządzono wykaz zmian danych ewidencyjnych dla nowego budynku";
constexpr const char* LINIA_BUDYNKU_Z_ID =
    "- Sporządzono wykaz zmian danych ewidencyjnych budynku ";
constexpr const char* LINIA_BUDYNKU = "- Sporządzono wykaz zmian danych ewidencyjnych dla budynku";

/// The text form of a value: absent and null give the empty text, a text
/// stays as it is, anything else as Python prints it.
std::string tekst(const Value* value) {
    if (value == nullptr || value->is_none()) {
        return {};
    }
    return value->is_str() ? value->as_str() : py::py_str(*value);
}

std::string tekst(const Value& record, std::string_view key) {
    return record.is_map() ? tekst(record.find(key)) : std::string();
}

std::string tekst(const RecordRef& record, std::string_view key) {
    const std::optional<Value> value = record.get(key);
    return value.has_value() ? tekst(&*value) : std::string();
}

/// The metadata of a document as a map; null when its text is empty, is no
/// JSON or is JSON other than an object.  Nothing is reported.
Value metadane(const RecordRef& dokument) {
    const std::string text = tekst(dokument, "metadane_json");
    if (text.empty()) {
        return Value();
    }
    try {
        Value parsed = json::parse(text);
        return parsed.is_map() ? parsed : Value();
    } catch (const JsonDecodeError&) {
        return Value();
    }
}

/// The first subject parcel's number, or the empty text without one.
std::string pierwsza_przedmiotowa(const Dzialki& dzialki_przedmiotowe) {
    return tekst(RecordRef(*dzialki_przedmiotowe.front()), "numer_dzialki");
}

/// The ids of a metadata list value: its elements; a missing, null or empty
/// value gives none.  Another kind of value is refused.
std::vector<Value> lista_id(const Value& meta, std::string_view key) {
    const Value* value = meta.is_map() ? meta.find(key) : nullptr;
    if (value == nullptr || !py::truthy(*value)) {
        return {};
    }
    if (!value->is_sequence()) {
        throw TypeError("Wartość '" + std::string(key) + "' w metadanych WZDE nie jest listą (" +
                        py::rodzaj_wartosci(*value) + ")");
    }
    return value->elements();
}

std::string tekst_dzialek(const std::vector<std::string>& numery) {
    if (numery.empty()) {
        return {};
    }
    if (numery.size() == 1) {
        return " na działce " + numery.front();
    }
    std::string out = " na działkach ";
    for (std::size_t i = 0; i < numery.size(); ++i) {
        out += (i == 0 ? "" : ", ") + numery[i];
    }
    return out;
}

std::string linia_punktow(const RecordRef& dokument, const Dzialki& dzialki_przedmiotowe) {
    std::string numer;
    const Value meta = metadane(dokument);
    if (meta.is_map()) {
        numer = tekst(meta, "dzialka_numer");
    }
    if (numer.empty() && !dzialki_przedmiotowe.empty()) {
        numer = pierwsza_przedmiotowa(dzialki_przedmiotowe);
    }
    return LINIA_PUNKTOW + numer;
}

/// The line of a parcel list: the numbers of the parcels its `dzialki_id`
/// names (ids without a row or a number skipped), else its `dzialka_numer`,
/// else the first subject parcel's.
std::string linia_dzialki(db::DbSession& session, const Value& projekt_id,
                          const RecordRef& dokument, const Dzialki& dzialki_przedmiotowe) {
    std::string numer;
    std::vector<Value> ids;
    const Value meta = metadane(dokument);
    if (meta.is_map()) {
        numer = tekst(meta, "dzialka_numer");
        const Value* value = meta.find("dzialki_id");
        if (value != nullptr && value->is_sequence()) {
            ids = value->elements();
        }
    }
    std::vector<std::string> numery;
    for (const Value& id : ids) {
        const auto row = dzialka_projektu(session, id, projekt_id);
        if (row != nullptr) {
            const Value wartosc = row->get_or("numer_dzialki");
            if (std::string n = tekst(&wartosc); !n.empty()) {
                numery.push_back(std::move(n));
            }
        }
    }
    if (numery.size() > 1) {
        std::string out = LINIA_DZIALEK;
        for (std::size_t i = 0; i < numery.size(); ++i) {
            out += (i == 0 ? "" : ", ") + numery[i];
        }
        return out;
    }
    if (numery.size() == 1) {
        numer = numery.front();
    }
    if (numer.empty() && !dzialki_przedmiotowe.empty()) {
        numer = pierwsza_przedmiotowa(dzialki_przedmiotowe);
    }
    return LINIA_DZIALKI + numer;
}

/// What a building list's metadata and the database tell of its building.
struct Budynek {
    std::string identyfikator;
    std::string typ;
    std::vector<std::string> dzialki;
};

/// The numbers of the new-state parcels the gml:ids name (a text is one
/// gml:id), in their order, each once; a gml:id no new-state parcel
/// answers is passed over.  TypeError for a parcel list that is no list.
std::vector<std::string> numery_dzialek_stanu_nowego(const db::Projekt& projekt,
                                                     const Value& gml_ids) {
    const ValueList refs = gml_ids.is_sequence() ? gml_ids.elements()
                           : py::truthy(gml_ids) ? ValueList{gml_ids}
                                                 : ValueList{};
    const Value zapis = projekt.get_or("gml_stan_nowy_data");
    const std::string text = tekst(&zapis);
    if (refs.empty() || text.empty()) {
        return {};
    }
    const Value dzialki = json_column_text(RecordRef(projekt), "gml_stan_nowy_data", text);
    if (!py::truthy(dzialki)) {
        return {};
    }
    if (!dzialki.is_sequence()) {
        throw TypeError("Działki stanu nowego projektu nie są listą (" +
                        py::rodzaj_wartosci(dzialki) + ")");
    }
    // The parcel of the very gml:id first, then one the reference names
    // otherwise (its full identifier, say).
    const auto ta_sama = [](const Value& dzialka, const std::string& gml_id) {
        for (const char* key : {"gml_id", "_gml_id"}) {
            const Value* value = dzialka.is_map() ? dzialka.find(key) : nullptr;
            if (value != nullptr && value->is_str() && !gml_id.empty() &&
                text::py_lstrip(value->as_str(), "#") == gml_id) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> numery;
    for (const Value& ref : refs) {
        const std::string gml_id = text::py_lstrip(py::trimmed_text(ref), "#");
        const Value* znaleziona = nullptr;
        for (const Value& dzialka : dzialki.elements()) {
            if (ta_sama(dzialka, gml_id)) {
                znaleziona = &dzialka;
                break;
            }
        }
        for (const Value& dzialka : dzialki.elements()) {
            if (znaleziona == nullptr && parcel_matches_reference(dzialka, ref)) {
                znaleziona = &dzialka;
            }
        }
        const std::string numer =
            znaleziona != nullptr ? py::trimmed_text(znaleziona->get_or("nr")) : std::string();
        if (!numer.empty() && std::find(numery.begin(), numery.end(), numer) == numery.end()) {
            numery.push_back(numer);
        }
    }
    return numery;
}

/// The identification of a building list; a failure leaves what was found
/// before it in `out` and reaches the caller.
void identyfikuj_budynek(db::DbSession& session, const Value& projekt_id, const Value& meta,
                         const std::shared_ptr<db::Projekt>& projekt, Budynek& out) {
    out.identyfikator = text::py_strip(tekst(meta, "identyfikator_budynku"));
    if (out.identyfikator.empty()) {
        const Value id_budynku = meta.get_or("id_budynku");
        if (wyglada_na_id_budynku(id_budynku)) {
            out.identyfikator = text::py_strip(tekst(&id_budynku));
        }
    }
    out.typ = tekst(meta, "typ");
    out.dzialki = numery_dzialek_z_metadanych_wzde(meta);

    const std::vector<Value> budynki_id = lista_id(meta, "budynki_id");
    if (!budynki_id.empty() && (out.identyfikator.empty() || out.dzialki.empty())) {
        const auto row = budynek_projektu(session, budynki_id.front(), projekt_id);
        if (row != nullptr) {
            if (out.identyfikator.empty()) {
                const Value identyfikator = row->get_or("identyfikator_budynku");
                out.identyfikator = tekst(&identyfikator);
            }
            const Value dzialka_id = row->get_or("dzialka_id");
            if (out.dzialki.empty() && !dzialka_id.is_none()) {
                const auto dzialka = dzialka_projektu(session, dzialka_id, projekt_id);
                if (dzialka != nullptr) {
                    const Value numer = dzialka->get_or("numer_dzialki");
                    if (!tekst(&numer).empty()) {
                        out.dzialki = {tekst(&numer)};
                    }
                }
            }
        }
    }

    const std::string id_stanu_nowego = tekst(meta, "budynki_id_str");
    if (!id_stanu_nowego.empty() && out.identyfikator.empty()) {
        out.identyfikator = id_stanu_nowego;
    }
    if (id_stanu_nowego.empty() || !out.dzialki.empty() || projekt == nullptr) {
        return;
    }
    const Value zapis = projekt->get_or("gml_stan_nowy_buildings");
    const std::string text = tekst(&zapis);
    if (text.empty()) {
        return;
    }
    const Value budynki = json_column_text(RecordRef(*projekt), "gml_stan_nowy_buildings", text);
    if (!py::truthy(budynki)) {
        return;
    }
    if (!budynki.is_sequence()) {
        throw TypeError("Budynki stanu nowego projektu nie są listą (" +
                        py::rodzaj_wartosci(budynki) + ")");
    }
    for (const Value& wpis : budynki.elements()) {
        if (!wpis.is_map()) {
            throw TypeError("Budynek stanu nowego projektu nie jest obiektem (" +
                            py::rodzaj_wartosci(wpis) + ")");
        }
        if (tekst(wpis, "id") == id_stanu_nowego) {
            const Value dzialki_ids = wpis.get_or("dzialki_ids");
            out.dzialki = numery_dzialek(py::truthy(dzialki_ids) ? dzialki_ids : Value::list());
            if (out.dzialki.empty()) {
                out.dzialki = numery_dzialek_stanu_nowego(*projekt, wpis.get_or("dzialki_gml_ids"));
            }
            return;
        }
    }
}

/// The building of a building list as far as its metadata and the project
/// tell (the project's new state read only where it is given); a failure is
/// printed and leaves what was found before it.  An undisclosed building
/// has no identifier.
Budynek budynek_wykazu(db::DbSession& session, const Value& projekt_id, Value meta,
                       const std::shared_ptr<db::Projekt>& projekt) {
    if (!py::truthy(meta) || !meta.is_map()) {
        meta = Value::map();
    }
    Budynek budynek;
    try {
        identyfikuj_budynek(session, projekt_id, meta, projekt, budynek);
    } catch (const Error& e) {
        console::warning(std::string("[SPRAWOZDANIE] Blad odczytu metadanych WZDE budynku: ") +
                         e.what());
    } catch (const std::exception& e) {
        console::warning(std::string("[SPRAWOZDANIE] Blad odczytu metadanych WZDE budynku: ") +
                         e.what());
    }
    if (tekst(meta, "wzde_stan") == "nieujawniony") {
        budynek.identyfikator.clear();
    }
    return budynek;
}

std::string linia_budynku(db::DbSession& session, const Value& projekt_id,
                          const RecordRef& dokument, const std::shared_ptr<db::Projekt>& projekt) {
    const Budynek budynek = budynek_wykazu(session, projekt_id, metadane(dokument), projekt);
    const bool nowy = budynek.typ == "nowy" || budynek.typ == "reczny" ||
                      (!budynek.identyfikator.empty() &&
                       text::lower(budynek.identyfikator).find("auto") != std::string::npos);
    if (budynek.dzialki.empty()) {
        std::string nazwa = tekst(dokument, "nazwa");
        if (nazwa.empty()) {
            nazwa =
                budynek.identyfikator.empty() ? std::string("bez nazwy") : budynek.identyfikator;
        }
        ostrzezenia_sprawozdania().push_back("WZDE budynku (" + nazwa +
                                             "): brak działki budynku w metadanych dokumentu - w "
                                             "sprawozdaniu nie podano numeru działki (nie użyto "
                                             "działki przedmiotowej).");
    }
    const std::string dzialki = tekst_dzialek(budynek.dzialki);
    if (nowy) {
        return LINIA_NOWEGO_BUDYNKU + dzialki;
    }
    if (!budynek.identyfikator.empty()) {
        return LINIA_BUDYNKU_Z_ID + budynek.identyfikator + dzialki;
    }
    return LINIA_BUDYNKU + dzialki;
}

bool ma_typ(const db::OperatDokument& dokument, std::string_view typ) {
    const std::optional<Value> value = dokument.get("typ_dokumentu");
    return value.has_value() && value->is_str() && value->as_str() == typ;
}

} // namespace

std::string identyfikator_budynku_wykazu(db::DbSession& session, const Value& projekt_id,
                                         const Value& metadane) {
    return budynek_wykazu(session, projekt_id, metadane, nullptr).identyfikator;
}

std::string zbuduj_tekst_wykazow(db::DbSession& session, const Value& projekt_id,
                                 const Dokumenty& dokumenty, const Dzialki& dzialki_przedmiotowe) {
    std::vector<std::string> linie;
    for (const auto& dokument : dokumenty) {
        if (ma_typ(*dokument, "wzde_punkt")) {
            linie.push_back(linia_punktow(*dokument, dzialki_przedmiotowe));
        }
    }
    for (const auto& dokument : dokumenty) {
        if (ma_typ(*dokument, "wzde_dzialka")) {
            linie.push_back(linia_dzialki(session, projekt_id, *dokument, dzialki_przedmiotowe));
        }
    }
    bool przeczytano_projekt = false;
    std::shared_ptr<db::Projekt> projekt;
    for (const auto& dokument : dokumenty) {
        if (!ma_typ(*dokument, "wzde_budynek")) {
            continue;
        }
        if (!przeczytano_projekt) {
            projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
            przeczytano_projekt = true;
        }
        linie.push_back(linia_budynku(session, projekt_id, *dokument, projekt));
    }
    std::string out;
    for (std::size_t i = 0; i < linie.size(); ++i) {
        out += (i == 0 ? "" : "\n") + linie[i];
    }
    return out;
}

} // namespace kal::dossier_core::detail
