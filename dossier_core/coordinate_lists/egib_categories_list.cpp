// The EGiB boundary-point list of three categories the host hands in.

#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

namespace {

/// The length of a category; TypeError for a value that has none.
std::size_t category_length(const Value& punkty, const char* name) {
    // The name goes into the message so that the caller learns which of the three arguments was
    // wrong.
    if (!punkty.is_sequence()) {
        throw TypeError(std::string("Kategoria ") + name + " wykazu punktow EGiB nie jest lista (" +
                        py::rodzaj_wartosci(punkty) + ")");
    }
    return punkty.size();
}

} // namespace

// The session is declared first and so outlives the whole build, during which the project's row is
// still being read. The project is fetched before the categories are checked, so with both at
// fault the project's error is the one raised.
std::string generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(const Value& projekt_id,
                                                                 const Value& punkty_a,
                                                                 const Value& punkty_b,
                                                                 const Value& punkty_c) {
    namespace db = kal::host::database;
    db::DbSession session(detail::bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
    // All three lengths are taken before the document is started, so a category of the wrong kind
    // fails before any building.
    const std::size_t a = category_length(punkty_a, "a");
    const std::size_t b = category_length(punkty_b, "b");
    const std::size_t c = category_length(punkty_c, "c");
    console::progress("[WYKAZ EGIB Z KATEGORII] a=" + std::to_string(a) +
                      ", b=" + std::to_string(b) + ", c=" + std::to_string(c));
    const docx::Document doc = nowy_dokument_wykazu();
    const RecordRef projekt_ref(*projekt);
    // The title depends only on whether category a holds points: a = 0 passes false, whatever b
    // and c hold.
    rozpocznij_ramke_wykazu(doc, projekt_ref, detail::tytul_wykazu_egib(a != 0));
    detail::dodaj_sekcje_wykazu_egib(doc, punkty_a, punkty_b, punkty_c);
    // The frame must be closed after the sections and before saving, since the bytes are taken
    // from the document as it stands.
    zakoncz_ramke_wykazu(doc, projekt_ref, UkladStopkiWykazu::odstepy);
    std::string bytes = doc.save();
    console::progress("[WYKAZ EGIB Z KATEGORII] Wygenerowano dokument");
    return bytes;
}

} // namespace kal::dossier_core
