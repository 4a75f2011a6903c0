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

/// One document of the contents.
struct PozycjaSpisu {
    std::int64_t id = 0;
    std::string typ;
    std::string nazwa;
};

/// The documents the catalogue holds for the operat (the assembled operat
/// itself aside), each row once: first those of the saved operat order, in
/// it, then the rest in the order they were saved.
std::vector<PozycjaSpisu> dokumenty_operatu(db::DbSession& session, const Value& projekt_id) {
    const auto rows =
        session
            .query_columns(db::OperatDokument::info(),
                           {db::col("id"), db::col("typ_dokumentu"), db::col("nazwa")})
            .filter(db::col("projekt_id") == projekt_id)
            .order_by(db::asc(db::col("id")))
            .all();
    std::vector<PozycjaSpisu> zapisane;
    for (const auto& row : rows) {
        PozycjaSpisu pozycja{row[0].as_int(), py::trimmed_text(row[1]), py::trimmed_text(row[2])};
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

/// A document's row text: its name, and its kind where the name does not
/// open with it.
std::string tekst_pozycji(const PozycjaSpisu& pozycja) {
    std::string rodzaj = pozycja.typ;
    if (const DocumentTypeRow* row = find_document_type(pozycja.typ);
        row != nullptr && !row->kinds.empty()) {
        rodzaj = std::string(row->kinds.front().default_name);
    }
    if (pozycja.nazwa.empty()) {
        return rodzaj;
    }
    if (rodzaj.empty() || pozycja.nazwa.starts_with(rodzaj)) {
        return pozycja.nazwa;
    }
    return pozycja.nazwa + " (" + rodzaj + ")";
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
    const std::vector<PozycjaSpisu> pozycje = dokumenty_operatu(session, projekt_id);
    if (pozycje.empty()) {
        console::warning("Spis treści projektu " + py::py_str(projekt_id) +
                         ": katalog dokumentów operatu jest pusty, wpisano wiersze szablonu.");
        return;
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
            tekst_do_dokumentu(tekst_pozycji(pozycje[i]),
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
