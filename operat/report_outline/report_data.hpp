#pragma once

// The answered report step turned into the data of the technical report
// (ReportData, which the host hands to the report generator unchanged), the
// remarks of the step for the user, and the height of a control point.

#include "common/value/value.hpp"

namespace kal::operat::report_outline {

/// `dane_sprawozdania`: a new ReportData map {data_pomiaru, inne_osoby,
/// opis_prac, pomin_liste_wykazow, pliki_bazy, data_rozpoczecia,
/// pomiary_kontrolne_pg, mdcp_granice_zgodne, liczba_przedmiotowych,
/// [sprzet], typ_pomiaru, nr_punktu_osnowy, nr_punktu_kontrolnego,
/// rodzaj_szczegolu, pomiary_kontrolne, [h_punktu_osnowy]} of the context
/// and the plan's decisions (id -> PlanDecision).  The control measurement
/// reported is the last usable one of the context ("szczegol"), else the
/// general sentence ("ogolne") or the control point named in "spr_osnowa"
/// ("osnowa", with its height or null).  A decision read while not answered
/// stops the call with kal::ValueError "Otwarta decyzja <id>"; a
/// `liczba_przedmiotowych` that is no whole number with the error of that
/// conversion.  A missing or null field of the measurement reads as the
/// empty text in `rodzaj_szczegolu`.  Neither argument is changed.
Value dane_sprawozdania(const Value& ctx, const Value& decisions);

/// `uwagi_sprawozdania`: at most one remark on the control point named in
/// the answer of "spr_osnowa" when no candidate carries it (looked up in the
/// control list "WSP.txt" of osnowa_dir(): missing there, farther than
/// MAX_DISTANCE_KM from the work, without a height) or when the answer asks
/// for the general sentence; then one on a plan without exported GML files.
Value uwagi_sprawozdania(const Value& ctx, const Value& decisions);

/// `h_punktu_osnowy`: the height of the control point numbered `nr` among
/// the context's candidates, else in the control list "WSP.txt" of
/// osnowa_dir() (read anew at each call), as a real; null when neither has
/// the point with a height that reads as a number.
Value h_punktu_osnowy(const Value& ctx, const Value& nr);

} // namespace kal::operat::report_outline
