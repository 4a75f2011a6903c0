#pragma once

// delta_publisher: the versioned differential export and the pre-export
// questions the host asks before it.  The public entry points: the export
// call and the change count; the choice lists of the parcels, of the split
// parcels' inheritance, of the parcels under changed contours and of the
// building clusters, with the two steps that apply the chosen area and
// land-use recalculations; the utility objects to validate before an export;
// and the rules by which the export judges each drawing entity against the
// register (its register, class and tracking status, the objects the
// register has already closed, whether a modified object really changed,
// with its change report).
//
// The choice lists hold rows that are string-keyed maps (Value), with the
// keys their function lists.  A parcel is named by its export key: its
// lokalnyId, "|" and its wersjaId (its public id when it has neither); the
// key collections given to the two application steps are compared as texts.
// The three inheritance lists work on a copy of the entities hydrated from
// the base GML when a path is given (read with the hardened parser, never
// written); without a path they read the entities as they are.  None of the
// lists changes the caller's entities.  The export works on a copy of the
// entities, builds the versioned register objects of every chosen register,
// writes each register to a hidden pending file, checks it and publishes the
// whole set of files at once; one run at a time.
//
// Loading binds the host modules and schema_writer's names; every entry
// point loads the module first, so a host that lacks a required module gets
// kal::ImportError from the first call.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher {

/// The name under which the host loads the module.
inline constexpr const char* MODULE_NAME = "sketchboard.delta_publisher";

using Entity = kal::host::sheet_items::DxfEntity;
using EntityPtr = kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;

/// The error of a cancelled export (`GmlExportCancelled`).
using GmlExportCancelled = kal::GmlExportCancelled;

/// The difference, in square metres, between a parcel's register area and its geometric area up to
/// which the area is not recalculated.
inline constexpr double EGIB_AREA_RECALC_TOLERANCE_M2 = 1.0;
/// The distance, in metres, within which a boundary point counts as lying on a parcel or contour
/// edge and a vertex as unmoved.
inline constexpr double EGIB_BOUNDARY_SPLIT_TOLERANCE_M = 0.05;
/// The attribute that marks an object of a multi-part source written as one part: the source's
/// multi-part attributes are not carried over, and its change report lists the merge.
inline constexpr const char* SINGLE_PART_ATTR = "_gml_single_part";

/// Runs the module's initialisation: binds the host modules and
/// schema_writer's names (kal::ImportError naming the first one missing) and
/// builds the tables.  The XML pair is optional: without it the module loads
/// with LXML_AVAILABLE() false.  Loading again rebinds.
void load();

/// `LXML_AVAILABLE`: whether the XML library and the hardened parser were bound.
bool LXML_AVAILABLE();

/// What the export decides about one entity before it builds anything.
struct EntityVerdict {
    /// The register key of the entity's code ("" for none).
    std::string baza;
    /// The GML class of the entity's code ("" for none).
    std::string object_type;
    /// The base export status ("missing_status" included).
    std::string status;
    /// The register had already closed the object; it never enters the export.
    bool source_closed = false;
    /// The label of the change report.
    std::string report_label;
    /// The change report lines (the report is made for every entity; the
    /// export reads it for the modified ones).
    std::vector<std::string> changes;
    /// A "modified" mark that changes nothing, in a register and class where
    /// such marks are suppressed.
    bool noop = false;
    /// A text entity: the label of an object of its code, never an object itself.
    bool label = false;
};

/// The verdict of every entity, in list order.
std::vector<EntityVerdict> classify_entities(const EntityList& entities);

/// `znajdz_budynki_egib_do_wyboru`: the building choice list of the export
/// planner over `entities` (those of objects the register has closed left out).
/// Returns a list with one row per building cluster, a map of "key" (the
/// cluster key that `DiffExportOptions::force_egib_building_cluster_keys`
/// takes), "label", "status" (the Polish state text), "detail",
/// "default_checked", "selectable" and "sort", plus "na_zamykanej_dzialce"
/// (true) for a cluster standing on a parcel the export closes, which is then
/// checked and not selectable.  Sorted by "sort", then by label.
Value znajdz_budynki_egib_do_wyboru(const EntityList& entities);

// --- the export ---------------------------------------------------------------------------

/// The parameters of `eksportuj_gml_roznicowy` after the first five, with
/// their defaults.  A Value that is None counts as absent.
struct DiffExportOptions {
    /// srsName of the written files; empty: found from the entities.
    std::string srs_name;
    /// "wersjonowany", "zurovide" (also "obszarowy") or another text.
    std::string egib_mode = "wersjonowany";
    bool gesut_legacy_relations = false;
    bool skip_non_survey_egib_parcels = true;
    Value force_non_survey_egib_parcel_keys;
    Value force_contour_affected_egib_parcel_keys;
    Value force_egib_building_cluster_keys;
    Value force_egib_parcel_keys;
    Value recalculate_area_egib_parcel_keys;
    Value recalculate_klasouzytki_egib_parcel_keys;
    Value dzialki_przedmiotowe;
    Value egib_address_assignments;
    Value egib_jrg2_assignments;
    Value egib_kw_assignments;
    /// The base GML the register data came from; never overwritten.
    std::string source_gml_path;
    /// (percent 0..100, stage, detail); its failures are ignored.
    std::function<void(int, const std::string&, const std::string&)> progress_callback;
    /// True when the user cancelled; a failing callback counts as not cancelled.
    std::function<Value()> cancel_callback;
    std::string gesut_przestrzen_nazw;
    /// Register key -> IIP namespace for new objects.
    std::map<std::string, std::string> iip_namespaces;
    /// Further files that no target may replace.
    std::vector<std::string> protected_paths;
    bool archive_modified = true;
    Value coordinate_decimals;
    std::string numer_operatu_pracy;
    Value data_pomiaru_pracy;
    /// When set, handed what the run made (the working copy, which holds the
    /// entities given over) instead of freeing it at the end: a caller about to exit keeps it, and
    /// the system takes the memory back whole.
    std::function<void(std::shared_ptr<void>)> keep_state;
};

/// `eksportuj_gml_roznicowy`: the versioned differential export of the
/// changed objects of `entities` (`tryb` "aktualizacja", or "mdcp", which also
/// writes the unchanged ones) for the registers `bazy` ("EGIB", "BDOT500",
/// "GESUT", "PRPOG", built in this order) into "<base_name>-<suffix>.gml" files
/// of `output_dir`, which must exist; `options` holds the rest.  The caller's
/// entities are not changed.
///
/// Returns a map whose keys are always "nowe", "zmodyfikowane", "usuniete",
/// "zweryfikowane" (the object counts by export status), "bledy" and
/// "ostrzezenia" (lists of Polish sentences), "pliki" (the paths written, in
/// order), "raport_zmian" (the change report lines of the modified objects),
/// "archive_modified" and "coordinate_decimals" (the options as given).  Where
/// the run gets there it adds "export_manifests" (written path -> the file's
/// manifest), "no_changes" (true: nothing to write, no error), "wady_zrodla"
/// (the schema faults of objects the export took unchanged from the register
/// file), "source_snapshots_restored" (how many source snapshots were read from
/// `DiffExportOptions::source_gml_path`), "przeliczone_pola_dzialek" and
/// "zaktualizowane_klasouzytki_dzialek" (the rows of the two recalculation
/// steps below), "reczne_klasouzytki_dzialek" (rows "id_dzialki", "przed",
/// "po" of land use typed by hand), "klasouzytki_niezgodne_z_polem" (rows
/// "id_dzialki", "suma", "pole", "roznica" of parcels whose land-use sum
/// misses the area), "syntetyczne_wersje_dzialek" (the public ids of parcels
/// given a new version for a point on their boundary),
/// "pochodne_wersje_rodzicow_gesut" (the labels of utility objects given a new
/// version for their height point) and "pochodzenie_zmienionej_geometrii"
/// (the work-origin lines of changed geometry).
///
/// Expected failures are Polish sentences in "bledy" (then no target file
/// changed and no pending file is left).  kal::GmlExportCancelled when the
/// user cancels; other faults propagate.
Value eksportuj_gml_roznicowy(const EntityList& entities, const std::string& tryb,
                              const std::vector<std::string>& bazy, const std::string& output_dir,
                              const std::string& base_name, const DiffExportOptions& options = {});

/// As above, but the entities are given over: the export works on them
/// instead of on copies of them (what it writes and returns is the same, the
/// same keys), and leaves `entities` empty.
Value eksportuj_gml_roznicowy(EntityList&& entities, const std::string& tryb,
                              const std::vector<std::string>& bazy, const std::string& output_dir,
                              const std::string& base_name, const DiffExportOptions& options = {});

/// `podlicz_zmiany`: the register objects of `entities` counted by export
/// status (decorations and texts left out).  Returns a map of "nowe",
/// "zmodyfikowane", "usuniete", "zweryfikowane" (objects the register has
/// closed left out) and "brak_statusu" (objects without a tracking status),
/// and "bazy", a map of "BDOT500", "GESUT" and "EGIB" counting the first four
/// by register.
Value podlicz_zmiany(const EntityList& entities);

// --- the pre-export lists and steps of the parcels --------------------------------------------

/// A set of parcel designations (public ids, or the part after their last
/// "."); absent and empty differ where a function says so.
using SubjectSet = std::optional<std::unordered_set<std::string>>;

/// `wybierz_gesut_do_walidacji_przed_eksportem`: the utility entities of
/// `entities` the export would write as changes (unchanged ones too when
/// `tryb` is "mdcp"), in their order; the same pointers, not copies.
EntityList wybierz_gesut_do_walidacji_przed_eksportem(const EntityList& entities,
                                                      const Value& tryb = Value("aktualizacja"));

/// `znajdz_pomijane_dzialki_egib`: the parcels of `entities` marked modified
/// whose modification is not the survey's, which the export skips unless
/// forced; rows "key", "id_dzialki", "label", "detail".
std::vector<Value> znajdz_pomijane_dzialki_egib(const EntityList& entities);

/// `znajdz_dzialki_egib_do_wyboru`: every parcel of `entities` in force with
/// its export state; rows "key", "id_dzialki", "label", "detail", "status",
/// "selectable", "sort", plus "synthetic_neighbor" (true: a new point lies on
/// its shared boundary) or "dla_punktu_granicznego" (true: it names a
/// re-surveyed boundary point).  One row per key (the lowest "sort"), sorted by
/// "sort", then by label.
std::vector<Value> znajdz_dzialki_egib_do_wyboru(const EntityList& entities);

/// `znajdz_dzialki_egib_do_przeliczenia_pola`: the parcels of `entities` whose
/// register area differs from the geometric one by more than
/// EGIB_AREA_RECALC_TOLERANCE_M2 (or is missing) or whose land-use rows the
/// contours would change.  Rows "key", "id_dzialki", "label", "detail",
/// "status", "selectable", "default_checked", "przedmiotowa", "pole_rozne",
/// "pole_rejestrowe_ha", "pole_geometryczne_ha", "roznica_m2",
/// "brak_pola_rejestrowego", "klasouzytki_rozne", "default_checked_klasouzytki",
/// "klasouzytki_edytowane_recznie", "klasouzytki_metoda", "klasouzytki_rejestr",
/// "klasouzytki_propozycja", "klasouzytki_propozycja_nowe_pole", "sort"; one per
/// key, changed geometry first, then by the largest difference.  Without
/// `dzialki_przedmiotowe` every parcel is a subject parcel; with an empty set
/// none is.
std::vector<Value>
znajdz_dzialki_egib_do_przeliczenia_pola(const EntityList& entities,
                                         const SubjectSet& dzialki_przedmiotowe = std::nullopt);

/// `zastosuj_przeliczenie_pola_dzialek_egib`: writes the geometric area into
/// "pole_ewidencyjne" of the parcels of `entities` whose export key is in
/// `keys` and whose area differs by more than EGIB_AREA_RECALC_TOLERANCE_M2,
/// marking them modified (the entities are changed in place).  Returns one row
/// per parcel changed: "key", "id_dzialki", "pole_rejestrowe_ha",
/// "pole_geometryczne_ha", "roznica_m2".
std::vector<Value> zastosuj_przeliczenie_pola_dzialek_egib(const EntityList& entities,
                                                           const Value& keys);

/// `zastosuj_aktualizacje_klasouzytkow_egib`: writes the land-use rows that
/// the contours give into the parcels of `entities` whose export key is in
/// `keys` (fitted to the geometric area for the keys of `area_keys`); the
/// entities are changed in place.  Returns one row per parcel changed: "key",
/// "id_dzialki", "metoda", "przed", "po" (the rows before and after, as text).
std::vector<Value> zastosuj_aktualizacje_klasouzytkow_egib(const EntityList& entities,
                                                           const Value& keys,
                                                           const Value& area_keys = Value());

// --- split parcels and changed contours ------------------------------------------------------

/// `znajdz_niejednoznaczne_dziedziczenie_adresow_egib`: the new parcels of a
/// split whose parents' addresses differ (every new parcel with parents when
/// `include_unambiguous`); rows "key", "id_dzialki", "label", "parents" (the
/// parents' public ids), "addresses" (maps "href", "label"),
/// "suggested_addresses" (the parcel's own hrefs, else the parents' one set;
/// None when the parents differ) and "is_ambiguous".
std::vector<Value>
znajdz_niejednoznaczne_dziedziczenie_adresow_egib(const EntityList& entities,
                                                  const std::string& source_gml_path = "",
                                                  bool include_unambiguous = false);

/// `znajdz_niejednoznaczne_dziedziczenie_jrg2_egib`: the new parcels of a
/// split whose parents' JRG2 units differ (every one when
/// `include_unambiguous`); rows "key", "id_dzialki", "label", "parents",
/// "jrg2_options" (maps "href", "parents"), "suggested_jrg2" (the parcel's
/// own unit, else the parents' one unit; None when they differ) and
/// "is_ambiguous".
std::vector<Value>
znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(const EntityList& entities,
                                               const std::string& source_gml_path = "",
                                               bool include_unambiguous = false);

/// `znajdz_przypisania_kw_egib`: the new parcels of a split whose parents'
/// land-register numbers differ (every one with parents when
/// `include_unambiguous`); rows "key", "id_dzialki", "label", "parents",
/// "kw_options" (maps "value", "parents"), "suggested_kw" (the parcel's own
/// number, else the one number offered; None otherwise) and "is_ambiguous".
std::vector<Value> znajdz_przypisania_kw_egib(const EntityList& entities,
                                              const std::string& source_gml_path = "",
                                              bool include_unambiguous = false);

/// A copy of the entities whose register objects got their source snapshots
/// back from the base GML, and the reason the base could not be read ("" when
/// it was).  The inheritance lists given the copy and an empty path give the
/// rows they give for the entities and the path.
struct HydratedEntities {
    EntityList entities;
    std::string message;
};
/// The hydrated copy of `entities` read from the base GML at `base_gml_path`
/// (read with the hardened parser, never written); the caller's entities are
/// not changed.
HydratedEntities hydrated_copy(const EntityList& entities, const std::string& base_gml_path);

/// `znajdz_dzialki_dla_zmienionych_konturow_egib`: the parcels in force of
/// `entities` that the changed land-use contours cover by more than 0.5 m² in
/// total; rows "key", "id_dzialki", "label", "detail", "kontury" (the contour
/// labels) and "overlap_m2", sorted by label.
std::vector<Value> znajdz_dzialki_dla_zmienionych_konturow_egib(const EntityList& entities);

/// Forgets the bindings, the tables and the label converter (tests).
void reset_for_tests();

} // namespace kal::sketchboard::delta_publisher
