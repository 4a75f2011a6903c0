#pragma once

// What the files of the boundary-point change lists share: the inputs of
// a list and the layout of its document, each in its section below.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

// === point change ============================================================
//
// The boundary-point change list of one parcel in its steps: the template,
// the base points of the parcel, the new points of the chosen source, the
// pairing of the two lists into events and rows.  Shared among
// dossier_core's own sources.

namespace kal::dossier_core::detail {

/// The template of the boundary-point change list.
inline constexpr const char* SZABLON_WZDE_PUNKTOW = "wzde_punkty.docx";

/// The template's path in SZABLONY_DIR; FileNotFoundError "Brak szablonu: "
/// + path when no file is there.  Touches no database.
std::filesystem::path wzde_points_template_path();

/// The base points of the parcel: its stored `punkty_graniczne_json` (empty
/// or absent: none, and nothing else is read); when that cannot be read
/// whole, a console line and, from an empty list, the project's
/// `PunktGraniczny` rows whose `dzialki_powiazane_json` names the parcel's
/// number, in database order (a row that cannot be read is passed over).
Value wzde_base_points(kal::host::database::DbSession& session, const Value& projekt_id,
                       const kal::host::database::Dzialka& dzialka);

/// The new points read from the project for source `zrodlo_danych` ("txt"
/// or "gml", exact; any other text, or a source without stored data, gives
/// none): the field list, in division mode the pool of the parcels the
/// parcel was divided into, else the parcel's outline in the new state.
/// ValueError "Nie udało się wczytać punktów z TXT: ..." for field data that
/// cannot be read; the errors of the division pool and of reading the new
/// state pass unchanged after their console line and trace.
Value wzde_source_points(const kal::host::database::Projekt& projekt,
                         const kal::host::database::Dzialka& dzialka,
                         const std::string& zrodlo_danych, bool tryb_podzialu,
                         Value* zapisy_txt = nullptr);

/// The sequence the dialog and the division matching see: the list without
/// its last point when it has two points or more and the last one has the
/// `x` and `y` of the first (values compared as stored); else the list.
Value wzde_open_sequence(const Value& points);

/// What the pairing takes besides the two lists.
struct WzdePairingInput {
    /// The parcel row (`numer_dzialki` is read).
    RecordRef dzialka;
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
    /// The ready events; null: the points are paired in the dialog.
    Value wydarzenia_gotowe;
    bool generuj_mimo_brakow = false;
    /// With the field list as the source: its records, one per new point in
    /// the list's order, and the project's survey designation; a paired
    /// point keeps the register attributes of its base point
    /// (field_point_with_base_attributes).  Null: the points stay as made.
    Value zapisy_txt;
    Value numer_zgloszenia;
    /// The dialog accepts the pairs the program proposes (the division
    /// matching in division mode): with the field list as the source, a
    /// parcel with base points none of which it pairs is refused
    /// (field_list_refusal).
    bool pary_automatyczne = false;
};

/// The pairing of the base list with the new list: the events (ready ones,
/// or in division mode those of the division matching over the cut-down new
/// list handed to the dialog, or those of the dialog alone), copied and
/// compared again, the check of missing register data, the statistics and
/// the rows.  ValueError "Anulowano mapowanie punktów" when the dialog is not
/// accepted and "Przerwano generowanie WZDE: bledy danych w GML wynikowym"
/// when the user stops on data errors, the refusal of field_list_refusal
/// with `pary_automatyczne`; IndexError for an index outside its list;
/// KeyError for an event without `typ`.
WzdePointsPairing pair_wzde_points(const WzdePairingInput& input, Value punkty_dzialki_bazowe,
                                   Value punkty_nowe_lista);

} // namespace kal::dossier_core::detail

// === point change document ===================================================
//
// One data row of the boundary-point change list, as the document step
// writes it.  Shared among dossier_core's own sources and its tests.

namespace kal::dossier_core::detail {

/// The changeable attribute of the new state shown in a column (11 to 17),
/// or null for another column.
const char* wzde_points_column_attribute(std::size_t column);

/// Appends row number `lp` to the points table and writes it: laid out as a
/// data row, its 18 cell texts, 8 pt runs and the red ones.  `bazowy` and
/// `nowy` are the points (null when absent; a row has a point when it is a
/// non-empty record); a row without a base point counts as a new-point row
/// whatever `is_new` says.  Prints the row's console line.  IndexError from
/// the layout for a grid of fewer than 18 columns.
docx::Row append_wzde_point_row(const docx::Table& tabela, std::int64_t lp, const Value& bazowy,
                                const Value& nowy, bool is_new, bool modified,
                                const std::vector<std::string>& zmienione_atrybuty);

/// Appends the data rows of one points table as append_wzde_point_row()
/// does, one after another: every row starts as a copy of one blank row
/// laid out as a data row, with an empty 8 pt run in each of its 18 cells.
/// For a grid of the 18 columns the blank is made once per thread; for
/// another grid the first row is laid out in the table and kept as the
/// blank (IndexError for fewer columns).  The grid must not change between
/// two rows.
class WzdePointRowWriter {
public:
    explicit WzdePointRowWriter(docx::Table tabela);
    docx::Row append(std::int64_t lp, const Value& bazowy, const Value& nowy, bool is_new,
                     bool modified, const std::vector<std::string>& zmienione_atrybuty);

private:
    docx::Row first_row();

    docx::Table m_table;
    std::optional<xml::Element> m_blank;
};

} // namespace kal::dossier_core::detail
