// The cover page and the table of contents.

#include "dossier_core/docx/cover.hpp"

#include <filesystem>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/host_bindings.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/preparation/tables.hpp"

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
/// `uloz` the document before the replacement.
template <class AdjustMap, class AdjustDocument>
std::string fill_template(const std::filesystem::path& path, const Value& projekt_id,
                          AdjustMap zmien, AdjustDocument uloz) {
    docx::Document doc = [&] {
        db::DbSession session(detail::bound().database->engine);
        const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
        Value zmienne = zmien(mapuj_zmienne_projektu(*projekt));
        docx::Document opened = docx::Document::open(kal::fs::read_file_bytes(path), path.string());
        uloz(opened);
        zastap_zmienne_w_docx(opened, zmienne);
        return opened;
    }();
    return doc.save();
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
        [](const docx::Document& doc) { detail::ustaw_format_okladki_a4(doc); });
}

std::string generuj_spis_tresci(const Value& projekt_id) {
    const std::filesystem::path path = template_path("spis_tresci.docx");
    return fill_template(
        path, projekt_id, [](Value zmienne) { return zmienne; }, [](const docx::Document&) {});
}

} // namespace kal::dossier_core
