#pragma once

// register_reader: one cadastral (EGiB) GML file into the plain records of
// the survey documentation (the register extract of `parse_gml`): parcels
// with their areas, land-use rows, owners and boundary points, buildings, boundary points,
// land-use and classification contours, and the project's coordinate system.
// Elements are found by their local names, ignoring case and namespaces.
//
// The module binds ledger_timeline_reader and shape_builders when it is first
// used (the host registers them); without one of them every entry fails with
// ImportError.  Files are parsed through guarded_markup's parser settings,
// linked and called directly.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"

namespace kal::register_reader {

/// Whether the geometry library is in use (fixed at the first use of the
/// module; a test may force its absence through geom::ScopedForceUnavailable
/// for "register_reader" before that).
bool SHAPELY_AVAILABLE();

/// Binds the host modules and probes the geometry library once; throws
/// ImportError when a host module is missing.  Every entry calls it.
void load_module();

/// Forgets the load, so that the next use binds and probes again (tests).
void reset_module_for_tests();

/// The EPSG code ("EPSG:2176" to "EPSG:2179") of the PL-2000 zone of a
/// coordinate list (maps with "y", or pairs), told by the leading digit of
/// the first point's easting; "EPSG:2177", with a console warning, when it
/// cannot be told.
std::string detect_epsg_from_coordinates(const Value& coords_list);

/// Display label of an EPSG code, or the code itself.
std::string format_epsg_display(std::string_view epsg_code);

/// Identifier to element, in the order identifiers were first met; a later
/// element under a known identifier replaces it in place.
class IdMap {
public:
    IdMap() = default;
    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;
    IdMap(IdMap&&) = delete;
    IdMap& operator=(IdMap&&) = delete;
    ~IdMap() = default;

    void insert_or_replace(const std::string& key, const xml::Element& element);
    const xml::Element* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const host::ledger_timeline_reader::IdEntries& entries() const noexcept { return m_entries; }
    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }

private:
    /// The positions of the entries, hashed and compared by their
    /// identifiers, so that each identifier is held once.
    struct KeyHash {
        using is_transparent = void;
        const host::ledger_timeline_reader::IdEntries* entries;
        std::size_t operator()(std::size_t at) const noexcept {
            return (*this)(std::string_view((*entries)[at].first));
        }
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>()(key);
        }
    };
    struct KeyEqual {
        using is_transparent = void;
        const host::ledger_timeline_reader::IdEntries* entries;
        std::string_view key(std::size_t at) const noexcept { return (*entries)[at].first; }
        std::string_view key(std::string_view text) const noexcept { return text; }
        template <class A, class B> bool operator()(const A& a, const B& b) const noexcept {
            return key(a) == key(b);
        }
    };

    host::ledger_timeline_reader::IdEntries m_entries;
    std::unordered_set<std::size_t, KeyHash, KeyEqual> m_index{0, KeyHash{&m_entries},
                                                               KeyEqual{&m_entries}};
};

/// A land-use row shared between the description map and a parcel.
using SharedRow = std::shared_ptr<Value>;

struct LandUseContourIndexEntry {
    std::string gml_id;
    std::string ofu;
    std::shared_ptr<const geom::Geometry> polygon;
    geom::Bounds bounds;
};

struct ClassificationContourIndexEntry {
    std::string ozu;
    std::string ozk;
    std::shared_ptr<const geom::Geometry> polygon;
    geom::Bounds bounds;
};

struct BuildingParcelOverlap {
    double area = 0.0;
    std::string gml_id;
    xml::Element node;
};

/// A coordinate list of a parcel or contour that is not a list of numbers
/// (what() names the text); the feature is not read.
class GeometryTextError : public ValueError {
public:
    using ValueError::ValueError;
};

/// How a parse ended (GMLParserEngine::read_status, the extract's
/// "status_odczytu"): read whole; no file at the path; the read failed, so
/// the records are empty or incomplete and must not be taken for the file's
/// content.
inline constexpr std::string_view kReadOk = "ok";
inline constexpr std::string_view kReadMissing = "brak_pliku";
inline constexpr std::string_view kReadFailed = "blad";

/// The reader of one cadastral GML file.
class GMLParserEngine {
public:
    explicit GMLParserEngine(std::string filepath);

    std::string filepath;
    /// The parsed document.  Of a file of valid UTF-8 it holds only the
    /// root children the reader reaches (one the passes pick by name, one
    /// that a reference of a child it reaches names, one holding an
    /// identifier given twice); the identifier index holds the same.
    std::optional<xml::Element> root;
    xml::NsMap ns_map;
    IdMap id_map;
    std::unordered_map<std::string, std::vector<xml::Element>> jrg_to_shares_map;
    std::unordered_map<std::string, std::vector<SharedRow>> parcel_land_use_map;
    /// Coordinate key to boundary point record.
    std::unordered_map<std::string, Value> border_points_map;
    Value parcel_data = Value::list();
    Value buildings_data = Value::list();
    Value punkty_data = Value::list();
    Value kontury_uzytkow_data = Value::list();
    Value kontury_klasyfikacyjne_data = Value::list();
    Value source_metadata = Value::map();
    std::shared_ptr<host::ledger_timeline_reader::EgibHistoryExtractor>
        ledger_timeline_reader_extractor;
    /// How the last parse ended (kReadOk, kReadMissing, kReadFailed; empty
    /// before the first), and after a failure its reason in Polish.
    std::string read_status;
    std::string read_error;

    /// Reads the file; the parcel records, in the order of their numbers:
    /// maps of "nr", "id_full", "gml_id", "pow", "dokladnosc_reprezentacji_pola",
    /// "kw", "dokumenty_wlasnosci", "jrg_nr", "jrg_grupa", "obreb", "owners",
    /// "egib_details", "klasouzytki", "klasouzytki_z_opisu",
    /// "powierzchnia_warning", "_points", "geometry", "border_points" and
    /// "sort_key".  Empty when the file is missing or anything fails (the
    /// failure is told on the console and in read_status).  A document that is not well-formed XML
    /// fails before any record is made, so every list stays empty.
    Value parse(bool use_kontury = true);

    // Lookups, blind to namespaces and letter case.
    static std::string _strip_ns(std::string_view tag);
    /// Whether the element's local name, lower-cased, holds `lower`.
    static bool _name_has(const xml::Element& element, std::string_view lower);
    static std::optional<std::string> _get_text(const xml::Element& node,
                                                std::initializer_list<std::string_view> names);
    static std::vector<std::string>
    _get_direct_child_values(const xml::Element& node,
                             std::initializer_list<std::string_view> names);
    static std::string _resolve_dictionary(const std::optional<std::string>& text,
                                           std::string_view dict_type);
    void _index_objects();

    // Boundary points.
    static std::string _coord_key(const Value& x, const Value& y);
    /// A current boundary point read from its element: its coordinate key
    /// and the texts of its record ("id", "full_id", "gml_id", "isd", "zrd",
    /// "bpp", "spd", "stb", "operat", "nr_w_operacie", "x", "y",
    /// "data_utworzenia", "data_modyfikacji").
    struct BorderPoint {
        std::array<std::string, 15> fields;
        /// The fields, each ended by a NUL (which no XML text holds).
        void append_to(std::string& texts) const;
        /// The point that append_to() wrote at `at` of `texts`; `at` moves
        /// past it.
        static BorderPoint read_from(std::string_view texts, std::size_t& at);
    };
    /// The point of a boundary point element; nothing for one that has
    /// ended or has no position.
    std::optional<BorderPoint> _border_point(const xml::Element& point) const;
    void _parse_border_points();

    // Land-use description rows.
    std::optional<Value> _parse_land_use_node(const xml::Element& node) const;
    void _map_land_use_reverse();

    // Owners.
    void _build_reverse_share_map();
    Value _resolve_owners_full(const std::string& jrg_id) const;
    void _extract_entity_data(const xml::Element& node, const std::string& prawo_str,
                              const std::string& udzial_str, Value& results_list,
                              const std::string& right_kind = "",
                              const std::string& right_code = "") const;
    static Value _make_owner_entry(const Value& details, const std::string& right,
                                   const std::string& share, const std::string& right_kind = "",
                                   const std::string& right_code = "");
    Value _extract_person_details_full(const xml::Element& node) const;
    static std::pair<std::string, std::string> _classify_owner_address(std::string_view tag_name);

    // Addresses.
    std::string _parse_address_node(const xml::Element& node) const;
    static std::string _normalize_street_name(std::string_view value);
    static std::string _format_street_part(std::string_view ulica, std::string_view nr);
    /// (x, y, angle) texts, or three nulls.
    static std::tuple<Value, Value, Value> calculate_address_point(const Value& geometry);

    // Geometry.
    /// GeometryTextError when a coordinate list holds a value that is not a
    /// number (in a posList a decimal comma too: only blanks separate there).
    static Value _extract_geometry_structure(const xml::Element& main_node);
    std::optional<geom::Geometry> _polygon_from_coords(const Value& coords,
                                                       const Value& interiors = Value()) const;
    std::vector<BuildingParcelOverlap> _building_parcel_overlaps(const Value& geometria);

    // Contours.
    const std::vector<LandUseContourIndexEntry>& _indeks_konturow_uzytkow();
    const std::vector<ClassificationContourIndexEntry>& _indeks_konturow_klasyfikacyjnych();
    std::pair<std::string, std::string>
    _klasyfikacja_konturu_uzytku(const std::string& gid, const std::string& ofu,
                                 const geom::Geometry& kontur_uzytek_poly);
    /// (rows, mismatch), or two nulls.
    std::pair<Value, Value> _parse_kontury_uzytkow(const Value& dzialka_geometry,
                                                   const std::string& dzialka_gid);
    void _parse_kontury_geometrie();

    // Parcels and buildings.
    std::vector<SharedRow> _parse_klasouzytki_z_opisu(const xml::Element& node,
                                                      const std::string& gid) const;
    static Value _natural_sort_key(std::string_view s);
    /// The order of the parcel records: of two keys of _natural_sort_key.
    static bool _natural_key_less(const Value& a, const Value& b);
    /// The area of a current parcel in hectares, as its record gives it:
    /// `register_area` (the text of "poleEwidencyjne" or "powierzchnia")
    /// unless empty or zero; else, with the geometry library, the area of
    /// the parcel's polygon of `structure` (told on the console with the
    /// number `nr`); else "0.0000".
    static std::string _parcel_area(const std::string& register_area, const std::string& nr,
                                    const Value& structure);
    void _collect_data(bool use_kontury = true);
    void _parse_buildings();

private:
    struct ContourCache;
    struct ParcelTree;
    std::shared_ptr<xml::Document> m_document;
    std::shared_ptr<ContourCache> m_land_use_cache;
    std::shared_ptr<ContourCache> m_classification_cache;
    std::shared_ptr<std::unordered_map<std::string, std::pair<std::string, std::string>>>
        m_classification_results;
    std::shared_ptr<ParcelTree> m_parcel_tree;
    /// The boundary points of a file read as a stream, in the order of the
    /// file (BorderPoint::append_to), read before the features that hold
    /// nothing else were freed: one text, so that nothing of them stays
    /// scattered among the freed features; nothing when the tree is whole
    /// (_parse_border_points walks it then).
    std::optional<std::string> m_streamed_points;

    std::string gml_uri() const;
    std::string xlink_uri() const;
    std::optional<std::string> reference(const xml::Element& element) const;
    std::string gml_id_of(const xml::Element& element) const;
    void load_phase();
    /// ns_map from the root's declarations, with the GML and XLink
    /// namespaces where the root binds no prefix to them.
    void set_namespaces(const xml::Element& root);
};

/// Reads the register file at `path` as the load phase reads it (the same
/// parser settings, decoding and cleaning) without building its tree: each
/// element child of the root goes to `handler` and is freed after it (see
/// xml::parse_streamed).  When a streamed read has to give way to reading
/// the file whole (its bytes are not all UTF-8, or the streamed parse
/// refused it), `restart` is called first and the children come again from
/// the start.  Throws what the load phase throws for a file it cannot read
/// (XmlSyntaxError with the Polish reason for one that is not well-formed).
void stream_register_file(const std::string& path, xml::StreamHandler& handler,
                          const std::function<void()>& restart);

/// A register identifier without its version: the trimmed text less one
/// trailing "_YYYY-MM-DDTHH-MM-SS" (":" or "-" between the time fields, a
/// fraction of a second allowed), as a gml:id carries the version of its
/// object ("PL.PZGiK.1004.EGiB_<lokalnyId>_2022-04-29T12-51-50" gives
/// "PL.PZGiK.1004.EGiB_<lokalnyId>").  A point the register gives no
/// `idPunktu` is identified so, and so named alike in every version.
std::string without_version_suffix(std::string_view identifier);

/// The register extract of the file at `file_path` (land-use rows from the
/// contours when `use_kontury`): a map of "parcels" (the records of
/// GMLParserEngine::parse), "buildings", "punkty_graniczne",
/// "kontury_uzytkow", "kontury_klasyfikacyjne", "epsg_kod" (the project's
/// coordinate system), "status_odczytu" (how the read ended: kReadOk,
/// kReadMissing or kReadFailed) and "blad_odczytu" (the reason of a failed
/// read, else null).
Value parse_gml(const std::string& file_path, bool use_kontury = true);

} // namespace kal::register_reader
