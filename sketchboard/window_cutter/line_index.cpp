// The index of drawn linework that labels keep clear of, and the combined
// test against placed labels and linework.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

// Collects the active linework of a sheet and answers whether a label's footprint would touch it.
// Adding entities only stores lines and drops the search trees; the whole-line tree and the
// single-edge tree are each built on the first query that needs them. The combined collision test
// asks the index of placed labels first and this one second.
GeometryIndex::GeometryIndex() = default;
GeometryIndex::GeometryIndex(GeometryIndex&&) noexcept = default;
GeometryIndex& GeometryIndex::operator=(GeometryIndex&&) noexcept = default;
GeometryIndex::~GeometryIndex() = default;

void GeometryIndex::add_from_entities(const std::vector<EntityPtr>& entities,
                                      const GeometryIndexAddOptions& options) {
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get())) {
            continue;
        }
        if (!is_line_type(*entity)) {
            continue;
        }
        // The outlines drawn for cut surfaces are linework; other decorations are not.
        if (options.skip_decoration && entity->is_decoration &&
            entity->technical_role != "clipped_surface_outline") {
            continue;
        }
        // A closed shape whose outline is not drawn puts no line on the sheet, so labels need not
        // avoid it.
        if (entity->is_closed && !entity->draw_outline) {
            continue;
        }
        if (entity->points.size() < 2) {
            continue;
        }
        std::vector<kal::geom::Coord> vertices;
        vertices.reserve(entity->points.size() + 1);
        for (const auto& [px, py] : entity->points) {
            vertices.push_back({px, py});
        }
        // The closing segment is drawn but not stored as a point, so it is added here. Two points
        // are left alone, as closing them would only retrace the same segment.
        if (entity->is_closed && vertices.size() > 2 && vertices.front() != vertices.back()) {
            vertices.push_back(vertices.front());
        }
        try {
            kal::geom::Geometry line = kal::geom::line_string(vertices);
            if (line.length() > 0.01) {
                m_lines.push_back(std::move(line));
            }
        } catch (const std::exception&) {
            // a line that cannot be built keeps no label away
        }
    }
    // Both trees hold positions into the old line list, so they go together with the edges. Edge
    // pointers handed out earlier by `edges_near` are invalid from here on.
    m_tree.reset();
    m_edge_tree.reset();
    m_edges.clear();
}

// Without lines no tree is made and `m_tree` stays null, which the callers take as nothing nearby.
void GeometryIndex::ensure_tree() {
    if (m_tree || m_lines.empty()) {
        return;
    }
    auto tree = std::make_unique<kal::geom::STRtree>();
    for (std::size_t position = 0; position < m_lines.size(); ++position) {
        tree->insert(position, m_lines[position]);
    }
    tree->build();
    m_tree = std::move(tree);
}

std::vector<std::size_t> GeometryIndex::lines_near(const kal::geom::Bounds& box) {
    ensure_tree();
    return m_tree ? m_tree->query(box) : std::vector<std::size_t>{};
}

// Returns pointers into `m_edges`, which hold until more entities are added. The hits are edges
// whose envelope meets the box, so an edge itself may still miss it.
std::vector<const GeometryIndex::Edge*> GeometryIndex::edges_near(const kal::geom::Bounds& box) {
    if (!m_edge_tree) {
        // Clears what an earlier build that threw part way may have left, so that numbering starts
        // at 0 again.
        m_edges.clear();
        auto tree = std::make_unique<kal::geom::STRtree>();
        for (std::size_t position = 0; position < m_lines.size(); ++position) {
            const std::vector<kal::geom::Coord> vertices = m_lines[position].coords();
            for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
                const kal::geom::Coord& a = vertices[i];
                const kal::geom::Coord& b = vertices[i + 1];
                // The edge's number is the size of `m_edges` before the push below, so the insert
                // has to come first. A first line of four vertices gives edges 0 to 2, and the
                // next line starts at 3.
                tree->insert(m_edges.size(),
                             kal::geom::Bounds{std::min(a.x, b.x), std::min(a.y, b.y),
                                               std::max(a.x, b.x), std::max(a.y, b.y)});
                m_edges.push_back({position, a, b});
            }
        }
        tree->build();
        m_edge_tree = std::move(tree);
    }
    std::vector<const Edge*> edges;
    for (const std::size_t k : m_edge_tree->query(box)) {
        edges.push_back(&m_edges[k]);
    }
    return edges;
}

bool GeometryIndex::label_overlaps_geometry(double x, double y, const std::string& text,
                                            double text_height,
                                            const LabelOverlapOptions& options) {
    // Built before the check for an empty index, so an error in making the footprint reaches the
    // caller even when there are no lines.
    const kal::geom::Geometry footprint =
        label_footprint(x, y, text, text_height, {options.rotation});
    ensure_tree();
    if (!m_tree) {
        return false;
    }
    for (const std::size_t position : m_tree->query(footprint)) {
        // The tree compares envelopes only, and a diagonal line has a large one, so the exact test
        // decides. Merely touching the footprint counts as an overlap.
        if (m_lines[position].intersects(footprint)) {
            return true;
        }
    }
    return false;
}

bool is_line_label(const Entity& entity) {
    const std::string& code = entity.gml_code;
    // The length is counted in code points, the last character read as a byte; that is enough
    // because it is compared with plain ASCII letters. "SU1P" passes if the text is aligned to the
    // middle.
    if (!code.starts_with("SU") || kal::text::code_point_len(code) != 4) {
        return false;
    }
    const char kind = code.back();
    return (kind == 'P' || kind == 'S' || kind == 'N') && entity.text_valign == "middle";
}

bool has_any_collision(double x, double y, const std::string& text, double text_height,
                       double rotation, LabelCollisionIndex& collision_index,
                       const HasAnyCollisionOptions& options) {
    // `ignore_owner` exempts labels only; linework is tested regardless of owner, and not at all
    // when no geometry index is given.
    if (collision_index.has_collision(x, y, text, text_height, {rotation, options.ignore_owner})) {
        return true;
    }
    return options.geometry_index != nullptr &&
           options.geometry_index->label_overlaps_geometry(x, y, text, text_height, {rotation});
}

} // namespace kal::sketchboard::window_cutter
