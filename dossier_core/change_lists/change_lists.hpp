#pragma once

// What the change lists offer the building data and the lists from
// drawing change records: the two halves of the building change list and
// the rows of the parcel change list, each in its section below.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/value.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/landuse/landuse_refresh.hpp"
#include "host/database/database.hpp"

// === building change =========================================================
//
// The data half of the building change list, shared among dossier_core's
// own sources (leading underscores dropped): one generation's open session,
// project, placeholders and new-state index; the parcels of the project read
// once per generation; the parcel references of a building; the building
// data of a base building and the new-state parcel search the other kinds
// reuse.

namespace kal::dossier_core::detail {

/// The template of the building change list.
inline constexpr const char* SZABLON_WZDE_BUDYNKU = "wzde_budynku_NOWY.docx";

/// The template's path in SZABLONY_DIR; FileNotFoundError "Brak szablonu: "
/// + path when no file is there.  Touches no database.
std::filesystem::path building_template_path();

/// The new-state buildings of a project, indexed once per generation.
struct NewStateBuildingIndex {
    /// The list parsed from `gml_stan_nowy_buildings`; empty when unset.
    Value buildings = Value::list();
    TextSet active_keys;
    /// Trimmed "id" to the preferred active record with it.
    std::map<std::string, Value> active_by_id;
    /// Trimmed "id" to the last removed record with it.
    std::map<std::string, Value> deleted_by_id;
};

/// The index of the project's `gml_stan_nowy_buildings`.  A text that is not
/// JSON, or records that cannot be indexed, give a console line and the
/// index as far as it got.
NewStateBuildingIndex build_new_state_building_index(const RecordRef& projekt);

/// The project's GML parcel records (`load_project_parcels_for_overlap`)
/// with their polygons built once and an STRtree over them.  A parcel whose
/// polygon builder failed keeps the error: polygon() rethrows it, the overlap
/// search leaves the parcel out.
class ProjectParcelIndex {
public:
    explicit ProjectParcelIndex(Value parcels);
    ProjectParcelIndex(const ProjectParcelIndex&) = delete;
    ProjectParcelIndex& operator=(const ProjectParcelIndex&) = delete;

    /// The records, in list order.
    const Value& parcels() const { return m_parcels; }
    bool empty() const { return m_parcels.empty(); }
    /// The polygon of record i, or nothing; rethrows the builder's error.
    const std::optional<geom::Geometry>& polygon(std::size_t i) const;
    /// The positions whose polygon envelope meets `envelope`, together with
    /// those whose builder failed, ascending.
    std::vector<std::size_t> candidates(const geom::Bounds& envelope);
    /// `parcel_ids_by_building_overlap` over these records.
    std::vector<std::string> ids_by_building_overlap(const Value& building_geometry);

private:
    Value m_parcels;
    std::vector<std::optional<geom::Geometry>> m_polygons;
    std::vector<std::exception_ptr> m_errors;
    std::vector<std::size_t> m_failed;
    geom::STRtree m_tree;
};

/// One generation of the building change list: the session, the project and
/// its placeholders, the new-state index (steps of the set-up in order), and
/// the project's parcels read at their first use and shared by the data half
/// and the document.  The session stays open as long as the object lives.
class BuildingGeneration {
public:
    /// Opens the session, reads the project (errors of pobierz_dane_projektu
    /// unchanged), maps its placeholders and indexes its new-state buildings.
    explicit BuildingGeneration(const Value& projekt_id);
    BuildingGeneration(const BuildingGeneration&) = delete;
    BuildingGeneration& operator=(const BuildingGeneration&) = delete;

    kal::host::database::DbSession& session() { return m_session; }
    const Value& projekt_id() const { return m_projekt_id; }
    const std::shared_ptr<kal::host::database::Projekt>& projekt() const { return m_projekt; }
    PlaceholderMap& zmienne() { return m_zmienne; }
    const NewStateBuildingIndex& index() const { return m_index; }

    /// `load_project_parcels_for_overlap` of the project, decoded once.
    const Value& project_parcels();
    /// Those records with their polygons, built once.
    ProjectParcelIndex& project_parcel_index();
    /// The same for the records of parcels the stored new state holds
    /// (new_state_project_parcels), built once.
    ProjectParcelIndex& new_state_parcel_index();
    /// The project's `Dzialka` rows in database order with their polygons
    /// (`db_parcel_to_polygon`, nothing for a row without geometry columns or
    /// whose builder gave nothing), read once, and an STRtree over them.
    struct RegisterParcels {
        std::vector<std::shared_ptr<kal::host::database::Dzialka>> rows;
        std::vector<std::optional<geom::Geometry>> polygons;
        std::vector<std::exception_ptr> errors;
        std::vector<std::size_t> failed;
        geom::STRtree tree;
    };
    RegisterParcels& register_parcels();

private:
    kal::host::database::DbSession m_session;
    Value m_projekt_id;
    std::shared_ptr<kal::host::database::Projekt> m_projekt;
    PlaceholderMap m_zmienne;
    NewStateBuildingIndex m_index;
    std::optional<Value> m_project_parcels;
    std::unique_ptr<ProjectParcelIndex> m_parcel_index;
    std::unique_ptr<ProjectParcelIndex> m_new_state_index;
    std::unique_ptr<RegisterParcels> m_register_parcels;
};

// --- parcel references of a building -----------------------------------------

/// `parcel_matches_ref`: a candidate (gml_id, _gml_id, id_full,
/// identyfikator_dzialki, nr; trimmed, leading "#" removed) is named by the
/// reference (holds_identifier_segment: the whole identifier or a whole
/// trailing part, the parcel number).  False for an empty reference.
bool parcel_matches_ref(const Value& parcel, const Value& ref);
/// `parcel_full_id`: the first set id_full, identyfikator_dzialki, nr as
/// stored; "" (a text) when none is set.
Value parcel_full_id(const Value& parcel);
/// `append_unique_ids`: the trimmed texts of `values` (one text counts as a
/// list of it) not yet in `target` appended; nothing for an unset value.
void append_unique_ids(std::vector<std::string>& target, const Value& values);
/// `append_building_parcel_metadata`: the identifiers a new-state building
/// record carries appended, then the whole list passed through
/// prefer_full_parcel_identifiers.  Nothing for a record that is not a map.
void append_building_parcel_metadata(std::vector<std::string>& target, const Value& building);

// --- building data -----------------------------------------------------------

/// How one kind runs the new-state parcel search.
struct NewStateParcelSearch {
    /// A failure while testing one reference drops only that reference.
    bool per_reference_guard = false;
    /// The parcels under the mean point or the vertices when nothing else is found.
    bool vertex_fallback = false;
    /// Console lines for each match.
    bool log_matches = false;
    /// The tag of the console line of the references.
    std::string references_tag = "[DEBUG WZDE BUDYNEK]";
    /// The tag of the failure line, and whether a stack trace follows it.
    std::string failure_tag = "[BŁĄD pobierania działek ze stanu nowego]";
    bool stack_trace = false;
    /// Only the parcels the stored new state holds are searched (a parent
    /// parcel that a division removed is not); otherwise all of the
    /// project's parcels, for a search that finds the old state.
    bool new_state_only = true;
};

/// The new-state parcel search for the record into `target`: the parcels the
/// record names, those its references answer to, those its outline covers,
/// and (when asked) those under its vertices.  Failures are written to the
/// console with the search's tag; `target` keeps what it got.
void search_new_state_parcels(BuildingGeneration& generation, const Value& record,
                              std::vector<std::string>& target, const NewStateParcelSearch& how);

/// The records of the new-state index under a base building's identifier:
/// its active record and its removed one, each null when there is none.  The
/// identifier is trimmed, as the index keys are.
struct NewStateByIdentifier {
    Value matched;
    Value removed;
};
NewStateByIdentifier new_state_by_identifier(const NewStateBuildingIndex& index,
                                             const Value& identyfikator_budynku);

/// The building data of kind "baza": the `Budynek` of the request's "id" in the
/// project, its new state from the new-state list, the register parcels and
/// the new-state parcels.  ValueError with the fixed messages.
BuildingChangeData building_data_baza(BuildingGeneration& generation,
                                      const BuildingChangeSpec& spec);

/// The register parcel search of a base building into `target`.
void search_register_parcels(BuildingGeneration& generation,
                             const kal::host::database::Budynek& building,
                             std::vector<std::string>& target);

/// An index value of a building description as an integer: an integer, a decimal text of
/// one (surrounding blanks allowed) or a number with its fraction cut off;
/// nothing otherwise.
std::optional<std::int64_t> spec_index_value(const Value& value);

} // namespace kal::dossier_core::detail

// === building change list ====================================================
//
// The list of changes of building data beyond the base buildings: the
// buildings that exist only in the new state, those the work removes and
// those the caller describes by hand; the choice among the kinds; and the
// document made from the building data.  Shared among dossier_core's own
// sources.

namespace kal::dossier_core::detail {

/// Kind "nowy": the new-state record at the request's "idx" of the list stored
/// in the project, or, without "idx", the active new-state record of the
/// request's "id"; an empty old state; the new-state parcels of the record.
/// ValueError "Indeks budynku ... poza zakresem (max: ...)", "Niepoprawny
/// indeks budynku nowego: ..." for an "idx" that is no integer, and "Nie
/// znaleziono budynku ... (idx=...) w stanie nowym".
BuildingChangeData building_data_nowy(BuildingGeneration& generation,
                                      const BuildingChangeSpec& spec);

/// Kinds "usuniety" and "deleted" (`kind` keeps the request's "typ"): the
/// new-state record at "idx", or the first one of the request's "id"; its data
/// as the old state, an empty new state; the parcels of the record as the
/// old ones.  ValueError "Niepoprawny indeks budynku usunietego: ...",
/// "Indeks budynku usunietego ... poza zakresem (max: ...)" and "Nie
/// znaleziono budynku usunietego ... w stanie nowym".
BuildingChangeData building_data_usuniety(BuildingGeneration& generation,
                                          const BuildingChangeSpec& spec);

/// Kind "reczny": the request's "dane" as the new state, an empty old state,
/// no parcels; neither the database nor the new-state list is read.
/// ValueError when "dane" is given but is not a map.
BuildingChangeData building_data_reczny(const BuildingChangeSpec& spec);

/// The data half of the building change list: the kind of the request's "typ"
/// (exact text: "baza", "nowy", "usuniety", "deleted", "reczny").
/// ValueError "Nieznany typ budynku: " + the value for any other.
BuildingChangeData building_change_data(BuildingGeneration& generation,
                                        const BuildingChangeSpec& spec);

/// The first table of a building template: ValueError "Szablon nie zawiera
/// tabeli" for a template without a table, "Pierwsza tabela szablonu <file
/// name> ma mniej niż cztery kolumny" for a first table of fewer columns.
docx::Table building_template_table(const docx::Document& document,
                                    const std::filesystem::path& template_path);

/// The document half: the template at `template_path` with the project's
/// placeholders (location from the project's parcels) and twelve rows
/// appended to its first table; the bytes of the document.  ValueError
/// "Szablon nie zawiera tabeli" for a template without a table; a first
/// table of fewer than four columns fails.  `listed_parcels`, when given,
/// receives the parcel identifiers row 5 names the building by: those of
/// the new state, of the old state for a removed building.
std::string building_change_document(BuildingGeneration& generation, BuildingChangeData data,
                                     const std::filesystem::path& template_path,
                                     std::vector<std::string>* listed_parcels = nullptr);

/// The premises text of row 11.
inline constexpr const char* TEKST_LOKALI =
    "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -";

} // namespace kal::dossier_core::detail

// === parcel change list ======================================================
//
// The area question and the land-use dialog of the parcel change list,
// shared among dossier_core's own sources (leading underscores dropped).

namespace kal::dossier_core::detail {

/// The answer texts of the area question.
inline constexpr const char* ODPOWIEDZ_REJESTR = "rejestr";
inline constexpr const char* ODPOWIEDZ_GEOMETRIA = "geometria";

/// `wzde_pytanie_o_powierzchnie`: a new question function with an empty
/// memory.  Each call answers "rejestr" or "geometria": the remembered
/// answer when one was given with the check box ticked; "rejestr" without a
/// box when the host has no message boxes ("qt.message_boxes"); otherwise
/// the answer of a modal question box (its "Przelicz z geometrii" button
/// gives "geometria", any other closing "rejestr").  Errors of the box reach
/// the caller.
OnAreaConflict wzde_pytanie_o_powierzchnie();

} // namespace kal::dossier_core::detail

#include <functional>
#include <memory>
#include <optional>

namespace kal::dossier_core::detail {

/// The state-new recalculation as the parcel change list calls it (the
/// signature of refresh_state_new_klasouzytki_from_project_contours).
using StateNewRecalculation = std::function<Value(
    const std::shared_ptr<const kal::host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons, const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers, const Value& gml_source_path)>;

/// generuj_wzde_dzialki() with the recalculation it calls (tests watch it).
std::string generuj_wzde_dzialki(const Value& projekt_id, const Value& lista_id_dzialek,
                                 const StateNewRecalculation& recalculation);

} // namespace kal::dossier_core::detail
