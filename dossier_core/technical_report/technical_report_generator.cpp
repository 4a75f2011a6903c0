// The technical report generator: the project, its subject parcels and
// documents read in one session, the texts prepared and the template filled.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// The blob columns of a document, which the report never reads.
const db::LoadOptions& bez_tresci_dokumentow() {
    // A function-local static is built on the first call and shared afterwards, so callers may
    // keep the returned reference. Naming these columns keeps the document query from pulling
    // whole file contents for rows whose type, name and metadata are all the report works with.
    static const db::LoadOptions options{{},
                                         {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"}};
    return options;
}

/// The value of a key the report needs; KeyError naming it when missing.
const Value& wymagany_klucz(const Value& dane, const char* key) {
    // Tested before the lookup so that a missing key becomes a KeyError carrying the key in
    // Python's quoted form, e.g. 'pliki_bazy'. A key that is present with a null value passes here
    // and is judged by the caller.
    if (!dane.contains(key)) {
        throw KeyError(py::py_repr(Value(std::string(key))));
    }
    return dane[key];
}

/// The control-measurement sentence and its detail record, by "typ_pomiaru".
std::pair<std::string, Value> zdanie_kontrolne(const Value& dane, const KrokiSprawozdania& kroki,
                                               std::vector<std::string>& ostrzezenia) {
    const Value& typ = wymagany_klucz(dane, "typ_pomiaru");
    // The kind is compared exactly, case included, and is_str() comes first because the value may
    // be a number or null. The general sentence has no measured point behind it, so its record
    // stays null.
    if (typ.is_str() && typ.as_str() == "ogolne") {
        return {std::string(ZDANIE_OGOLNE_POMIARU_KONTROLNEGO), Value()};
    }
    if (typ.is_str() && typ.as_str() == "osnowa") {
        const Value nr = dane.get_or("nr_punktu_osnowy");
        // A missing number does not stop the report: the warning is recorded and the sentence is
        // still requested with the value as it stands.
        if (py::trimmed_text(nr).empty()) {
            ostrzezenia.emplace_back(
                "Pomiar kontrolny na punkcie osnowy: brak numeru punktu osnowy.");
        }
        // Height counts as missing only when the key is present and null. Without the key, bez_h
        // is false, no warning is given and the sentence is requested with its height part.
        const bool bez_h = dane.contains("h_punktu_osnowy") && dane["h_punktu_osnowy"].is_none();
        if (bez_h) {
            ostrzezenia.push_back(
                "Punkt osnowy " + tekst_wartosci(nr) +
                " bez wysokości H - w zdaniu o pomiarze kontrolnym pominięto dh; potwierdź H "
                "z opisu topograficznego.");
        }
        return {kroki.zdanie_osnowy(nr, bez_h), Value()};
    }
    // Any other kind of survey ("GNSS RTN", "Ogolne") is a detail's or a
    // boundary point's, and the report says it took it so.
    if (!typ.is_str() || typ.as_str() != "szczegol") {
        ostrzezenia.push_back("typ_pomiaru \u201e" +
                              (typ.is_str() ? typ.as_str() : py::py_str(typ)) +
                              "\u201d to nie ogolne ani osnowa: użyto zdania o pomiarze "
                              "kontrolnym szczegółu");
    }
    // The step receives the same warning list, so its own warnings follow the one added above. For
    // "GNSS RTN" the list gets the remark on the kind first, then whatever the detail sentence
    // adds.
    return kroki.zdanie_szczegolu(dane, ostrzezenia);
}

/// The number of subject parcels the report data give, as an integer;
/// ValueError naming the key and the value when it is none.
std::int64_t liczba_przedmiotowych(const Value& liczba) {
    // One builder for the three conversion failures: unreadable text, a wrong type and a number
    // too large to convert. The caller thus sees a single ValueError quoting the key and the
    // value; other exceptions pass through unchanged.
    const auto no_integer = [&] {
        return ValueError("Dane sprawozdania: liczba działek przedmiotowych " +
                          klucz_i_wartosc("liczba_przedmiotowych", liczba) +
                          " nie jest liczbą całkowitą.");
    };
    try {
        return py::py_int(liczba);
    } catch (const ValueError&) {
        throw no_integer();
    } catch (const TypeError&) {
        throw no_integer();
    } catch (const OverflowError&) {
        throw no_integer();
    }
}

/// The names of the loaded files, one a line; ValueError naming the key
/// when the value is no list.
std::string pliki_bazy(const Value& dane) {
    const Value& pliki = wymagany_klucz(dane, "pliki_bazy");
    if (!pliki.is_sequence()) {
        throw ValueError("Dane sprawozdania: nazwy wczytanych plików " +
                         klucz_i_wartosc("pliki_bazy", pliki) +
                         " muszą być listą tekstów, np. \"pliki_bazy\":[\"dane.gml\"].");
    }
    std::string out;
    // A flag is used rather than a test for empty output, because an empty first name still needs
    // its separator: ["", "b.txt"] gives a blank line and then b.txt. An empty list gives the
    // empty text.
    bool first = true;
    for (const Value& item : pliki.elements()) {
        out += (first ? "" : "\n") + (item.is_str() ? item.as_str() : py::py_str(item));
        first = false;
    }
    return out;
}

} // namespace

// Works in three stages: cheap input checks, then database reads and the preparation of all texts,
// then edits to the opened template. Nothing is written into the document until the texts exist,
// so bad input fails before the template is read. The order of the checks decides which error the
// host sees when several apply, so moving a step changes behaviour.
std::string generuj_sprawozdanie(const Value& projekt_id, const Value& dane,
                                 const KrokiSprawozdania& kroki) {
    // This is the shared module list, not a copy. Clearing it first drops the previous run's
    // warnings, and those added before an exception remain there for the host to fetch.
    std::vector<std::string>& ostrzezenia = module_state().ostrzezenia_sprawozdania;
    ostrzezenia.clear();
    const Value data_zakonczenia = normalizuj_date_zakonczenia(dane.get_or("data_zakonczenia"));
    const std::string opis_prac = tekst_do_dokumentu(py::trimmed_text(dane.get_or("opis_prac")),
                                                     "dane sprawozdania, pole opis_prac");

    const std::filesystem::path path = SZABLONY_DIR() / SZABLON_SPRAWOZDANIA;
    std::error_code error;
    // The error_code overload does not throw; a path whose state cannot be read yields false and
    // is reported as a missing template too.
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("Nie znaleziono szablonu sprawozdania: " + path.string());
    }

    // The session is owned here until the function returns, because the change-list step further
    // down still queries through it. Its destructor also runs when an exception leaves the
    // function.
    const std::unique_ptr<db::DbSession> sesja = otworz_sesje_bazy();
    db::DbSession& session = *sesja;
    const std::shared_ptr<db::Projekt> projekt =
        wymagany_projekt_bez_ciezkich_kolumn(session, projekt_id);
    const std::string obreb = tekst_wartosci(bound().teryt->formalna_nazwa_obrebu(
        projekt->get_or("zgl_obreb"), {},
        bound().teryt->identyfikator_lokalizacji_projektu(teryt_project_record(*projekt))));

    const DzialkiSprawozdania dzialki = dzialki_przedmiotowe_projektu(session, projekt_id);
    std::string dzialki_tekst;
    for (std::size_t i = 0; i < dzialki.size(); ++i) {
        // The separator goes before each number except the first: parcels 12/1 and 12/2 give
        // "12/1, 12/2", and no parcels give the empty text.
        dzialki_tekst += (i == 0 ? "" : ", ") + tekst_wartosci(dzialki[i]->get_or("numer_dzialki"));
    }
    const DokumentySprawozdania zapisane = session.query<db::OperatDokument>()
                                               .options(bez_tresci_dokumentow())
                                               .filter(db::col("projekt_id") == projekt_id)
                                               .order_by(db::asc(db::col("id")))
                                               .all();
    // From here on the check and the change-list text use this list, not the stored rows, so
    // announced but unsaved change lists count as well.
    const DokumentySprawozdania dokumenty =
        dokumenty_sprawozdania(zapisane, dane.get_or("dokumenty_podgladu"));
    const bool bez_zmian = py::truthy(dane.get_or("bez_zmian"));
    // Run before the change-list text and the required keys are looked at, so a missing comparison
    // map is reported ahead of a missing "typ_pomiaru".
    const bool ma_mape = kroki.mapa_porownania(*projekt, dokumenty, bez_zmian);
    const std::string tekst_wykazow = kroki.tekst_wykazow(session, projekt_id, dokumenty, dzialki);

    // The end date of the work, else the document date of the run (today
    // unless the caller set one).
    const std::string data_dokumentu = py::truthy(data_zakonczenia)
                                           ? tekst_wartosci(data_zakonczenia)
                                           : kal::dossier_core::data_dokumentu();
    const std::string zgloszenie = data_zgloszenia(dane.get_or("data_rozpoczecia"), *projekt);
    const auto [zdanie, rekord_szczegolu] = zdanie_kontrolne(dane, kroki, ostrzezenia);
    // The previous line has already asked for "typ_pomiaru", so when both required keys are
    // missing that one is named. The sentence is copied here, while the original stays alive for
    // the description step below.
    const TekstyKomorek teksty{zdanie, pliki_bazy(dane)};
    const Value zmienne =
        zmienne_sprawozdania(*projekt, dzialki_tekst, data_dokumentu, obreb, zgloszenie);

    const docx::Document doc = docx::Document::open(kal::fs::read_file_bytes(path), path.string());
    for (const docx::Paragraph& paragraph : doc.paragraphs()) {
        zamien_zmienne_8pt(paragraph, zmienne);
    }
    // The cell pass comes before the descriptions and names are written in. Text typed by the
    // surveyor that happens to contain braces is therefore not taken for a placeholder.
    wypelnij_komorki(doc, zmienne, teksty);
    for (const docx::Table& table : doc.tables()) {
        // The structure mostly holds references to locals of this function and is valid just for
        // the call; a step must not store it.
        kroki.opis_prac(OpisPracSprawozdania{table, dane, opis_prac, zdanie, rekord_szczegolu,
                                             tekst_wykazow, ma_mape, bez_zmian, *projekt,
                                             ostrzezenia});
    }
    wpisz_inne_osoby(doc, dane.get_or("inne_osoby"));
    if (py::truthy(dane.get_or("mdcp_granice_zgodne"))) {
        const Value liczba = dane.get_or("liczba_przedmiotowych");
        // A given number wins over the rows read. Null, 0 or an empty text falls back to the count
        // of subject parcels, and with no parcels to 1: three rows and no number give 3, no rows
        // and no number give 1.
        std::int64_t count = py::truthy(liczba) ? liczba_przedmiotowych(liczba)
                                                : static_cast<std::int64_t>(dzialki.size());
        if (!py::truthy(liczba) && count == 0) {
            count = 1;
        }
        kroki.zdanie_mdcp(doc, count);
    }
    // Kept as the last edit so that it also covers the text written by all the steps above;
    // anything inserted after it would reach the saved file unfiltered.
    usun_znaki_niedozwolone(doc);
    std::string bytes = doc.save();
    console::progress("[SPRAWOZDANIE] Wygenerowano sprawozdanie techniczne");
    return bytes;
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

std::vector<RecordRef> jako_rekordy(const detail::DokumentySprawozdania& dokumenty) {
    std::vector<RecordRef> out;
    out.reserve(dokumenty.size());
    for (const auto& dokument : dokumenty) {
        // Each pointer is dereferenced without a check, so the list must hold no null entry. Order
        // is kept.
        out.emplace_back(*dokument);
    }
    return out;
}

} // namespace

std::string generuj_sprawozdanie_techniczne(const Value& projekt_id,
                                            const Value& dane_sprawozdania) {
    // The generator calls these steps without testing them, and an empty std::function throws when
    // called, so a newly added step has to be assigned here as well.
    detail::KrokiSprawozdania kroki;
    kroki.mapa_porownania = [](const db::Projekt& projekt,
                               const detail::DokumentySprawozdania& dokumenty, bool bez_zmian) {
        return detail::waliduj_mape_porownania_dla_sprawozdania(projekt, jako_rekordy(dokumenty),
                                                                bez_zmian);
    };
    kroki.tekst_wykazow = [](db::DbSession& session, const Value& id,
                             const detail::DokumentySprawozdania& dokumenty,
                             const detail::DzialkiSprawozdania& dzialki) {
        return detail::zbuduj_tekst_wykazow(session, id, dokumenty, dzialki);
    };
    kroki.zdanie_osnowy = [](const Value& nr, bool bez_h) {
        return zdanie_pomiaru_kontrolnego_osnowy(nr, bez_h);
    };
    kroki.zdanie_szczegolu = [](const Value& dane, std::vector<std::string>& ostrzezenia) {
        // The result is a local structure, so its sentence and measurement record are moved into
        // the pair the generator unpacks.
        detail::ZdanieKontroli zdanie =
            detail::zdanie_pomiaru_kontrolnego_szczegolu(dane, &ostrzezenia);
        return std::make_pair(std::move(zdanie.zdanie), std::move(zdanie.pomiar));
    };
    kroki.opis_prac = [](const detail::OpisPracSprawozdania& opis) {
        detail::wpisz_opis_prac(opis);
    };
    kroki.zdanie_mdcp = [](const docx::Document& doc, std::int64_t liczba) {
        return detail::dopisz_zdanie_mdcp_granice(doc, liczba);
    };
    return detail::generuj_sprawozdanie(projekt_id, dane_sprawozdania, kroki);
}

} // namespace kal::dossier_core
