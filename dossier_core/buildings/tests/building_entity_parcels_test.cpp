// The parcels under a building found among the drawing entities.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core::detail {
namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;

// The corners run round the box without repeating the first one at the end, so the ring is left
// open. Four points pass the minimum of three that the search asks of both buildings and parcels.
PointList rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Builds a land parcel entity. The default code EGDE is the one the search accepts, so a test
// passes another code only to have the entity ignored. With an empty local_id and no identifying
// attributes the entity has nothing to be named by.
EntityPtr parcel(const PointList& points, const Value& attrs, const std::string& local_id = "",
                 const std::string& code = "EGDE") {
    auto entity = std::make_shared<DxfEntity>();
    entity->gml_code = code;
    entity->points = points;
    entity->gml_attributes = attrs;
    entity->gml_local_id = local_id;
    return entity;
}

Value ident(const std::string& id) { return Value::map({{"identyfikator_dzialki", Value(id)}}); }

/// The polygons come from the bound shape_builders.
class building_entity_parcels : public host_fixture::LoadedHosts {};

// The two results of one search, kept apart because they follow different orders: ids by falling
// overlap and without duplicates, lines in the order of the entity list with one line per hit.
struct Found {
    std::vector<std::string> ids;
    std::string lines;
};

// The capture must be alive before the search starts and be read before it goes out of scope, so
// lines holds just what this one search printed.
Found search(const PointList& building, const std::vector<EntityPtr>& entities) {
    Found found;
    const kal::console::ConsoleCapture capture;
    found.ids = znajdz_dzialki_budynku_z_encji(building, entities);
    found.lines = capture.text();
    return found;
}

TEST_F(building_entity_parcels,
       parcels_are_named_largest_overlap_first_with_a_line_per_hit_in_list_order) {
    // Building (0,0)-(10,10); parcel A covers 2 m2 of it, B 98 m2.
    const std::vector<EntityPtr> entities = {
        parcel(rect(-5, 0, 0.2, 10), ident("142101_1.0001.1")),
        parcel(rect(0.2, 0, 20, 10), ident("142101_1.0001.2")),
    };
    const Found found = search(rect(0, 0, 10, 10), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"142101_1.0001.2", "142101_1.0001.1"}));
    // The smaller hit is printed first because lines are written during the scan, while the
    // ranking of ids is done once all hits are known.
    EXPECT_EQ(found.lines, "[WZDE BUD] Encja EGDE: 142101_1.0001.1 (przeciecie 2.00 m2)\n"
                           "[WZDE BUD] Encja EGDE: 142101_1.0001.2 (przeciecie 98.00 m2)\n");
}

// The limit is strict: edge 0.1 gives 1.0 m2 and is left out, 0.1000001 gives 1.000001 m2 and
// counts. The ids are compared and not the printed text, since two decimals would show both areas
// as 1.00.
TEST_F(building_entity_parcels, an_overlap_must_exceed_one_square_metre) {
    struct Case {
        double edge;
        bool counted;
    };
    // The parcel -10..edge x 0..10 overlaps the building by edge * 10 m2.
    for (const Case& c : {Case{0.1, false}, Case{0.1000001, true}, Case{0.0999999, false}}) {
        SCOPED_TRACE(c.edge);
        const Found found =
            search(rect(0, 0, 10, 10), {parcel(rect(-10, 0, c.edge, 10), ident("a"))});
        EXPECT_EQ(found.ids.size(), c.counted ? 1u : 0u);
    }
}

// Each entity is there to break or use one rule: decoration flag, foreign code, too few points, an
// empty first identifier, the local id as last resort, no identifier at all, a repeated identifier
// and a hole. Two buildings then split the list at x = 9.
TEST_F(building_entity_parcels, identifiers_fall_back_and_only_usable_parcels_count) {
    auto decoration = parcel(rect(0, 0, 10, 10), ident("dekoracja"));
    decoration->is_decoration = true;
    const Value hole = Value::map(
        {{"numer_dzialki", Value("7")},
         {"interior_rings",
          Value::list({Value::list({Value::list({40.0, 0.0}), Value::list({60.0, 0.0}),
                                    Value::list({60.0, 10.0}), Value::list({40.0, 10.0})})})}});
    const std::vector<EntityPtr> entities = {
        decoration,
        parcel(rect(0, 0, 10, 10), ident("budynek"), "", "EGBU"),
        parcel({{0, 0}, {10, 0}}, ident("dwa punkty")),
        parcel(rect(0, 0, 2, 10), Value::map({{"identyfikator_dzialki", Value("")},
                                              {"numer_dzialki", Value("12/3")}})),
        parcel(rect(2, 0, 4, 10), Value::map(), "lokalny-1"),
        parcel(rect(4, 0, 6, 10), Value::map()),
        // A second entity of one parcel: named once, at its larger overlap.
        parcel(rect(6, 0, 9, 10), Value::map({{"numer_dzialki", Value("12/3")}})),
        // The building (9..50) meets this parcel only outside its hole (30..40).
        parcel(rect(30, -10, 70, 20), hole),
    };
    // The parcel 6..9 only shares the edge x = 9 with this building, so its overlap is 0 and it
    // gives neither id nor line. The holed parcel shares x 30..50, which is 200 m2, less the 100
    // m2 of hole at 40..50.
    const Found found = search(rect(9, 0, 50, 10), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"7"}));
    EXPECT_EQ(found.lines, "[WZDE BUD] Encja EGDE: 7 (przeciecie 100.00 m2)\n");
    const Found left = search(rect(0, 0, 9, 10), entities);
    // The hits are 20 for 12/3, 20 for lokalny-1 and 30 for the second 12/3. Sorting puts the 30
    // first, so 12/3 leads and its later entry of 20 is dropped. The parcel 4..6 also overlaps by
    // 20 m2 but has no identifier, so it is neither named nor printed.
    EXPECT_EQ(left.ids, (std::vector<std::string>{"12/3", "lokalny-1"}));
    EXPECT_EQ(left.lines, "[WZDE BUD] Encja EGDE: 12/3 (przeciecie 20.00 m2)\n"
                          "[WZDE BUD] Encja EGDE: lokalny-1 (przeciecie 20.00 m2)\n"
                          "[WZDE BUD] Encja EGDE: 12/3 (przeciecie 30.00 m2)\n");
}

TEST_F(building_entity_parcels, a_building_without_an_outline_finds_nothing) {
    const std::vector<EntityPtr> entities = {parcel(rect(0, 0, 10, 10), ident("a"))};
    EXPECT_TRUE(search({}, entities).ids.empty());
    const Found two = search({{1, 1}, {2, 2}}, entities);
    EXPECT_TRUE(two.ids.empty());
    // Too few points is a quiet outcome: unlike an outline that makes the polygon builder throw,
    // it must not print an error line.
    EXPECT_EQ(two.lines, "");
    // Three points on one line form a ring that is no surface.
    const Found flat = search({{1, 1}, {2, 1}, {3, 1}}, entities);
    // Only the ids are checked for the flat outline; what may be printed about it is left open
    // here.
    EXPECT_TRUE(flat.ids.empty());
}

TEST_F(building_entity_parcels, a_parcel_that_fails_is_reported_and_the_search_goes_on) {
    // A hole with a coordinate that is no number: the polygon builder refuses it.
    const Value bad_hole = Value::map(
        {{"identyfikator_dzialki", Value("zla")},
         {"interior_rings",
          Value::list({Value::list({Value::list({Value("x"), Value(1.0)}), Value::list({2.0, 1.0}),
                                    Value::list({2.0, 2.0})})})}});
    const std::vector<EntityPtr> entities = {
        parcel(rect(0, 0, 10, 10), bad_hole),
        parcel(rect(0, 0, 10, 10), ident("a")),
    };
    // The failing parcel stands first in the list on purpose: the second can only be found if the
    // error ends the work on one parcel and not the whole scan. The building is 8 by 8, hence
    // 64.00 m2.
    const Found found = search(rect(1, 1, 9, 9), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"a"}));
    // A find result of 0 means the output begins with this prefix. The text after it comes from
    // the exception and is deliberately not compared.
    EXPECT_EQ(found.lines.rfind("[WZDE BUD] Blad geometrii encji EGDE: ", 0), 0u) << found.lines;
    // The leading newline in the searched text proves that the hit line follows an earlier line,
    // so the output keeps the list order across a failure.
    EXPECT_NE(found.lines.find("\n[WZDE BUD] Encja EGDE: a (przeciecie 64.00 m2)\n"),
              std::string::npos)
        << found.lines;
    // A bow tie is mended into a surface by the builder: it is no failure.
    const Found bow = search(rect(1, 1, 9, 9),
                             {parcel({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, ident("klepsydra"))});
    // The edges of the bow tie cross at (5, 5). Only the absence of an error line is asserted, not
    // the area that the mended shape shares with the building.
    EXPECT_EQ(bow.lines.find("Blad"), std::string::npos) << bow.lines;
}

// Compares one reused index with a fresh search for every building, in ids and in printed lines.
// The grid has 400 cells of 10 by 10, named column/row, with the column as the outer loop; that
// order decides ties.
TEST_F(building_entity_parcels, one_index_answers_many_buildings_as_each_search_of_the_list) {
    std::vector<EntityPtr> entities;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            entities.push_back(parcel(rect(i * 10.0, j * 10.0, i * 10.0 + 10, j * 10.0 + 10),
                                      ident(std::to_string(i) + "/" + std::to_string(j))));
        }
    }
    // Built once, outside the loop, so a result that depended on an earlier query would show up as
    // a difference.
    EgdeParcelIndex index(entities);
    // The four outlines cover several cells, lie inside a single cell, miss the grid altogether
    // and hang over its far corner.
    for (const PointList& building : {rect(5, 5, 25, 12), rect(101, 101, 102, 109),
                                      rect(-50, -50, -40, -40), rect(190, 190, 260, 260)}) {
        // This search has its own capture, which ends on return, before the next one opens.
        // Swapping or nesting the two would mix their output.
        const Found alone = search(building, entities);
        const kal::console::ConsoleCapture capture;
        EXPECT_EQ(index.znajdz(building), alone.ids);
        EXPECT_EQ(capture.text(), alone.lines);
    }
    const Found some = search(rect(5, 5, 25, 12), entities);
    // The overlaps are 50 for 1/0, 25 for 0/0 and 2/0, 20 for 1/1, and 10 for 0/1 and 2/1. Equal
    // areas stay in list order, so 0/0 comes before 2/0.
    EXPECT_EQ(some.ids, (std::vector<std::string>{"1/0", "0/0", "2/0", "1/1", "0/1", "2/1"}));
}

/// The search as a plain scan of the list reads: every parcel's polygon
/// built and tried in list order.
Found plain_scan(const Value& building_points, const std::vector<EntityPtr>& entities) {
    namespace sb = kal::host::shape_builders;
    Found found;
    const kal::console::ConsoleCapture capture;
    const auto line = [](const std::string& text) { kal::console::line(text); };
    // The type is tested before the size, so a value that is no sequence ends here. As found.lines
    // is filled only just before the later returns, this one reports no ids and no text.
    if (!building_points.is_sequence() || building_points.size() < 3) {
        return found;
    }
    std::optional<kal::geom::Geometry> building;
    // An outline the builder throws on ends the search with one error line and no parcel is tried.
    // An outline for which it returns no polygon ends it below without a line.
    try {
        building = sb::polygon_from_points(building_points);
    } catch (const std::exception& e) {
        line(std::string("[WZDE BUD] Blad tworzenia poligonu budynku: ") + e.what());
        found.lines = capture.text();
        return found;
    }
    if (!building) {
        return found;
    }
    std::vector<std::pair<double, std::string>> hits;
    for (const EntityPtr& e : entities) {
        // These entities are passed over before the try block, so they can never produce an error
        // line, however bad their hole data is.
        if (e->gml_code != "EGDE" || e->is_decoration || e->points.size() < 3) {
            continue;
        }
        // The try block sits inside the loop so that a failure costs one parcel. Hits already
        // collected stay, and the scan goes on with the next entity.
        try {
            Value points = Value::list();
            for (const auto& [x, y] : e->points) {
                points.push_back(Value::list({x, y}));
            }
            const Value rings = e->gml_attributes.get_or("interior_rings");
            // The polygon is built before its position is looked at. A parcel with unreadable
            // holes is therefore reported even when it lies far from the building, and a shortcut
            // by bounding box has to keep that line.
            const auto polygon =
                sb::polygon_from_points(points, kal::py::truthy(rings) ? rings : Value::list());
            if (!polygon || !building->intersects(*polygon)) {
                continue;
            }
            const double area = building->intersection(*polygon).area();
            // Written as a negated comparison so that a NaN area is skipped too; area <= 1.0 would
            // be false for NaN and let it through.
            if (!(area > 1.0)) {
                continue;
            }
            std::string id;
            // The first key with a truthy value wins, and the empty text counts as missing. The
            // local id is used only when both keys fail.
            for (const char* key : {"identyfikator_dzialki", "numer_dzialki"}) {
                if (id.empty() && kal::py::truthy(e->gml_attributes.get_or(key))) {
                    id = kal::py::py_str(e->gml_attributes.get_or(key));
                }
            }
            if (id.empty()) {
                id = e->gml_local_id;
            }
            // Checked before anything is printed, so a parcel without a name leaves no trace even
            // with a large overlap.
            if (id.empty()) {
                continue;
            }
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", area);
            line("[WZDE BUD] Encja EGDE: " + id + " (przeciecie " + text + " m2)");
            hits.emplace_back(area, id);
        } catch (const std::exception& error) {
            line(std::string("[WZDE BUD] Blad geometrii encji EGDE: ") + error.what());
        }
    }
    // The sort has to be stable: parcels with equal overlap keep their list order, which the
    // expected ids rely on.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& hit : hits) {
        // Duplicates are removed after sorting, so the occurrence that is kept is the one with the
        // largest overlap. Doing it during the scan would keep the first in the list instead.
        if (std::find(found.ids.begin(), found.ids.end(), hit.second) == found.ids.end()) {
            found.ids.push_back(hit.second);
        }
    }
    found.lines = capture.text();
    return found;
}

// Turns the points into a list of [x, y] lists, the form in which the plain scan and both tested
// searches receive the same building.
Value as_pairs(const PointList& points) {
    Value list = Value::list();
    for (const auto& [x, y] : points) {
        list.push_back(Value::list({x, y}));
    }
    return list;
}

TEST_F(building_entity_parcels, the_box_test_and_the_index_give_what_a_plain_scan_gives) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The outer ring of this parcel is sound and only its hole holds text, so a box taken from the
    // outer points alone gives no hint that the builder will fail.
    const Value text_hole = Value::map(
        {{"numer_dzialki", Value("tekst")},
         {"interior_rings", Value::list({Value::list({Value::list({Value("abc"), Value(1.0)}),
                                                      Value::list({Value(2.0), Value(1.0)}),
                                                      Value::list({Value(2.0), Value(2.0)})})})}});
    // A hole far outside its shell widens nothing the search could meet.
    const Value far_hole = Value::map(
        {{"numer_dzialki", Value("daleka dziura")},
         {"interior_rings",
          Value::list({Value::list({Value::list({500.0, 500.0}), Value::list({510.0, 500.0}),
                                    Value::list({510.0, 510.0})})})}});
    // The 6 by 6 grid covers 0..60 on both axes. The odd parcels go in at rising positions, so
    // each keeps the index it was given: 5, 9 and 12. Standing between ordinary cells, they expose
    // any change in the order of lines.
    std::vector<EntityPtr> entities;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            entities.push_back(parcel(rect(i * 10.0, j * 10.0, i * 10.0 + 10, j * 10.0 + 10),
                                      ident(std::to_string(i) + "/" + std::to_string(j))));
        }
    }
    // Far from every building: still reported, at its place in the list.
    entities.insert(entities.begin() + 5, parcel(rect(1000, 1000, 1010, 1010), text_hole));
    // NaN compares false with every bound, so a box test could easily drop or keep this parcel
    // where the plain scan does otherwise.
    entities.insert(entities.begin() + 9,
                    parcel({{nan, 0}, {10, 0}, {10, 10}, {0, 10}}, ident("nan")));
    entities.insert(entities.begin() + 12, parcel(rect(200, 200, 220, 220), far_hole));
    // Covers the whole grid but has another code; if it were let in, it would overlap each
    // building that touches the grid.
    entities.push_back(parcel(rect(0, 0, 60, 60), Value::map(), "", "EGBU"));
    // Repeats the name of grid cell 2/1 elsewhere. For the building 12..14 by 12..14 it overlaps
    // by 4 m2, just as cell 1/1 does, so that case tests a tie as well.
    entities.push_back(parcel(rect(12, 12, 14, 30), ident("2/1")));
    // Besides ordinary outlines the list has one that meets only the parcel with the far hole, one
    // given as x/y maps, one with a text coordinate and one with two points. The checks at the end
    // refer to entries 0 and 6 by index, so new entries belong at the end.
    const std::vector<Value> buildings = {
        as_pairs(rect(5, 5, 25, 12)),
        as_pairs(rect(12, 12, 14, 14)),
        as_pairs(rect(-50, -50, -40, -40)),
        as_pairs(rect(199, 199, 205, 205)),
        as_pairs(rect(55, 55, 70, 70)),
        kal::json::parse(
            R"([{"x": 31, "y": 31}, {"x": 39, "y": 31}, {"x": 39, "y": 39}, {"x": 31, "y": 39}])"),
        kal::json::parse(R"([[1, 1], ["jeden", 2], [3, 3]])"),
        kal::json::parse(R"([[1, 1], [2, 2]])"),
    };
    EgdeParcelIndex index(entities);
    for (const Value& building : buildings) {
        SCOPED_TRACE(kal::py::py_repr(building));
        // The reference runs before either capture below is opened. The two blocks then end each
        // capture before the next begins, so every text belongs to one search.
        const Found expected = plain_scan(building, entities);
        {
            const kal::console::ConsoleCapture capture;
            EXPECT_EQ(znajdz_dzialki_budynku_z_encji(building, entities), expected.ids);
            EXPECT_EQ(capture.text(), expected.lines);
        }
        {
            const kal::console::ConsoleCapture capture;
            EXPECT_EQ(index.znajdz(building), expected.ids);
            EXPECT_EQ(capture.text(), expected.lines);
        }
    }
    // The reference finds something and reports both odd parcels.
    const Found some = plain_scan(buildings[0], entities);
    EXPECT_EQ(some.ids, (std::vector<std::string>{"1/0", "0/0", "2/0", "1/1", "0/1", "2/1"}));
    EXPECT_NE(some.lines.find("[WZDE BUD] Blad geometrii encji EGDE: "), std::string::npos)
        << some.lines;
    // Guards the comparison above, which would also pass if no outline ever failed: entry 6 must
    // really take the error path of the building polygon.
    const Found failing = plain_scan(buildings[6], entities);
    EXPECT_EQ(failing.lines.rfind("[WZDE BUD] Blad tworzenia poligonu budynku: ", 0), 0u)
        << failing.lines;
}

} // namespace
} // namespace kal::dossier_core::detail
