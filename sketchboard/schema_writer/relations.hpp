#pragma once

// Module-private parts of schema_writer's register relations and feature
// assembly: the resolution of references against the export in progress,
// the relation elements, the values the EGiB register requires, the
// cadastral location of EGiB objects, the utility elevation relations and
// the builders of feature elements.  Names drop the leading underscore of
// the writer's own names (`resolve_export_href` is resolve_export_href).
//
// Every operation reads the export state of the export in progress
// (export_state()); results for objects outside the export fall back as each
// operation says, and nothing here catches a failure of the operations it
// calls unless its comment says so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"

namespace kal::sketchboard::schema_writer::detail {

// --- export references ---------------------------------------------------------------

/// `strip_href_marker`: the reference trimmed, without one leading "#";
/// "" for None or blanks.
std::string strip_href_marker(const kal::Value& value);
/// `extract_local_id_from_href`: the whole trimmed text when it has fewer
/// than three "_"-separated parts, else its second-to-last part.
std::string extract_local_id_from_href(const kal::Value& value);
/// `resolve_export_target_id_from_href`: the gml:id under which the target
/// is written in this export (the exact gml:id first, then by lokalnyId); "".
std::string resolve_export_target_id_from_href(const kal::Value& value);
/// `resolve_export_href`: "#" + the exported gml:id, else the normalised reference.
std::string resolve_export_href(const kal::Value& value);
/// `resolve_current_export_href`: as resolve_export_href, but the lokalnyId
/// is tried before the exact gml:id, so any version of an exported object
/// points at the version written now.
std::string resolve_current_export_href(const kal::Value& value);
/// `resolve_export_hrefs`: resolve_export_href of each member of a list or
/// tuple (None gives none), empties and repeats dropped.  Repeats are told
/// reference by reference: a member joining several by "|" keeps, joined, those
/// not named before it and is dropped when none is left; a later member that
/// one of its references names is dropped.
std::vector<std::string> resolve_export_hrefs(const kal::Value& values);
/// `get_exported_objects_by_type`: a copy of the exported objects of the class.
std::vector<GMLObjectPtr> get_exported_objects_by_type(const std::string& object_type);

// --- relation elements ---------------------------------------------------------------

/// `normalize_xlink_href`: "" for None or blanks; the trimmed text when it
/// begins with "#", "http://", "https://" or "urn:"; else "#" + the text.
std::string normalize_xlink_href(const kal::Value& value);
/// `append_xlink_relation`: appends the relation element (always) with
/// xlink:href and xlink:type "simple" when the reference is not empty.
/// kal::KeyError for an unknown prefix.
kal::xml::Element append_xlink_relation(const kal::xml::Element& feature,
                                        std::string_view ns_prefix, std::string_view tag,
                                        const kal::Value& href_value,
                                        bool strip_fragment_prefix = false);
/// `resolve_relation_list`: the references under the keys (field, then
/// `attributes` when the field is None or ""), resolved, without repeats.
std::vector<std::string> resolve_relation_list(const GMLObject& obj,
                                               const std::vector<std::string>& field_names);
/// `resolve_relation_href`: the first of resolve_relation_list, or "".
std::string resolve_relation_href(const GMLObject& obj,
                                  const std::vector<std::string>& field_names);
/// "#" and the gml:id of the first object of the class written in this export; "" when there is
/// none.
std::string first_exported_href_for_type(const std::string& object_type);
/// "#" and the gml:id of each object of the class written in this export, in the order written, at
/// most `limit` of them.
std::vector<std::string> exported_hrefs_for_type(const std::string& object_type,
                                                 std::optional<std::int64_t> limit = std::nullopt);
/// `require_relation_href`: always kal::ValueError naming the missing relation.
[[noreturn]] void require_relation_href(const GMLObject& obj, const std::string& relation_name,
                                        const std::string& target_type);
// source_relation_state (`source_relation_state`) is in shared_with_delta_publisher.hpp:
// delta_publisher reads it while it classifies changes.
/// `keep_source_empty_relation`: true when the source feature left the
/// relation empty (its empty elements are written again) or out, after
/// recording the source defect once; false without a usable snapshot or when
/// the source fills the relation.
bool keep_source_empty_relation(const GMLObject& obj, const kal::xml::Element& feature,
                                std::string_view ns_prefix, const std::string& relation_name);

// --- required EGiB values ----------------------------------------------------------------

/// `default_egib_attr_value_checked`: the value to write for an EGiB
/// attribute, shaped or refused (kal::ValueError) by the class's rules.
kal::Value default_egib_attr_value_checked(const GMLObject& obj, const std::string& py_attr,
                                           const kal::Value& value);
/// `default_egib_attr_value`: as the checked form, but a modified object
/// whose source feature lacks the same element keeps the gap (a source
/// defect is recorded) instead of being refused.
kal::Value default_egib_attr_value(const GMLObject& obj, const std::string& py_attr,
                                   const kal::Value& value);
/// Whether the source feature lacks a filled `tag` element (none, or only empty ones), so that the
/// new version keeps the gap; the source defect is then recorded.  False without a source feature.
bool keep_source_missing_value(const GMLObject& obj, const std::string& tag);
/// Whether the source feature has direct children of that local name and
/// all of them are empty (the register wrote the element without a value).
bool source_child_present_and_empty(const GMLObject& obj, const std::string& tag);
/// The stripped text of the first `tag` child of the source feature (from the attributes, else from
/// "original_attributes"); nothing without a source feature or when that text is empty.
std::optional<std::string> source_feature_child_text(const GMLObject& obj, const std::string& tag);
/// The source feature's `tag` text when the object is not new and `value` equals it as a decimal,
/// so that the register's own writing of an unchanged area is kept; nothing otherwise.
std::optional<std::string> unchanged_source_area_text(const GMLObject& obj, const std::string& tag,
                                                      const kal::Value& value);

// --- TERYT precinct table and cadastral location ------------------------------------------

/// The file name of the precinct table.
inline constexpr const char* TERYT_TABLE_FILE = "baza_obrebow_z_urzedami.csv";
/// Where the precinct table is read from: the "data" folder of the module.
std::filesystem::path teryt_table_path();
/// `load_teryt_obreb_rows`: the rows of the table (maps of trimmed texts),
/// read once per process.  An operating-system failure gives an empty table
/// for good; kal::UnicodeError (not UTF-8) or kal::ValueError (broken CSV)
/// fail the call and leave the cache unset.
const std::vector<kal::Value>& load_teryt_obreb_rows();
/// The precinct identifier "dddddd_d.dddd" of a precinct or parcel identifier, "" for any other
/// text.
std::string extract_obreb_prefix(const kal::Value& text);
/// The precinct of the object: the one its location reference names, else the exported precinct
/// that holds its centroid, else the only exported precinct; null when none is found or the
/// reference names an object not written.
GMLObjectPtr resolve_obreb_object_for_egib(const GMLObject& obj);
/// The cadastral unit of the object: the one its own or its precinct's "lokalizacja_obrebu_ref"
/// names, else the exported unit that holds its centroid, else the only exported unit; null when
/// none is found.
GMLObjectPtr resolve_jednostka_object_for_egib(const GMLObject& obj, const GMLObject* obreb_obj);
/// The precinct prefix of a parcel (`resolve_obreb_prefix_for_dzialka_checked`); "" when none is
/// found.
std::string resolve_obreb_prefix_for_dzialka(const GMLObject& obj);
/// The precinct prefix of a parcel, and whether the precinct table left it
/// open: the parcel's precinct gives no number and its unit has several
/// precincts, so no row may be taken for it.  When the table was needed and
/// is missing, empty or has no row for the unit (and nothing else gave the
/// prefix), the export is told once through its program warnings, naming
/// the path of the table.
struct ObrebPrefix {
    std::string prefix;
    bool ambiguous = false;
};
ObrebPrefix resolve_obreb_prefix_for_dzialka_checked(const GMLObject& obj);
/// The precinct prefix of a boundary point: from its own identifier, else of the exported parcel
/// that holds it or, failing that, has a vertex within 0.25 of it (the nearest); "" when none is
/// found.
std::string resolve_obreb_prefix_for_boundary_point(const GMLObject& obj);

// --- generated EGiB identifiers ------------------------------------------------------------

/// `generate_egib_parcel_id`: the idDzialki of a parcel: the number completed
/// with its precinct prefix.  A parcel without any number gets "", and so
/// does one whose precinct the table leaves open: the register requires a
/// real identifier and the writer never makes one up or borrows another
/// precinct's prefix.
std::string generate_egib_parcel_id(const GMLObject& obj, const kal::Value& value);
/// `generate_egib_boundary_point_id`: never empty.
std::string generate_egib_boundary_point_id(const GMLObject& obj, const kal::Value& value);

// --- containment and boundary points --------------------------------------------------------

/// `polygon_vertices`: the ring without a closing repeat (within 0.001).
std::vector<Point> polygon_vertices(const std::vector<Point>& coords);
/// The first exported object of the class, other than `obj`, that holds the object's centroid
/// within 0.05; null when none does.
GMLObjectPtr find_containing_polygon_object(const GMLObject& obj, const std::string& object_type);
/// "#" and the gml:id of the exported boundary point nearest to each vertex of the ring within
/// 0.25, each point given to one vertex only, in vertex order.
std::vector<std::string> find_matching_boundary_point_hrefs(const GMLObject& obj);

// --- overlap and named relation resolvers -------------------------------------------------

/// `polygon_for_overlap`: nothing on any failure of the geometry library.
std::optional<kal::geom::Geometry> polygon_for_overlap(const GMLObject& obj);
/// The references of the exported parcels the building overlaps by more than 1 m², largest overlap
/// first, each once; empty when the building makes no polygon.
std::vector<std::string> resolve_building_parcel_hrefs_by_overlap(const GMLObject& obj);
/// The parcel's resolved "jrg2_ref" (else "JRG2"), "" when none is given.
std::string resolve_dzialka_jrg2_href(const GMLObject& obj);
/// The parcel's resolved "adres_dzialki_refs" (else "adresDzialki"), each once.
std::vector<std::string> resolve_dzialka_adres_hrefs(const GMLObject& obj);
/// The resolved references under `keys`, else for a new or modified object the boundary points at
/// its vertices (`find_matching_boundary_point_hrefs`); empty otherwise.
std::vector<std::string> resolve_granica_hrefs(const GMLObject& obj,
                                               const std::vector<std::string>& keys);
/// The parcel's resolved "lokalizacja_dzialki_ref", else the reference to its precinct; "" when
/// neither is found.
std::string resolve_lokalizacja_dzialki_href(const GMLObject& obj);
/// The contour's resolved "lokalizacja_konturu_ref", else the reference to its precinct; "" when
/// neither is found.
std::string resolve_lokalizacja_konturu_href(const GMLObject& obj);
/// The land use's resolved "lokalizacja_uzytku_ref", else the reference to its precinct; "" when
/// neither is found.
std::string resolve_lokalizacja_uzytku_href(const GMLObject& obj);
/// The resolved "lokalizacja_obrebu_ref", else the reference to the cadastral unit of the precinct
/// (the object itself for a precinct); "" when neither is found.
std::string resolve_lokalizacja_obrebu_href(const GMLObject& obj);
/// The normalised reference of "podstawa_utworzenia_wersji_obiektu_ref" (field, then attribute) or
/// "podstawaUtworzeniaWersjiObiektu"; "" when none is given.
std::string resolve_podstawa_utworzenia_wersji_href(const GMLObject& obj);

// --- GESUT elevation relations -------------------------------------------------------------

/// `resolve_ges_rzedna_value`: the raw value, or nothing when absent.
std::optional<kal::Value> resolve_ges_rzedna_value(const GMLObject& obj,
                                                   const std::string& attr_name);
/// `append_ges_rzedna_refs`: one rzednaObiektu per linked elevation point.
/// kal::ValueError "GES_RZEDNA_..." when a link resolves to no single
/// exported point; kal::ImportError without `sketchboard.height_links`.
void append_ges_rzedna_refs(const kal::xml::Element& feature, const GMLObject& obj,
                            std::string_view ns_prefix);
/// Appends wlazKomora pointing at the exported chamber of a manhole cover (SUPW) whose linked
/// parent is a chamber (SUPK); only when the export writes the legacy GESUT relations, under "ges"
/// or "ges2021", and the chamber is exported.
void append_gesut_legacy_wlaz_relation(const kal::xml::Element& feature, const GMLObject& obj,
                                       std::string_view ns_prefix);

// --- feature assembly ------------------------------------------------------------------------

/// `validate_supported_export_class`: refuses EGB_Budowle under "egb".
void validate_supported_export_class(const GMLObject& obj, std::string_view ns_prefix);
// build_feature_element (`build_feature_element`) is in shared_with_delta_publisher.hpp:
// delta_publisher builds its versioned features with it.
/// `build_special_elements`: the class-specific relation children.
void build_special_elements(const GMLObject& obj, const kal::xml::Element& feature,
                            std::string_view ns_prefix, std::string_view srs_name);
/// `build_prpog_feature_element`: the member of a control point.
kal::xml::Element build_prpog_feature_element(const GMLObject& obj, std::string_view ns_prefix,
                                              std::string_view srs_name);
/// Appends poliliniaKierunkowa, a gml:Curve of the stored "polilinia_kierunkowa" of at least two
/// points; nothing for a polyline the reader derived itself
/// ("_gml_synthetic_polilinia_kierunkowa").
void append_polilinia_kierunkowa(const GMLObject& obj, const kal::xml::Element& feature,
                                 std::string_view ns_prefix, std::string_view srs_name);

} // namespace kal::sketchboard::schema_writer::detail
