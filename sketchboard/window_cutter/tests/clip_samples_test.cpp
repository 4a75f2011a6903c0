// The cut of drawings made from the register samples to a rectangle over
// part of each.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/sample_fixture.hpp"

namespace wc = kal::sketchboard::window_cutter;

namespace {

class clip_samples : public wc::testing::SampleTest {};

/// A rectangle over the middle of the drawing's extent (half of each side).
kal::geom::Geometry middle_of(const std::vector<wc::EntityPtr>& entities) {
    double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
    for (const auto& e : entities) {
        for (const auto& [x, y] : e->points) {
            minx = std::min(minx, x);
            miny = std::min(miny, y);
            maxx = std::max(maxx, x);
            maxy = std::max(maxy, y);
        }
    }
    const double w = maxx - minx;
    const double h = maxy - miny;
    return kal::geom::box(minx + w * 0.25, miny + h * 0.25, minx + w * 0.75, miny + h * 0.75);
}

double measure(const std::vector<wc::EntityPtr>& entities, bool areas) {
    double total = 0.0;
    for (const auto& e : entities) {
        const auto g = wc::entity_to_geometry(*e);
        if (g) {
            total += areas ? g->area() : g->length();
        }
    }
    return total;
}

TEST_F(clip_samples, every_entity_has_one_fate_and_pieces_stay_inside) {
    for (const char* name : {"dane-EGiB.gml", "dane-BDOT500.gml", "dane-GESUT.gml"}) {
        const auto entities = read(name);
        const auto extent = middle_of(entities);
        const auto [kept, removed] = wc::classify_and_clip(entities, extent);
        // Each input entity is removed at most once, and never both removed and its own kept copy.
        std::set<const wc::Entity*> removed_set;
        for (const auto& e : removed) {
            EXPECT_TRUE(removed_set.insert(e.get()).second) << name;
            EXPECT_TRUE(std::find(entities.begin(), entities.end(), e) != entities.end()) << name;
        }
        for (const auto& e : kept) {
            EXPECT_TRUE(std::find(entities.begin(), entities.end(), e) == entities.end()) << name;
        }
        // No kept piece reaches beyond the grown extent, except unclipped copies
        // (inactive entities, entities without geometry).
        const auto grown = extent.buffer(1e-06);
        std::size_t checked = 0;
        for (const auto& e : kept) {
            if (!wc::is_active_for_cartography(e.get())) {
                continue;
            }
            const auto g = wc::entity_to_geometry(*e);
            if (!g || wc::is_point_symbol_circle(*e)) {
                continue;
            }
            ++checked;
            EXPECT_TRUE(grown.covers(*g))
                << name << " " << e->entity_type << " " << e->gml_code << " " << e->gml_local_id;
        }
        EXPECT_GT(checked, 0u) << name;
        EXPECT_FALSE(removed.empty()) << name;
        // A second cut with the same extent keeps the same area and length.
        const auto [again, gone] = wc::classify_and_clip(kept, extent);
        std::vector<wc::EntityPtr> primary_first, primary_again;
        for (const auto& e : kept) {
            if (!e->is_decoration) {
                primary_first.push_back(e);
            }
        }
        for (const auto& e : again) {
            if (!e->is_decoration) {
                primary_again.push_back(e);
            }
        }
        EXPECT_NEAR(measure(primary_again, true), measure(primary_first, true), 1e-6) << name;
        EXPECT_NEAR(measure(primary_again, false), measure(primary_first, false), 1e-5) << name;
    }
}

TEST_F(clip_samples, a_parcel_with_a_vertex_moved_across_its_outline_keeps_its_part_on_the_sheet) {
    // Parcel 812: its first vertex (8430857.61, 5724064.64) moved 37.61 m west,
    // past the parcel's western edge.  The sheet takes the north of the parcel.
    const auto entities = read("dane-EGiB.gml");
    wc::EntityPtr parcel;
    for (const auto& e : entities) {
        if (e->gml_code == "EGDE" && !e->is_decoration &&
            kal::py::trimmed_text(e->gml_attributes.get_or("identyfikator_dzialki")) ==
                "061304_5.0012.812") {
            parcel = e;
        }
    }
    ASSERT_TRUE(parcel);
    ASSERT_EQ(parcel->points.front(), (std::pair<double, double>{8430857.61, 5724064.64}));
    wc::EntityPtr moved = parcel->clone();
    for (auto& point : moved->points) {
        if (point == parcel->points.front()) {
            point.first = 8430820.0;
        }
    }
    const auto sheet = kal::geom::box(8430800, 5724100, 8431100, 5724300);
    const auto [kept, removed] = wc::classify_and_clip({moved}, sheet);
    EXPECT_TRUE(removed.empty());
    // What the sheet holds of the area the ring encloses, each crossing mended.
    std::vector<kal::geom::Coord> ring;
    for (const auto& [x, y] : moved->points) {
        ring.push_back({x, y});
    }
    if (!(ring.front() == ring.back())) {
        ring.push_back(ring.front());
    }
    const double expected =
        kal::geom::polygon(ring).make_valid_structure().intersection(sheet).area();
    EXPECT_GT(expected, 400.0);
    EXPECT_NEAR(measure(kept, true), expected, 1e-6);
}

TEST_F(clip_samples, single_member_fences_cut_as_plain_lines) {
    const auto entities = read("dane-BDOT500.gml");
    const auto extent = middle_of(entities);
    const auto [kept, removed] = wc::classify_and_clip(entities, extent);
    for (const auto& e : kept) {
        if (e->technical_role == "gml_multicurve_member") {
            // Only objects with two or more members give member pieces.
            const auto parent = e->decoration_of.lock();
            ASSERT_TRUE(parent);
            EXPECT_GE(parent->gml_attributes["_gml_curve_members"].size(), 2u);
        }
    }
}

TEST_F(clip_samples, overhead_lines_get_span_records_where_poles_stand_at_both_ends) {
    // The drawing import's codes are not applied to these entities: the
    // electric lines drawn overhead ("przebieg" n) stand for SUEP and the
    // point devices for poles (SUPP).
    auto entities = read("dane-GESUT.gml");
    std::size_t devices = 0;
    for (auto& e : entities) {
        const kal::Value* route = e->gml_attributes.find("przebieg");
        if (e->gml_code == "SUEE" && route != nullptr && route->is_str() &&
            route->as_str() == "n") {
            e->gml_code = "SUEP";
        } else if ((e->gml_code == "SUIU" || e->gml_code == "SUUE") && e->points.size() == 1) {
            e->gml_code = "SUPP";
            ++devices;
        }
    }
    ASSERT_GT(devices, 0u);
    const auto contexts = wc::build_overhead_span_clip_contexts(entities);
    std::size_t overhead = 0;
    for (const auto& e : entities) {
        if (!wc::is_existing_overhead_span_axis(e.get())) {
            continue;
        }
        ++overhead;
        // Independent reading: poles within the tolerance of each end point.
        const auto near_end = [&](const std::pair<double, double>& end) {
            for (const auto& p : entities) {
                if (kal::py::py_str(kal::Value(p->gml_code)) == "SUPP" && !p->points.empty() &&
                    std::hypot(p->points[0].first - end.first, p->points[0].second - end.second) <=
                        kal::host::aerial_line_stations::OVERHEAD_POLE_TOLERANCE) {
                    return true;
                }
            }
            return false;
        };
        const bool both = near_end(e->points.front()) && near_end(e->points.back());
        if (!both) {
            EXPECT_FALSE(contexts.contains(e->serial())) << e->gml_local_id;
        } else if (e->bulges.empty() || std::all_of(e->bulges.begin(), e->bulges.end(),
                                                    [](double b) { return b == 0.0; })) {
            EXPECT_TRUE(contexts.contains(e->serial())) << e->gml_local_id;
        }
    }
    EXPECT_EQ(overhead, 4u);
    // Each of the four lines has a device at one end only (the shared corner
    // at 8431046.98, 5724094.14 has none): no span record.
    EXPECT_TRUE(contexts.empty());
}

} // namespace
