#pragma once

// ledger_change_outline: the planner of a cadastral (EGiB) update.  It
// compares the drawing entities before and after the surveyor's edits with
// the register state they came from and describes what changed, as plain
// records (string-keyed, insertion-ordered kal::Value maps) that the host
// keeps: the plan records and their constructor, the status refresh of a
// plan, the entity view, the land-use row arithmetic, the parcel polygons
// and areas, and the analyses of parcels, buildings and boundary points
// gathered by `analizuj_bg`.
//
// Every call runs on the caller's thread and keeps nothing between calls.
// Loading binds the host's operat.building_sheet_choices (a missing module
// makes loading fail with kal::ImportError); every other module is bound
// when the operation that needs it runs, and its absence fails that call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/answers.hpp"

namespace kal::operat::ledger_change_outline {

/// The module's qualified name.
inline constexpr const char* MODULE_NAME = "operat.ledger_change_outline";

using Entity = kal::host::sheet_items::DxfEntity;
using EntityPtr = kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;
using PointList = kal::host::sheet_items::PointList;

// --- loading ---------------------------------------------------------------

/// Loads the module: binds operat.building_sheet_choices and registers the
/// module's names under MODULE_NAME.  kal::ImportError when the options
/// module is missing; the module then stays unloaded.
void load();
/// load() unless the module is loaded.
void ensure_loaded();
/// Forgets the loaded state (tests).
void unload_for_tests();

// --- constants ---------------------------------------------------------------

inline constexpr int PLAN_VERSION = 1;
inline constexpr const char* PROFILE_KEY = "egib_update";
/// Area tolerance in hectares (0.5 m2).
inline constexpr double AREA_TOL_HA = 0.00005;
/// Tolerance of shape differences in m2.
inline constexpr double SHAPE_TOL_M2 = 0.01;
/// Tolerance of point positions in metres.
inline constexpr double POINT_TOL_M = 0.001;
inline constexpr const char* ODPOWIEDZ_AUTOMATYCZNA = "auto (regula uzytkownika)";

/// A read-only list of texts (ids or prefixes), in the order given.
using TextList = std::vector<std::string>;

/// `TEXT_TYPES`: the entity types that are texts ("TEXT", "MTEXT").
const TextList& TEXT_TYPES();
/// `CHANGED_STATUSES`: the statuses of edited entities.
const TextList& CHANGED_STATUSES();
/// `IGNORED_ATTR_KEYS`: the attributes `attr_changes` never reports.
const TextList& IGNORED_ATTR_KEYS();
/// `LATER_STEPS`: (step id, label) pairs; empty.
const std::vector<std::pair<std::string, std::string>>& LATER_STEPS();
/// `KLUCZE_NIEZALEZNE` and `PREFIKSY_NIEZALEZNE`: the ids and id prefixes of
/// decisions whose answer `dziedzicz_odpowiedzi` carries whatever changed.
const TextList& KLUCZE_NIEZALEZNE();
const TextList& PREFIKSY_NIEZALEZNE();
/// `KLUCZE_ZAKRESU_EKSPORTU`: the decisions of the export scope, carried
/// while their recommendation and question stay the same.
const TextList& KLUCZE_ZAKRESU_EKSPORTU();
/// `PREFIKSY_OBIEKTU`: decision id prefix -> the list of the drawing analysis
/// (`analizuj_bg`: "dzialki", "budynki" or "punkty") holding the object the
/// decision is about; carried while the object's record stays the same.
const std::vector<std::pair<std::string, std::string>>& PREFIKSY_OBIEKTU();
/// `KLUCZE_ANALIZY_GML` and `PREFIKSY_ANALIZY_GML`: the decisions resting on
/// the base GML's analysis, carried while the base GML and the question and
/// options stay the same.
const TextList& KLUCZE_ANALIZY_GML();
const TextList& PREFIKSY_ANALIZY_GML();
/// `ZAWSZE_PYTAJ` and `ZAWSZE_PYTAJ_PREFIKSY`: the ids and id prefixes of the
/// decisions always asked (`zawsze_pytaj`).
const TextList& ZAWSZE_PYTAJ();
const TextList& ZAWSZE_PYTAJ_PREFIKSY();

/// Whether the status is one of `CHANGED_STATUSES` ("modified", "new", "deleted").
bool is_changed_status(std::string_view status);

// --- plan records ------------------------------------------------------------

/// `decision`: a new decision record: a map of "id", "step", "subject",
/// "kind", "question", "options" (a list of maps "value", "label"),
/// "recommended", "status" ("open"), "answer", "answered_by" and
/// "answered_at" (the last three null).  `options` is a sequence (list or
/// tuple) of (value, label) pairs, each a list, a tuple or a text of two
/// items; kal::TypeError for options or an element that is no sequence,
/// kal::ValueError for a pair of another length.
Value decision(const std::string& decision_id, const std::string& step, const std::string& subject,
               const std::string& question, const Value& options,
               const Value& recommended = Value(), const std::string& kind = "choice");

/// `odswiez_statusy`: sets "status" and "open_decisions" of every step of the
/// plan (in "steps"), from its open "decisions" and its "outputs", in place.
/// kal::KeyError for a missing key the rules read.
void odswiez_statusy(Value& plan);

/// `zawsze_pytaj`: whether a decision of that id is always asked.
bool zawsze_pytaj(std::string_view decision_id);

// --- entity view -------------------------------------------------------------

/// `status`: the entity's `gml_status` as it stands ("" when empty).
std::string status(const Entity& ent);
/// `is_main`: neither a decoration nor an entity of type exactly "TEXT" or "MTEXT".
bool is_main(const Entity& ent);
/// `attrs`: a new map with the entity's register attributes (empty when it has none).
Value attrs(const Entity& ent);
/// `orig_attrs`: a new map with the attributes as imported, else `attrs`.
Value orig_attrs(const Entity& ent);
/// `xy`: the points as (x, y) pairs.
PointList xy(const PointList& points);
/// `xy` of a value: a list of points, each indexable with numbers or numeric
/// texts at 0 and 1; null or an empty value gives none.  kal::TypeError or
/// kal::ValueError for a point that cannot be read.
PointList xy(const Value& points);
/// `old_view`: a copy of the entity as it stood in the register: its imported
/// points and attributes (where it has them), status "from_gml".
EntityPtr old_view(const Entity& ent);
/// `stan_encji`: the drawing before ("stary": views of every entity that is
/// not new) or after ("nowy": every entity that is not deleted, itself).
/// kal::ValueError "Nieznany stan: <stan>" for any other state.
EntityList stan_encji(const EntityList& entities, const std::string& stan);
/// `parse_area_ha`: an area in hectares read from any value, or none.
std::optional<double> parse_area_ha(const Value& value);
/// `krotki_numer`: the parcel number of a full parcel identifier.
std::string krotki_numer(const Value& identyfikator);

// --- land-use rows -----------------------------------------------------------

using LandUseSums = kal::host::landuse_areas::LandUseAreaMap;

/// `normalizuj_klasouzytki`: the land-use rows of `raw` as a list of maps of
/// "ofu", "ozu", "ozk", "powierzchnia_ha".
Value normalizuj_klasouzytki(const Value& raw);
/// `ku_sums`: the area of each class triple, in order of first occurrence.
LandUseSums ku_sums(const Value& ku);
/// `klasouzytki_rowne`: the same classes with totals within `tol_ha`.
bool klasouzytki_rowne(const Value& a, const Value& b, double tol_ha = AREA_TOL_HA);
/// `suma_ha`: the total area of the rows (compensated summation).
double suma_ha(const Value& ku);
/// `wyrownaj_do_pola`: the rows fitted to the area by sketchboard.area_balance_window.
Value wyrownaj_do_pola(const Value& ku, double pole_ha);
/// `zaokraglij_z_suma`: sketchboard.landuse_areas' rounding to a fixed total.
LandUseSums zaokraglij_z_suma(const LandUseSums& values, double total);
/// `rozlicz_roznicowo`: the new register rows settled by difference.
Value rozlicz_roznicowo(const Value& ku_rejestr_stare, const Value& ku_geom_stare,
                        const Value& ku_geom_nowe, double krok = 0.0001);
/// `krok`: the area step of a parcel from its attributes.
double krok(const Value& attrs);

// --- attribute changes -------------------------------------------------------

/// `attr_changes`: the names of the attributes whose value the edits
/// changed, sorted by code point; none without attributes from before the
/// edits.  Internal keys ("_..."), the land-use rows and the boundary-point
/// references are left out, and so is an address attribute ("adres_...")
/// that was empty before.
std::vector<std::string> attr_changes(const Entity& ent);

// --- building answers --------------------------------------------------------

/// `opcje_wzde_budynku`: the building change-list generator's options that
/// operat.building_sheet_choices gives for the answer of the building's
/// disclosure decision; null while that decision is missing or not answered.
/// kal::KeyError for a plan without "decisions".
Value opcje_wzde_budynku(const Value& plan, const std::string& local_id);

/// `zastosuj_pole_zabudowy`: writes the measured built-up area of every
/// building whose "bud_pole:" decision holds the answer "z_geometrii" into
/// the attributes of its main EGBU entities (under "powZabudowy" when only
/// that key is there, else "powierzchnia_zabudowy"; the attribute map is
/// replaced, not changed).  Returns the local ids of the changed entities,
/// in entity order.  kal::KeyError for a plan without "decisions",
/// "analysis" or its "budynki", and for an answered building missing there.
std::vector<std::string> zastosuj_pole_zabudowy(const EntityList& entities, const Value& plan);

// --- parcel polygons and areas -------------------------------------------------

/// `polygon`: the entity's polygon from sketchboard.planning_adapter, or none.
std::optional<kal::geom::Geometry> polygon(const Entity& ent);
/// `shape_diff_m2`: the area of the symmetric difference of the register
/// outline and the current one; 0.0 without a register outline or without
/// both polygons, positive infinity with one of them or on a geometry error.
double shape_diff_m2(const Entity& ent);
/// `geom_area_ha`: the ellipsoid-corrected area of the entity's polygon in ha.
double geom_area_ha(const Entity& ent);
/// `pole_na_elipsoidzie_m2`: the area from ellipsoid_area, or the planar
/// area when there are no points or the component raises a value error.
double pole_na_elipsoidzie_m2(double planar_m2, const PointList& points);

// --- parcel change analysis ----------------------------------------------------

/// A bounding box (smallest x, smallest y, largest x, largest y).
struct BBox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    friend bool operator==(const BBox&, const BBox&) = default;
};

/// `bbox`: the box of a vertex list, or none for an empty one.
std::optional<BBox> bbox(const PointList& points);
/// `bbox_overlap`: whether two boxes overlap (touching counts).
bool bbox_overlap(const BBox& a, const BBox& b);
/// `changed_contour_bboxes`: the boxes of the current and register outlines
/// of every changed main land-use (EGUG) and soil-class (EGKK) contour.
std::vector<BBox> changed_contour_bboxes(const EntityList& entities);
/// `geom_klasouzytki`: the parcel's land-use rows from the contours of the
/// entity list (sketchboard.planning_adapter, console silenced), normalised.
Value geom_klasouzytki(const EntityList& entities, const Entity& parcel);
/// `round_ku`: copies of the rows with the area rounded to 4 decimals.
Value round_ku(const Value& ku);
/// `analizuj_dzialki`: a parcel record per changed parcel of `entities`, and
/// per unchanged parcel whose land-use rows a changed contour changed: a map
/// of "local_id", "isd_spd_1", "identyfikator", "numer", "status",
/// "pole_ewidencyjne_stare", "pole_ewidencyjne_nowe", "pow_geom_stara_ha",
/// "pow_geom_nowa_ha", "roznica_ksztaltu_m2", "ku_rejestr_stare",
/// "ku_rejestr_nowe", "ku_geom_stare", "ku_geom_nowe", "ku_roznicowo",
/// "zmiana_ku_rejestr", "zmiana_ku_geom", "zmiana_atrybutow",
/// "zmiana_tylko_konturow", "wzde" ("proponowane" or
/// "brak_zmian_merytorycznych") and "powody" (the reasons).
Value analizuj_dzialki(const EntityList& entities);

// --- boundary points and designation collisions ----------------------------------

/// `krotkie_id_punktu`: the part after the last "." of a point id with two
/// or more dots, else the whole trimmed text ("" for an empty value).
std::string krotkie_id_punktu(const Value& raw);
/// `analizuj_punkty`: a point record per changed main EGPG entity: a map of
/// "local_id", "id_punktu", "status", "wzde" and "powody".
Value analizuj_punkty(const EntityList& entities);
/// `kolizje_oznaczen_punktow`: a collision record per pair of a new point and
/// an existing point sharing a designation: a map of "oznaczenie",
/// "local_id" (the new point's), "punkt_zasobu", "operat" and "odleglosc_m".
Value kolizje_oznaczen_punktow(const EntityList& entities);

// --- buildings and the drawing analysis --------------------------------------------

/// `analizuj_budynki`: a building record per changed main EGBU entity: a map
/// of "local_id", "id_budynku", "status", "przeslanka_nieujawnienia",
/// "zmiana_obrysu", "pow_zabudowy_atrybut", "pow_zabudowy_geometria",
/// "zmiana_atrybutow", "wzde" and "powody".
Value analizuj_budynki(const EntityList& entities);
/// `analizuj_bg`: the analysis of the drawing: a map of "bazy_ze_zmianami",
/// "dzialki" (`analizuj_dzialki`), "budynki" (`analizuj_budynki`), "punkty"
/// (`analizuj_punkty`), "kolizje_oznaczen" (`kolizje_oznaczen_punktow`) and
/// "podzial" (a map of "wykryty" and "relacje").  Binds
/// sketchboard.planning_adapter's `wykryj_podzial` (console silenced) and
/// operat.ledger_schema_outline's `bazy_ze_zmianami` at each call
/// (kal::ImportError when missing); catches no failure.
Value analizuj_bg(const EntityList& entities);

// --- subject parcels and neighbours ---------------------------------------------

/// `czy_przedmiotowa`: whether the parcel record is a subject parcel: its
/// "numer", else its "identyfikator", is one of `przedmiotowe` (a set or list
/// of texts, compared exactly); none without looking at the record when
/// `przedmiotowe` is null or empty.  kal::KeyError for a missing "numer", or
/// a missing "identyfikator" when the number is not a member.
std::optional<bool> czy_przedmiotowa(const Value& rec, const Value& przedmiotowe);
/// `przedmiotowe_z_podzialu`: the set of the children of the analysis's split
/// relations that are subject parcels through their parent (a subject
/// parcel), or, when the parent is not analysed, through their own number
/// beginning with a designation and "/".  Empty when `przedmiotowe` is null or
/// empty.  kal::TypeError for a designation that is no text where the number
/// rule reaches it.
Value przedmiotowe_z_podzialu(const Value& analiza, const Value& przedmiotowe);
/// `decyzja_sasiada`: the open neighbour decision "sasiad:<local_id>" of a
/// parcel whose graphic changed outside the subject parcels.
Value decyzja_sasiada(const Value& rec);
/// `dodaj_sasiada`: brings the plan in line with the stored answer of the
/// neighbour decision of the parcel, in place: "aktualizuj_z_wzde" adds the
/// parcel's own decisions (those missing) and its item of "wzde_dzialki";
/// any other answer removes them (with their answers); then refreshes the
/// statuses.  kal::LookupError before any change when the parcel, the step
/// or the neighbour decision is not in the plan.
void dodaj_sasiada(Value& plan, const Value& local_id);

// --- plan building -----------------------------------------------------------------

/// `zbuduj_plan`: the plan of the analysis `analiza` (an `analizuj_bg`
/// result): a map of "version" (PLAN_VERSION), "profile" (PROFILE_KEY),
/// "analysis", "steps" (twelve maps of "id", "label", "stage", "items",
/// "items_label", with their "status" and "open_decisions"), "decisions" (id
/// -> decision record), "warnings" and "outputs" (empty), statuses
/// refreshed.  Writes
/// "przedmiotowa" (true, false or null) into every proposed parcel record
/// of `analiza`, which the plan then holds as its "analysis".
/// `przedmiotowe`: the subject parcels as a set or list of texts; null or
/// empty when not given.  kal::KeyError for a record lacking a key it reads,
/// kal::TypeError for a parcel number that is no text.
Value zbuduj_plan(Value& analiza, const Value& przedmiotowe = Value());

// --- carrying answers between plans --------------------------------------------

/// `nowy_raport_dziedziczenia`: a new inheritance report: a map of
/// "przeniesione" (decision id -> the answer carried) and "wygasle" (decision
/// id -> a map of "answer" and "powod"), both empty.
Value nowy_raport_dziedziczenia();

/// `dziedzicz_odpowiedzi`: carries the answers of `old_plan` into
/// `new_plan` (changed in place) where the question still exists, what it
/// rests on did not change and the answer passes `sprawdz_odpowiedz` of the
/// new decision; every answer that does not follow is recorded with its
/// reason in `raport` (changed in place).  Returns the ids carried by this
/// call, in the older plan's order.  A null or empty `old_plan` changes
/// nothing.  Only value errors of the validation are caught; kal::KeyError
/// for a new plan without "decisions" or a report without its two maps.
std::vector<std::string> dziedzicz_odpowiedzi(Value& new_plan, const Value& old_plan,
                                              Value& raport);

/// `przenies_odpowiedzi`: the plain copy: answers whose question is
/// unchanged, the older plan's decisions on the maps, the field sketch and
/// the assembled operat that the new plan lacks, and the older plan's
/// outputs; then the status refresh.  A null or empty `old_plan` changes
/// nothing.
void przenies_odpowiedzi(Value& new_plan, const Value& old_plan);

// --- parcel change-list data -----------------------------------------------------

/// `dane_wzde_dzialki`: the change-list data (a map of "klasouzytki_stare",
/// "klasouzytki_nowe", "pole_ewidencyjne_nowe", "pole_zmienione") of one parcel
/// record of the plan's analysis as the answers in `decisions` settle it, or
/// null when the parcel gets no change list.  kal::ValueError "Otwarta
/// decyzja <id>" for an open decision the result depends on; kal::KeyError
/// for a missing key it reads.
Value dane_wzde_dzialki(const Value& rec, const Value& decisions);

} // namespace kal::operat::ledger_change_outline
