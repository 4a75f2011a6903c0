/*
 * Reads features into planar geometries and answers what the checks ask of them: centre, validity,
 * intersection, linearity and whether an object is closed. A feature's rings are preferred, with
 * loose positions as the fallback, and the result is shared as a pointer to an immutable geometry.
 * Two scope objects switch on thread-local memos, one for geometries and feature lists and one for
 * closed objects. While a scope lives, the free functions consult it by themselves, and without
 * one they compute each answer anew. Scopes nest and must end in reverse order, on the thread that
 * opened them.
 */
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace sr = kal::conformance::shape_readers;

const std::string& gml_id_attribute() {
    // Built once, in the "{namespace}name" form in which attributes are looked up.
    static const std::string name = std::string("{") + sr::NS_GML + "}id";
    return name;
}

bool is_gml(const kal::xml::Element& node, std::string_view local) {
    return node.namespace_uri_view() == sr::NS_GML && node.local_name_view() == local;
}

std::string_view tag_local(std::string_view tag) {
    // "{ns}Polygon" gives "Polygon"; a tag without a brace is returned whole. The result is a view
    // into the argument, so the tag must outlive it.
    const auto brace = tag.rfind('}');
    return brace == std::string_view::npos ? tag : tag.substr(brace + 1);
}

std::vector<kal::geom::Coord> to_coords(const std::vector<Point>& pairs) {
    std::vector<kal::geom::Coord> coords;
    coords.reserve(pairs.size());
    for (const auto& [x, y] : pairs) {
        coords.push_back({x, y});
    }
    return coords;
}

std::shared_ptr<const kal::geom::Geometry> share(kal::geom::Geometry geometry) {
    return std::make_shared<const kal::geom::Geometry>(std::move(geometry));
}

/// A whole text read as a number; none when any of it is left over.
std::optional<double> read_number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A partly numeric text such as "12.5m" leaves characters over and is refused, not cut down to
    // 12.5.
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        if (i > start) {
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

double pos_value(const std::string& token) {
    const auto value = read_number(token);
    // A token that is present but unreadable is an error, whereas a pos with fewer than two tokens
    // merely leaves the feature without geometry.
    if (!value) {
        throw kal::ValueError("Nieprawidlowa wspolrzedna w elemencie gml:pos: '" + token + "'");
    }
    return *value;
}

/// The geometry of a feature without rings: its first posList, else its
/// first pos.
std::shared_ptr<const kal::geom::Geometry>
loose_positions_geometry(const kal::xml::Element& feature) {
    std::optional<kal::xml::Element> pos_list;
    std::optional<kal::xml::Element> pos;
    feature.walk(
        [&](const kal::xml::Element& node) {
            if (!pos_list && is_gml(node, "posList")) {
                pos_list = node;
            } else if (!pos && is_gml(node, "pos")) {
                pos = node;
            }
            // The walk ends as soon as one of each has been found. A posList alone does not end
            // it, because the pos is still needed if that list yields no pair.
            return !(pos_list && pos);
        },
        false);
    if (pos_list) {
        const auto pairs = sr::parse_pos_list(*pos_list);
        if (pairs.size() >= 2) {
            return share(kal::geom::line_string(to_coords(pairs)));
        }
        if (pairs.size() == 1) {
            // A posList with a single pair is a point, since a line needs two. A list without
            // pairs falls through to the pos.
            return share(kal::geom::point(pairs.front().first, pairs.front().second));
        }
    }
    if (pos) {
        const auto tokens = split_blanks(pos->text_or_empty());
        if (tokens.size() >= 2) {
            // Only the first two values count, so "1 2 3" gives the point (1, 2) and the height is
            // left out.
            return share(kal::geom::point(pos_value(tokens[0]), pos_value(tokens[1])));
        }
    }
    return nullptr;
}

std::optional<Location> centroid_of(const kal::geom::Geometry& geometry) {
    try {
        if (geometry.is_empty()) {
            return std::nullopt;
        }
        const auto centre = geometry.centroid();
        if (centre.is_empty()) {
            return std::nullopt;
        }
        const auto coords = centre.coords();
        if (coords.empty()) {
            return std::nullopt;
        }
        return Location{coords.front().x, coords.front().y};
    } catch (const kal::Error&) {
        // A centre the geometry library cannot compute leaves the finding without a location.
        return std::nullopt;
    }
}

/// One part as a planar geometry: a closed ring of four or more points a
/// polygon, with holes when the part has any (the shell alone when the
/// library refuses the holes), another ring of two or more points a line;
/// none for a part the library refuses or too short for a line.
std::optional<kal::geom::Geometry> part_geometry(const sr::Part& rings) {
    // The part must hold at least one ring, as front() is taken below without a check. The first
    // ring is the shell and the others are its holes.
    if (rings.size() == 1) {
        const auto& ring = rings.front();
        // Four points are the least a closed ring can have: a triangle and its repeated first
        // point. Closure is judged with a tolerance of 0.001, so a ring that misses its start by
        // less than that is still offered as a polygon. An open ring of any length from two points
        // up becomes a line.
        if (ring.size() >= 4 && pts_equal(ring.front(), ring.back(), 0.001)) {
            try {
                return kal::geom::polygon(to_coords(ring));
            } catch (const kal::GeometryError&) {
                return std::nullopt;
            }
        }
        if (ring.size() >= 2) {
            return kal::geom::line_string(to_coords(ring));
        }
        return std::nullopt;
    }
    const auto shell = to_coords(rings.front());
    std::vector<std::vector<kal::geom::Coord>> holes;
    for (std::size_t i = 1; i < rings.size(); ++i) {
        holes.push_back(to_coords(rings[i]));
    }
    try {
        // A refusal at this step is swallowed on purpose: the next attempt uses the shell alone,
        // so a bad hole does not cost the whole part. A part with holes never becomes a line.
        return kal::geom::polygon(shell, holes);
    } catch (const kal::GeometryError&) {
    }
    try {
        return kal::geom::polygon(shell);
    } catch (const kal::GeometryError&) {
        return std::nullopt;
    }
}

} // namespace

// Collects the posList elements up front, so that next() only has to step through them. The
// elements are held by value in document order.
PosListIterator::PosListIterator(const kal::xml::Element& root) {
    // The shared index of the tree, when one is alive, holds them in the same order.
    if (const auto* indexed =
            kal::conformance::predicate_library::detail::indexed_by_local_name(root, "posList")) {
        for (const auto& node : *indexed) {
            // The index goes by local name alone, so the namespace is tested again here. The root
            // is skipped to match the walk below, which leaves it out.
            if (!(node == root) && is_gml(node, "posList")) {
                m_pos_lists.push_back(node);
            }
        }
        return;
    }
    root.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                m_pos_lists.push_back(node);
            }
            return true;
        },
        false);
}

std::optional<PosListEntry> PosListIterator::next() {
    while (m_next < m_pos_lists.size()) {
        // The position moves on before the text is examined; otherwise an empty posList would be
        // met again and again and the loop would not end.
        const auto& element = m_pos_lists[m_next++];
        auto text = element.text();
        if (!text || text->empty()) {
            continue;
        }
        // The nearest ancestor with a non-empty id owns the coordinates, which may be the geometry
        // element and not the feature around it. With no such ancestor the entry carries
        // "unknown".
        std::string owner = "unknown";
        for (auto ancestor = element.parent(); ancestor; ancestor = ancestor->parent()) {
            const auto id = ancestor->get(gml_id_attribute());
            if (id && !id->empty()) {
                owner = *id;
                break;
            }
        }
        return PosListEntry{std::move(owner), element, std::move(*text)};
    }
    return std::nullopt;
}

bool is_polygon_context(const kal::xml::Element& pos_el) {
    // Only ancestors are looked at, and by local name without regard to namespace. One areal
    // ancestor at any height is enough, so a curve nested inside a Surface also counts as polygon
    // context.
    for (auto ancestor = pos_el.parent(); ancestor; ancestor = ancestor->parent()) {
        const auto tag = ancestor->tag();
        const auto local = tag_local(tag);
        if (local == "Polygon" || local == "Surface" || local == "exterior" ||
            local == "interior" || local == "PolygonPatch" || local == "surfaceMember") {
            return true;
        }
    }
    return false;
}

namespace {

std::shared_ptr<const kal::geom::Geometry>
read_shapely_geom(const kal::xml::Element& obj_element,
                  const std::map<std::string, std::string>& ns) {
    // Features with arcs get no geometry at all, as their control points joined by straight lines
    // would describe another shape. Callers must read null as "not available", not as "empty".
    if (sr::has_arc_segments(obj_element)) {
        return nullptr;
    }
    if (!sr::find_geometry_element(obj_element, ns)) {
        return nullptr;
    }
    const auto parts = sr::extract_polygon_coords(obj_element);
    // A position that is not finite is refused by the geometry library's
    // own rule before any part is built (a polygon refused is left out).
    for (const auto& part : parts) {
        for (const auto& ring : part) {
            for (const auto& [x, y] : ring) {
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    (void)kal::geom::point(x, y);
                }
            }
        }
    }
    // Loose positions are consulted only when no rings were read; a feature whose parts were all
    // refused ends as null instead.
    if (parts.empty()) {
        return loose_positions_geometry(obj_element);
    }
    if (parts.size() == 1) {
        auto single = part_geometry(parts.front());
        return single ? share(std::move(*single)) : nullptr;
    }
    // A geometry of several parts: each part as one alone would be, the
    // parts the library refuses left out.
    std::vector<kal::geom::Geometry> polygons;
    std::vector<kal::geom::Geometry> lines;
    std::vector<kal::geom::Geometry> others;
    for (const auto& part : parts) {
        auto built = part_geometry(part);
        if (!built) {
            continue;
        }
        switch (built->type_id()) {
        case kal::geom::GeometryType::Polygon:
            polygons.push_back(std::move(*built));
            break;
        case kal::geom::GeometryType::LineString:
            lines.push_back(std::move(*built));
            break;
        default:
            others.push_back(std::move(*built));
            break;
        }
    }
    // Counts how many of the three groups are in use, not how many parts there are. Two polygons
    // and a line give 2 and end in a collection; three polygons give 1 and end in a multi-polygon.
    const std::size_t kinds =
        (polygons.empty() ? 0 : 1) + (lines.empty() ? 0 : 1) + (others.empty() ? 0 : 1);
    if (kinds == 0) {
        return nullptr;
    }
    // When the refusals leave a single part, it is returned as itself and not as a multi-geometry
    // of one, so its type is the same as for a feature written with one part.
    if (kinds == 1 && polygons.size() + lines.size() + others.size() == 1) {
        for (auto* group : {&polygons, &lines, &others}) {
            if (!group->empty()) {
                return share(std::move(group->front()));
            }
        }
    }
    if (kinds == 1 && !polygons.empty()) {
        return share(kal::geom::multi_polygon(std::move(polygons)));
    }
    if (kinds == 1 && !lines.empty()) {
        return share(kal::geom::multi_line_string(std::move(lines)));
    }
    std::vector<kal::geom::Geometry> all;
    // The collection is ordered by kind, polygons first, then lines, then the rest. The index of a
    // part in it therefore need not match its place in the feature.
    for (auto* group : {&polygons, &lines, &others}) {
        for (auto& g : *group) {
            all.push_back(std::move(g));
        }
    }
    return share(kal::geom::collection(std::move(all)));
}

} // namespace

// What one scope remembers: the geometries read, keyed by feature element, and the feature lists,
// keyed by root element. Entries are not dropped or refreshed, so the tree must not change while
// the scope lives.
struct detail::GeometryMemoScope::Memo {
    /// An element's geometry and, once asked, whether it is valid.
    struct Read {
        std::shared_ptr<const kal::geom::Geometry> geometry;
        /// -1 not asked yet, else the answer.
        signed char valid = -1;
    };

    std::unordered_map<kal::xml::Element, Read> read;
    std::unordered_map<kal::xml::Element, std::vector<kal::xml::Element>> features;
};

namespace {

// Points to the memo of the innermost live scope on this thread, or null when there is none. Being
// thread-local it needs no lock, and a scope opened on one thread does nothing for the others.
thread_local detail::GeometryMemoScope::Memo* g_geometry_memo = nullptr;

} // namespace

detail::GeometryMemoScope::GeometryMemoScope()
    : m_memo(std::make_unique<Memo>()), m_previous(g_geometry_memo) {
    // An inner scope starts with an empty memo of its own and hides the outer one until it ends;
    // nothing is copied between them.
    g_geometry_memo = m_memo.get();
}

detail::GeometryMemoScope::~GeometryMemoScope() { g_geometry_memo = m_previous; }

namespace {

/// read_shapely_geom, a refusal of the geometry library naming the feature.
std::shared_ptr<const kal::geom::Geometry>
read_named_geom(const kal::xml::Element& obj_element,
                const std::map<std::string, std::string>& ns) {
    try {
        return read_shapely_geom(obj_element, ns);
    } catch (const kal::GeometryError& refused) {
        // Only refusals of the geometry library are renamed. The message gains the feature's id,
        // or its tag when it has none, because the library itself knows nothing of the feature.
        throw kal::GeometryError(
            "Obiekt " +
            obj_element.get("{http://www.opengis.net/gml/3.2}id").value_or(obj_element.tag()) +
            ": " + refused.what());
    }
}

} // namespace

std::shared_ptr<const kal::geom::Geometry>
extract_shapely_geom(const kal::xml::Element& obj_element,
                     const std::map<std::string, std::string>& ns) {
    // The reading never looks at `ns`: an element has one answer.
    if (g_geometry_memo == nullptr) {
        return read_named_geom(obj_element, ns);
    }
    if (const auto known = g_geometry_memo->read.find(obj_element);
        known != g_geometry_memo->read.end()) {
        return known->second.geometry;
    }
    auto geometry = read_named_geom(obj_element, ns);
    // A null result is stored as well, so a feature without geometry is not read again. A refusal
    // leaves read_named_geom by exception before this line and is not stored; the next request
    // reads, and throws, once more.
    g_geometry_memo->read.emplace(obj_element, detail::GeometryMemoScope::Memo::Read{geometry});
    return geometry;
}

// Answers geometry->is_valid(), reusing a remembered answer when this very geometry came from the
// memo. The pointer must not be null.
bool detail::shared_is_valid(const kal::xml::Element& owner,
                             const std::shared_ptr<const kal::geom::Geometry>& geometry) {
    if (g_geometry_memo == nullptr) {
        return geometry->is_valid();
    }
    const auto known = g_geometry_memo->read.find(owner);
    // The comparison is by pointer, not by shape. A geometry derived from the owner's, or read
    // outside this scope, is tested directly so that it neither receives nor overwrites the
    // remembered answer.
    if (known == g_geometry_memo->read.end() || known->second.geometry != geometry) {
        return geometry->is_valid();
    }
    if (known->second.valid < 0) {
        // A failure is not remembered: the next question fails again.
        known->second.valid = geometry->is_valid() ? 1 : 0;
    }
    return known->second.valid == 1;
}

bool detail::MeetsTest::meets(const kal::geom::Geometry& other) {
    if (!m_plain) {
        try {
            // The prepared form is built at the first question and kept for the later ones, which
            // pays off when one base is tested against many others. Construction is inside the try
            // because it can fail just as the test can.
            if (!m_prepared) {
                m_prepared.emplace(*m_base);
            }
            return m_prepared->intersects(other);
        } catch (const kal::Error&) {
            // The plain predicate answers from here on, or fails as it fails.
            m_prepared.reset();
            // The switch is permanent for this object: after one failure the prepared form is not
            // tried again, and the current question is answered by the plain call below.
            m_plain = true;
        }
    }
    return m_base->intersects(other);
}

std::vector<kal::xml::Element>
detail::shared_features(const kal::xml::Element& root,
                        const std::function<std::vector<kal::xml::Element>()>& read) {
    if (g_geometry_memo == nullptr) {
        return read();
    }
    if (const auto known = g_geometry_memo->features.find(root);
        known != g_geometry_memo->features.end()) {
        return known->second;
    }
    // read() finishes before anything is stored, so a failure leaves no entry behind. The caller
    // receives a copy and may change it without touching the memo.
    return g_geometry_memo->features.emplace(root, read()).first->second;
}

bool is_polygonal(const kal::geom::Geometry& geometry) {
    const auto kind = geometry.type_id();
    return kind == kal::geom::GeometryType::Polygon ||
           kind == kal::geom::GeometryType::MultiPolygon;
}

bool is_linear_geometry(const kal::xml::Element& obj_element,
                        const std::map<std::string, std::string>& ns) {
    const auto geometry = sr::find_geometry_element(obj_element, ns);
    if (!geometry) {
        return false;
    }
    bool curve = false;
    bool surface = false;
    // The geometry element is walked to the end, because one surface tag anywhere inside makes the
    // answer false even after curves have been seen. An areal boundary is itself written with
    // curves, so finding a curve proves nothing alone.
    for (const auto& node : geometry->iter(kal::xml::Nodes::all)) {
        if (!node.is_element()) {
            continue;
        }
        const auto local = local_name(node.tag());
        curve = curve || is_curve_tag(local);
        surface = surface || is_surface_tag(local);
    }
    return curve && !surface;
}

std::optional<Location> parse_location_from_reason(std::string_view reason,
                                                   const kal::geom::Geometry* geom) {
    static const kal::re::Regex pair_pattern(R"(\[([0-9.e+-]+)\s+([0-9.e+-]+)\])");
    try {
        // A reason such as "Self-intersection[10.5 20]" gives the location (10.5, 20). The pattern
        // also lets through texts that are no numbers, such as "1-2"; read_number refuses those,
        // and the centroid of the geometry is used instead.
        if (const auto match = pair_pattern.search(reason)) {
            const auto x = read_number(match->group(1).value_or(""));
            const auto y = read_number(match->group(2).value_or(""));
            if (x && y) {
                return Location{*x, *y};
            }
        }
        if (geom == nullptr) {
            return std::nullopt;
        }
        return centroid_of(*geom);
    } catch (const std::exception&) {
        // No readable pair in the reason and no centroid: the finding has no location.
        return std::nullopt;
    }
}

std::optional<Location> geom_centroid(const kal::xml::Element& obj_element,
                                      const std::map<std::string, std::string>& ns) {
    // A refusal while the geometry is read passes on to the caller. Only a failure to compute the
    // centre is turned into none, inside centroid_of.
    const auto geometry = extract_shapely_geom(obj_element, ns);
    if (!geometry) {
        return std::nullopt;
    }
    return centroid_of(*geometry);
}

namespace {

// The element names that mark the end of an object's life. object_is_closed compares against the
// same three spelled out, so a change here has to be made there too, or the answers with and
// without a scope would differ.
constexpr std::array<std::string_view, 3> LIFE_CYCLE_ENDS = {"koniecObiekt", "koniecWersjaObiekt",
                                                             "koniecWersjiObiektu"};

bool has_blank_text_only(const kal::xml::Element& node) {
    // An end element that is present but holds only whitespace does not close an object. Only the
    // element's own text is looked at.
    const auto text = node.text_or_empty();
    return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

thread_local const ClosedObjectsScope::Closed* g_closed = nullptr;

} // namespace

// The closed elements of one tree, worked out in advance. Membership answers the question for a
// feature and for any element above or below it without another walk.
struct ClosedObjectsScope::Closed {
    kal::xml::Element root;
    /// Every element that is or holds a life-cycle end with text.
    std::unordered_set<kal::xml::Element> closed;
};

ClosedObjectsScope::ClosedObjectsScope(const kal::xml::Element& root) : m_previous(g_closed) {
    namespace pld = kal::conformance::predicate_library::detail;
    // Without a live index for this root the scope stays inactive: g_closed keeps its value, and
    // an enclosing scope, if there is one, remains in force. The check also covers the dereference
    // in the loop below.
    if (pld::indexed_by_local_name(root, {}) == nullptr) {
        return;
    }
    m_closed = std::make_unique<Closed>(Closed{root, {}});
    for (const auto name : LIFE_CYCLE_ENDS) {
        for (const auto& end : *pld::indexed_by_local_name(root, name)) {
            if (has_blank_text_only(end)) {
                continue;
            }
            // The end and its ancestors; those above a marked one are marked already.
            for (std::optional<kal::xml::Element> at = end; at; at = at->parent()) {
                // A failed insert means that an earlier climb passed through here and went on to
                // the root. Stopping then keeps the work proportional to the number of marked
                // elements, however many ends share their ancestors.
                if (!m_closed->closed.insert(*at).second) {
                    break;
                }
            }
        }
    }
    // Set last, once the set is complete; a half-filled one would report closed objects as open.
    g_closed = m_closed.get();
}

// Also right for a scope that stayed inactive, since m_previous then equals the value already in
// place.
ClosedObjectsScope::~ClosedObjectsScope() { g_closed = m_previous; }

bool object_is_closed(const kal::xml::Element& obj_element) noexcept {
    try {
        if (g_closed != nullptr) {
            // The climb to the top shows whether the element belongs to the tree the scope was
            // built for. For an element of another tree, absence from the set would say nothing,
            // so it is walked instead.
            kal::xml::Element top = obj_element;
            while (auto parent = top.parent()) {
                top = std::move(*parent);
            }
            if (top == g_closed->root) {
                return g_closed->closed.count(obj_element) > 0;
            }
        }
        bool closed = false;
        // Unlike the other walks here, this one includes the element itself, in line with the
        // scope's set, which also holds the end elements. The first end with text settles the
        // answer and stops the walk; a blank one does not, as a later one may still count.
        obj_element.walk(
            [&](const kal::xml::Element& node) {
                // Compared in place: this runs over every node of a feature.
                const auto local = node.local_name_view();
                if (local != "koniecObiekt" && local != "koniecWersjaObiekt" &&
                    local != "koniecWersjiObiektu") {
                    return true;
                }
                if (!has_blank_text_only(node)) {
                    closed = true;
                    return false;
                }
                return true;
            },
            true);
        return closed;
    } catch (...) {
        // Never throws: an element that cannot be walked counts as not closed.
        return false;
    }
}

} // namespace kal::conformance::adjacency_audit
