#pragma once

// The small text functions of the technical report: the display number of a
// boundary point and its control line, tolerant reading of numbers written
// with a decimal comma, the normalised description of works and the sentence
// kinds found in it, and the report's warning list.  The completion date
// (`normalizuj_date_zakonczenia`, project_record.hpp) and the host's
// `pobierz_ostrzezenia_sprawozdania` (state.hpp) belong to the same family.

#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `ostrzezenia_sprawozdania`: the report's warning list, one object for
/// the life of the module.  The report generator empties it when a report
/// starts; the report's parts append to it; the host takes it with
/// `pobierz_ostrzezenia_sprawozdania`.
std::vector<std::string>& ostrzezenia_sprawozdania();

/// `sprawozdanie_pg_display_id`: the number of a boundary point as the
/// report shows it.  The text form of `pg_id` (a false value: ""), trimmed;
/// "?" when that is empty; else its part after the last ".", trimmed, with
/// one leading "PG" (any letter case) and the white space after it removed;
/// the whole trimmed identifier when nothing is left ("12.PG" stays).
std::string sprawozdanie_pg_display_id(const Value& pg_id);

/// `sprawozdanie_float`: the text form of `value` with every "," read as
/// ".", parsed whole as a float (white space at both ends ignored; "inf" and
/// "nan" spellings accepted); 0.0 for an absent or unreadable value.  Never
/// fails.
double sprawozdanie_float(const Value& value);

/// `format_sprawozdanie_pomiar_pg_line`: the report line of one
/// boundary-point control record: "  <pikieta_nr>--- <point> : dX=<dy>
/// dY=<dx> dL=<dl>" and " (<pg_operat>)" when the operat is given.  The
/// value after "dX=" is the record's `dy` and after "dY=" its `dx`, as the
/// surveyors' forms print them.  `dl` is the record's own unless absent or
/// empty, else the length of (dy, dx).  Numbers as "%.2f" with a decimal
/// comma (0.125 gives 0,12; -0.004 gives -0,00).
std::string format_sprawozdanie_pomiar_pg_line(const Value& pk);

/// `normalizuj_tekst_sprawozdania`: the text form of `text` (a false value:
/// ""), lower-cased, "ł" as "l", "§" as " par. ", NFKD without combining
/// marks, en and em dashes as "-", white space runs as single spaces, ends
/// trimmed.
std::string normalizuj_tekst_sprawozdania(const Value& text);

/// `opis_zawiera_zdanie`: whether the description of works already holds a
/// sentence of kind `rodzaj` (a key of WZORCE_ZDAN_SPRAWOZDANIA,
/// technical_report/internal.hpp).  For
/// "pomiar_kontrolny" a match holding "granicz" does not count and the
/// search goes on after it.  An empty description gives false before the
/// kind is looked up; otherwise kal::KeyError (the repr of the kind) for an
/// unknown kind.
bool opis_zawiera_zdanie(const Value& opis_prac, std::string_view rodzaj);

} // namespace kal::dossier_core::detail
