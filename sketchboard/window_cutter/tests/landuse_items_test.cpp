/*
 * Checks the helpers that turn raw land-use attributes and outlines into label texts and polygon
 * pieces. The first tests cover the attribute side: a tolerant key lookup, the reading of rows
 * from a parcel and the text made from one row. The later ones cover the geometry side, where
 * collections are split into polygons above an area floor and fragments are intersected pair by
 * pair. Order matters throughout, so rows and pieces are compared in sequence, not as sets.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class landuse_items : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;
using kal::geom::Geometry;

/// A row holding only the non-empty of the three values, under lower- or upper-case keys.
Value row(const std::string& ofu, const std::string& ozu, const std::string& ozk, bool upper) {
    // Every row also carries an area value. None of the expected texts contains it, so it shows
    // that other attributes do not leak into the label.
    Value item = Value::map({{"powierzchnia", 0.1234}});
    // An empty argument leaves its key out altogether, so the cases with "" test missing keys.
    // Blank values under existing keys are tested separately below.
    const auto put = [&](const char* lower_key, const char* upper_key, const std::string& value) {
        if (!value.empty()) {
            item.set(upper ? upper_key : lower_key, Value(value));
        }
    };
    put("ofu", "OFU", ofu);
    put("ozu", "OZU", ozu);
    put("ozk", "OZK", ozk);
    return item;
}

TEST_F(landuse_items, label_texts_of_rows_in_both_key_cases) {
    struct Case {
        const char* ofu;
        const char* ozu;
        const char* ozk;
        const char* text;
    };
    // The dash appears only when both OFU and OZK are there, with OZU between them if it is not
    // empty. OZU without OZK is dropped: ("Lz", "R", "") gives "Lz", and ("", "R", "") gives no
    // text at all.
    const Case cases[] = {
        {"Lz", "Ps", "IV", "Lz-PsIV"},
        {"R", "R", "IIIa", "R-RIIIa"},
        {"", "R", "IIIa", "RIIIa"},
        {"R", "", "IIIa", "R-IIIa"},
        {"", "", "IIIa", "IIIa"},
        {"Lz", "R", "", "Lz"},
        {"B", "", "", "B"},
        {"", "R", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        for (const bool upper : {false, true}) {
            EXPECT_EQ(format_klasouzytek_label(row(c.ofu, c.ozu, c.ozk, upper)), c.text)
                << c.ofu << "|" << c.ozu << "|" << c.ozk << (upper ? " upper" : " lower");
        }
    }
    // Blanks around the values are trimmed; a blank value counts as empty.
    EXPECT_EQ(
        format_klasouzytek_label(Value::map({{"OFU", " R\t"}, {"OZU", "  "}, {"OZK", "\tIIIa "}})),
        "R-IIIa");
    // A default-constructed Value, which holds no row, gives an empty text and no error.
    EXPECT_EQ(format_klasouzytek_label(Value()), "");
}

TEST_F(landuse_items, lookup_tries_exact_keys_before_folded_ones) {
    // The exact pass passes over a blank `ofu` and finds `OFU`.
    EXPECT_EQ(get_attr_case_insensitive(Value::map({{"ofu", "   "}, {"OFU", "R"}}), {"ofu", "OFU"}),
              "R");
    // Only the folded pass finds "Ofu".
    EXPECT_EQ(get_attr_case_insensitive(Value::map({{"Ofu", "R"}}), {"ofu", "OFU"}), "R");
    // An exact key later in the list beats an earlier key present only in another case.
    EXPECT_EQ(
        get_attr_case_insensitive(Value::map({{"ID_UZYTKU", "folded"}, {"lokalnyId", "exact"}}),
                                  {"id_uzytku", "lokalnyId"}),
        "exact");
    // Of two keys that lower-case alike the later one wins.
    EXPECT_EQ(get_attr_case_insensitive(Value::map({{"Ofu", "first"}, {"oFU", "second"}}), {"ofu"}),
              "second");
    // Values that are no text are read in their text form; null is no value.
    EXPECT_EQ(get_attr_case_insensitive(Value::map({{"ozk", 5}}), {"ozk"}), "5");
    EXPECT_EQ(get_attr_case_insensitive(Value::map({{"ozk", 2.5}}), {"ozk"}), "2.5");
    EXPECT_EQ(
        get_attr_case_insensitive(Value::map({{"ozk", nullptr}, {"OZK", "V"}}), {"ozk", "OZK"}),
        "V");
    // A default-constructed Value, an empty map and a plain string equal to the wanted key all
    // give the empty string, so a caller need not check the type first.
    EXPECT_EQ(get_attr_case_insensitive(Value(), {"ozk"}), "");
    EXPECT_EQ(get_attr_case_insensitive(Value::map(), {"ozk"}), "");
    EXPECT_EQ(get_attr_case_insensitive(Value("ozk"), {"ozk"}), "");
}

TEST_F(landuse_items, rows_of_a_parcel) {
    // The two rows differ in the letter case of their keys and must come back unchanged, since the
    // comparison below is against these same maps.
    const Value first = Value::map({{"OFU", "R"}, {"OZK", "IIIa"}});
    const Value second = Value::map({{"ofu", "Ls"}});
    struct Case {
        const char* note;
        Value attributes;
        std::vector<Value> rows;
    };
    // Only a list or a single map supplies rows. Elements of a list that are not maps are left out
    // and the rest keep their order, so {first, "R", 7, second} gives {first, second}. An empty
    // list does not end the search: the capitalised key is tried next.
    const Case cases[] = {
        {"list", Value::map({{"klasouzytki", Value::list({first, second})}}), {first, second}},
        {"empty lower list, upper list",
         Value::map({{"klasouzytki", Value::list()}, {"Klasouzytki", Value::list({first})}}),
         {first}},
        {"a row as one map", Value::map({{"klasouzytki", first}}), {first}},
        {"a JSON text is not parsed", Value::map({{"klasouzytki", "[{\"OFU\": \"R\"}]"}}), {}},
        {"a tuple", Value::map({{"klasouzytki", Value::tuple({first})}}), {}},
        {"a number", Value::map({{"klasouzytki", 3}}), {}},
        {"mixed elements",
         Value::map({{"klasouzytki", Value::list({first, "R", 7, second})}}),
         {first, second}},
        {"nothing", Value::map(), {}},
        {"no attribute map", Value(), {}},
    };
    for (const Case& c : cases) {
        kal::host::sheet_items::DxfEntity parcel;
        parcel.gml_attributes = c.attributes;
        const std::vector<Value> rows = extract_klasouzytki_items(parcel);
        // A fatal check, because the loop below indexes c.rows by the size of the result and would
        // run past its end if the result were longer.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.note;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i] == c.rows[i]) << c.note << " #" << i;
        }
    }
}

TEST_F(landuse_items, fragments_above_the_area_floor) {
    // Squares of area 0.005, 0.01 and 2.0: the floor itself is dropped.
    const Geometry pieces = kal::geom::multi_polygon([&] {
        std::vector<Geometry> parts;
        parts.push_back(kal::geom::box(10, 0, 11, 0.005));
        parts.push_back(kal::geom::box(0, 0, 1, 0.01));
        parts.push_back(kal::geom::box(20, 0, 21, 2));
        return parts;
    }());
    // Makes sure that the middle square measures exactly 0.01. A rounding error upwards would put
    // it above the floor, and the test would no longer show that the comparison is strict.
    ASSERT_EQ(pieces.geometry_n(1).area(), 0.01);
    const std::vector<Geometry> kept = polygon_fragments(&pieces);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].area(), 2.0);
    // A lower floor keeps the piece of 0.01 as well, in order.
    const std::vector<Geometry> lower = polygon_fragments(&pieces, {0.0099});
    // With the floor at 0.0099 only the square of 0.005 drops out. The piece starting at x = 0
    // comes first and the one at x = 20 second, as they were put in.
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_EQ(lower[0].bounds().minx, 0.0);

    const Geometry mixed = kal::geom::from_wkt(
        "GEOMETRYCOLLECTION(LINESTRING(0 0,5 5),POLYGON((0 0,1 0,1 1,0 1,0 0)),POINT(3 3),"
        "GEOMETRYCOLLECTION(POLYGON((5 5,7 5,7 7,5 5))))");
    // The line and the point add nothing, while the polygon in the nested collection is found like
    // the outer one. The triangle has legs of 2 and 2, hence the area of 2.0.
    const std::vector<Geometry> polygons = polygon_fragments(&mixed);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_DOUBLE_EQ(polygons[0].area(), 1.0);
    EXPECT_DOUBLE_EQ(polygons[1].area(), 2.0);
    EXPECT_TRUE(polygon_fragments(nullptr).empty());
    const Geometry empty = kal::geom::empty_polygon();
    EXPECT_TRUE(polygon_fragments(&empty).empty());
}

TEST_F(landuse_items, pairwise_intersections_keep_their_order_and_are_not_united) {
    std::vector<Geometry> fragments;
    fragments.push_back(kal::geom::box(0, 0, 10, 10));  // A
    fragments.push_back(kal::geom::box(20, 0, 30, 10)); // B
    std::vector<Geometry> candidates;
    candidates.push_back(kal::geom::box(5, 0, 25, 4));  // C
    candidates.push_back(kal::geom::box(5, 2, 25, 10)); // D, overlapping C
    // The fragments form the outer loop and the candidates the inner one: A with C, A with D, B
    // with C, B with D. C and D overlap between y = 2 and 4, so uniting the results would leave
    // fewer than four pieces.
    const std::vector<Geometry> pieces = intersect_fragments_with_polygons(fragments, candidates);
    ASSERT_EQ(pieces.size(), 4u);
    const double expected[][4] = {{5, 0, 10, 4}, {5, 2, 10, 10}, {20, 0, 25, 4}, {20, 2, 25, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        const kal::geom::Bounds b = pieces[i].bounds();
        EXPECT_EQ((std::vector<double>{b.minx, b.miny, b.maxx, b.maxy}),
                  (std::vector<double>(std::begin(expected[i]), std::end(expected[i]))))
            << i;
    }
    // The floor passes on to the pieces: A and this candidate share an area of 0.5.
    std::vector<Geometry> small;
    // B starts at x = 20, out of reach of this candidate, so the one piece found under the floor
    // of 0.4 comes from A.
    small.push_back(kal::geom::box(9.5, 0, 12, 1));
    EXPECT_EQ(intersect_fragments_with_polygons(fragments, small, {0.4}).size(), 1u);
    EXPECT_TRUE(intersect_fragments_with_polygons(fragments, small, {0.6}).empty());

    // Touching along an edge intersects but gives no fragment.
    std::vector<Geometry> touching;
    touching.push_back(kal::geom::box(10, 0, 15, 10));
    // Confirms that the pair passes a plain intersects test. The empty result below is therefore
    // due to the shared edge having no area, not to the shapes being apart.
    ASSERT_TRUE(fragments[0].intersects(touching[0]));
    std::vector<Geometry> only_a;
    // A copy, so that fragments still holds both boxes for the last check.
    only_a.push_back(fragments[0].clone());
    EXPECT_TRUE(intersect_fragments_with_polygons(only_a, touching).empty());
    EXPECT_TRUE(intersect_fragments_with_polygons({}, candidates).empty());
    EXPECT_TRUE(intersect_fragments_with_polygons(fragments, {}).empty());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
