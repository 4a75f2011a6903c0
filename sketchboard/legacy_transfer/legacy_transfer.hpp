#pragma once

// Carry-forward merge of a feature version.
//
// When the differential export writes the new version of a register object
// that came from the register's own GML, the written feature must repeat what
// the register delivered wherever the user changed nothing.  The merge compares
// the feature as built for the state at import (baseline) with the feature as
// built for the current state (new), child group by child group; a group that
// differs is taken from the new element, every other group is copied from the
// source feature, so that content the feature builder does not reproduce (the
// way numbers are written, elements and attributes it does not write) passes
// into the new version unchanged.

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/xml/xml.hpp"

namespace kal::sketchboard::legacy_transfer {

/// The GML 3.2 namespace name.
inline constexpr const char* GML_NS = "http://www.opengis.net/gml/3.2";
/// `gml:id` (GML 3.2) as a Clark name.
inline constexpr const char* GML_ID = "{http://www.opengis.net/gml/3.2}id";
/// `xlink:href` as a Clark name.
inline constexpr const char* XLINK_HREF = "{http://www.w3.org/1999/xlink}href";
/// `xlink:type` as a Clark name.
inline constexpr const char* XLINK_TYPE = "{http://www.w3.org/1999/xlink}type";

/// The child groups always taken from the new element: the version data.
inline constexpr std::array<std::string_view, 4> FORCED_FROM_NEW = {
    "idIIP", "startWersjaObiekt", "koniecWersjaObiekt", "koniecObiekt"};

/// Every distinct non-empty xlink:href of the source feature's children, in
/// document order of first occurrence, each mapped to itself.
using SourceHrefs = std::vector<std::pair<std::string, std::string>>;

/// (reference, from_source, source_hrefs) -> reference to write; an empty
/// answer, or the reference itself, leaves the reference as it was.
using HrefResolver =
    std::function<std::string(const std::string& href, bool from_source, const SourceHrefs&)>;

/// gml:id of the source -> gml:id that the new version uses.
using IdRewriter = std::function<std::string(const std::string& old_id)>;

/// The optional parameters of merge_new_version, in their positional order.
struct MergeOptions {
    /// Called for every non-empty xlink:href of the merged children; absent by default.
    HrefResolver href_resolver;
    /// Local names taken from the new element whatever the comparison says.
    std::set<std::string> force_new;
    /// Called for every non-empty gml:id inside children copied from the source.
    IdRewriter id_rewriter;
};

/// Merges the three versions of one feature into the feature element to write.
///
/// Unchanged groups are copied from `source_feature`, changed and forced groups
/// from `new_feature`; the children follow the register schema's order (or the
/// new element's own order when the schema does not give one), a new geometry
/// is written in the source's coordinate number style, and the identifiers and
/// references inside the copied parts go through the callbacks.  The result is
/// the root of a fresh document that the caller owns; the inputs stay
/// unchanged.  Throws kal::ValueError when one of the three elements is
/// missing; errors of the callbacks pass through.
xml::Element merge_new_version(const xml::Element& source_feature,
                               const xml::Element& baseline_feature,
                               const xml::Element& new_feature, const MergeOptions& options = {});

/// Renews the version part of the first `identifier` child of `result` when it
/// ends in a colon and the source's wersjaId and the new feature carries
/// another wersjaId.  Returns whether it rewrote the text.
bool refresh_version_identifier(const xml::Element& result, const xml::Element& source_feature,
                                const xml::Element& new_feature);

} // namespace kal::sketchboard::legacy_transfer
