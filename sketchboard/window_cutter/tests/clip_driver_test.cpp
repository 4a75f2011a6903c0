/*
 * Runs classify_and_clip on small drawings, mostly against a sheet of 100 by 100, and checks which
 * entities come back as kept and which as removed. The kept list holds clipped or plain copies,
 * with decorations linked to the copy of their parent, while the removed list holds the input
 * pointers, so tests compare kept entities by content and removed ones by identity. Primary
 * entities are handled before decorations, and the band pass comes after both. Two fixtures differ
 * in whether feature_bridge can be bound, which decides if bands can be drawn.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/decoration_importer.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

/// The module's host modules and feature_bridge's, so that the band pass and
/// the regeneration of surface decorations bind the real importer.
class clip_driver : public kal::sketchboard::feature_bridge::testing::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        testing::register_module_standins();
    }
    // Unloads this module while the base fixture is still up, the reverse of the set-up order, so
    // that no binding made in one test carries over into the next.
    void TearDown() override {
        unload_for_tests();
        BridgeTest::TearDown();
    }
};

/// Only the module's own host modules: feature_bridge cannot be bound.
class clip_driver_without_bridge : public kal::sketchboard::window_cutter::testing::ModuleTest {
protected:
    // Unloads feature_bridge so that a binding left by an earlier test in the same process cannot
    // satisfy the import that has to fail here.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::sketchboard::feature_bridge::unload_for_tests();
    }
};

using kal::Value;
using kal::geom::Geometry;

// A function-local static, because classify_and_clip takes the extent in every call and the sheet
// never changes. Its right edge, x = 100, is the cut line in most of the tests.
const Geometry& sheet() {
    static const Geometry extent = kal::geom::box(0, 0, 100, 100);
    return extent;
}

EntityPtr make(const std::string& type, XYList points, bool closed = false) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = type;
    e->points = std::move(points);
    e->is_closed = closed;
    return e;
}

// The link to the parent is weak (it is read with lock()), so a test must keep the parent alive
// itself. A null parent gives an orphan decoration.
EntityPtr decoration_of(const EntityPtr& parent, XYList points) {
    EntityPtr d = make("LWPOLYLINE", std::move(points));
    d->is_decoration = true;
    d->decoration_of = parent;
    return d;
}

// Compares pointers, not contents. That suits the removed list, which carries the input entities;
// a kept entity is normally a copy and would not be found by its original.
bool holds(const std::vector<EntityPtr>& list, const EntityPtr& e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

// The callback would cancel at once if it were asked, so a normal return with zero polls shows
// that no pass polls before it has an entity to work on.
TEST_F(clip_driver, an_empty_drawing_is_never_polled_nor_binds_the_importer) {
    int polls = 0;
    const std::size_t binds = decoration_importer_binds();
    const auto [kept, removed] = classify_and_clip({}, sheet(), 500, [&] {
        ++polls;
        return true;
    });
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(decoration_importer_binds(), binds);
}

TEST_F(clip_driver, cancellation_at_each_poll_point) {
    // 65 primary entities (polls at 0 and 64), 1 decoration (poll at 0), and
    // one band-coded line cut in a fragment (poll at 0 of the band pass).
    std::vector<EntityPtr> drawing;
    // With the band added below, the 64 lines make 65 primary entities, just enough to reach the
    // second poll at index 64. One line fewer would lose that poll and shift the later ones.
    for (int i = 0; i < 64; ++i) {
        drawing.push_back(make("LINE", {{1.0 + i, 1}, {1.0 + i, 2}}));
    }
    // Line weight 0 and a cut at x = 100 are both needed: without either there is no band fragment
    // to decorate, and the fourth poll would not happen.
    EntityPtr band = make("LWPOLYLINE", {{50, 50}, {150, 50}});
    band->gml_code = "SUKL";
    band->lineweight = 0;
    drawing.push_back(band);
    drawing.push_back(decoration_of(drawing.front(), {{1, 1}, {1, 2}}));
    struct Case {
        int cancel_at_poll;
        bool cancelled;
    };
    // Cases 1 to 4 cancel at the primary entities 0 and 64, the decorations and the band pass, in
    // that order. Case 5 asks for a fifth poll that never comes, so the run completes with 4
    // polls.
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        int polls = 0;
        const auto call = [&] {
            return classify_and_clip(drawing, sheet(), 500,
                                     [&] { return ++polls == c.cancel_at_poll; });
        };
        if (c.cancelled) {
            try {
                call();
                ADD_FAILURE() << c.cancel_at_poll;
            } catch (const ClipCancelled& error) {
                EXPECT_STREQ(error.what(), "Anulowano przycinanie do zakresu.");
            }
        } else {
            const auto [kept, removed] = call();
            EXPECT_EQ(polls, 4);
            EXPECT_FALSE(kept.empty());
        }
    }
    // Holds even after the runs that were cancelled midway, since clipping works on copies.
    EXPECT_EQ(band->points.size(), 2u); // the input is unchanged
}

TEST_F(clip_driver, a_compound_symbol_is_judged_by_its_parts) {
    // The symbol's own point (50, 50) lies inside the sheet, so judging the symbol by itself would
    // keep it whole. Its parts are one inside and one outside, and the results hold those parts in
    // place of the symbol.
    EntityPtr symbol = make("INSERT", {{50, 50}});
    symbol->gml_attributes.set(kal::host::multipart_marks::COMPOUND_SYMBOL_META_KEY,
                               Value::map({{"geometry", "point"}}));
    symbol->children = {make("POINT", {{10, 10}}), make("POINT", {{200, 10}})};
    EntityPtr empty_symbol = make("POINT", {{20, 20}});
    empty_symbol->gml_attributes.set(kal::host::multipart_marks::COMPOUND_SYMBOL_META_KEY,
                                     Value::map({{"geometry", "point"}}));
    const auto [kept, removed] = classify_and_clip({symbol, empty_symbol}, sheet());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->points.front(), (std::pair<double, double>{10, 10}));
    EXPECT_EQ(kept[1]->points.front(),
              (std::pair<double, double>{20, 20})); // no parts: judged itself
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]->points.front(), (std::pair<double, double>{200, 10}));
    EXPECT_FALSE(holds(removed, symbol));
}

// Passes one entity of each kind through a single call. Of the 11 inputs, 4 are removed and 7
// kept, and both lists follow the order of the input.
TEST_F(clip_driver, entities_by_fate) {
    EntityPtr inside = make("LINE", {{10, 10}, {20, 10}});
    EntityPtr outside = make("LINE", {{200, 10}, {300, 10}});
    EntityPtr crossing = make("LINE", {{50, 20}, {150, 20}});
    EntityPtr extent_frame = make("LWPOLYLINE", {{0, 0}, {100, 0}, {100, 100}}, true);
    // The role alone sends the frame to the removed list, although its outline lies within the
    // sheet.
    extent_frame->technical_role = "clip_extent";
    EntityPtr no_geometry = make("TEXT", {});
    EntityPtr inactive = make("LINE", {{200, 30}, {300, 30}});
    // The status is recognised despite its capital letter and the spaces around it. An inactive
    // entity escapes clipping, which is why this one is kept although it lies wholly outside the
    // sheet.
    inactive->gml_status = " Historical ";
    EntityPtr inactive_deco = decoration_of(inactive, {{200, 31}, {300, 31}});
    EntityPtr outside_deco = decoration_of(outside, {{200, 11}, {300, 11}});
    EntityPtr crossing_deco = decoration_of(crossing, {{50, 21}, {150, 21}});
    EntityPtr orphan_deco = decoration_of(nullptr, {{50, 22}, {150, 22}});
    // The frame decoration lies inside the sheet and its parent survives, so only its layer, which
    // matches "zakres" once trimmed and lower-cased, can be what removes it.
    EntityPtr frame_deco = decoration_of(crossing, {{1, 1}, {2, 2}});
    frame_deco->layer = " Zakres ";
    const auto [kept, removed] =
        classify_and_clip({inside, outside, crossing, extent_frame, no_geometry, inactive,
                           inactive_deco, outside_deco, crossing_deco, orphan_deco, frame_deco},
                          sheet());
    EXPECT_EQ(removed, (std::vector<EntityPtr>{outside, extent_frame, outside_deco, frame_deco}));
    ASSERT_EQ(kept.size(), 7u);
    EXPECT_EQ(kept[0]->points, inside->points);
    // Even an entity that needs no cutting is handed back as a copy, so changing the result leaves
    // the input drawing alone.
    EXPECT_NE(kept[0], inside);
    EXPECT_EQ(kept[1]->points.back(), (std::pair<double, double>{100, 20}));
    EXPECT_EQ(kept[3]->points, inactive->points); // copied unclipped
    // The inactive entity's decoration is copied, linked to the copy.
    EXPECT_EQ(kept[4]->points, inactive_deco->points);
    EXPECT_EQ(kept[4]->decoration_of.lock(), kept[3]);
    // The link moves from the original crossing line to its clipped copy; a link to the original
    // would tie the result to an entity outside it.
    EXPECT_EQ(kept[5]->decoration_of.lock(), kept[1]);
    EXPECT_TRUE(kept[6]->decoration_of.expired()); // parent not in the drawing
    EXPECT_EQ(crossing->points.back(), (std::pair<double, double>{150, 20}));
}

TEST_F(clip_driver, a_surface_along_the_edge_gets_outlines_off_that_edge) {
    // The part inside the sheet is 20 by 20. Its full perimeter is 80, of which the 20 along x =
    // 100 come from the cut and not from the surface.
    EntityPtr surface = make("LWPOLYLINE", {{80, 10}, {120, 10}, {120, 30}, {80, 30}}, true);
    surface->gml_local_id = "D1";
    EntityPtr old_outline = decoration_of(surface, {{80, 10}, {120, 10}});
    old_outline->technical_role = "clipped_surface_outline";
    const auto [kept, removed] = classify_and_clip({surface, old_outline}, sheet());
    ASSERT_EQ(kept.size(), 2u);
    const EntityPtr& carrier = kept[0];
    // The carrier keeps the area but must not draw its own ring, since that would show the cut
    // edge as a real side. The separate outline entity draws the real sides instead.
    EXPECT_FALSE(carrier->draw_outline);
    const EntityPtr& outline = kept[1];
    EXPECT_EQ(outline->technical_role, "clipped_surface_outline");
    EXPECT_EQ(outline->decoration_of.lock(), carrier);
    EXPECT_EQ(outline->gml_attributes["_clip_source_local_id"].as_str(), "D1");
    // The outline runs (100,10)-(80,10)-(80,30)-(100,30) or the reverse: 60 long, nothing on x =
    // 100.
    const auto line = line_geometry_from_entity(*outline);
    EXPECT_NEAR(line->length(), 60.0, 1e-9);
    // The old outline of a surface whose outlines were remade goes.
    EXPECT_EQ(removed, (std::vector<EntityPtr>{old_outline}));

    // A second clip of the carrier with the same sheet keeps the same area and outline.
    const auto [again, gone] = classify_and_clip({carrier, outline}, sheet());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NEAR(entity_to_geometry(*again[0])->area(), 400.0, 1e-9);
    EXPECT_NEAR(line_geometry_from_entity(*again[1])->length(), 60.0, 1e-9);
    // The outline from the first cut is treated like any old one: it is removed and a fresh one is
    // made, so repeated cuts do not pile up outlines.
    EXPECT_EQ(gone, (std::vector<EntityPtr>{outline}));
}

TEST_F(clip_driver, band_decorations_along_each_fragment) {
    struct Case {
        int lineweight;
        bool own_decoration;
        std::size_t bands;
    };
    // A road is drawn by its two band edges, 0.25 m off its axis at 1:500.
    const Case cases[] = {{0, false, 2}, {-1, false, 0}, {0, true, 0}};
    for (const auto& c : cases) {
        EntityPtr band = make("LWPOLYLINE", {{50, 50}, {150, 50}});
        band->gml_code = "OTKR";
        band->gml_local_id = "B1";
        band->lineweight = c.lineweight;
        std::vector<EntityPtr> drawing{band};
        if (c.own_decoration) {
            drawing.push_back(decoration_of(band, {{300, 300}, {301, 301}}));
        }
        const auto [kept, removed] = classify_and_clip(drawing, sheet());
        std::vector<double> offsets;
        for (const auto& e : kept) {
            if (e->is_decoration && e->gml_code == "OTKR") {
                // Each edge must hang on the cut fragment and carry the source's local id, so that
                // it can still be traced to the object once the original is gone.
                EXPECT_EQ(e->decoration_of.lock(), kept[0]);
                EXPECT_EQ(e->gml_local_id, "B1");
                ASSERT_EQ(e->points.size(), 2u);
                EXPECT_DOUBLE_EQ(e->points.front().second, e->points.back().second);
                // The direction of an edge is left open, so the larger x of its two ends is taken;
                // it has to stop exactly at the cut.
                EXPECT_NEAR(std::max(e->points.front().first, e->points.back().first), 100.0, 1e-9);
                offsets.push_back(e->points.front().second - 50.0);
            }
        }
        ASSERT_EQ(offsets.size(), c.bands) << c.lineweight;
        std::sort(offsets.begin(), offsets.end());
        if (c.bands == 2) {
            EXPECT_NEAR(offsets[0], -0.25, 1e-9);
            EXPECT_NEAR(offsets[1], 0.25, 1e-9);
        }
    }
}

TEST_F(clip_driver, a_cut_wall_gets_its_band_edges_and_ticks) {
    EntityPtr wall = make("LWPOLYLINE", {{50, 50}, {150, 50}});
    wall->gml_code = "OTDN";
    wall->lineweight = 0;
    // The fragment left inside the sheet runs from x = 50 to 100, so it is 50 long.
    const auto [kept, removed] = classify_and_clip({wall}, sheet());
    std::size_t edges = 0;
    std::size_t ticks = 0;
    for (const auto& e : kept) {
        if (!e->is_decoration) {
            continue;
        }
        EXPECT_EQ(e->decoration_of.lock(), kept[0]);
        const auto line = line_geometry_from_entity(*e);
        ASSERT_TRUE(line);
        const auto box = line->bounds();
        EXPECT_LE(box.maxx, 100.0 + 1e-9);
        // Nothing is drawn along the axis itself.
        EXPECT_FALSE(box.miny == 50.0 && box.maxy == 50.0);
        // Sorts the decorations by shape: a level line longer than 40 is an edge of the 50 long
        // fragment, and anything shorter than 1 is a tick. A piece that fits neither is not
        // counted.
        if (box.maxy - box.miny < 1e-9 && line->length() > 40.0) {
            ++edges;
        } else if (line->length() < 1.0) {
            ++ticks;
        }
    }
    EXPECT_EQ(edges, 2u);
    EXPECT_GT(ticks, 10u);
}

TEST_F(clip_driver, a_cut_building_gets_its_real_inner_outline_again) {
    // A building (its whole ring kept beside it) that an earlier cut left as
    // a carrier, cut again.  Its inner outline, 0.5 m inside the whole ring,
    // is drawn again and kept where the carrier lies inside the new sheet.
    struct Case {
        const char* name;
        XYList ring;
        XYList carrier;
        double max_x;
    };
    const Case cases[] = {
        // Cut earlier at x = 105, now at x = 100: the sheet's edge bounds it.
        {"at the sheet's edge",
         {{90, 40}, {110, 40}, {110, 60}, {90, 60}},
         {{90, 40}, {105, 40}, {105, 60}, {90, 60}},
         100.0},
        // Cut earlier at x = 60, now wholly inside: the carrier bounds it, not the sheet.
        {"at the carrier's edge",
         {{50, 40}, {70, 40}, {70, 60}, {50, 60}},
         {{50, 40}, {60, 40}, {60, 60}, {50, 60}},
         60.0},
    };
    for (const auto& c : cases) {
        EntityPtr carrier = make("LWPOLYLINE", c.carrier, true);
        carrier->gml_code = "EGBT";
        carrier->draw_outline = false;
        carrier->gml_attributes.set("_clip_surface_carrier", true);
        carrier->gml_original_points = c.ring;
        // Both rings start at their south-west corner, so the first x is the west side. The inner
        // outline therefore runs along x = west + 0.5, y = 40.5 and y = 59.5.
        const double west = c.ring.front().first;
        EntityPtr old_inner = decoration_of(carrier, {{west + 0.5, 40.5}, {west + 5, 40.5}});
        const auto [kept, removed] = classify_and_clip({carrier, old_inner}, sheet());
        // The old inner line has to go, or it would be drawn twice beneath the regenerated one.
        EXPECT_TRUE(holds(removed, old_inner)) << c.name;
        double min_x = 1e9;
        double max_x = -1e9;
        double length = 0.0;
        std::size_t regenerated = 0;
        for (const auto& e : kept) {
            if (!e->is_decoration ||
                !e->gml_attributes.contains("_clip_regenerated_surface_decoration")) {
                continue;
            }
            ++regenerated;
            EXPECT_EQ(e->decoration_of.lock(), kept[0]) << c.name;
            for (const auto& [x, y] : e->points) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                // Accepts points on the three real inner sides only. A line drawn along the cut
                // edge would have points elsewhere, for example at (100, 50), and fail here.
                EXPECT_TRUE(y == 40.5 || y == 59.5 || x == west + 0.5)
                    << c.name << " " << x << " " << y;
            }
            length += line_geometry_from_entity(*e)->length();
        }
        // x = west + 0.5 from 40.5 to 59.5, and the two sides from there to the bound.
        ASSERT_GT(regenerated, 0u) << c.name;
        EXPECT_DOUBLE_EQ(min_x, west + 0.5) << c.name;
        EXPECT_DOUBLE_EQ(max_x, c.max_x) << c.name;
        // Both cases come to 38: the west side is 19, and each of the two others is 100 - 90 - 0.5
        // = 9.5 at the sheet's edge, or 60 - 50 - 0.5 = 9.5 at the carrier's.
        EXPECT_NEAR(length, 19.0 + 2 * (c.max_x - west - 0.5), 1e-9) << c.name;
    }
}

TEST_F(clip_driver_without_bridge, a_feature_bridge_that_cannot_be_bound_fails_the_band_pass) {
    EntityPtr band = make("LWPOLYLINE", {{50, 50}, {150, 50}});
    band->gml_code = "SUKL";
    band->lineweight = 0;
    try {
        classify_and_clip({band}, sheet());
        ADD_FAILURE() << "no error";
    } catch (const kal::ImportError& error) {
        // Only the start of the message is compared, because the rest names the module that could
        // not be found.
        EXPECT_TRUE(
            std::string(error.what())
                .starts_with(
                    "Nie można użyć generatora dekoracji modułu feature_bridge (No module named "))
            << error.what();
    }
    // Without a band to draw nothing is bound and the cut goes on.
    band->lineweight = -1;
    EXPECT_EQ(classify_and_clip({band}, sheet()).first.size(), 1u);
}

TEST_F(clip_driver, each_lobe_of_a_self_crossing_outline_keeps_its_part_inside_the_sheet) {
    // A bow-tie: two triangles of 50 m² meeting at (10, 5).  Either lobe alone
    // inside the sheet keeps its 48 m² there; the other lies outside.
    const XYList bow_tie = {{0, 0}, {20, 10}, {20, 0}, {0, 10}};
    // The extents are mirror images: one ends at x = 8 and the other begins at x = 12, each 2
    // short of the crossing point. The tip cut off there is a triangle of base 2 and height 2, so
    // 50 - 2 = 48 remain.
    struct Case {
        const char* type;
        double minx;
        double maxx;
    };
    const Case cases[] = {
        {"LWPOLYLINE", -5, 8}, {"LWPOLYLINE", 12, 25}, {"HATCH", -5, 8}, {"HATCH", 12, 25}};
    for (const auto& c : cases) {
        EntityPtr area = make(c.type, bow_tie, true);
        area->gml_code = "EGDE";
        area->gml_local_id = "D9";
        // A hatch gets the same ring as a loop too, in the shape of a list of maps with "points",
        // so both entity types describe one area.
        if (std::string(c.type) == "HATCH") {
            kal::ValueList loop;
            for (const auto& [x, y] : bow_tie) {
                loop.push_back(Value::list({x, y}));
            }
            area->hatch_loops =
                Value::list({Value::map({{"points", Value::list(std::move(loop))}})});
        }
        const Geometry extent = kal::geom::box(c.minx, -5, c.maxx, 15);
        const auto [kept, removed] = classify_and_clip({area}, extent);
        EXPECT_TRUE(removed.empty()) << c.type << " " << c.minx;
        double inside = 0.0;
        for (const auto& e : kept) {
            if (!e->is_decoration) {
                const auto g = entity_to_geometry(*e);
                ASSERT_TRUE(g);
                // The small buffer absorbs rounding at the cut, where a vertex may land a hair
                // outside the extent.
                EXPECT_TRUE(extent.buffer(1e-6).covers(*g));
                // The areas are summed because the test does not fix how many fragments a lobe
                // gives; decorations are skipped as they carry no area of the object.
                inside += g->area();
            }
        }
        EXPECT_NEAR(inside, 48.0, 1e-6) << c.type << " " << c.minx;
    }
    // The other callers still take the largest part of the zero buffer: one lobe.
    EntityPtr outline = make("LWPOLYLINE", bow_tie, true);
    const auto one = entity_to_geometry(*outline);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->type_id(), kal::geom::GeometryType::Polygon);
    EXPECT_NEAR(one->area(), 50.0, 1e-9);
}

TEST_F(clip_driver, an_invalid_outline_that_cannot_be_cut_is_kept_whole_and_named) {
    // A closed polyline folded onto one line has no area to cut.
    EntityPtr flat = make("LWPOLYLINE", {{50, 50}, {150, 50}, {120, 50}}, true);
    flat->gml_code = "EGDE";
    flat->gml_local_id = "D7";
    // A valid neighbour that is cut at the same edge. The exact match of the console text below
    // shows that it draws no message and that the failure of the first object does not stop the
    // run.
    EntityPtr fine = make("LWPOLYLINE", {{50, 60}, {150, 60}, {150, 70}, {50, 70}}, true);
    fine->gml_local_id = "D8";
    kal::console::ConsoleCapture capture;
    const auto [kept, removed] = classify_and_clip({flat, fine}, sheet());
    EXPECT_TRUE(removed.empty());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0]->points, flat->points);
    EXPECT_EQ(capture.text(),
              "[CLIP] Obrys obiektu EGDE D7 (LWPOLYLINE) jest niepoprawny i nie daje się przyciąć "
              "do zakresu: obiekt zachowany w całości.\n");
}

TEST_F(clip_driver, elevation_labels_without_surviving_parents) {
    struct Case {
        XYList points;
        const char* parent;
        bool kept;
    };
    // A label whose parents are gone stays only if it has a point inside the sheet or on its edge;
    // x = 100.001 is already too far. A surviving parent saves a label wherever it stands.
    const Case cases[] = {
        {{{100, 50}}, "GONE", true}, // on the boundary
        {{{100.001, 50}}, "GONE", false},
        {{}, "GONE", false},
        {{{200, 50}}, "P1", true}, // a surviving parent
    };
    for (const auto& c : cases) {
        EntityPtr parent = make("LINE", {{10, 10}, {20, 10}});
        parent->gml_local_id = "P1";
        EntityPtr label = make("TEXT", c.points);
        label->gml_code = "GES_RzednaPrzewodu";
        label->gml_attributes.set("linked_parent_local_ids", Value::list({c.parent}));
        // Picks out only the label at x = 200, which would otherwise be removed by the clip before
        // its parent could matter.
        if (!c.points.empty() && c.points.front().first > 150) {
            label->visible = false; // kept unclipped, then judged by the filter
        }
        const auto [kept, removed] = classify_and_clip({parent, label}, sheet());
        // Searches by code, since the kept label is a copy and its pointer is unknown to the test.
        const bool label_kept = std::any_of(kept.begin(), kept.end(), [](const EntityPtr& e) {
            return e->gml_code == "GES_RzednaPrzewodu";
        });
        EXPECT_EQ(label_kept, c.kept) << c.points.size();
    }
}

TEST_F(clip_driver, curve_member_decorations_go_with_a_cut_multicurve) {
    auto member = [](XYList xy) {
        kal::ValueList coords;
        for (const auto& [x, y] : xy) {
            // Member coordinates are stored as (y, x), so the pair is swapped; unswapped, the
            // lines would run along y and miss the sheet's edge at x = 100 differently.
            coords.push_back(Value::list({y, x}));
        }
        return Value::map({{"type", "Curve"}, {"coords", Value::list(coords)}});
    };
    for (const bool cut : {true, false}) {
        const double far = cut ? 150 : 90;
        EntityPtr multi = make("LWPOLYLINE", {{10, 10}, {far, 10}});
        multi->gml_attributes.set(
            "_gml_curve_members",
            Value::list({member({{10, 10}, {far, 10}}), member({{10, 40}, {far, 40}})}));
        // Draws the second member at y = 40. Once the multicurve is cut, its members come back as
        // pieces of their own, so keeping this decoration would draw that line twice.
        EntityPtr drawn_member = decoration_of(multi, {{10, 40}, {far, 40}});
        const auto [kept, removed] = classify_and_clip({multi, drawn_member}, sheet());
        EXPECT_EQ(holds(removed, drawn_member), cut);
        EXPECT_EQ(kept.size(), 2u); // cut: two member pieces; whole: the copy and its decoration
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {
namespace {

// Gives the same answers with and without the cache, then checks the choices themselves. The cache
// is shared by all the decorations, as it saves converting the same pieces again for each of them.
TEST_F(clip_driver, the_parent_cache_answers_as_the_plain_conversion) {
    // Three parent pieces; decorations over, beside and between them.
    std::vector<EntityPtr> pieces{make("LWPOLYLINE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true),
                                  make("LWPOLYLINE", {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, true),
                                  make("TEXT", {}),
                                  make("LWPOLYLINE", {{0, 20}, {20, 20}, {20, 30}}, true)};
    const std::vector<EntityPtr> decorations{make("LINE", {{2, 5}, {8, 5}}),
                                             make("LINE", {{10, 2}, {10, 8}}),
                                             make("LINE", {{12, 5}, {30, 5}}),
                                             make("LINE", {{0, 15}, {20, 15}}),
                                             make("TEXT", {}),
                                             make("LINE", {{5, 25}, {6, 25}})};
    ParentGeometryCache cache;
    for (const auto& d : decorations) {
        EXPECT_EQ(match_parent_fragment(*d, pieces, &cache), match_parent_fragment(*d, pieces));
    }
    // One entry per piece, including the TEXT without geometry: a failed conversion is remembered
    // as well.
    EXPECT_EQ(cache.entries.size(), 4u);
    EXPECT_EQ(match_parent_fragment(*decorations[1], pieces),
              pieces[0]); // a tie: the earlier piece
    // The line from x = 12 to 30 runs over the second piece between 12 and 20 and touches no
    // other.
    EXPECT_EQ(match_parent_fragment(*decorations[2], pieces), pieces[1]);
    EXPECT_EQ(match_parent_fragment(*decorations[4], pieces), pieces[0]); // no geometry: the first
    // Without pieces there is no first one to fall back on, so the answer is null and a caller has
    // to allow for it.
    EXPECT_EQ(match_parent_fragment(*decorations[0], {}), nullptr);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
