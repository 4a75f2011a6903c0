// The parcels under a building found among the drawing entities.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "dossier_core/internal_api.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core::detail {
namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;

// The corners run anticlockwise from (x0, y0), and the ring is left open: the first point is not
// repeated at the end.
PointList rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// An entity as the search sees it: the code selects it, the attributes carry identifiers and
// holes, the local id is a last resort for a name. Tests that care about one of these override
// just that.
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

struct Found {
    std::vector<std::string> ids;
    std::string lines;
};

// The capture starts before the search and is read while it still lives, so `lines` holds the
// output of this one call. It ends on return, which lets a caller open its own capture afterwards.
Found search(const PointList& building, const std::vector<EntityPtr>& entities) {
    Found found;
    const kal::console::ConsoleCapture capture;
    found.ids = znajdz_dzialki_budynku_z_encji(building, entities);
    found.lines = capture.text();
    return found;
}

TEST(building_entity_parcels, parcels_are_named_largest_overlap_first_with_a_line_per_hit_in_list_order) {
    // Building (0,0)-(10,10); parcel A covers 2 m2 of it, B 98 m2.
    const std::vector<EntityPtr> entities = {
        parcel(rect(-5, 0, 0.2, 10), ident("142101_1.0001.1")),
        parcel(rect(0.2, 0, 20, 10), ident("142101_1.0001.2")),
    };
    const Found found = search(rect(0, 0, 10, 10), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"142101_1.0001.2", "142101_1.0001.1"}));
    EXPECT_EQ(found.lines,
              "[WZDE BUD] Encja EGDE: 142101_1.0001.1 (przeciecie 2.00 m2)\n"
              "[WZDE BUD] Encja EGDE: 142101_1.0001.2 (przeciecie 98.00 m2)\n");
}

TEST(building_entity_parcels, an_overlap_must_exceed_one_square_metre) {
    struct Case {
        double edge;
        bool counted;
    };
    // The parcel -10..edge x 0..10 overlaps the building by edge * 10 m2.
    for (const Case& c : {Case{0.1, false}, Case{0.1000001, true}, Case{0.0999999, false}}) {
        // The edge 0.1 gives exactly 1 m2 and is not counted, 0.1000001 gives 1.000001 m2 and is,
        // 0.0999999 gives 0.999999 m2 and is not: the limit itself lies outside.
        SCOPED_TRACE(c.edge);
        const Found found = search(rect(0, 0, 10, 10), {parcel(rect(-10, 0, c.edge, 10), ident("a"))});
        EXPECT_EQ(found.ids.size(), c.counted ? 1u : 0u);
    }
}

TEST(building_entity_parcels, identifiers_fall_back_and_only_usable_parcels_count) {
    // Covers the same ground as usable parcels would, so that the decoration flag alone keeps it
    // out of the results.
    auto decoration = parcel(rect(0, 0, 10, 10), ident("dekoracja"));
    decoration->is_decoration = true;
    // `interior_rings` is a list of rings, each a list of [x, y] pairs; this one cuts x 40..60 out
    // of the parcel.
    const Value hole = Value::map(
        {{"numer_dzialki", Value("7")},
         {"interior_rings", Value::list({Value::list({Value::list({40.0, 0.0}), Value::list({60.0, 0.0}),
                                                      Value::list({60.0, 10.0}), Value::list({40.0, 10.0})})})}});
    const std::vector<EntityPtr> entities = {
        decoration,
        parcel(rect(0, 0, 10, 10), ident("budynek"), "", "EGBU"),
        parcel({{0, 0}, {10, 0}}, ident("dwa punkty")),
        parcel(rect(0, 0, 2, 10), Value::map({{"identyfikator_dzialki", Value("")}, {"numer_dzialki", Value("12/3")}})),
        parcel(rect(2, 0, 4, 10), Value::map(), "lokalny-1"),
        parcel(rect(4, 0, 6, 10), Value::map()),
        // A second entity of one parcel: named once, at its larger overlap.
        parcel(rect(6, 0, 9, 10), Value::map({{"numer_dzialki", Value("12/3")}})),
        // The building (9..50) meets this parcel only outside its hole (30..40).
        parcel(rect(30, -10, 70, 20), hole),
    };
    // The parcel over x 6..9 touches this building along an edge, with no area. The decoration and
    // the EGBU entity overlap it by 10 m2, enough to count were they usable parcels.
    const Found found = search(rect(9, 0, 50, 10), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"7"}));
    EXPECT_EQ(found.lines, "[WZDE BUD] Encja EGDE: 7 (przeciecie 100.00 m2)\n");
    // An empty `identyfikator_dzialki` falls back to `numer_dzialki`, and without both the local
    // id is used. The parcel over x 4..6 has no name at all and gives neither an id nor a line.
    // "12/3" is hit twice, with 20 and 30 m2: two lines, one id, placed by the 30.
    const Found left = search(rect(0, 0, 9, 10), entities);
    EXPECT_EQ(left.ids, (std::vector<std::string>{"12/3", "lokalny-1"}));
    EXPECT_EQ(left.lines,
              "[WZDE BUD] Encja EGDE: 12/3 (przeciecie 20.00 m2)\n"
              "[WZDE BUD] Encja EGDE: lokalny-1 (przeciecie 20.00 m2)\n"
              "[WZDE BUD] Encja EGDE: 12/3 (przeciecie 30.00 m2)\n");
}

TEST(building_entity_parcels, a_building_without_an_outline_finds_nothing) {
    const std::vector<EntityPtr> entities = {parcel(rect(0, 0, 10, 10), ident("a"))};
    EXPECT_TRUE(search({}, entities).ids.empty());
    // Two points cannot enclose a surface; the search ends quietly, without an error line.
    const Found two = search({{1, 1}, {2, 2}}, entities);
    EXPECT_TRUE(two.ids.empty());
    EXPECT_EQ(two.lines, "");
    // Three points on one line form a ring that is no surface.
    const Found flat = search({{1, 1}, {2, 1}, {3, 1}}, entities);
    EXPECT_TRUE(flat.ids.empty());
}

TEST(building_entity_parcels, a_parcel_that_fails_is_reported_and_the_search_goes_on) {
    // A bow tie is no valid surface: its overlay fails.
    const std::vector<EntityPtr> entities = {
        parcel({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, ident("klepsydra")),
        parcel(rect(0, 0, 10, 10), ident("a")),
    };
    const Found found = search(rect(1, 1, 9, 9), entities);
    EXPECT_EQ(found.ids, (std::vector<std::string>{"a"}));
    // rfind from position 0 tests the beginning of the text. The rest of the error line is left
    // open, as its wording is not part of this test.
    EXPECT_EQ(found.lines.rfind("[WZDE BUD] Blad geometrii encji EGDE: ", 0), 0u) << found.lines;
    // The leading line feed requires the hit to stand on a line of its own after the error. The
    // building is 8 by 8, hence 64 m2.
    EXPECT_NE(found.lines.find("\n[WZDE BUD] Encja EGDE: a (przeciecie 64.00 m2)\n"), std::string::npos)
        << found.lines;
}

TEST(building_entity_parcels, one_index_answers_many_buildings_as_each_search_of_the_list) {
    std::vector<EntityPtr> entities;
    // A grid of 20 by 20 touching squares of 10 m, named column/row, listed column by column.
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            entities.push_back(parcel(rect(i * 10.0, j * 10.0, i * 10.0 + 10, j * 10.0 + 10),
                                      ident(std::to_string(i) + "/" + std::to_string(j))));
        }
    }
    // Built once and asked four times, so an answer that left something behind in the index would
    // spoil the next comparison.
    EgdeParcelIndex index(entities);
    // In turn: a building over six parcels, one inside a single parcel, one clear of the grid, and
    // one reaching past its corner, which meets 19/19 alone.
    for (const PointList& building :
         {rect(5, 5, 25, 12), rect(101, 101, 102, 109), rect(-50, -50, -40, -40), rect(190, 190, 260, 260)}) {
        const Found alone = search(building, entities);
        const kal::console::ConsoleCapture capture;
        EXPECT_EQ(index.znajdz(building), alone.ids);
        EXPECT_EQ(capture.text(), alone.lines);
    }
    const Found some = search(rect(5, 5, 25, 12), entities);
    // The overlaps are 50, 25, 25, 20, 10 and 10 m2. Equal areas keep the order of the list, so
    // 0/0 comes before 2/0 and 0/1 before 2/1.
    EXPECT_EQ(some.ids, (std::vector<std::string>{"1/0", "0/0", "2/0", "1/1", "0/1", "2/1"}));
}

} // namespace
} // namespace kal::dossier_core::detail
