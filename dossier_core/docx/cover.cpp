// The cover page and the table of contents.

#include "dossier_core/docx/cover.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/preparation/tables.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The template's path in SZABLONY_DIR; FileNotFoundError when nothing is there.
std::filesystem::path template_path(const char* name) {
    const std::filesystem::path path = SZABLONY_DIR() / name;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("Brak szablonu: " + path.string());
    }
    return path;
}

/// The template filled for the project; `zmien` adjusts the placeholders and
/// `uloz` the document (with the project's session open) after the
/// replacement, so that no text it writes is taken for a placeholder.
template <class AdjustMap, class AdjustDocument>
std::string fill_template(const std::filesystem::path& path, const Value& projekt_id,
                          AdjustMap zmien, AdjustDocument uloz) {
    docx::Document doc = [&] {
        db::DbSession session(detail::bound().database->engine);
        const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
        Value zmienne = zmien(mapuj_zmienne_projektu(*projekt));
        docx::Document opened = docx::Document::open(kal::fs::read_file_bytes(path), path.string());
        zastap_zmienne_w_docx(opened, zmienne);
        uloz(opened, session);
        return opened;
    }();
    return doc.save();
}

/// One document of the contents; id 0 is the contents being made, which
/// the catalogue does not hold yet.
struct PozycjaSpisu {
    std::int64_t id = 0;
    std::string typ;
    std::string nazwa;
    /// The stored metadata (a map), else null.
    Value metadane;
    std::string plik_path;
};

/// The metadata text of a row as a map; null where it is empty, no JSON
/// or JSON of another kind.
Value metadane_pozycji(const Value& text) {
    if (!text.is_str() || py::trimmed_text(text).empty()) {
        return Value();
    }
    try {
        Value parsed = json::parse(text.as_str());
        return parsed.is_map() ? parsed : Value();
    } catch (const kal::Error&) {
        return Value();
    }
}

/// The documents the catalogue holds for the operat (the assembled operat
/// itself aside), each row once: first those of the saved operat order, in
/// it, then the rest in the order they were saved.
std::vector<PozycjaSpisu> dokumenty_operatu(db::DbSession& session, const Value& projekt_id) {
    const auto rows = session
                          .query_columns(db::OperatDokument::info(),
                                         {db::col("id"), db::col("typ_dokumentu"), db::col("nazwa"),
                                          db::col("metadane_json"), db::col("plik_path")})
                          .filter(db::col("projekt_id") == projekt_id)
                          .order_by(db::asc(db::col("id")))
                          .all();
    std::vector<PozycjaSpisu> zapisane;
    for (const auto& row : rows) {
        PozycjaSpisu pozycja{row[0].as_int(), py::trimmed_text(row[1]), py::trimmed_text(row[2]),
                             metadane_pozycji(row[3]), py::trimmed_text(row[4])};
        if (pozycja.typ != "operat_pdf") {
            zapisane.push_back(std::move(pozycja));
        }
    }
    std::vector<Value> kolejnosc;
    try {
        kolejnosc = detail::saved_operat_order_ids(session, projekt_id);
    } catch (const kal::Error& e) {
        console::warning(std::string("Spis treści: pomijam zapisaną kolejność operatu (") +
                         e.what() + ").");
    }
    std::vector<PozycjaSpisu> out;
    for (const Value& id : kolejnosc) {
        const auto found = std::find_if(zapisane.begin(), zapisane.end(), [&id](const auto& p) {
            return id.is_int() && p.id == id.as_int();
        });
        if (found != zapisane.end()) {
            out.push_back(std::move(*found));
            zapisane.erase(found);
        }
    }
    std::move(zapisane.begin(), zapisane.end(), std::back_inserter(out));
    return out;
}

/// The text of a metadata key, trimmed; empty where it is missing or null.
std::string tekst_metadanych(const PozycjaSpisu& pozycja, std::string_view key) {
    const Value* value = pozycja.metadane.is_map() ? pozycja.metadane.find(key) : nullptr;
    return value == nullptr || value->is_none() ? std::string() : py::trimmed_text(*value);
}

/// The last part of a path, either separator.
std::string nazwa_pliku(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

/// The number of the parcel a boundary-point list is of: the one stored
/// with it, else that of the parcel row it names.
std::string numer_dzialki_wykazu(db::DbSession& session, const Value& projekt_id,
                                 const PozycjaSpisu& pozycja) {
    std::string numer = tekst_metadanych(pozycja, "dzialka_numer");
    const Value id = pozycja.metadane.is_map() ? pozycja.metadane.get_or("dzialka_id") : Value();
    if (numer.empty() && id.is_int()) {
        if (const auto dzialka = dzialka_projektu(session, id, projekt_id)) {
            numer = py::trimmed_text(dzialka->get_or("numer_dzialki"));
        }
    }
    return numer;
}

/// What a document's row names it by: its kind's title and, where the
/// kind names one, its subject in parentheses (the parcel of a
/// boundary-point or drawing list, the building of a building list, the
/// group of a land-change workbook); an imported file by its own file name;
/// a document of another stored type by its name.
std::string tekst_pozycji(db::DbSession& session, const Value& projekt_id,
                          const PozycjaSpisu& pozycja) {
    if (pozycja.typ == "zewnetrzny") {
        for (const std::string& path :
             {tekst_metadanych(pozycja, "oryginalny_plik"), pozycja.plik_path}) {
            if (!nazwa_pliku(path).empty()) {
                return nazwa_pliku(path);
            }
        }
        return pozycja.nazwa;
    }
    const DocumentTypeRow* row = find_document_type(pozycja.typ);
    if (row == nullptr || row->kinds.empty()) {
        return pozycja.nazwa.empty() ? pozycja.typ : pozycja.nazwa;
    }
    // The kind whose default name the stored name opens with (the longest),
    // else the type's first.
    const DocumentKindRow* kind = &row->kinds.front();
    std::size_t matched = 0;
    for (const DocumentKindRow& one : row->kinds) {
        if (pozycja.nazwa.starts_with(one.default_name) && one.default_name.size() > matched) {
            kind = &one;
            matched = one.default_name.size();
        }
    }
    std::string przedmiot;
    switch (kind->subject) {
    case DocumentNameSubject::parcel_id: {
        const std::string numer = numer_dzialki_wykazu(session, projekt_id, pozycja);
        przedmiot = numer.empty() ? std::string() : "działka " + numer;
        break;
    }
    case DocumentNameSubject::drawing_parcel:
    case DocumentNameSubject::drawing_division: {
        const std::string numer = tekst_metadanych(pozycja, "dzialka_numer");
        const char* slowo =
            kind->subject == DocumentNameSubject::drawing_parcel ? "działka " : "podział działki ";
        przedmiot = numer.empty() ? std::string() : slowo + numer;
        break;
    }
    case DocumentNameSubject::building_spec:
    case DocumentNameSubject::drawing_building: {
        const std::string identyfikator =
            detail::identyfikator_budynku_wykazu(session, projekt_id, pozycja.metadane);
        przedmiot = identyfikator.empty() ? std::string() : "budynek " + identyfikator;
        break;
    }
    case DocumentNameSubject::workbook_number:
        if (pozycja.metadane.is_map() && pozycja.metadane.contains("grupa")) {
            const std::string grupa = tekst_metadanych(pozycja, "grupa");
            przedmiot = grupa.empty()                   ? std::string("grupa ogólna")
                        : grupa.starts_with("dzialka ") ? "działka " + grupa.substr(8)
                                                        : grupa;
        }
        break;
    case DocumentNameSubject::none:
        break;
    }
    const std::string tytul(kind->default_name);
    return przedmiot.empty() ? tytul : tytul + " (" + przedmiot + ")";
}

/// The text of a cell of a copied row, its paragraph and first run (with
/// their formatting) kept.
void ustaw_tekst_komorki(const docx::Cell& cell, const std::string& text) {
    const std::vector<docx::Paragraph> paragraphs = cell.paragraphs();
    if (paragraphs.empty()) {
        cell.set_text(text);
        return;
    }
    const std::vector<docx::Run> runs = paragraphs.front().runs();
    if (runs.empty()) {
        paragraphs.front().add_run(text);
        return;
    }
    runs.front().set_text(text);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        xml::remove(runs[i].element());
    }
}

/// The rows of the contents' first table below its header: one per
/// document of the operat, each a copy of the template's first row with its
/// number and text (the page column as the template has it).  Without a
/// document the template's rows stay and a warning says so.
void wypelnij_spis(const docx::Document& doc, db::DbSession& session, const Value& projekt_id) {
    std::vector<PozycjaSpisu> pozycje = dokumenty_operatu(session, projekt_id);
    if (pozycje.empty()) {
        console::warning("Spis treści projektu " + py::py_str(projekt_id) +
                         ": katalog dokumentów operatu jest pusty, wpisano wiersze szablonu.");
        return;
    }
    // The contents count themselves: where the catalogue holds them, else
    // last, where their save puts them.
    if (std::none_of(pozycje.begin(), pozycje.end(),
                     [](const PozycjaSpisu& p) { return p.typ == "spis"; })) {
        pozycje.push_back({0, "spis", "", Value(), ""});
    }
    const std::vector<docx::Table> tables = doc.tables();
    if (tables.empty()) {
        throw ValueError("Szablon spisu treści nie zawiera tabeli");
    }
    const std::vector<docx::Row> rows = tables.front().rows();
    if (rows.size() < 2) {
        throw ValueError("Tabela szablonu spisu treści nie ma wiersza dokumentu pod nagłówkiem");
    }
    const xml::Element wzor = xml::deep_copy(rows[1].element());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        xml::remove(rows[i].element());
    }
    for (std::size_t i = 0; i < pozycje.size(); ++i) {
        const docx::Row row(xml::append(tables.front().element(), wzor));
        ustaw_tekst_komorki(row.cell_at(0), std::to_string(i + 1));
        ustaw_tekst_komorki(
            row.cell_at(1),
            tekst_do_dokumentu(tekst_pozycji(session, projekt_id, pozycje[i]),
                               "dokument ID=" + std::to_string(pozycje[i].id) + ", pole nazwa"));
    }
}

} // namespace

namespace detail {

void ustaw_format_okladki_a4(const docx::Document& doc) {
    for (const docx::Section& section : doc.sections()) {
        section.set_orientation(docx::Orientation::portrait);
        section.set_page_width_mm(210.0);
        section.set_page_height_mm(297.0);
    }
}

Value podstaw_date_zakonczenia(const Value& zmienne, const Value& data_zakonczenia) {
    Value copy = Value::map();
    if (!zmienne.is_none()) {
        for (const std::string& key : zmienne.keys()) {
            copy.set(key, zmienne[key]);
        }
    }
    for (const std::string_view key : KLUCZE_DATY_ZAKONCZENIA) {
        copy.set(std::string(key), data_zakonczenia);
    }
    return copy;
}

} // namespace detail

std::string generuj_okladke(const Value& projekt_id, const Value& data_zakonczenia) {
    const Value data = normalizuj_date_zakonczenia(data_zakonczenia);
    const std::filesystem::path path = template_path("okladka.docx");
    return fill_template(
        path, projekt_id,
        [&](Value zmienne) {
            return py::truthy(data) ? detail::podstaw_date_zakonczenia(zmienne, data) : zmienne;
        },
        [](const docx::Document& doc, db::DbSession&) { detail::ustaw_format_okladki_a4(doc); });
}

std::string generuj_spis_tresci(const Value& projekt_id) {
    const std::filesystem::path path = template_path("spis_tresci.docx");
    return fill_template(
        path, projekt_id, [](Value zmienne) { return zmienne; },
        [&projekt_id](const docx::Document& doc, db::DbSession& session) {
            wypelnij_spis(doc, session, projekt_id);
        });
}

} // namespace kal::dossier_core
