// The cadastral relation check: its frame (feature list, indexes, the
// operations the sub-checks share) and the reference sub-checks: the
// boundary-point references of parcels, the "#" form of references and
// the targets of graphic presentations.

#include <charconv>
#include <cmath>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

constexpr const char* CHECK_ID = "topo_egib_turboewid";
constexpr const char* CHECK_NAME = "EGiB: kontrole TurboEWID/ZurovIDE";

namespace pl = kal::conformance::predicate_library::detail;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool is_contour_class(std::string_view local) {
    return local == "EGB_KonturUzytkuGruntowego" || local == "EGB_KonturKlasyfikacyjny";
}

// Direct children only, in document order; a deeper element of the same name is not found.
std::vector<kal::xml::Element> children_named(const kal::xml::Element& elem,
                                              std::string_view local) {
    std::vector<kal::xml::Element> found;
    for (const auto& child : elem.element_children()) {
        if (child.local_name_view() == local) {
            found.push_back(child);
        }
    }
    return found;
}

std::string href_of(const kal::xml::Element& elem) { return elem.get(XLINK_HREF).value_or(""); }

// One coordinate of a position list; none for a text that is not a finite
// number (a position at infinity lies nowhere on the map).
std::optional<double> coordinate(const std::string& piece) {
    // Plain decimals, as registers write them, are read directly; anything
    // else goes through the full number syntax.
    double value = 0.0;
    const char* end = piece.data() + piece.size();
    // The whole piece must be consumed, so "12.5m" is not taken as 12.5. The finiteness test is
    // needed because from_chars also accepts "inf" and "nan". Whatever fails here, such as "+5"
    // with its leading plus, gets a second chance below.
    if (const auto [ptr, ec] = std::from_chars(piece.data(), end, value);
        ec == std::errc() && ptr == end && std::isfinite(value)) {
        return value;
    }
    try {
        return kal::py::py_float(piece, {false, true});
    } catch (const kal::ValueError&) {
        return std::nullopt;
    }
}

Coords pair_pieces(const std::vector<std::string>& pieces) {
    Coords points;
    // Pieces are taken two by two, and a pair with one unreadable half is dropped whole, which
    // keeps the later pairs aligned: "1 2 x 4 5 6" gives (1, 2) and (5, 6). An odd last piece is
    // ignored.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const auto x = coordinate(pieces[i]);
        const auto y = coordinate(pieces[i + 1]);
        if (x && y) {
            points.emplace_back(*x, *y);
        }
    }
    // The repeated closing point is removed, so callers see each ring open and must join last to
    // first themselves. Two points that coincide shrink to one.
    if (points.size() >= 2 && pts_equal(points.front(), points.back(), 0.001)) {
        points.pop_back();
    }
    return points;
}

// The pieces of a position text; of positions of more than two values
// (srsDimension), the x and y of each whole position alone.
void append_pieces(std::vector<std::string>& pieces, std::string text, std::size_t dimension) {
    // Commas count as separators, so "1,2 3,4" splits into the same four pieces as "1 2 3 4". A
    // decimal comma is therefore not understood here, unlike in the area readers.
    for (char& c : text) {
        if (c == ',') {
            c = ' ';
        }
    }
    auto split = kal::text::py_split(text);
    if (dimension <= 2) {
        for (auto& piece : split) {
            pieces.push_back(std::move(piece));
        }
        return;
    }
    // Integer division drops an incomplete last position. With seven values of dimension 3, whole
    // is 6 and the pieces at 0, 1, 3 and 4 are kept; those at 2 and 5 are heights and the one at 6
    // has no position to belong to.
    const std::size_t whole = split.size() / dimension * dimension;
    for (std::size_t i = 0; i < whole; ++i) {
        if (i % dimension < 2) {
            pieces.push_back(std::move(split[i]));
        }
    }
}

// The dimension of a position element; a malformed srsDimension is read as
// two, as this tolerant reading passes over malformed numbers.
std::size_t tolerant_dimension(const kal::xml::Element& positions) {
    try {
        return kal::conformance::shape_readers::position_dimension(positions);
    } catch (const kal::ValueError&) {
        return 2;
    }
}

} // namespace

namespace detail {

std::string pair_failure_message(std::string_view first, std::string_view second,
                                 std::string_view failure) {
    return "Blad biblioteki geometrii dla pary obiektow " + std::string(first) + " i " +
           std::string(second) + " (pominieto te pare): " + std::string(failure);
}

// Tells whether each x and y of the shape is a finite number, going part by part. Polygons are
// asked for their shell and holes, other parts for their plain coordinates. A shape without parts
// passes.
bool has_finite_coords(const kal::geom::Geometry& shape) {
    const auto finite = [](const std::vector<kal::geom::Coord>& coords) {
        for (const auto& c : coords) {
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
                return false;
            }
        }
        return true;
    };
    for (const auto& part : shape.parts()) {
        if (part.type_id() == kal::geom::GeometryType::Polygon) {
            if (!finite(part.exterior_ring_coords())) {
                return false;
            }
            for (const auto& hole : part.interior_rings_coords()) {
                if (!finite(hole)) {
                    return false;
                }
            }
        } else if (!finite(part.coords())) {
            return false;
        }
    }
    return true;
}

EgibRelationCheck::EgibRelationCheck(const EgibCheckContext& ctx, bool indexed)
    : m_root(ctx.root), m_base_root(ctx.base_root),
      m_indexed(indexed), m_result{CHECK_ID, CHECK_NAME, {}} {
    // A namespace map handed in by the caller wins and is copied. Otherwise one is built from the
    // root, and with neither the map stays as it was default-constructed.
    if (ctx.ns != nullptr) {
        m_ns = *ctx.ns;
    } else if (m_root != nullptr) {
        m_ns = pl::build_ns(*m_root);
    }
}

// --- shared operations -------------------------------------------------------

std::string EgibRelationCheck::href_id(const std::optional<std::string>& value) {
    const std::string t = kal::text::py_strip(value.value_or(""));
    // Strips every leading hash, so " ##A1 " gives "A1" and "#" gives an empty string. The answer
    // no longer shows whether the reference was written with a hash; is_local_href has to be asked
    // with the raw value for that.
    const auto first = t.find_first_not_of('#');
    return first == std::string::npos ? std::string() : t.substr(first);
}

bool EgibRelationCheck::is_local_href(const std::optional<std::string>& value) {
    const std::string t = kal::text::py_strip(value.value_or(""));
    return !t.empty() && t.front() == '#';
}

std::string EgibRelationCheck::local_id(const kal::xml::Element& elem) {
    return egib_local_id(elem);
}

bool EgibRelationCheck::is_closed(const kal::xml::Element& elem) noexcept {
    return object_is_closed(elem);
}

bool EgibRelationCheck::closed(const kal::xml::Element& elem) const {
    // The answer is remembered by element, since the same parcels, points and contours are asked
    // about repeatedly and a first answer may mean walking the whole feature. It stays valid only
    // while the tree is unchanged.
    if (const auto known = m_closed.find(elem); known != m_closed.end()) {
        return known->second;
    }
    const bool answer = is_closed(elem);
    m_closed.emplace(elem, answer);
    return answer;
}

FeaturePositions EgibRelationCheck::read_positions(const kal::xml::Element& elem) {
    // Each list of pieces belongs to the nearest exterior or interior above
    // it; pieces outside any ring form one group of their own.
    const auto gather = [&](std::string_view local) {
        std::vector<std::string> flat;
        std::vector<std::pair<std::optional<kal::xml::Element>, std::vector<std::string>>> groups;
        elem.walk(
            [&](const kal::xml::Element& node) {
                if (node.local_name_view() != local) {
                    return true;
                }
                std::optional<kal::xml::Element> ring;
                // The climb stops at the feature itself, so a ring element enclosing the feature
                // is not mistaken for one of its own rings.
                for (auto up = node.parent(); up && !(*up == elem); up = up->parent()) {
                    const auto name = up->local_name_view();
                    if (name == "exterior" || name == "interior") {
                        ring = *up;
                        break;
                    }
                }
                const std::string text = node.full_text();
                const std::size_t dimension = tolerant_dimension(node);
                append_pieces(flat, text, dimension);
                auto group = groups.begin();
                // Several position elements of one ring add up to one group, in document order: a
                // ring written as separate pos elements becomes one run of points. Elements
                // outside a ring carry an empty optional, and two empty optionals compare equal,
                // so they meet in one group too.
                while (group != groups.end() && group->first != ring) {
                    ++group;
                }
                if (group == groups.end()) {
                    groups.emplace_back(ring, std::vector<std::string>{});
                    group = std::prev(groups.end());
                }
                append_pieces(group->second, text, dimension);
                return true;
            },
            false);
        return std::make_pair(std::move(flat), std::move(groups));
    };
    auto [flat, groups] = gather("posList");
    // Single pos elements are read only when the posLists gave no piece at all. Mixing both would
    // put unrelated positions into the same rings.
    if (flat.empty()) {
        std::tie(flat, groups) = gather("pos");
    }
    FeaturePositions positions;
    // The flat list runs through all rings at once and loses a closing point only if its very
    // first and very last points coincide. With two closed rings, the repeat that ends the first
    // ring therefore stays in flat, while each entry of rings has its own repeat removed.
    positions.flat = pair_pieces(flat);
    for (const auto& group : groups) {
        auto ring = pair_pieces(group.second);
        if (!ring.empty()) {
            positions.rings.push_back(std::move(ring));
        }
    }
    return positions;
}

std::optional<Point> EgibRelationCheck::point_coord(const kal::xml::Element& elem) const {
    // The parsed geometry is tried first, and raw positions serve features for which it is absent,
    // empty or not a point. A refusal thrown by extract_shapely_geom is not caught here.
    if (const auto shape = extract_shapely_geom(elem, m_ns);
        shape && shape->type_id() == kal::geom::GeometryType::Point && !shape->is_empty()) {
        const auto coords = shape->coords();
        return Point{coords.front().x, coords.front().y};
    }
    const auto points = pos_points(elem);
    if (points.empty()) {
        return std::nullopt;
    }
    return points.front();
}

bool EgibRelationCheck::same_point(const Point& a, const Point& b, double tol) {
    // The tolerance applies to each axis separately and includes its bound. With tol 0.01, offsets
    // of 0.006 and 0.009 match although the straight distance is about 0.0108.
    return std::fabs(a.first - b.first) <= tol && std::fabs(a.second - b.second) <= tol;
}

std::string EgibRelationCheck::text_value(const kal::xml::Element& elem, std::string_view local) {
    for (const auto& child : elem.element_children()) {
        if (child.local_name_view() == local) {
            return kal::text::py_strip(child.full_text());
        }
    }
    return {};
}

std::string EgibRelationCheck::normalize_label(std::string_view value) {
    return kal::text::collapse_ws(value);
}

std::string EgibRelationCheck::normalize_egkk_label(std::string_view value) {
    // Hyphens, spaces and letter case are ignored for these labels: "R-IIIa" and "r IIIa" both
    // become "RIIIA".
    std::string text = normalize_label(value);
    std::string kept;
    for (const char c : text) {
        if (c != '-' && c != ' ') {
            kept.push_back(c);
        }
    }
    return kal::text::upper(kept);
}

bool EgibRelationCheck::labels_match(std::string_view contour_type, std::string_view left,
                                     std::string_view right) {
    // Only classification contours get the loose comparison. For other contours a difference in
    // case or hyphens makes the labels differ, and just the whitespace is evened out.
    if (contour_type == "EGB_KonturKlasyfikacyjny") {
        return normalize_egkk_label(left) == normalize_egkk_label(right);
    }
    return normalize_label(left) == normalize_label(right);
}

std::string EgibRelationCheck::contour_label(const kal::xml::Element& contour) {
    // The upper-case element name is tried first; the lower-case one is read when the first is
    // missing or blank.
    const auto either = [&](std::string_view upper, std::string_view lower) {
        std::string value = normalize_label(text_value(contour, upper));
        return value.empty() ? normalize_label(text_value(contour, lower)) : value;
    };
    const auto local = contour.local_name_view();
    if (local == "EGB_KonturUzytkuGruntowego") {
        return either("OFU", "ofu");
    }
    if (local == "EGB_KonturKlasyfikacyjny") {
        const std::string ozu = either("OZU", "ozu");
        const std::string ozk = either("OZK", "ozk");
        // "R" with "IIIa" gives "R-IIIa", and "R" without a class gives "R". A class without its
        // OZU gives an empty label, which contour_identity in turn answers with no identity.
        return !ozu.empty() && !ozk.empty() ? ozu + "-" + ozk : ozu;
    }
    return {};
}

std::string EgibRelationCheck::contour_identifier(const kal::xml::Element& contour) {
    const auto either = [&](std::string_view first, std::string_view second) {
        std::string value = text_value(contour, first);
        return value.empty() ? text_value(contour, second) : value;
    };
    const auto local = contour.local_name_view();
    if (local == "EGB_KonturUzytkuGruntowego") {
        return either("idUzytku", "id_uzytku");
    }
    if (local == "EGB_KonturKlasyfikacyjny") {
        return either("idKonturu", "id_konturu");
    }
    return {};
}

std::string EgibRelationCheck::contour_identity(const kal::xml::Element& contour) {
    const std::string ident = normalize_label(contour_identifier(contour));
    const std::string label = contour_label(contour);
    // Identifier "12" with label "R" gives "12.R". An identifier of "0" counts as not assigned, so
    // such contours get an empty identity and callers must not treat two empty identities as
    // equal.
    if (!ident.empty() && ident != "0" && !label.empty()) {
        return ident + "." + label;
    }
    return {};
}

bool EgibRelationCheck::is_changed_contour(const kal::xml::Element& contour) const {
    const std::string lid = local_id(contour);
    // A contour counts as changed when some contour with its local id is closed, be it another
    // version or itself. This reads the set that build_indexes fills, so the question has no
    // meaning before that. Failing that, a missing or "0" identifier marks it as changed.
    if (!lid.empty() && m_closed_contour_lids.count(lid) > 0) {
        return true;
    }
    const std::string ident = normalize_label(contour_identifier(contour));
    return ident.empty() || ident == "0";
}

std::vector<kal::xml::Element> EgibRelationCheck::feature_objects(const kal::xml::Element* root) {
    return root == nullptr ? std::vector<kal::xml::Element>{} : egib_feature_objects(*root);
}

std::optional<Location> EgibRelationCheck::centre(const kal::xml::Element& elem) const {
    return geom_centroid(elem, m_ns);
}

TopoError EgibRelationCheck::finding(std::string gml_id, std::string message,
                                     const char* severity) const {
    return TopoError{CHECK_ID, std::move(gml_id), std::move(message), severity};
}

// --- the frame ---------------------------------------------------------------

void EgibRelationCheck::build_indexes() {
    // Sorts the features by class and fills the lookups the sub-checks read. It expects m_features
    // to be loaded and appends to its lists, so it must run once per object.
    for (const auto& feature : m_features) {
        const std::string id = pl::get_gml_id(feature);
        if (!id.empty()) {
            // When two features carry the same id, the later one in the list replaces the earlier.
            // The point index below follows the same rule, so both lookups agree on which
            // duplicate they return as long as the duplicates are points.
            m_by_id.insert_or_assign(id, feature);
        }
        const auto local = feature.local_name_view();
        if (local == "EGB_PunktGraniczny") {
            m_points.push_back(feature);
        } else if (local == "EGB_DzialkaEwidencyjna") {
            m_parcels.push_back(feature);
        } else if (is_contour_class(local)) {
            m_contours.push_back(feature);
        } else if (local == "PrezentacjaGraficzna") {
            m_pgs.push_back(feature);
        } else if (local == "KR_ObiektKarto") {
            m_carto_labels.push_back(feature);
        }
    }
    for (const auto& point : m_points) {
        const std::string id = pl::get_gml_id(point);
        if (!id.empty()) {
            m_point_by_id.insert_or_assign(id, point);
        }
    }
    for (const auto& point : m_points) {
        m_point_versions[local_id(point)].push_back(point);
    }
    // This pass comes after the sorting because a contour is judged changed by the other versions
    // of its local id, wherever they stand in the document. The closed() calls also fill the memo
    // that later sub-checks use.
    for (const auto& contour : m_contours) {
        if (closed(contour)) {
            std::string lid = local_id(contour);
            if (!lid.empty()) {
                m_closed_contour_lids.insert(std::move(lid));
            }
        }
    }
}

// Loads the features, returns an empty result unless at least one class name begins with "EGB_",
// and then runs the sub-checks in a fixed order over shared members. A null root gives an empty
// list and so takes the same early exit.
TopoCheckResult EgibRelationCheck::run() {
    m_features = feature_objects(m_root);
    bool egib = false;
    for (const auto& feature : m_features) {
        egib = egib || starts_with(feature.local_name_view(), "EGB_");
    }
    if (!egib) {
        return m_result;
    }
    // The indexes come first: the reference sub-checks look up m_by_id, m_point_by_id and
    // m_point_versions, and against empty maps they would report every local reference as missing.
    build_indexes();
    base_overlap_map();
    m_inherited_short_segments = base_short_segment_map();

    check_parcel_point_refs();
    check_local_references();
    check_presentation_targets();
    check_contour_descriptions();
    check_points_on_parcel_edges();
    build_current_contours();
    check_short_segments();
    check_uncertain_nodes();
    run_pair_loop();
    check_gaps();
    return m_result;
}

// --- sub-check 1: boundary-point references of parcels ----------------------

void EgibRelationCheck::check_parcel_point_refs() {
    for (const auto& parcel : m_parcels) {
        const std::string parcel_id = pl::get_gml_id(parcel);
        std::vector<std::string> raw_refs;
        for (const auto& child : children_named(parcel, "punktGranicyDzialki")) {
            // A child without an href is kept as an empty string, so it still counts towards the
            // three references required below.
            raw_refs.push_back(href_of(child));
        }
        // The outer optional says whether the centre has been computed, the inner whether there is
        // one. A parcel with several findings computes its centre once, and a parcel without
        // findings does not compute it at all, even when the answer would be none.
        std::optional<std::optional<Location>> location;
        const auto where = [&]() {
            if (!location) {
                location = centre(parcel);
            }
            return *location;
        };
        if (raw_refs.size() < 3) {
            auto e = finding(parcel_id, "Dzialka ma mniej niz 3 referencje punktGranicyDzialki",
                             "error");
            e.location = where();
            add(std::move(e));
        }
        for (const auto& raw : raw_refs) {
            const std::string ref = href_id(raw);
            // Only a reference written with "#" promises a target in this document. A bare
            // reference to an absent point is passed over without a finding.
            if (m_point_by_id.count(ref) == 0 && is_local_href(raw)) {
                auto e =
                    finding(parcel_id, "Brakujaca referencja punktGranicyDzialki: " + ref, "error");
                e.location = where();
                add(std::move(e));
            }
        }
        // The version comparison below concerns closed parcels alone; a current parcel may point
        // at the current version of a point.
        if (!closed(parcel)) {
            continue;
        }
        for (const auto& raw : raw_refs) {
            const std::string ref = href_id(raw);
            const auto target = m_point_by_id.find(ref);
            if (target == m_point_by_id.end()) {
                continue;
            }
            const std::string lid = local_id(target->second);
            bool closed_version = false;
            if (const auto versions = m_point_versions.find(lid);
                versions != m_point_versions.end()) {
                for (const auto& version : versions->second) {
                    closed_version = closed_version || closed(version);
                }
            }
            // Suppose a point has a closed version v1 and a current v2 under one local id. A
            // closed parcel that refers to v2 is reported, one that refers to v1 is not. If no
            // version is closed, the point has not changed and the reference is accepted.
            if (closed_version && !closed(target->second)) {
                auto e = finding(
                    parcel_id, "Historyczna/usunieta dzialka wskazuje biezaca wersje punktu " + lid,
                    "error");
                e.gml_id_2 = ref;
                e.location = point_coord(target->second);
                add(std::move(e));
            }
        }
    }
}

// --- sub-check 2: "#" references of register objects ------------------------

void EgibRelationCheck::check_local_references() {
    for (const auto& feature : m_features) {
        if (!starts_with(feature.local_name_view(), "EGB_")) {
            continue;
        }
        // Filled at the first finding, so features whose references all resolve never have their
        // id read.
        std::string feature_id;
        feature.walk(
            [&](const kal::xml::Element& node) {
                const auto raw = node.get(XLINK_HREF);
                if (!is_local_href(raw)) {
                    return true;
                }
                const auto relation = node.local_name_view();
                // These two relations have sub-checks of their own, which would otherwise report
                // the same missing target a second time. Returning true merely moves on to the
                // next node.
                if (relation == "punktGranicyDzialki" || relation == "obiektPrzedstawiany") {
                    return true;
                }
                const std::string ref = href_id(raw);
                if (m_by_id.count(ref) > 0) {
                    return true;
                }
                if (feature_id.empty()) {
                    feature_id = pl::get_gml_id(feature);
                }
                auto e = finding(
                    feature_id,
                    "Odwolanie " + std::string(relation) + "=\"#" + ref +
                        "\" wskazuje obiekt spoza pliku; zapis z \"#\" oznacza obiekt w tym pliku "
                        "(zasob zapisuje takie odwolania bez \"#\")",
                    "warning");
                e.gml_id_2 = ref;
                add(std::move(e));
                return true;
            },
            false);
    }
}

// --- sub-check 3: targets of graphic presentations --------------------------

void EgibRelationCheck::check_presentation_targets() {
    for (const auto& pg : m_pgs) {
        // Only the first obiektPrzedstawiany is examined; a presentation without one yields no
        // finding.
        const auto presented = pg.first_child_by_local_name("obiektPrzedstawiany");
        if (!presented) {
            continue;
        }
        const std::string pg_id = pl::get_gml_id(pg);
        const std::string ref = href_id(href_of(*presented));
        const auto target = m_by_id.find(ref);
        // The graphics are examined last, after the target is known to exist and to be closed. A
        // presentation with nothing active to draw may keep pointing at a closed object.
        if (target != m_by_id.end() && closed(target->second) && pg_has_active_graphics(pg)) {
            auto e = finding(
                pg_id,
                "PrezentacjaGraficzna wskazuje zamkniety/historyczny obiekt i zawiera geometrie "
                "lub etykiete",
                "error");
            e.gml_id_2 = ref;
            e.location = centre(pg);
            add(std::move(e));
        }
        // It excludes the finding above, which needs a target that was found. Unlike for parcel
        // points, a missing target is an error here whether or not the reference was written with
        // "#"; an empty reference is ignored.
        if (!ref.empty() && target == m_by_id.end()) {
            auto e =
                finding(pg_id, "PrezentacjaGraficzna wskazuje obiekt spoza pliku: " + ref, "error");
            e.gml_id_2 = ref;
            e.location = centre(pg);
            add(std::move(e));
        }
    }
}

TopoCheckResult run_egib_relation_check(const EgibCheckContext& ctx, bool indexed) {
    // The check object lives for this one call, so its indexes and memos are never carried over to
    // another document.
    return EgibRelationCheck(ctx, indexed).run();
}

} // namespace detail

TopoCheckResult check_egib_turboewid_relations(const EgibCheckContext& ctx) {
    return detail::run_egib_relation_check(ctx, true);
}

} // namespace kal::conformance::adjacency_audit
