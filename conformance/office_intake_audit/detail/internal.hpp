#pragma once

// Shared among the sources of office_intake_audit: the feature record, the
// base context, the finding line and the checks that the entry points run in
// their fixed order.

#if !defined(KAL_INSIDE_OFFICE_INTAKE_AUDIT)
#error "for kal_office_intake_audit and its tests only (docs/layout.md)"
#endif

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/re.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/office_intake_audit.hpp"

namespace kal::conformance::office_intake_audit {

namespace detail {

using Identity = kal::conformance::lineage_audit::Identity;
using NameSpan = kal::conformance::lineage_audit::detail::NameSpan;
using VersionKey = std::pair<Identity, std::string>;

/// (Feature) one register feature of a parsed file.  `element` refers into
/// the caller's document and never outlives it.  Records are told apart by
/// their element, which is unique per feature.
struct Feature {
    kal::xml::Element element;
    std::string feature_type;
    /// "EGiB", "GESUT" or "BDOT500"; never empty in a record.
    std::string database;
    Identity identity;
    std::string version_id;
    std::string gml_id;
    std::string namespace_;
    bool active = true;
    bool deleted = false;

    bool operator==(const Feature& other) const = default;
};

using Features = std::vector<Feature>;

/// What the base file gives the checks.
struct BaseContext {
    std::set<VersionKey> base_versions;
    std::set<Identity> base_identities;
    std::set<std::string> base_referenced;
};

/// (XLINK_HREF) the Clark name of the xlink:href attribute.
inline constexpr std::string_view XLINK_HREF = "{http://www.w3.org/1999/xlink}href";
/// (CABLE_TYPES) the cable classes whose elevation points may carry one decimal at most.
inline constexpr std::array<std::string_view, 2> CABLE_TYPES = {"GES_PrzewodElektroenergetyczny",
                                                                "GES_PrzewodTelekomunikacyjny"};
/// (HEIGHT_FIELDS) the height elements of an elevation point whose decimals are checked.
inline constexpr std::array<std::string_view, 3> HEIGHT_FIELDS = {"rzednaGory", "rzednaDolu",
                                                                  "rzedna"};
/// (NAME_FIELDS) the elements of names and owners whose texts are checked.
inline constexpr std::array<std::string_view, 6> NAME_FIELDS = {
    "wladajacy", "nazwaPelna", "nazwaSkrocona", "nazwisko", "pierwszeImie", "drugieImie"};
/// (LIFECYCLE_FIELDS) the four life-cycle tables of lineage_audit in one sequence.
inline constexpr std::array<std::string_view, 8> LIFECYCLE_FIELDS = {
    "startObiekt",          "poczatekObiekt",     "startWersjaObiekt",   "poczatekWersjiObiektu",
    "poczatekWersjaObiekt", "koniecWersjaObiekt", "koniecWersjiObiektu", "koniecObiekt"};

/// (NAMESPACE_RE) a whole przestrzenNazw "PL.PZGiK.<number>.<EGiB|GESUT|BDOT500>", the number and
/// the register captured.
const kal::re::Regex& NAMESPACE_RE();
/// (PLACEHOLDER_NUMBER_RE) a placeholder number of a namespace: all "0", or all "X" in any case.
const kal::re::Regex& PLACEHOLDER_NUMBER_RE();
/// (FILE_NAME_RE) a file name ending "-<register>" (more joined by "_") and ".gml", in any case.
const kal::re::Regex& FILE_NAME_RE();

/// (_gml_id) the element's gml:id, GML 3.2 before earlier GML (`GML_ID_NAMES`); "" when it has
/// none.
std::string gml_id(const kal::xml::Element& element);
/// (direct_children) element children whose local name is one of `names`.
std::vector<kal::xml::Element> direct_children(const kal::xml::Element& element, NameSpan names);
std::vector<kal::xml::Element> direct_children(const kal::xml::Element& element,
                                               std::string_view name);
/// (database) the database suffix of the class prefix; "" for other classes.
std::string database(std::string_view feature_type);
/// (features) the register features of a document in document order.
Features features(const kal::xml::Element& root);
/// (issue) one finding line; `feature` may be null.
std::string issue(std::string_view severity, std::string_view code, std::string_view detail,
                  const Feature* feature = nullptr);
/// (changed_features) all features without a base, else those whose
/// (identity, wersjaId) the base file lacks.
Features changed_features(const Features& all, const std::set<VersionKey>* base_versions);
/// (base_context) nothing without a base file.
std::optional<BaseContext> base_context(const std::optional<kal::xml::Element>& base_root);

/// (decimals) significant decimals of a height text.
std::size_t decimals(std::string_view text);

using Point = std::pair<double, double>;
/// Top-line element name -> (its first position, whether it lies off the outline).
using TopVertexState = std::map<std::string, std::pair<Point, bool>>;
using BaseTops = std::map<Identity, TopVertexState>;

/// (srs_dimension) positions' width from the element or its nearest ancestor; at least 2.
std::size_t srs_dimension(const kal::xml::Element& element);
/// (coordinate_pairs) the first two values of each position below `element`.
std::vector<Point> coordinate_pairs(const kal::xml::Element& element, NameSpan skip = {});
/// (skarpa_top_vertex_state) the first position of the slope's poczatekGorySkarpy and
/// koniecGorySkarpy, each with whether it lies more than `SKARPA_TOP_VERTEX_TOL` from every outline
/// vertex.
TopVertexState skarpa_top_vertex_state(const kal::xml::Element& element);
/// (base_skarpa_tops) the top-line state of each active OT_Skarpa of the base file by identity;
/// empty without a base file.
BaseTops base_skarpa_tops(const std::optional<kal::xml::Element>& base_root);

} // namespace detail

// The checks, in the order the entry points run them.  Each returns its audit lines.

std::vector<std::string> check_file_name(std::string_view path);
std::vector<std::string> check_contour_identifiers(const detail::Features& changed);
std::vector<std::string> check_namespaces(const detail::Features& features,
                                          const detail::Features& changed);
/// `base_identities` null: the run has no base file.
std::vector<std::string>
check_lifecycle_dates(const detail::Features& changed,
                      const std::set<detail::Identity>* base_identities = nullptr);
/// `base_referenced` null: the run has no base file.
std::vector<std::string> check_gesut_heights(const detail::Features& features,
                                             const detail::Features& changed,
                                             const std::set<std::string>* base_referenced);
std::vector<std::string> check_skarpa_direction(const detail::Features& changed,
                                                const detail::BaseTops& base_tops = {});
std::vector<std::string> check_text_whitespace(const detail::Features& changed);
std::vector<std::string> check_base_age(std::string_view base_gml_path,
                                        std::optional<double> now = std::nullopt);

} // namespace kal::conformance::office_intake_audit
