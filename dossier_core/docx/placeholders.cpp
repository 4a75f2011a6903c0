// The placeholder dictionary of the documentation templates.

#include "dossier_core/docx/placeholders.hpp"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The field's value when it is set and not empty (not absent, not "", not
/// zero), otherwise "".
Value field_or_empty(const RecordRef& record, std::string_view name) {
    Value value = record.get_or(name);
    if (!py::truthy(value)) {
        return Value("");
    }
    // A character no document may hold is left out, with a warning naming
    // the column it stood in.
    return value.is_str() ? Value(tekst_do_dokumentu(value.as_str(), opis_kolumny(record, name)))
                          : value;
}

/// The text form of a value ("" for null), trimmed.
std::string stripped_text_form(const Value& value) {
    return value.is_none() ? std::string() : text::py_strip(py::py_str(value));
}

/// What the placeholders read of the project's parcel list.
struct ParcelSummary {
    /// The trimmed numbers of the subject parcels, in stored order, repeats kept.
    std::vector<std::string> subject_numbers;
    /// The first non-empty address of a subject parcel.
    std::string subject_address;
    /// Whether the record has a parcel list at all.
    bool has_list = false;
};

void add_parcel(ParcelSummary& summary, const RecordRef& parcel) {
    if (!py::truthy(parcel.get_or("czy_przedmiotowa"))) {
        return;
    }
    const std::string number = stripped_text_form(parcel.get_or("numer_dzialki"));
    if (!number.empty()) {
        summary.subject_numbers.push_back(number);
    }
    if (summary.subject_address.empty()) {
        summary.subject_address = py::trimmed_text(parcel.get_or("adres"));
    }
}

ParcelSummary summarise_parcels(const RecordRef& projekt) {
    ParcelSummary summary;
    if (const auto* row = dynamic_cast<const db::Projekt*>(projekt.row())) {
        summary.has_list = true;
        // Kept for the project while a parcel read scope is open: a list of
        // the numbers, then the address.
        const Value kept =
            detail::scoped_project_value(projekt, "placeholders.parcel_summary", [&projekt]() {
                ParcelSummary made;
                if (const std::optional<std::vector<Value>> columns =
                        detail::project_parcel_subject_columns(projekt)) {
                    for (const Value& parcel : *columns) {
                        add_parcel(made, RecordRef(parcel));
                    }
                    Value numbers = Value::list();
                    for (const std::string& number : made.subject_numbers) {
                        numbers.push_back(Value(number));
                    }
                    return Value::list({numbers, Value(made.subject_address)});
                }
                return Value();
            });
        if (!kept.is_none()) {
            for (const Value& number : kept.at(0).elements()) {
                summary.subject_numbers.push_back(number.as_str());
            }
            summary.subject_address = kept.at(1).as_str();
            return summary;
        }
        for (const std::shared_ptr<db::Dzialka>& parcel : row->dzialki()) {
            add_parcel(summary, RecordRef(*parcel));
        }
        return summary;
    }
    const std::optional<Value> parcels = projekt.get("dzialki");
    if (!parcels) {
        return summary;
    }
    summary.has_list = true;
    if (parcels->is_sequence()) {
        for (const Value& parcel : parcels->elements()) {
            add_parcel(summary, RecordRef(parcel));
        }
    }
    return summary;
}

/// The map-sheet designation, or "" when `sheet_index` is missing, gives
/// nothing or fails (the failure is printed, the map is built all the same).
Value map_sheet(const RecordRef& projekt) {
    try {
        const Value designation = detail::map_sheet_designation(projekt);
        return py::truthy(designation) ? designation : Value("");
    } catch (const Error& error) {
        console::warning(std::string("[OPERAT] Błąd obliczania godła: ") + error.what());
    } catch (const std::exception& error) {
        console::warning(std::string("[OPERAT] Błąd obliczania godła: ") + error.what());
    }
    return Value("");
}

/// The precinct number: the written `zgl_id_obreb`, else the number after
/// the first point of the precinct code; "" when it merely repeats the
/// precinct's written name.
std::string precinct_number(const RecordRef& projekt, const Value& kod_obrebu) {
    std::string number = py::trimmed_text(projekt.get_or("zgl_id_obreb"));
    const std::string code = py::text_or_empty(kod_obrebu);
    if (number.empty() && !code.empty()) {
        // A code without a point carries no precinct number.
        const std::size_t point = code.find('.');
        number = point == std::string::npos ? std::string() : code.substr(point + 1);
    }
    if (!number.empty() &&
        text::casefold(number) == text::casefold(py::trimmed_text(projekt.get_or("zgl_obreb")))) {
        number.clear();
    }
    return number;
}

} // namespace

PlaceholderMap mapuj_zmienne_projektu(const RecordRef& projekt,
                                      const MapujZmienneProjektuOptions& options) {
    const host::teryt::Api& teryt = *detail::bound().teryt;

    // 1. The location, strictly (the first failure ends the call) or leniently.
    LokalizacjaProjektu lokalizacja;
    if (options.strict_location) {
        lokalizacja.gmina = detail::nazwa_gminy_z_projektu(projekt);
        lokalizacja.jednostka = detail::nazwa_jednostki_ewidencyjnej_z_projektu(projekt);
        lokalizacja.identyfikator = detail::identyfikator_lokalizacji_projektu(projekt);
        lokalizacja.obreb = teryt.formalna_nazwa_obrebu(projekt.get_or("zgl_obreb", Value("")), {},
                                                        lokalizacja.identyfikator);
    } else {
        std::vector<std::string> dropped;
        lokalizacja = detail::lokalizacja_wpisana_w_projekcie(
            projekt, options.ostrzezenia != nullptr ? *options.ostrzezenia : dropped);
    }
    // 2. The district, on both roads.
    const Value powiat = teryt.nazwa_powiatu_do_dokumentu(projekt.get_or("zgl_powiat"));

    const Value id = projekt.get_or("id");
    const Value numer_zgloszenia = field_or_empty(projekt, "numer_zgloszenia");
    const Value nazwa_pracy = field_or_empty(projekt, "nazwa_pracy");
    const Value zgl_data = projekt.get_or("zgl_data");
    const Value data_rozpoczecia(py::truthy(zgl_data)
                                     ? sformatowana_data_pola(projekt, "zgl_data", zgl_data)
                                     : std::string());
    const Value cel = field_or_empty(projekt, "zgl_cel");
    const Value cel2 = field_or_empty(projekt, "zgl_cel2");
    const Value wykonawca_nazwa = field_or_empty(projekt, "zgl_wykonawca_nazwa");
    const Value wykonawca_adres = field_or_empty(projekt, "zgl_wykonawca_adres");
    const Value wykonawca_id = field_or_empty(projekt, "zgl_wykonawca_id");
    const Value kierownik = field_or_empty(projekt, "zgl_kierownik");
    const Value nr_upr = field_or_empty(projekt, "kierownik_nr_upr");
    const Value wojewodztwo = field_or_empty(projekt, "zgl_wojewodztwo");
    const Value ksiega_robot = field_or_empty(projekt, "ksiega_robot");

    // 4. The subject parcels, in the record's order.
    const ParcelSummary parcels = summarise_parcels(projekt);
    const std::string przedmiotowe = text::join(parcels.subject_numbers, ", ");
    // 5.-7. Coordinate system, map sheet, survey date.
    const Value uklad(detail::epsg_na_uklad_wspolrzednych(projekt.get_or("epsg_kod")));
    const Value godlo = map_sheet(projekt);
    std::string data_pomiaru;
    if (projekt.has("data_pomiaru")) {
        const Value stored = projekt.get_or("data_pomiaru");
        if (py::truthy(stored)) {
            data_pomiaru = sformatowana_data_pola(projekt, "data_pomiaru", stored);
        }
    }
    // 8. The precinct number; the code is asked whether or not one is written.
    const Value id_obreb(
        precinct_number(projekt, teryt.kod_obrebu_z_teryt(lokalizacja.identyfikator)));
    // 9.-10. The address (a subject parcel's own wins) and the sketch's object.
    std::string adres = py::trimmed_text(projekt.get_or("adres_dzialki"));
    if (parcels.has_list && !parcels.subject_address.empty()) {
        adres = parcels.subject_address;
    }
    std::vector<std::string> szkic_parts;
    if (!adres.empty()) {
        szkic_parts.push_back(text::py_rstrip(adres, " ,;"));
    }
    if (!przedmiotowe.empty()) {
        szkic_parts.push_back("dz. " + przedmiotowe);
    }
    const Value szkic(text::join(szkic_parts, ", "));
    // 11. The unit code, as returned.
    const Value kod_jednostki = teryt.kod_jednostki_z_teryt(lokalizacja.identyfikator);

    const Value dzialki_tekst(przedmiotowe);
    const Value data_pomiaru_tekst(data_pomiaru);
    const Value adres_tekst(adres);

    PlaceholderMap map = Value::map();
    const auto put = [&map](std::initializer_list<const char*> keys, const Value& value) {
        for (const char* key : keys) {
            map.set(key, value);
        }
    };
    // The insertion order is the replacement order: every double-brace key
    // comes before the single-brace key whose text it contains.
    put({"{PROJEKT_ID}", "projekt_id"}, id);
    put({"{NR_ID_ZGLOSZENIA}"}, numer_zgloszenia);
    put({"{NAZWA_PRACY}"}, nazwa_pracy);
    put({"{DATA_ROZPOCZECIA_PRAC}"}, data_rozpoczecia);
    put({"{CEL_PRACY}"}, cel);
    put({"{CEL_PRACY2}", "{Cel_Pracy2}"}, cel2);
    put({"{FIRMA}"}, wykonawca_nazwa);
    put({"{ADRES_FIRMY}"}, wykonawca_adres);
    put({"{NIP_FIRMY}"}, wykonawca_id);
    put({"{KIEROWNIK_PRAC}"}, kierownik);
    put({"{NR_UPRAWNIEN_KIEROWNIKA}"}, nr_upr);
    put({"{WOJEWODZTWO}"}, wojewodztwo);
    put({"{POWIAT}"}, powiat);
    put({"{GMINA}"}, lokalizacja.gmina);
    put({"{OBREB}"}, lokalizacja.obreb);
    // Each date key asks for the document date anew.
    for (const char* key :
         {"{DATA_DZIS}", "{DATA_DZISIEJSZA}", "{{data_dzisiejsza}}", "{data_dzisiejsza}",
          "{{ data_dzisiejsza }}", "{DATA_ZAKONCZENIA_PRAC}"}) {
        map.set(key, Value(data_dokumentu()));
    }
    put({"{ZGL_WOJEWODZTWO}"}, wojewodztwo);
    put({"{ZGL_POWIAT}"}, powiat);
    put({"{ZGL_JEDNOSTKA}"}, lokalizacja.jednostka);
    put({"{ZGL_OBREB}"}, lokalizacja.obreb);
    put({"{ZGL_KIEROWNIK}"}, kierownik);
    put({"{KIEROWNIK_NR_UPR}"}, nr_upr);
    put({"{ZGL_WYKONAWCA_NAZWA}"}, wykonawca_nazwa);
    put({"{ZGL_WYKONAWCA_ADRES}"}, wykonawca_adres);
    put({"{ZGL_WYKONAWCA_ID}"}, wykonawca_id);
    put({"{{ wykonawca_adres }}", "{{wykonawca_adres}}"}, wykonawca_adres);
    put({"{{ wykonawca_nazwa }}", "{{wykonawca_nazwa}}"}, wykonawca_nazwa);
    put({"{{ wykonawca_nip }}", "{{wykonawca_nip}}"}, wykonawca_id);
    put({"{{ id_zgloszenia }}", "{{id_zgloszenia}}"}, numer_zgloszenia);
    put({"{{ kierownik }}", "{{kierownik}}"}, kierownik);
    put({"{{ nr_uprawnien }}", "{{nr_uprawnien}}", "{{nr_uprawnien }}"}, nr_upr);
    put({"{{ ksiega_robot }}", "{{ksiega_robot}}"}, ksiega_robot);
    put({"{DZIALKI_PRZEDMIOTOWE}"}, dzialki_tekst);
    put({"{UKLAD_WSPOLRZEDNYCH}", "{{uklad_wspolrzednych}}", "{{ uklad_wspolrzednych }}"}, uklad);
    put({"{GODLO_MAPY}", "{{godlo_mapy}}", "{{ godlo_mapy }}"}, godlo);
    put({"{DATA_POMIARU}", "{{data_pomiaru}}", "{{ data_pomiaru }}"}, data_pomiaru_tekst);
    put({"{wojewodztwo}"}, wojewodztwo);
    put({"{gmina}"}, lokalizacja.gmina);
    put({"{data_pomiaru}"}, data_pomiaru_tekst);
    put({"{Cel_pracy}"}, cel);
    put({"{wykonawca_nazwa}"}, wykonawca_nazwa);
    put({"{wykonawca_adres}"}, wykonawca_adres);
    put({"{wykonawca_nip}"}, wykonawca_id);
    put({"{ksiega_robot}"}, ksiega_robot);
    put({"{ID_OBREB}"}, id_obreb);
    put({"{adres_dzialki}", "{{ adres_dzialki }}"}, adres_tekst);
    put({"{SZKIC_OBIEKT}", "{{ szkic_obiekt }}"}, szkic);
    put({"{kierownik}"}, kierownik);
    put({"{nr_uprawnien}"}, nr_upr);
    put({"{ID_JEDNOSTKI_EWIDENCYJNEJ}"}, kod_jednostki);
    return map;
}

} // namespace kal::dossier_core
