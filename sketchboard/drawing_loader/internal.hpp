#pragma once

// Shared among drawing_loader's own sources only.
//
// How a register reader plugs in
// ------------------------------
// The import driver (importer.cpp) reads the document one top-level part at
// a time (each element child of the root, freed once read, so that the whole
// tree never stands in memory) and runs the passes in a fixed order.  Five of
// them are the register readers that live in their own files:
//
//   ReaderPass::egib                  EGiB dispatcher and class readers (egib_*.cpp)
//   ReaderPass::bdot500               BDOT500 dispatcher and readers (bdot500_*.cpp)
//   ReaderPass::gesut                 GESUT dispatcher, conduits, devices, elevation points
//   (gesut_*.cpp) ReaderPass::prpog                 control points (control_points.cpp)
//   ReaderPass::prezentacja_graficzna the presentation pass (presentations.cpp)
//   ListPass::fill_rodzaj_from_pg_code  device kinds from presentation codes (presentations.cpp)
//
// The four register passes are tables (ReaderPassTable): which row (class)
// an element belongs to, the reader of one element, and what runs once the
// whole document was read.  The driver asks every table about every element
// of each part in one walk, and keeps the records and messages of each row
// apart, so that `objects` receives them pass by pass and row by row, each
// row in document order, exactly as if every pass had searched the whole
// tree class after class.  A reader therefore sees one element and must not
// depend on the records of other elements; what does (the attached-object
// reader's nearest building) waits for the table's `finish`.  A file
// registers its table once with a static registration object:
//
//     namespace {
//     const ReaderPassTable kTable{rows, &row_of, &read, &finish};
//     const ReaderPassRegistration registration(ReaderPass::egib, kTable);
//     } // namespace
//
// The presentation pass needs owners from every register, so it runs as a
// function over a tree that holds the parts with presentations, after the
// register passes.  A plain function may replace any pass (tests do); it
// runs at the pass's turn over that tree.  A pass that no file registers is
// a no-op, so the driver runs end to end with whichever readers exist; a
// second registration of the same pass replaces the first.
//
// Inside a pass, a reader appends the records it reads to `importer.objects`
// and guards each element with guard_feature() (or its own try block that
// catches kal::Error, then std::exception), which appends the class's message
// prefix and the failure's text to `importer.errors`.  A failure that escapes
// a pass ends the import as "Blad importu: " + message.
//
// Names that the readers share (element access, geometry readers, common
// attribute readers, precision services) are declared below; their original
// spellings begin with an underscore, which C++ reserves, so they are written
// without it.

#if !defined(KAL_INSIDE_DRAWING_LOADER) && !defined(KAL_INSIDE_SCHEMA_WRITER_TESTS)
#error                                                                                             \
    "for kal_drawing_loader and its tests and the tests of kal_schema_writer only (docs/layout.md)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader {

using host::register_features::GeometryType;
using Point = host::register_features::Coordinate;
using CoordinateList = host::register_features::CoordinateList;

/// A rounding setting: a count of decimal places, or nullopt for coordinates
/// kept exactly as parsed.  Operations that take it default to 2.
using Decimals = std::optional<int>;

// --- module tables -------------------------------------------------------------

inline constexpr std::string_view GML_NS = "http://www.opengis.net/gml/3.2";
inline constexpr std::string_view XLINK_NS = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view EGB_NS = "ewidencjaGruntowIBudynkow:1.0";
inline constexpr std::string_view GES_NS = "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
inline constexpr std::string_view OT_NS = "bazaDanychObiektowTopograficznych500:1.0";
inline constexpr std::string_view OS_NS = "urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0";

/// The prefix table of every path query, in its order (gml, egb, ges, ot, os, xlink).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> NAMESPACES{{
    {"gml", GML_NS},
    {"egb", EGB_NS},
    {"ges", GES_NS},
    {"ot", OT_NS},
    {"os", OS_NS},
    {"xlink", XLINK_NS},
}};

/// NAMESPACES as the prefix map that xml::Element::find takes.
const xml::NsMap& namespaces_nsmap();

/// Clark names of the two attributes every reader reads.
inline constexpr std::string_view GML_ID_ATTR = "{http://www.opengis.net/gml/3.2}id";
inline constexpr std::string_view XLINK_HREF_ATTR = "{http://www.w3.org/1999/xlink}href";

namespace detail {

/// `namespace_by_uri`: the register of a namespace URI, or nullopt.
std::optional<GMLNamespace> namespace_by_uri(std::string_view uri);

/// `CASE_NORMALIZED_NAMESPACES`: the canonical egb, ges and ot texts.
inline constexpr std::array<std::string_view, 3> CASE_NORMALIZED_NAMESPACES{EGB_NS, GES_NS, OT_NS};

/// `UNSUPPORTED_SCHEMA_NAMESPACES`: lower-case namespace and its message.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1>
    UNSUPPORTED_SCHEMA_NAMESPACES{{
        {"urn:gugik:specyfikacje:gmlas:ewidencjagruntowbudynkow:1.0",
         "EGiB 1.0 (urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0). KALVIRON obsluguje "
         "EGiB 1.9/1.11; pobierz z PODGiK plik w aktualnym schemacie."},
    }};

/// `XML_INVALID_CONTROL_BYTES`: true for the 29 bytes 0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F.
const std::array<bool, 256>& XML_INVALID_CONTROL_BYTES();

// --- source-text cleaning ----------------------------------------------------------

/// Deletes every byte of XML_INVALID_CONTROL_BYTES in place.
void delete_invalid_control_bytes(std::string& bytes);
/// Strict UTF-8, else Windows-1250 with undefined bytes as U+FFFD.  The
/// encoding named in the XML declaration is never consulted.
std::string decode_source_bytes(std::string&& bytes);
/// The length of a match of "&#[xX]?[0-9a-fA-F]+;" at `pos`, if any.
std::optional<std::size_t> match_char_ref(std::string_view text, std::size_t pos) noexcept;
/// Whether the rule `remove_invalid_char_ref` keeps a whole matched reference.
bool char_ref_is_kept(std::string_view reference) noexcept;
/// Removes the numeric character references the rule does not keep and the
/// raw characters U+FFFE and U+FFFF, and writes the hexadecimal mark of a
/// kept reference in lower case ("&#X41;" becomes "&#x41;"), so that the
/// parser accepts what is left.
std::string remove_invalid_char_refs(std::string&& text);
/// `normalize_application_namespace_case`.
std::string normalize_application_namespace_case(std::string&& text);
/// `detect_unsupported_schema`: the message, or "".
std::string detect_unsupported_schema(std::string_view text);
/// Whether the prolog of the text (before the root element) holds a
/// document type declaration.  Register files never carry one; a file that
/// does is refused before the parse, so that no entity or external subset it
/// declares is ever looked at.
bool declares_document_type(std::string_view text);
/// The failure message of such a file.
inline constexpr std::string_view DOCUMENT_TYPE_REFUSED =
    "Plik GML zawiera deklaracje typu dokumentu (<!DOCTYPE>); KALVIRON nie wczytuje takich plikow "
    "ze wzgledow bezpieczenstwa";

// --- load-time bindings ----------------------------------------------------------------

/// The bound register object model (load-time).
const host::register_features::Module& register_model();
/// A new record of the named register class (through the bound model).
GMLObjectPtr make_record(std::string_view class_name);
/// Class tests of the register model.
bool is_rzedna(const GMLObject& obj);
/// A GESUT parent whose class names a device ("Urzadzen", "Towarzysz", "Inne").
bool is_gesut_device(const GMLObject& obj);
/// The record's register as its value text ("GESUT"), or "" without one.
std::string namespace_text(const GMLObject& obj);

/// `quantize_coordinate` of sketchboard.coordinate_rounding.
double quantize_coordinate(double value, int places);
/// `canonicalize_point` of sketchboard.coordinate_rounding (may throw ValueError).
Point canonicalize_point(const Point& point, int places);
/// `coordinate_decimal_places` of sketchboard.coordinate_rounding.
int coordinate_decimal_places(std::string_view token);
/// `IMPORTED_CONTOUR_MIN_DECIMALS` of sketchboard.coordinate_rounding.
int IMPORTED_CONTOUR_MIN_DECIMALS();
/// `SOURCE_GEOMETRY_DECIMALS_ATTR` of sketchboard.coordinate_rounding.
const std::string& SOURCE_GEOMETRY_DECIMALS_ATTR();

/// `apply_label` of sketchboard.graphic_annotations (bound on first use).
void apply_label(GMLObject& record, const Value& label);

// --- tree walks ------------------------------------------------------------------------

/// Visits `elem` and its descendant elements in document order until
/// `visit` returns false; returns false when the walk was stopped.
/// The handle given to `visit` is reused for the next node: copy it to keep it.
template <class Visit> bool walk_subtree(const xml::Element& elem, Visit&& visit) {
    return elem.walk(visit, true);
}

/// As walk_subtree, without `elem` itself.
template <class Visit> bool walk_descendants(const xml::Element& elem, Visit&& visit) {
    return elem.walk(visit, false);
}

/// One walk below `root` (not `root` itself), collecting the elements of each
/// Clark tag of `clark_tags` in document order: bucket i holds the matches of
/// tag i, so bucket i equals root.findall(".//" + tag i).
std::vector<std::vector<xml::Element>>
find_descendants_by_tags(const xml::Element& root, const std::vector<std::string>& clark_tags);

/// One feature of the document as the snapshot, passthrough and contour
/// passes need it, read while its part of the tree was there: the features
/// are the one child of every `gml:featureMember` that has exactly one child
/// node, and every element child of a `gml:featureMembers` container, in
/// document order.
struct SourceFeature {
    /// Its texts, in the order set_texts() takes them.
    enum Text : std::size_t {
        kObjectType,
        kGmlId,
        kLocalId,
        kVersion,
        kTarget,
        kNamespace,
        kStart,
        kVersionStart,
        kTexts
    };

    /// Whether it stands in the plural `gml:featureMembers` container.
    bool plural = false;
    bool presentation = false;
    /// Of the other features: whether any "koniecObiekt"/"koniecWersjaObiekt"
    /// text is set and whether a "geometria" element is there.
    bool ended = false;
    bool has_geometry = false;
    /// Whether a record took the feature's text: its own texts are then
    /// dropped, as no pass after the snapshots reads them.
    bool claimed() const noexcept { return m_claimed; }
    void mark_claimed() noexcept {
        m_claimed = true;
        m_block.reset();
    }

private:
    // Beside the flags, where it takes no room of its own.
    /// The register plus one; 0: none.
    std::uint8_t m_register = 0;
    bool m_claimed = false;

public:
    /// Of an EGiB contour (single or plural member): the decimals its geometry was
    /// written with (nullopt without an `egb:geometria`), or the failure of
    /// that reading, raised when a record takes it.
    std::optional<int> contour_decimals;
    std::exception_ptr contour_failure;
    /// The register of the feature's own namespace.
    std::optional<GMLNamespace> register_() const noexcept {
        return m_register == 0
                   ? std::nullopt
                   : std::optional<GMLNamespace>(static_cast<GMLNamespace>(m_register - 1));
    }
    void set_register(std::optional<GMLNamespace> ns) noexcept {
        m_register = ns ? static_cast<std::uint8_t>(static_cast<int>(*ns) + 1) : 0;
    }
    /// The local name of the feature element.
    std::string_view object_type() const noexcept { return text(kObjectType); }
    std::string_view gml_id() const noexcept { return text(kGmlId); }
    /// find_first_local_id() and the first "wersjaId" text.
    std::string_view local_id() const noexcept { return text(kLocalId); }
    std::string_view version() const noexcept { return text(kVersion); }
    /// The serialised feature with its tail.
    Value xml;
    /// A presentation's target (leading "#" removed).
    std::string_view target() const noexcept { return text(kTarget); }
    /// Of the other features: the first texts of the life-cycle names the
    /// passthrough record takes.
    std::string_view przestrzen_nazw() const noexcept { return text(kNamespace); }
    std::string_view start_obiekt() const noexcept { return text(kStart); }
    std::string_view start_wersja_obiekt() const noexcept { return text(kVersionStart); }
    /// The hrefs of the direct `operatTechniczny2` children, in order.
    std::vector<std::string_view> operat_refs() const;
    /// Sets every text and href at once.  A county file has millions of
    /// features, so each keeps them in one block of its own, sized to them.
    void set_texts(const std::array<std::string_view, kTexts>& texts,
                   const std::vector<std::string>& operat_refs = {});

private:
    /// The block: the length of every text, the number of hrefs and the
    /// length of each, then the texts and the hrefs; `visit` is given the
    /// texts' lengths, where they begin, the number of hrefs and where
    /// their lengths begin.
    template <class Visit> void read_block(Visit&& visit) const;
    std::string_view text(Text which) const noexcept;
    std::unique_ptr<char[]> m_block;
};

/// XML's white space.
inline bool is_xml_space(char byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

/// A feature's text as its tree writes it, laid out in `source`, the bytes
/// it was read from (see written_text_pieces()).
struct TextPieces {
    /// In order: stretches of `source`, namespace declarations and single spaces.
    std::vector<std::string_view> pieces;
    /// How many bytes of `source` the pieces take, from its start.
    std::size_t source_used = 0;
};

/// The pieces `written` is made of, when it is `source` (from its start)
/// with no other changes than those the writing makes in start tags: the
/// namespace declarations of the element's scope put in, white space
/// before an attribute made one space, and white space before `>` or `/>`
/// left out.  The declarations are taken from `declarations` when it holds
/// the same; otherwise it is given the ones `written` holds.  Nothing for
/// any other text, or for one that would take too many pieces.  Every piece
/// begins and ends on a code point, and the pieces joined are `written`.
std::optional<TextPieces> written_text_pieces(std::string_view written, std::string_view source,
                                              std::shared_ptr<const std::string>& declarations);

/// Appends the features of one part of the document (`part` itself and
/// everything below it) to `out`.
void collect_source_features(const xml::Element& part, std::vector<SourceFeature>& out);
/// Whether the element is a feature member or a members container, and the
/// features it adds to `out` when it is.
bool collect_member_features(const xml::Element& elem, std::vector<SourceFeature>& out);

// --- element access and reference keys ------------------------------------------------------

/// A set of local names.
using NameSet = std::vector<std::string_view>;

/// `get_text`: the stripped text of the first match, `default_` when none or
/// when its text is absent or empty.
std::string get_text(const xml::Element& elem, std::string_view path,
                     std::string_view default_ = {});
/// The stripped text of the element itself ("" without one), copied once.
std::string stripped_text(const xml::Element& elem);

/// `get_gml_id`: the gml:id attribute unchanged, or "".
std::string get_gml_id(const xml::Element& elem);
/// `get_xlink_href`: the stripped xlink:href of the first match, or "".
std::string get_xlink_href(const xml::Element& elem, std::string_view path);
/// `get_xlink_hrefs`: the non-empty stripped hrefs of all matches.
std::vector<std::string> get_xlink_hrefs(const xml::Element& elem, std::string_view path);
/// `get_text_by_local_names`: the stripped text of the first descendant
/// (never `elem` itself) whose local name is in the set and whose text is non-empty.
std::string get_text_by_local_names(const xml::Element& elem, const NameSet& names,
                                    std::string_view default_ = {});
/// `get_texts_by_local_names`.
std::vector<std::string> get_texts_by_local_names(const xml::Element& elem, const NameSet& names);
/// `find_first_by_local_name`.
std::optional<xml::Element> find_first_by_local_name(const xml::Element& elem,
                                                     std::string_view name);
/// `local_name` of a tag text: after the last "}".
std::string local_name(std::string_view tag);
/// `namespace_uri` of a tag text: between a leading "{" and the next "}".
std::string namespace_uri(std::string_view tag);
/// `normalize_href_ref`: stripped, one leading "#" removed, stripped again.
std::string normalize_href_ref(std::optional<std::string_view> ref);
/// `extract_local_id_from_ref`.
std::string extract_local_id_from_ref(std::optional<std::string_view> ref);
/// `norm_id_key`: stripped and lower-cased.
std::string norm_id_key(std::optional<std::string_view> value);
/// `relation_id_key`: case kept with a source store, else norm_id_key.
std::string relation_id_key(const RORIZUImporter& importer, std::optional<std::string_view> value);

// --- coordinates and geometry --------------------------------------------------------------

/// A coordinate text holds a value that is not a number.  Such a geometry is
/// not read in part: the feature that holds it fails as a whole, and
/// guard_feature() names it by its gml:id.
class CoordinateTextError : public ValueError {
public:
    using ValueError::ValueError;
};

/// The words of a text as text::py_split() gives them, as views: into the
/// text when it is ASCII (the coordinate texts), else into py_split()'s own
/// words.  The views refer to this object, so it is neither copied nor moved.
class TextWords {
public:
    explicit TextWords(std::string_view text);
    TextWords(const TextWords&) = delete;
    TextWords& operator=(const TextWords&) = delete;
    TextWords(TextWords&&) = delete;
    TextWords& operator=(TextWords&&) = delete;
    ~TextWords() = default;

    const std::vector<std::string_view>& views() const noexcept { return m_views; }
    /// The words as py_split() returns them.
    std::vector<std::string> strings() const;

private:
    std::vector<std::string> m_owned;
    std::vector<std::string_view> m_views;
};

/// `parse_coords`: a position-list text into points, two values at a time.
/// CoordinateTextError when a value of the text is not a number.
CoordinateList parse_coords(std::optional<std::string_view> pos_list, Decimals decimals = 2);
/// `parse_point`: the first direct gml:pos of the gml:Point that `elem` is or holds.
/// CoordinateTextError when a value of that position is not a number.
std::optional<Point> parse_point(const std::optional<xml::Element>& elem, Decimals decimals = 2,
                                 GMLObject* obj = nullptr);
/// `parse_pos_elements`: every descendant gml:pos of `parent`.
/// CoordinateTextError when a value of one of them is not a number.
CoordinateList parse_pos_elements(const std::optional<xml::Element>& parent, Decimals decimals = 2);
/// `join_segment_coords`: appends `segment`, once at a shared junction.
void join_segment_coords(CoordinateList& target, const CoordinateList& segment);
/// `source_domain_geometry_precision`: for a BDOT500 or GESUT record records
/// the source precision and returns nullopt; otherwise returns `decimals`.
Decimals source_domain_geometry_precision(const std::optional<xml::Element>& elem, GMLObject* obj,
                                          Decimals decimals);
/// `parse_curve_segment_data`: the joined list and the segment records.
std::pair<CoordinateList, ValueList>
parse_curve_segment_data(const std::optional<xml::Element>& curve_elem, Decimals decimals = 2);
/// `parse_curve_segments`: as above, recording the layout keys on `obj`.
CoordinateList parse_curve_segments(const std::optional<xml::Element>& curve_elem,
                                    GMLObject* obj = nullptr,
                                    std::string_view attr_prefix = "_gml_curve",
                                    Decimals decimals = 2);
/// The segment type that summarises a list of segment records.
std::string summarise_segment_type(const ValueList& records);
/// The curves of the gml:curveMember properties of a gml:Ring or a
/// gml:CompositeCurve, read whole and in document order.
struct MemberCurves {
    /// Every member's points joined, a junction point written twice kept once.
    CoordinateList points;
    /// One segment record per segment of a curve member and one straight
    /// segment record per line-string member, in document order.
    ValueList records;
    /// Whether a gml:Curve was among the members (at any depth).
    bool has_curve = false;
};
MemberCurves read_member_curves(const xml::Element& holder, Decimals decimals);
/// `parse_polygon`: the exterior ring; interior rings go to `obj`.
CoordinateList parse_polygon(const xml::Element& elem, GMLObject* obj = nullptr,
                             Decimals decimals = 2);
/// `parse_curve`: the coordinate list of a line.
CoordinateList parse_curve(const xml::Element& elem, GMLObject* obj = nullptr,
                           Decimals decimals = 2);

/// A coordinate list as a Value list of (a, b) tuples.
Value coords_to_value(const CoordinateList& coords);
/// A point as a Value tuple (a, b).
Value point_to_value(const Point& point);

// --- common attribute readers --------------------------------------------------------------

/// `parse_klasouzytki`: the land-use rows of a parcel element (a Value list of maps).
Value parse_klasouzytki(const xml::Element& elem);
/// `parse_common_bdot_attrs`.
void parse_common_bdot_attrs(const xml::Element& elem, GMLObject& obj);
/// `parse_common_gesut_attrs`.
void parse_common_gesut_attrs(const xml::Element& elem, GMLObject& obj);
/// `parse_common_prpog_attrs`.
void parse_common_prpog_attrs(const xml::Element& elem, GMLObject& obj);
/// `infer_prpog_code`.
std::string infer_prpog_code(std::string_view obj_type, std::string_view klasa = {});
/// `gesut_network_code_from_type`.
std::string gesut_network_code_from_type(std::string_view type_name);
/// `gesut_network_code_from_attr`.
std::string gesut_network_code_from_attr(const GMLObject& obj);

// --- GESUT references and links ---------------------------------------------------------------

/// `extract_gesut_rzedna_refs`.
std::vector<std::string> extract_gesut_rzedna_refs(const xml::Element& elem);
/// `extract_gesut_wlaz_parent_ref`: (reference, relation name).
std::pair<std::string, std::string> extract_gesut_wlaz_parent_ref(const xml::Element& elem);

/// The two indexes of the elevation-point linking.
struct RzednaIndexes {
    /// Relation key of gml_id to the point (ended versions included).
    std::unordered_map<std::string, GMLObjectPtr> by_gml_id;
    /// (namespace, local key) to the current point, or null: the ambiguity mark.
    std::unordered_map<std::string, GMLObjectPtr> by_local_id;

    void add_local(std::string_view namespace_text, std::string_view local_key,
                   const GMLObjectPtr& point);
    /// The entry (a point or the ambiguity mark), or null when there is none.
    const GMLObjectPtr* find_local(std::string_view namespace_text,
                                   std::string_view local_key) const;
};

/// `resolve_rzedna_ref`.
GMLObjectPtr resolve_rzedna_ref(const RORIZUImporter& importer, std::string_view ref,
                                const RzednaIndexes& indexes, std::string_view namespace_text = {});
/// `rzedna_version_preference`: (level, version text).
std::pair<int, std::string> rzedna_version_preference(const GMLObject& rzedna);

/// A label placement on a line: distance, nearest point and direction in degrees.
struct LabelAnchor {
    double distance = 0.0;
    Point point;
    double angle = 0.0;
};

/// `estimate_object_center_ne`: the mean of the coordinates.
std::optional<Point> estimate_object_center_ne(const GMLObject& obj);
/// `nearest_segment_label_anchor`.
std::optional<LabelAnchor> nearest_segment_label_anchor(const std::optional<Point>& point_ne,
                                                        const CoordinateList& coordinates);
/// `inherit_rzedna_label_from_parent`.
void inherit_rzedna_label_from_parent(GMLObject& rzedna, const GMLObject& parent,
                                      double max_dist = 0.75);
/// The parent key text of "_presentation_parent_keys".
std::string presentation_parent_key(const GMLObject& parent);
/// The network code one link records for its parent ("" for none).
std::string link_network_code(const GMLObject& parent);
/// `link_gesut_rzedne`.
void link_gesut_rzedne(RORIZUImporter& importer);
/// `merge_colocated_gesut_rzedne`.
void merge_colocated_gesut_rzedne(RORIZUImporter& importer);

/// The two identifier maps of the manhole linking.
struct ObjectRefMaps {
    struct LocalEntry {
        GMLObjectPtr record;
        /// Position of the key's first entry, for "first in map order".
        std::size_t order = 0;
    };
    std::unordered_map<std::string, GMLObjectPtr> by_gml_id;
    std::unordered_map<std::string, LocalEntry> by_local_id;
    std::vector<std::string> local_order;

    void add(const GMLObjectPtr& obj, const RORIZUImporter& importer);
};

/// `gesut_code_from_obj`.
std::string gesut_code_from_obj(const GMLObject& obj);
/// `resolve_object_ref`.
GMLObjectPtr resolve_object_ref(const RORIZUImporter& importer, std::string_view ref,
                                const ObjectRefMaps& maps);
/// `link_gesut_wlaz_parents`.
void link_gesut_wlaz_parents(RORIZUImporter& importer);

// --- source detection, snapshots, passthrough
// ------------------------------------------------------

/// `detect_source_program` on the raw bytes.
void detect_source_program(RORIZUImporter& importer, std::string_view content);
/// `detect_epsg` on the root element.
void detect_epsg(RORIZUImporter& importer, const xml::Element& root);
/// `capture_egib_contour_lexical_precision`, from the features read.
void capture_egib_contour_lexical_precision(RORIZUImporter& importer,
                                            const std::vector<SourceFeature>& features);
/// The same over a whole tree (the features of every child of `root`).
void capture_egib_contour_lexical_precision(RORIZUImporter& importer, const xml::Element& root);
/// `find_first_text_by_local_name`: elem itself included.
std::string find_first_text_by_local_name(const xml::Element& elem, std::string_view name);
/// `find_first_local_id`.
std::string find_first_local_id(const xml::Element& elem);
/// `capture_modeled_source_snapshots` (calls the unmodelled-feature memory).
/// The features a record claims are marked claimed and keep no texts.
void capture_modeled_source_snapshots(RORIZUImporter& importer,
                                      std::vector<SourceFeature>& features);
/// `append_unmodeled_feature_passthrough`; a claimed feature has a record
/// by its gml:id or lokalnyId, so it never passes through.
void append_unmodeled_feature_passthrough(RORIZUImporter& importer,
                                          const std::vector<SourceFeature>& features);
/// The two over a whole tree; the features of `root` are read once per
/// import and kept for the second call.
void capture_modeled_source_snapshots(RORIZUImporter& importer, const xml::Element& root);
void append_unmodeled_feature_passthrough(RORIZUImporter& importer, const xml::Element& root);
/// `detect_epsg` on one element and what lies below it: true when the
/// search is over (a code was found there, or the walk failed).
bool detect_epsg_below(RORIZUImporter& importer, const xml::Element& elem);

// --- reader passes ------------------------------------------------------------------------

/// The passes that register readers provide (see the comment at the top).
enum class ReaderPass { egib, bdot500, gesut, prpog, prezentacja_graficzna };
enum class ListPass { fill_rodzaj_from_pg_code };

using ReaderPassFn = void (*)(RORIZUImporter& importer, const xml::Element& root);
/// A sequence of trees: hands each to the visitor in turn, in document order.
using TreeVisitor = std::function<void(const xml::Element&)>;
using TreeSequence = std::function<void(const TreeVisitor&)>;
/// A pass that reads a document as a sequence of trees of its parts.
using TreesPassFn = void (*)(RORIZUImporter& importer, const TreeSequence& trees);
using ListPassFn = void (*)(RORIZUImporter& importer);

/// No row: the element is not one of the pass's.
inline constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);

/// A register pass read part by part (see the comment at the top).
struct ReaderPassTable {
    /// The number of rows.
    std::size_t rows = 0;
    /// The row of an element, or NO_ROW.
    std::size_t (*row_of)(const xml::Element& elem) = nullptr;
    /// Reads one element of a row.
    void (*read)(RORIZUImporter& importer, const xml::Element& elem, std::size_t row) = nullptr;
    /// Runs once the pass's records of the whole document are in `objects`; may be null.
    void (*finish)(RORIZUImporter& importer) = nullptr;
    /// Whether the document's root element can be one of the pass's
    /// elements too (the other passes look below the root only).  Its record
    /// comes first, before those of the parts.
    bool reads_root = false;
    /// When set, the namespace of every element the table has a row for:
    /// the reading of the parts passes the others by without asking row_of.
    std::string_view only_namespace{};
};

/// The row of `elem` in a table whose rows name their class by `local_name`,
/// for elements of the namespace `uri`; NO_ROW for any other element.
template <class Rows>
std::size_t row_by_local_name(const xml::Element& elem, std::string_view uri, const Rows& rows) {
    if (elem.namespace_uri_view() != uri) {
        return NO_ROW;
    }
    const std::string_view local = elem.local_name_view();
    for (std::size_t row = 0; row < std::size(rows); ++row) {
        if (rows[row].local_name == local) {
            return row;
        }
    }
    return NO_ROW;
}

/// What is registered for a pass: a table, a function, or neither.
struct RegisteredPass {
    const ReaderPassTable* table = nullptr;
    ReaderPassFn fn = nullptr;
    /// The same pass as `fn`, over a sequence of trees (optional).
    TreesPassFn trees = nullptr;
};

struct ReaderPassRegistration {
    ReaderPassRegistration(ReaderPass pass, ReaderPassFn fn);
    ReaderPassRegistration(ReaderPass pass, const ReaderPassTable& table);
    ReaderPassRegistration(ReaderPass pass, RegisteredPass entry);
};
struct ListPassRegistration {
    ListPassRegistration(ListPass pass, ListPassFn fn);
};

/// What is registered for the pass.
RegisteredPass registered_entry(ReaderPass pass);
/// The pass as one function over a whole tree (a table runs over the
/// element children of the root given, then finishes), or null.
ReaderPassFn registered_pass(ReaderPass pass);
ListPassFn registered_pass(ListPass pass);

/// Runs a table over the parts of a whole tree (every element child of
/// `root`) and then finishes it, as the driver does for one pass.
void run_table_over_tree(RORIZUImporter& importer, const ReaderPassTable& table,
                         const xml::Element& root);

/// The records and messages of one row of a table, kept apart until the
/// whole document was read.
struct RowSink {
    ObjectList objects;
    std::vector<std::string> errors;
};

inline constexpr std::size_t TABLE_PASSES = 4;

/// The text of a document being read, packed a block at a time once the
/// reading has passed it.  The features' texts stand in it as pieces of its
/// span(); a packed block's bytes are let go, and append() reads them from
/// the packed copy from then on.  Packing changes the text, so it is done
/// while no other thread reads it (the reading thread, or after the threads
/// of a reading in stretches have ended); reading is safe on several
/// threads once the packing is over.
class PackedText final : public TextSource {
public:
    explicit PackedText(std::string text);
    ~PackedText() override;

    std::string_view span() const noexcept override { return m_text; }
    void append(std::string& out, std::size_t offset, std::size_t size) const override;
    std::size_t size() const noexcept { return m_text.size(); }
    /// The bytes [offset, offset + size), wherever they are.
    std::string substr(std::size_t offset, std::size_t size) const;
    /// The text as it stands while nothing of it is packed.
    const std::string& whole() const noexcept { return m_text; }
    bool packed() const noexcept { return m_packed_end > 0; }

    /// Packs every whole block that ends at or before `offset`, when the
    /// text is at least threshold() long (as it was at construction).
    void pack_below(std::size_t offset);
    /// Packs the rest of the text, likewise.
    void pack_all();
    /// The bytes the packed blocks take.
    std::size_t packed_bytes() const noexcept { return m_packed_bytes; }

    /// Texts at least this long are packed (shorter ones stay as they are,
    /// which costs nothing to read).
    static std::size_t& threshold() noexcept;
    /// The bytes of a block (a whole number of pages; read at construction).
    static std::size_t& block_bytes() noexcept;

private:
    std::string m_text;
    std::size_t m_block;
    bool m_packs;
    /// Where in the text the first page boundary after its start lies: the
    /// first block ends one block after it, the others are whole pages.
    std::size_t m_first_end;
    std::vector<std::string> m_blocks;
    /// Everything below it is packed.
    std::size_t m_packed_end = 0;
    std::size_t m_packed_bytes = 0;
    /// Set when a block could not be packed: the rest stays as it is.
    bool m_stopped = false;
    /// The pages given back so far, from m_released_begin on.
    std::size_t m_released_begin = 0;
    std::size_t m_released_end = 0;
    std::uint64_t m_id;

    std::size_t block_begin(std::size_t index) const noexcept;
    std::size_t block_end(std::size_t index) const noexcept;
    std::size_t block_of(std::size_t offset) const noexcept;
    void pack_block();
    const std::string& unpacked(std::size_t index) const;
};

/// What the parts of one stretch of the document gave, kept until every
/// stretch is read and then taken in document order.
struct PartsResult {
    /// Per table pass (egib, bdot500, gesut, prpog), per row.
    std::array<std::vector<RowSink>, TABLE_PASSES> rows;
    std::vector<SourceFeature> features;
    std::vector<GMLObjectPtr> awaiting_building;
    std::size_t control_points_read = 0;
    /// The console lines of its readers.
    std::string console_text;
    /// Whether the EPSG search ended in this stretch, and the code found.
    bool epsg_ended = false;
    std::optional<int> epsg_code;
    /// The source-text stretches of the parts that hold presentations.
    std::vector<std::pair<std::size_t, std::size_t>> presentation_spans;
    /// What the root told: where its start tag ends and its end tag.
    std::size_t start_tag_end = 0;
    std::string end_tag;
    /// Per table pass: whether the root is one of its elements (told only by
    /// the stretch that holds the document's start).
    std::array<bool, TABLE_PASSES> root_rows{};
    /// The streamed tree's root, holding the parts with presentations, when
    /// the reader kept them all (see PartsReader).
    std::optional<xml::Element> kept_root;
};

/// Reads the parts of one stretch of the document into a PartsResult: the
/// register tables read every element of each part into their rows, the
/// features the snapshot passes need are taken, the EPSG code is looked for
/// and the parts with presentations are noted.  Its readers work on an
/// importer of its own (with the settings of the import), so that stretches
/// can be read side by side.
///
/// The parts with presentations stay in the streamed tree while their
/// stretches come to at most `keep_bytes` of text together and, once a
/// megabyte of a text of `text_size` bytes is read, while the share of it
/// they take would not come to more than `keep_bytes` of the whole text.
/// Otherwise they are freed, and none is kept after: a keeping that ends
/// early costs little, while one that fails late has held a large tree to
/// no use.  A tree that kept them all is the result's `kept_root`: the tree
/// a parse of the root's tags around their stretches gives, with no second
/// parse.
class PartsReader final : public xml::StreamHandler {
public:
    /// `text_shift` turns an offset of the stream into one of the source
    /// text; `reads_root` says whether the root is the document's first word
    /// on the EPSG code (the first stretch).
    PartsReader(const RORIZUImporter& settings, std::size_t text_shift, bool reads_root,
                std::size_t keep_bytes = 0, std::size_t text_size = 0);

    void root(const xml::Element& root, std::size_t start_tag_end,
              const std::string& end_tag) override;
    void child(const xml::Element& part, std::size_t begin, std::size_t end) override;
    ChildFate child_fate() override { return m_fate; }
    /// The whole source text the offsets of the stream point into, which
    /// the features' texts may then stand in (see share_source_text()).
    /// With `packing` (the same text), each block the reading has passed is
    /// packed as the next part comes (see PackedText::pack_below()).
    void share_text(std::shared_ptr<const PackedText> text, PackedText* packing = nullptr) {
        m_text = std::move(text);
        m_packing = packing;
    }

    /// The result; the reader's own importer hands over its scratch too.
    PartsResult take();

private:
    RORIZUImporter m_worker;
    std::array<const ReaderPassTable*, TABLE_PASSES> m_tables{};
    std::size_t m_text_shift;
    bool m_reads_root;
    std::size_t m_keep_bytes;
    std::size_t m_text_size;
    std::size_t m_kept_bytes = 0;
    /// The root while the parts with presentations are being kept.
    std::optional<xml::Element> m_kept_root;
    ChildFate m_fate = ChildFate::freed;
    PartsResult m_result;
    /// The source text the features' texts stand in, the namespace
    /// declarations the last of them took from its scope, and where in the
    /// text the next feature is looked for.
    std::shared_ptr<const PackedText> m_text;
    PackedText* m_packing = nullptr;
    std::shared_ptr<const std::string> m_declarations;
    std::size_t m_cursor = 0;

    void share_source_text(SourceFeature& feature, std::size_t part_end);
};

/// One import's reading of the document: part by part on this thread, or,
/// for a large text, in stretches on several threads, the results taken in
/// document order.  Then the passes that need the whole document.
class DocumentParts {
public:
    explicit DocumentParts(RORIZUImporter& importer);

    /// Reads the cleaned source text; the text may go once this returns.
    void read_text(const std::string& text, const std::string& url);
    /// As above; the features' texts may stand in the text, which they then
    /// keep alive, packed once read when it is at least
    /// PackedText::threshold() long.
    void read_shared_text(std::string text, const std::string& url);
    /// Reads a tree that is there as a whole (the presentation pass then reads it).
    void feed_tree(const xml::Element& root);

    /// The four register passes in their order, from the rows read: each
    /// table's rows enter `objects` and `errors`, then its `finish` runs; a
    /// pass registered as a function runs over presentation_tree().  The
    /// contour precision follows the EGiB pass.
    void run_register_passes();
    /// The tree the presentation pass reads: the whole tree, or one made of
    /// the parts that hold presentations.
    xml::Element presentation_tree();
    /// The same presentations as trees of about presentation_batch_bytes()
    /// of text each, made and freed one at a time, each batch's text freed
    /// as its tree is made (the whole tree when there is one).
    void each_presentation_tree(const TreeVisitor& visit);
    /// Drops that tree.
    void drop_presentation_tree() noexcept;
    /// Whether the parts with presentations stayed in the tree of the
    /// streamed reading, rather than being kept as text to parse again.
    bool presentations_kept() const noexcept { return m_kept_root.has_value(); }
    /// The features of the document, in document order.
    const std::vector<SourceFeature>& features() const noexcept { return m_features; }
    std::vector<SourceFeature>& features() noexcept { return m_features; }

    /// Texts at least this long are read on several threads, in stretches
    /// of at least min_stretch_bytes().
    static std::size_t& parallel_threshold() noexcept;
    static std::size_t& min_stretch_bytes() noexcept;
    /// each_presentation_tree() makes trees of about this much text.
    static std::size_t& presentation_batch_bytes() noexcept;
    /// A reading on one thread keeps the parts with presentations in its
    /// tree while they come to at most this much text together.
    static std::size_t& kept_presentation_bytes() noexcept;

private:
    void take_results(std::vector<PartsResult>& results);
    void parts_on_this_thread(const std::string& text, const std::string& url);
    void read_in_stretches(const std::string& text, const std::string& url);
    /// Reads the root element, whole, into the rows of the tables that the
    /// parts told take it, ahead of what the parts gave.
    void read_root_rows(const xml::Element& root);
    /// The parts with presentations as text, in batches between the root's
    /// start tag and end tag.
    void keep_presentation_text(const std::string& text, std::size_t header_size,
                                const std::string& footer, const std::vector<PartsResult>& results);

    RORIZUImporter& m_importer;
    /// The text being read, when its features may stand in it; kept until
    /// the presentations are read, as their batches may stand in it too.
    std::shared_ptr<PackedText> m_shared_text;
    std::array<std::vector<RowSink>, TABLE_PASSES> m_rows;
    std::array<bool, TABLE_PASSES> m_root_rows{};
    std::vector<SourceFeature> m_features;
    std::optional<xml::Element> m_whole_root;
    /// The presentation parts as text until their trees are asked for, in
    /// document order: documents of the root's start tag (the first
    /// m_presentation_header bytes of each), whole parts of at least
    /// presentation_batch_bytes() together (the last batch may hold less)
    /// and the root's end tag (m_presentation_footer).
    struct PresentationBatch {
        /// The document, or nothing while it stands in m_shared_text as the
        /// root's start tag, the parts at `spans` and the root's end tag.
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    std::vector<PresentationBatch> m_presentation_batches;
    std::string m_presentation_start_tag;
    /// Appends the batch's parts, without the root's tags.
    void append_parts(const PresentationBatch& batch, std::string& out) const;
    std::size_t parts_size(const PresentationBatch& batch) const noexcept;
    /// The bytes [offset, offset + size) of `text`, wherever they are now.
    std::string text_of(const std::string& text, std::size_t offset, std::size_t size) const;
    /// A batch's document, taken from it.
    std::string take_batch_text(PresentationBatch& batch) const;
    /// Whether `text` is the shared text, which the features may stand in.
    bool shares(const std::string& text) const noexcept {
        return m_shared_text && m_shared_text->whole().data() == text.data();
    }
    std::size_t m_presentation_header = 0;
    std::string m_presentation_footer;
    std::string m_url;
    std::optional<xml::Document> m_presentation_doc;
    /// The streamed tree's root with the parts with presentations, when the
    /// one-thread reading kept them (instead of m_presentation_batches),
    /// and the text before the root's first part with the root's end tag,
    /// which is parsed before the tree is handed out.
    std::optional<xml::Element> m_kept_root;
    std::string m_kept_prolog;
};

/// The message of a feature that holds coordinate text that is not a number.
std::string coordinate_failure_message(const xml::Element& feature,
                                       const CoordinateTextError& error);

/// Runs `read` on the element `feature` and turns any failure into one
/// `errors` entry: `prefix` followed by the failure's message (for coordinate
/// text that is not a number, the feature's gml:id first).  Returns false
/// when it failed.
template <class Read>
bool guard_feature(RORIZUImporter& importer, std::string_view prefix, const xml::Element& feature,
                   Read&& read) {
    try {
        read();
        return true;
    } catch (const CoordinateTextError& error) {
        importer.errors.push_back(std::string(prefix) + coordinate_failure_message(feature, error));
    } catch (const Error& error) {
        importer.errors.push_back(std::string(prefix) + error.what());
    } catch (const std::exception& error) {
        importer.errors.push_back(std::string(prefix) + error.what());
    }
    return false;
}

/// Per-import working state; dropped when import_file returns.
struct ImportScratch {
    /// The features of a whole tree read by the tree-wide snapshot calls.
    std::optional<std::vector<SourceFeature>> tree_features;
    /// Attached objects whose nearest building is looked up once every
    /// building of the document has been read.
    std::vector<GMLObjectPtr> awaiting_building;
    /// Control points read so far (for the pass's closing line).
    std::size_t control_points_read = 0;
};

// --- BDOT500, GESUT and control-point readers ---------------------------------------
// The per-element readers behind the bdot500, gesut and prpog passes (each
// appends one record to `objects` or one message to `errors`), and the few
// helpers their files share.  Original spellings: `import_komunikacja` and so on.

/// Whether `elem` has a descendant gml element of one of the local names,
/// tested in the order given.
bool has_gml_descendant(const xml::Element& elem,
                        std::initializer_list<std::string_view> local_names);
/// The points of every gml:Point below `multipoint`, in document order, read
/// for `obj` (unreadable points left out).
CoordinateList read_multipoint_points(const xml::Element& multipoint, GMLObject& obj);
/// A decimal integer with an optional sign, or nullopt for any other text.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

void import_komunikacja(RORIZUImporter& importer, const xml::Element& elem);
void import_skarpa(RORIZUImporter& importer, const xml::Element& elem);
void import_rzedna_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_budynek_niewykazany(RORIZUImporter& importer, const xml::Element& elem);
void import_zagospodarowanie_terenu(RORIZUImporter& importer, const xml::Element& elem);
void import_budowle(RORIZUImporter& importer, const xml::Element& elem);
void import_ogrodzenia(RORIZUImporter& importer, const xml::Element& elem);
void import_blok_budynku_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_obiekt_trwale_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_sport_i_rekreacja(RORIZUImporter& importer, const xml::Element& elem);
void import_wody(RORIZUImporter& importer, const xml::Element& elem);

/// `cls` is the register class name of the element's table row.
/// The GESUT dimension rule for the first `path` below `elem`: its text read as
/// a decimal floating-point number and truncated toward zero to an int of any
/// size (Python's int(float(text))); nullopt for a missing or empty element, no
/// number or not a number.  OverflowError for an infinite value, which fails
/// the whole element.
std::optional<Value> gesut_dimension_at(const xml::Element& elem, std::string_view path);
void import_przewod(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls);
void import_urzadzenie(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls);
void import_rzedna_gesut(RORIZUImporter& importer, const xml::Element& elem);

// --- EGiB readers ------------------------------------------------------------------
// The per-element readers behind the egib pass (egib_*.cpp) and what they
// share.  Original spellings: `import_dzialka`, `parse_egib_version_attrs`,
// `is_historical_egib`, `find_nearest_budynek_ref` and so on.

/// Sets the four life-cycle fields of `obj` from the feature element `elem`.
void parse_egib_version_attrs(const xml::Element& elem, GMLObject& obj);
/// A superseded version: its version has ended while the object has not.
bool is_historical_egib(const GMLObject& obj);
/// A new record of the register class with its identity and life cycle read
/// from `elem`; null for a superseded version, which is skipped silently.
GMLObjectPtr start_egib_record(std::string_view class_name, const xml::Element& elem);
/// Sets `is_new` false and appends the record to `objects`.
void append_egib_record(RORIZUImporter& importer, const GMLObjectPtr& obj);
/// The first ".//egb:geometria" of the feature.
std::optional<xml::Element> egib_geometry(const xml::Element& elem);
/// The stripped href of the first direct child `egb:<name>`, else of the
/// first one at any depth; "" when neither gives one.
std::string child_or_descendant_href(const xml::Element& elem, std::string_view name);
/// The non-empty stripped hrefs of the direct children `egb:<name>`, else
/// of all such elements at any depth.
std::vector<std::string> child_or_descendant_hrefs(const xml::Element& elem, std::string_view name);
/// The stripped own texts of every match joined with "; " (elements without
/// text left out); nullopt when nothing matches.
std::optional<std::string> joined_texts(const xml::Element& elem, std::string_view path);
/// Sets `field` to joined_texts() when anything matches.
void set_joined_texts(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path);
/// A register area or size as a floating-point number; nullopt for an empty
/// or unreadable text (a decimal comma included).
std::optional<double> parse_egib_float(std::string_view text);
/// A list of texts as a Value list.
Value egib_texts_to_value(const std::vector<std::string>& texts);

/// The vertices of the building records of a record list, filed in a grid,
/// so that the building nearest to an attached object is found without a
/// walk over every vertex of the file.  The result equals that walk's.
class BuildingVertexIndex {
public:
    explicit BuildingVertexIndex(const ObjectList& objects, double cell_size = 15.0);
    /// The `gml_id` of the building with the vertex nearest to any of the
    /// points, strictly closer than `max_dist`; of equally near buildings the
    /// first in the list; "" when none is that close.
    std::string nearest(const CoordinateList& obj_coords, double max_dist = 15.0) const;

private:
    struct Cell {
        std::int64_t ix;
        std::int64_t iy;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const noexcept;
    };
    struct Vertex {
        std::size_t building;
        Point point;
    };
    struct Best {
        double distance;
        std::optional<std::size_t> building;
    };

    std::optional<Cell> cell_of(const Point& point) const;
    void consider(const Point& point, std::size_t vertex, Best& best) const;

    double m_cell_size;
    /// Per building, in list order.
    std::vector<std::string> m_gml_ids;
    /// In (building, vertex) order, so every cell lists its vertices ascending.
    std::vector<Vertex> m_vertices;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> m_cells;
    /// Vertices too far out to be filed in a cell; every query looks at them.
    std::vector<std::size_t> m_everywhere;
};

/// `find_nearest_budynek_ref` over the buildings now in `importer.objects`.
std::string find_nearest_budynek_ref(const RORIZUImporter& importer,
                                     const CoordinateList& obj_coords, double max_dist = 15.0);

void import_jednostka_ewidencyjna(RORIZUImporter& importer, const xml::Element& elem);
void import_dzialka(RORIZUImporter& importer, const xml::Element& elem);
void import_budynek(RORIZUImporter& importer, const xml::Element& elem);
void import_punkt_graniczny(RORIZUImporter& importer, const xml::Element& elem);
void import_kontur_klasyfikacyjny(RORIZUImporter& importer, const xml::Element& elem);
void import_kontur_uzytku(RORIZUImporter& importer, const xml::Element& elem);
void import_obreb(RORIZUImporter& importer, const xml::Element& elem);
void import_blok_budynku(RORIZUImporter& importer, const xml::Element& elem);
/// `buildings` is the index of the buildings read so far; without one the
/// reader searches `objects` itself.  With `awaiting`, a record that needs
/// its nearest building gets an empty `budynek_ref` now and is listed there
/// for the lookup once every building is read.
void import_obiekt_trwale_zwiazany(RORIZUImporter& importer, const xml::Element& elem,
                                   const BuildingVertexIndex* buildings = nullptr,
                                   std::vector<GMLObjectPtr>* awaiting = nullptr);
void import_budowle_egib(RORIZUImporter& importer, const xml::Element& elem);
void import_adres_nieruchomosci(RORIZUImporter& importer, const xml::Element& elem);

} // namespace detail
} // namespace kal::sketchboard::drawing_loader

// --- readings the register readers share ----------------------------------------
// Defined in reader_support.cpp: the small steps that the EGiB, BDOT500,
// GESUT, control-point and presentation readers all take the same way.

namespace kal::sketchboard::drawing_loader::detail {

/// A Clark tag: "{" + uri + "}" + local.
std::string clark_tag(std::string_view uri, std::string_view local);
/// Sets `is_new` false and appends the record to `objects`.
void append_record(RORIZUImporter& importer, const GMLObjectPtr& obj);
/// A list of texts as a Value list.
Value texts_to_value(const std::vector<std::string>& texts);
/// The text as a Value, or None for the empty text.
Value text_or_none(std::string text);
/// The text of a record field; "" when the record lacks it or holds a false value.
std::string record_field_text(const GMLObject& obj, std::string_view name);
/// A decimal number read as Python's float() reads it; nullopt for a text
/// it refuses (a decimal comma and the empty text included).
std::optional<double> parse_decimal(std::string_view text);
/// The value Python's float() gives a plain decimal text: an optional sign,
/// digits with at most one point among them, an optional exponent of one or
/// two digits, nothing else, at most kPlainDecimalBytes bytes.  nullopt for
/// any other text (which float() may still read).  A plain text never
/// overflows nor underflows, so the value is the correctly rounded one
/// float() gives, without its temporary texts.
std::optional<double> plain_decimal(std::string_view text) noexcept;
inline constexpr std::size_t kPlainDecimalBytes = 40;
/// The xlink:href of the first match exactly as written (neither trimmed nor
/// normalised); "" when nothing matches or the match has none.
std::string raw_href(const xml::Element& elem, std::string_view path);

/// Sets `field` to get_text() of `path`, the empty text included.
void set_text_field(GMLObject& obj, std::string_view field, const xml::Element& elem,
                    std::string_view path);
/// Sets `field` to the whole number of `path`; an empty or unreadable text
/// ("2.5", "II", a number beyond the record's integers) leaves it alone.
void set_whole_number(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path);

/// Stores every readable point of `multipoint` as the record's outline,
/// marked as a multipoint; a multipoint none of whose points reads leaves
/// the record's geometry alone.
void set_multipoint_geometry(GMLObject& obj, const xml::Element& multipoint);

/// The first ".//ot:geometria" of a BDOT500 feature.
std::optional<xml::Element> bdot_geometry(const xml::Element& elem);
/// The BDOT500 choice of an areal geometry, else a line, else a point.
void read_bdot_area_line_or_point(GMLObject& obj, const xml::Element& elem);
/// Stores ".//ot:poliliniaKierunkowa" as `polilinia_kierunkowa` when its
/// reading yields a pair; true when it was stored.
bool read_bdot_direction_polyline(GMLObject& obj, const xml::Element& elem);

/// The first ".//ges:geometria" of a GESUT feature.
std::optional<xml::Element> gesut_geometry(const xml::Element& elem);

/// The outline of an EGiB feature's geometry, read into `obj` with the given rounding.
void read_egib_outline(GMLObject& obj, const xml::Element& elem, Decimals decimals = 2);

/// A control point's object code: upper-cased into `gml_code`, the
/// `kod_obiektu` field and the `kod_obiektu` attribute.
void set_control_point_code(GMLObject& obj, std::string_view code);

} // namespace kal::sketchboard::drawing_loader::detail
