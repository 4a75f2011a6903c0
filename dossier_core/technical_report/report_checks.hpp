#pragma once

// Whether the technical report may be written without a comparison map:
// a goal that includes a map for design purposes needs one among the
// project's documents, unless the surveyor states that the comparison with
// the terrain found no changes.  Also the sentence that tells in the report
// why no comparison map is attached.

#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `waliduj_mape_porownania_przed_sprawozdaniem`: reads the project (without
/// its heavy columns) and the type and category of its documents in a
/// session of its own, closed on every exit, and returns whether the
/// documents hold a comparison map.  ValueError "Nie znaleziono projektu o
/// ID <id>" when the project is missing (its documents are then not read);
/// BrakMapyPorownaniaDlaMdcpError when its goal needs a comparison map and
/// there is none.  Errors of `operat.job_kinds` and of the database pass
/// unchanged.
bool waliduj_mape_porownania_przed_sprawozdaniem(const Value& projekt_id);

namespace detail {

/// The message of BrakMapyPorownaniaDlaMdcpError.
inline constexpr const char* BRAK_MAPY_POROWNANIA_KOMUNIKAT =
    "Nie można wygenerować sprawozdania technicznego.\n\nCel pracy obejmuje mapę do celów projektowych, dlatego "
    "najpierw wygeneruj lub dodaj do OPERAT-u mapę porównania z terenem.";

/// `_sprawozdanie_cel_wymaga_mapy_porownania`: whether the goal pair
/// (`zgl_cel`, `zgl_cel2`) needs a comparison map: the work profile of
/// `operat.job_kinds` (bound at each call; ImportError when it is missing)
/// has the key "mdcp" among its "+"-joined parts, or a normalised goal is
/// "mdcp" or contains "mapa do cp" or "mapy do cp".
bool sprawozdanie_cel_wymaga_mapy_porownania(const RecordRef& projekt);

/// `_sprawozdanie_ma_mape_porownania`: whether a document, scanned in order
/// up to the first that is one, is a comparison map: its `typ_dokumentu`
/// lower-cased is "mapa_porownania", or its `kategoria_operatu` is the
/// number 5.
bool sprawozdanie_ma_mape_porownania(const std::vector<RecordRef>& dokumenty);

/// `_waliduj_mape_porownania_dla_sprawozdania`: the documents' answer
/// (always computed first), after asking whether the goal needs the map;
/// BrakMapyPorownaniaDlaMdcpError when it does, there is none and
/// `bez_zmian` is false.
bool waliduj_mape_porownania_dla_sprawozdania(const RecordRef& projekt, const std::vector<RecordRef>& dokumenty,
                                              bool bez_zmian = false);

/// `_dodaj_informacje_o_braku_mapy_porownania`: left-aligns the paragraph
/// and appends, as 8 pt runs, two line breaks when its trimmed text is not
/// empty, then the sentence that no comparison map was made (or, with
/// `bez_zmian`, that the comparison found no changes).
void dodaj_informacje_o_braku_mapy_porownania(const docx::Paragraph& paragraph, bool bez_zmian = false);

/// Appends to the paragraph a run whose only property is the font size
/// 8 pt, holding `text` (line feeds as breaks).
docx::Run dodaj_run_8pt(const docx::Paragraph& paragraph, std::string_view text);

} // namespace detail

} // namespace kal::dossier_core
