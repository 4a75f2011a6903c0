#pragma once

// Included by lineage_audit and office_intake_audit only; not part of the public API.
//
// The read-only access routines and name tables of the history audit that
// other deliverables bind (office_intake_audit reads register features
// through them), and the shared helpers of the history checks.  Every routine
// compares local names only; the gml:id is the one attribute matched by
// namespace.  Nothing here fails on content: what is missing reads as "".

#if !defined(KAL_INSIDE_LINEAGE_AUDIT) && !defined(KAL_INSIDE_OFFICE_INTAKE_AUDIT)
#error "for kal_lineage_audit and its tests and kal_office_intake_audit only (docs/layout.md)"
#endif

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/re.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"

namespace kal::conformance::lineage_audit::detail {

using NameSpan = std::span<const std::string_view>;

/// The gml:id attribute of GML 3.2 first, then the one of GML up to 3.1;
/// the order decides.  (GML_ID_NAMES)
inline constexpr std::array<std::string_view, 2> GML_ID_NAMES = {
    "{http://www.opengis.net/gml/3.2}id", "{http://www.opengis.net/gml}id"};

// Variants of the four life-cycle fields; within a table the order decides
// nothing, document order does.
inline constexpr std::array<std::string_view, 2> START_OBJECT_NAMES = {"startObiekt",
                                                                       "poczatekObiekt"};
inline constexpr std::array<std::string_view, 3> START_VERSION_NAMES = {
    "startWersjaObiekt", "poczatekWersjiObiektu", "poczatekWersjaObiekt"};
inline constexpr std::array<std::string_view, 2> END_VERSION_NAMES = {"koniecWersjaObiekt",
                                                                      "koniecWersjiObiektu"};
inline constexpr std::array<std::string_view, 1> END_OBJECT_NAMES = {"koniecObiekt"};

/// Elements left out of every payload at any depth: the identifier block,
/// the basis of the version and every life-cycle date.  (PAYLOAD_IGNORED_NAMES)
inline constexpr std::array<std::string_view, 10> PAYLOAD_IGNORED_NAMES = {
    "idIIP",
    "podstawaUtworzeniaWersjiObiektu",
    "startObiekt",
    "poczatekObiekt",
    "startWersjaObiekt",
    "poczatekWersjiObiektu",
    "poczatekWersjaObiekt",
    "koniecWersjaObiekt",
    "koniecWersjiObiektu",
    "koniecObiekt"};

// --- access routines --------------------------------------------------------

/// The text after the last "}", then after the first ":".  (local_name)
std::string local_name(std::string_view tag);

/// The local name of a node; "" for comments and processing instructions.
std::string node_local_name(const kal::xml::Element& node);

/// The text trimmed of Python white space; absent gives "".  (text)
std::string text(std::string_view value);
/// text() of a value that may be absent.
std::string text_of(const std::optional<std::string>& value);

/// The first non-empty trimmed leading text of `element` or a descendant
/// whose local name is one of `names`, in document order.  (first_descendant_text)
std::string first_descendant_text(const kal::xml::Element& element, NameSpan names);

/// The trimmed leading text of the first direct child named in `names`,
/// also when it is empty.  (direct_child_text)
std::string direct_child_text(const kal::xml::Element& element, NameSpan names);

/// The feature elements of a document in document order: the element
/// children of every "featureMember", and of every "member" whose parent is
/// a "FeatureCollection" or a "featureMembers".  (feature_members)
std::vector<kal::xml::Element> feature_members(const kal::xml::Element& root);

/// The feature's gml:id by GML_ID_NAMES; "" when neither attribute has text.
std::string gml_id(const kal::xml::Element& feature);

/// Whether `name` is one of `names`.
bool name_in(std::string_view name, NameSpan names);

// --- records and audit lines ------------------------------------------------

/// The payload of a feature: the canonical nodes of its child elements, with
/// the direct boundary points of a cadastral parcel left out.  (canonical_feature_payload)
std::vector<PayloadNode> canonical_feature_payload(const kal::xml::Element& feature,
                                                   std::string_view feature_type);

/// The canonical node of an element, or nothing when it is left out.
/// `ignored_direct_names` applies to this element only.  (canonical_payload_node)
std::optional<PayloadNode> canonical_payload_node(const kal::xml::Element& element,
                                                  NameSpan ignored_direct_names = {});

/// One history audit line; `feature` may be null.  (issue)
/// `role`, when given, names the role in place of the one the message and
/// the record decide.
std::string issue(std::string_view severity, const LifecycleFeature* feature,
                  std::string_view message, std::string_view role = {});

/// The comparable payloads of the graphic presentations of one file, by the
/// gml:id of the object each presents (the reference of its
/// "obiektPrzedstawiany", without a leading "#"), in document order.  The
/// reference itself is left out of the payload: it follows the object's
/// gml:id, which every version changes.
using PresentationsByObject = std::map<std::string, std::vector<std::vector<PayloadNode>>>;

/// The life-cycle records of a file and its presentations, read in the one
/// walk over its feature members.
struct LifecycleFile {
    std::vector<LifecycleFeature> features;
    PresentationsByObject presentations;
};

/// parse_lifecycle_features with the presentations gathered on the way.
LifecycleFile parse_lifecycle_file(const kal::xml::Element& root);

/// Names an object in messages: class, namespace (when not empty), lokalnyId.
/// (identity_label)
std::string identity_label(const Identity& identity);

/// "EGIB", "GESUT", "BDOT500" from the class prefix, else "".  (database_name)
std::string database_name(std::string_view feature_type);

/// Whether the file carries the header comment of an extract issued by the
/// documentation centre.  (is_center_extract)
bool is_center_extract(const std::optional<kal::xml::Element>& root);

/// The comparison key of a life-cycle date: trimmed, spaces turned into "T",
/// at most 19 characters.  (date_key)
std::string date_key(std::string_view value);

/// (HEX_UUID) a dashed UUID of hexadecimal digits.
const kal::re::Regex& HEX_UUID();
/// (XSD_LOCAL_ID) the same grouping of any ASCII letters and digits.
const kal::re::Regex& XSD_LOCAL_ID();
/// (CENTER_HEADER) the phrases of a documentation-centre extract header.
const kal::re::Regex& CENTER_HEADER();

} // namespace kal::conformance::lineage_audit::detail
