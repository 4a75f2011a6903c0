#pragma once

// What the technical report checks and states: whether it may go without
// a comparison map, the control-measurement sentence, and the facts its
// text is made of, each in its section below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/records.hpp"

// === report checks ===========================================================
//
// Whether the technical report may be written without a comparison map:
// a goal that includes a map for design purposes needs one among the
// project's documents, unless the surveyor states that the comparison with
// the terrain found no changes.  Also the sentence that tells in the report
// why no comparison map is attached.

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
    "Nie można wygenerować sprawozdania technicznego.\n\nCel pracy obejmuje mapę do celów "
    "projektowych, dlatego "
    "najpierw wygeneruj lub dodaj do OPERAT-u mapę porównania z terenem.";

/// `sprawozdanie_cel_wymaga_mapy_porownania`: whether the goal pair
/// (`zgl_cel`, `zgl_cel2`) needs a comparison map: the work profile of
/// `operat.job_kinds` (bound at each call; ImportError when it is missing)
/// has the key "mdcp" among its "+"-joined parts, or a normalised goal is
/// "mdcp" or contains "mapa do cp" or "mapy do cp".
bool sprawozdanie_cel_wymaga_mapy_porownania(const RecordRef& projekt);

/// `sprawozdanie_ma_mape_porownania`: whether a document, scanned in order
/// up to the first that is one, is a comparison map: its `typ_dokumentu`
/// lower-cased is "mapa_porownania", or its `kategoria_operatu` is the
/// number 5.
bool sprawozdanie_ma_mape_porownania(const std::vector<RecordRef>& dokumenty);

/// `waliduj_mape_porownania_dla_sprawozdania`: the documents' answer
/// (always computed first), after asking whether the goal needs the map;
/// BrakMapyPorownaniaDlaMdcpError when it does, there is none and
/// `bez_zmian` is false.
bool waliduj_mape_porownania_dla_sprawozdania(const RecordRef& projekt,
                                              const std::vector<RecordRef>& dokumenty,
                                              bool bez_zmian = false);

/// `dodaj_informacje_o_braku_mapy_porownania`: left-aligns the paragraph
/// and appends, as 8 pt runs, two line breaks when its trimmed text is not
/// empty, then the sentence that no comparison map was made (or, with
/// `bez_zmian`, that the comparison found no changes).
void dodaj_informacje_o_braku_mapy_porownania(const docx::Paragraph& paragraph,
                                              bool bez_zmian = false);

/// Appends to the paragraph a run whose only property is the font size
/// 8 pt, holding `text` (line feeds as breaks).
docx::Run dodaj_run_8pt(const docx::Paragraph& paragraph, std::string_view text);

} // namespace detail

} // namespace kal::dossier_core

// === report control ==========================================================
//
// The control-measurement sentence of the technical report, in one of four
// forms: the general sentence, a control point (osnowa), a first-group
// accuracy detail, and a boundary point.  The detail and boundary-point
// forms carry the deviations dX, dY, dH of the saved control measurement
// and append the surveyor's warnings to the caller's list.  Pure functions of
// their arguments; whether a record lies on a boundary point is asked of
// operat.report_outline, looked up by name at each call.
//
// Values are read in two ways.  The text of a value: "" for an absent,
// false, zero or empty value, a text unchanged, a whole number as its digits
// (12.0 gives "12"), another number as Python's repr.  The number of a
// value: a number unchanged; a text, white space at both ends ignored, only
// when it is ASCII digits with an optional sign, an optional decimal point
// and an optional exponent (a decimal comma, "inf" or "nan" make no number);
// anything else has no number.

namespace kal::dossier_core {

/// `zdanie_pomiaru_kontrolnego`: the sentence that `typ_pomiaru` of the
/// report data selects: "ogolne" the general sentence, "osnowa" the control
/// point sentence (without dH only when `h_punktu_osnowy` is present and
/// null), anything else the detail or boundary-point sentence, whose
/// warnings go to `ostrzezenia` (dropped when null).  kal::ImportError when
/// operat.report_outline is needed and missing.
std::string zdanie_pomiaru_kontrolnego(const Value& dane_sprawozdania,
                                       std::vector<std::string>* ostrzezenia = nullptr);

/// `zdanie_pomiaru_kontrolnego_osnowy`: "Pomiar kontrolny wykonano na
/// punkcie osnowy geodezyjnej o numerze <nr> znajdującym się w odległości
/// nie większej niż 7 km od punktów będących przedmiotem pomiaru (dx,
/// dy≤0.12m, dh≤0.09m)." (without ", dh≤0.09m" when `bez_h`).  The number is
/// not trimmed; an absent one leaves its place empty.
std::string zdanie_pomiaru_kontrolnego_osnowy(const Value& nr_punktu_osnowy, bool bez_h = false);

namespace detail {

/// A control sentence and the record whose deviations it carries (null
/// when it carries none).
struct ZdanieKontroli {
    std::string zdanie;
    Value pomiar;
};

/// `zdanie_pomiaru_kontrolnego_szczegolu`: the detail sentence, or the
/// boundary-point sentence when the chosen record lies on a boundary point.
/// Warnings in order: point number, kind, deviations.
ZdanieKontroli
zdanie_pomiaru_kontrolnego_szczegolu(const Value& dane_sprawozdania,
                                     std::vector<std::string>* ostrzezenia = nullptr);

/// `zdanie_kontroli_na_punkcie_granicznym`: the boundary-point sentence of
/// record `pk`; `nr_pikiety` is the last fallback of the point number.
ZdanieKontroli zdanie_kontroli_na_punkcie_granicznym(const Value& pk, const std::string& nr_pikiety,
                                                     std::vector<std::string>& ostrzezenia);

/// `pomiar_kontrolny_szczegolu`: the map entry of `pomiary_kontrolne` the
/// sentence is about: with `nr_punktu_kontrolnego` given, the last whose
/// trimmed `pikieta_nr` equals it (null when none does); else the last.
Value pomiar_kontrolny_szczegolu(const Value& dane_sprawozdania);

/// `odchylka_pomiaru`: the stored deviation under `klucz` when it is a
/// number (0 included); else surveyed minus register value, nothing when
/// either has no number or is exactly 0 (a zero coordinate is not measured).
std::optional<double> odchylka_pomiaru(const Value& pk, std::string_view klucz,
                                       std::string_view klucz_pikiety, std::string_view klucz_bazy);

/// `format_odchylki_m`: "%+.2f" with a decimal comma and " m" (0 gives
/// "+0,00 m", -0.0001 gives "-0,00 m").
std::string format_odchylki_m(double value);

/// `kontrola_na_punkcie_granicznym`: `kontrola_na_punkcie_granicznym` of
/// operat.report_outline, looked up by name at this call; kal::ImportError
/// when the module is missing or lacks the name.
bool kontrola_na_punkcie_granicznym(const Value& pk);

} // namespace detail

} // namespace kal::dossier_core

// === report facts ============================================================
//
// Facts for the text of the technical report: whether a text looks like a
// building identifier, the short parcel numbers of identifiers, parcel maps
// and change-list metadata, the names of the GNSS receiver and the RTN
// stream from the host configuration, and the sentence on the boundary
// points of a survey for design purposes with its place in the report.

namespace kal::dossier_core::detail {

/// `wyglada_na_id_budynku`: the trimmed text form of the value begins with
/// six digits, "_", one digit, ".", four digits and "." or, lower-cased,
/// contains "auto".  An empty text gives false.
bool wyglada_na_id_budynku(const Value& value);

/// `numery_dzialek`: the short parcel numbers (the trimmed part after the
/// last full stop) of a text, an integer, or a list (or tuple) of texts,
/// integers and parcel maps (named by `id_full`, `identyfikator_dzialki`,
/// `id`, `nr`, the first with a text), without empty ones and repeats, in
/// first-seen order.  A lone map counts as a list of one; a floating-point
/// number counts only when it is whole, written as an integer.  Absent or
/// empty input gives the empty list.
std::vector<std::string> numery_dzialek(const Value& values);

/// `numery_dzialek_z_metadanych_wzde`: the first non-empty list of
/// `numery_dzialek` of the metadata's `dzialki_budynku`, `dzialka_numer`,
/// `identyfikator_dzialki`, in this order; empty for metadata that is no map.
std::vector<std::string> numery_dzialek_z_metadanych_wzde(const Value& meta);

/// `sprzet_sprawozdania`: the receiver and the correction stream: the
/// equipment map `sprzet_config` of the host module `config` (looked up at
/// each call; a missing module or name, or a value that is no map, counts
/// as empty), each entry of `nadpisanie` with a non-blank text replacing the
/// configured one (the configuration is not changed), then the trimmed
/// texts of `odbiornik_gnss` and `strumien_rtn`, SPRAWOZDANIE_PUSTE_POLE for
/// an empty one.
std::pair<std::string, std::string> sprzet_sprawozdania(const Value& nadpisanie = Value());

/// `zdanie_mdcp_granice`: the sentence that the boundary points of the
/// subject parcel (at most 1) or parcels meet the accuracy standards.
std::string zdanie_mdcp_granice(std::int64_t liczba_przedmiotowych = 1);

/// `dopisz_zdanie_mdcp_granice`: appends that sentence to the first table
/// paragraph of the body (tables, rows, cells per grid column, paragraphs,
/// each paragraph once) that mentions "przydatność do dalszego
/// wykorzystania" and does not yet hold the sentence: at the end of its
/// last run (trailing white space replaced by one space), or as a new run
/// when it has none.  Without such a paragraph it prints a diagnostic line,
/// leaves the document unchanged and returns false.
bool dopisz_zdanie_mdcp_granice(const docx::Document& doc, std::int64_t liczba_przedmiotowych = 1);

} // namespace kal::dossier_core::detail
