/*
 * Checks how closed outlines of one code become contour references, each pairing a representative
 * entity with a polygon, an identity and the trimmed attributes ofu, ozu and ozk. A candidate
 * first has to pass the selection, then gets an identity from its identifiers or, failing those,
 * from a hash over its geometry and attributes. Entities with the same identity compete by status
 * priority. Land-use contours known by geometry are united per attribute triple before that hash
 * is taken, while parcels are not. The helpers for part order and minimum area are tested on their
 * own at the end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class contour_refs : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;
using kal::geom::Geometry;
using kal::host::sheet_items::EntityPtr;
using kal::sketchboard::window_cutter::testing::box_outline;
using kal::sketchboard::window_cutter::testing::outline;

// Changes the shared entity in place and hands back the same pointer, so a test can wrap a builder
// call and still compare the result with the entity found in a reference.
EntityPtr with_status(EntityPtr entity, const std::string& status) {
    entity->gml_status = status;
    return entity;
}

// The frozen identity, worked out apart from this code (the JSON text of
// json.dumps(members, sort_keys=True) and hashlib.sha1 of its bytes).
constexpr const char* FROZEN_TEXT =
    "{\"code\": \"EGUG\", \"geometry\": "
    "\"01030000000100000005000000000000000000000000000000000000000000000000000000000000000000244000"
    "000000000024"
    "4000000000000024400000000000002440000000000000000000000000000000000000000000000000\", "
    "\"ofu\": \"Lz\", "
    "\"ozk\": \"IV\", \"ozu\": \"\", \"parcel\": \"Dzia\\u0142ka \\\"A\\\"\\t1\"}";
// The prefix "geom:" plus the 40 hex digits of a SHA-1. A deliberate change to the member names,
// the escaping or the geometry encoding changes both frozen values, and identities computed
// earlier stop matching.
constexpr const char* FROZEN_IDENTITY = "geom:77f0cde2e98934f7e933c1230efa7723e26b2d43";

// The input differs from the frozen text on purpose: the key "OFU" is found as ofu, " IV " is
// trimmed to "IV", the absent ozu becomes an empty string, and numer_dzialki is written as the
// member "parcel". The letter ł, the quotes and the tab exercise the JSON escaping.
Value frozen_attributes() {
    return Value::map(
        {{"OFU", "Lz"}, {"ozk", " IV "}, {"numer_dzialki", "Dzia\xC5\x82ka \"A\"\t1"}});
}

TEST_F(contour_refs, geometry_identity_is_frozen_and_independent_of_the_ring_start) {
    const EntityPtr contour =
        outline("EGUG", "", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, frozen_attributes());
    const Geometry square = kal::geom::from_wkt("POLYGON((0 0,10 0,10 10,0 10,0 0))");
    EXPECT_EQ(detail::contour_identity_text(*contour, square), FROZEN_TEXT);
    // The identity depends on the text alone, so a failure here with a matching text points to the
    // hashing or the prefix.
    EXPECT_EQ(contour_geometry_identity(*contour, square), FROZEN_IDENTITY);
    // Another start vertex, and the other orientation, give the same identity.
    for (const char* wkt :
         {"POLYGON((10 10,0 10,0 0,10 0,10 10))", "POLYGON((10 0,0 0,0 10,10 10,10 0))"}) {
        // The square above runs counter-clockwise from (0,0). The first text keeps that direction
        // but starts at (10,10); the second runs clockwise from (10,0). Equal identities therefore
        // need the ring to be brought to one form before it is encoded.
        EXPECT_EQ(contour_geometry_identity(*contour, kal::geom::from_wkt(wkt)), FROZEN_IDENTITY)
            << wkt;
    }
    // The code is not trimmed; text outside printable ASCII is escaped.
    contour->gml_code = "EGUG ";
    contour->gml_attributes = Value::map({{"ofu", "\x7F\xF0\x9F\x98\x80"}});
    // Both changes act on the entity that was already hashed, so this also shows that the text is
    // built from the current fields.
    const std::string text = detail::contour_identity_text(*contour, square);
    EXPECT_NE(text.find("\"code\": \"EGUG \""), std::string::npos) << text;
    // DEL is escaped although it is ASCII, because it is not printable. U+1F600 does not fit in 16
    // bits and so becomes the surrogate pair d83d de00.
    EXPECT_NE(text.find("\"ofu\": \"\\u007f\\ud83d\\ude00\""), std::string::npos) << text;
    EXPECT_NE(contour_geometry_identity(*contour, square), FROZEN_IDENTITY);
}

// The first source that is not blank after trimming wins: local id, then an identifying attribute,
// then the version id, then the geometry hash. A blank value counts as missing and passes the
// choice on.
TEST_F(contour_refs, identity_rules_in_order) {
    const Geometry square = kal::geom::box(0, 0, 1, 1);
    struct Case {
        const char* note;
        std::string local_id;
        Value attributes;
        std::string version_id;
        std::string identity; // empty: a "geom:" identity
    };
    // Attribute lookup has two levels. Exact key spellings are tried first over the whole key
    // list, so lokalny_id beats ID_UZYTKU; other letter cases come after that. Within one level
    // the order of the key list decides, not that of the map: id_uzytku beats lokalnyId although
    // it is written second.
    const Case cases[] = {
        {"local id, trimmed", " PL.1 ", Value::map({{"id_konturu", "K"}}), "V", "PL.1"},
        {"blank local id: the attribute, trimmed", "  ", Value::map({{"id_konturu", " K7 "}}), "V",
         "K7"},
        {"attribute in another key case", "", Value::map({{"ID_UZYTKU", "U1"}}), "", "U1"},
        {"an exact later key beats an earlier one in another case", "",
         Value::map({{"ID_UZYTKU", "U1"}, {"lokalny_id", "L1"}}), "", "L1"},
        {"the first key in order", "", Value::map({{"lokalnyId", "L"}, {"id_uzytku", "U"}}), "",
         "U"},
        {"blank attribute: the version id, trimmed", "", Value::map({{"id_uzytku", " "}}),
         " 2020-01-01T00:00:00 ", "2020-01-01T00:00:00"},
        {"nothing: the geometry", "", Value::map({{"numer_dzialki", "5"}}), " ", ""},
    };
    for (const Case& c : cases) {
        const EntityPtr contour =
            outline("EGUG", c.local_id, {{0, 0}, {1, 0}, {1, 1}}, c.attributes);
        contour->gml_version_id = c.version_id;
        const std::string identity = contour_geometry_identity(*contour, square);
        if (c.identity.empty()) {
            EXPECT_EQ(identity.substr(0, 5), "geom:") << c.note;
            // Five characters of prefix and 40 hex digits make 45. The value itself is pinned in
            // the frozen test, so the form is enough here.
            EXPECT_EQ(identity.size(), 45u) << c.note;
            EXPECT_EQ(identity.find_first_not_of("0123456789abcdef", 5), std::string::npos)
                << c.note;
        } else {
            EXPECT_EQ(identity, c.identity) << c.note;
        }
    }
}

// Status words are compared trimmed and without regard to case, but as whole words: "news" gets 0,
// not the 4 of "new". A blank status ranks 1, above "deleted" and unknown words, which get 0.
TEST_F(contour_refs, status_priority_table) {
    struct Case {
        const char* status;
        int priority;
    };
    const Case cases[] = {{"new", 4},       {" New ", 4}, {"modified", 3}, {"MODIFIED", 3},
                          {"from_gml", 2},  {"", 1},      {"   ", 1},      {"deleted", 0},
                          {"unchanged", 0}, {"news", 0}};
    for (const Case& c : cases) {
        kal::host::sheet_items::DxfEntity entity;
        entity.gml_status = c.status;
        EXPECT_EQ(status_priority(entity), c.priority) << "'" << c.status << "'";
    }
}

// A later entity replaces an earlier one with the same identity when its priority is strictly
// higher. On a tie the first stays, so the result for equal statuses depends on input order.
TEST_F(contour_refs, one_reference_per_identity_by_status_priority) {
    struct Case {
        const char* note;
        const char* first;
        const char* second;
        bool second_wins;
    };
    const Case cases[] = {
        {"modified then new", "modified", "new", true},
        {"new then new", "new", "new", false},
        {"unknown status then none", "unchanged", "", true},
        {"none then unknown status", "", "unchanged", false},
        {"from_gml then modified", "from_gml", "modified", true},
    };
    for (const char* code : {"EGUG", "EGDE"}) {
        for (const Case& c : cases) {
            const EntityPtr first = with_status(
                box_outline(code, "ID1", 0, 0, 10, 10, Value::map({{"ofu", "R"}})), c.first);
            // The two boxes differ in size and ofu, so area 144 with "Ls" or 100 with "R" proves
            // that polygon and attributes both come from the winner and are not mixed.
            const EntityPtr second = with_status(
                box_outline(code, "ID1", 0, 0, 12, 12, Value::map({{"ofu", "Ls"}})), c.second);
            const std::vector<ContourRef> refs = active_contour_refs({first, second}, code);
            ASSERT_EQ(refs.size(), 1u) << c.note;
            EXPECT_EQ(refs[0].entity, c.second_wins ? second : first) << code << ": " << c.note;
            EXPECT_EQ(refs[0].identity, "ID1");
            EXPECT_EQ(refs[0].ofu, c.second_wins ? "Ls" : "R") << c.note;
            EXPECT_DOUBLE_EQ(refs[0].polygon.area(), c.second_wins ? 144.0 : 100.0) << c.note;
        }
    }
}

TEST_F(contour_refs, selection_and_sorting_by_identity) {
    EXPECT_TRUE(active_contour_refs({}, "EGUG").empty());
    std::vector<EntityPtr> entities;
    // Keys in mixed case and a padded value check that the reference carries trimmed attributes.
    // This entity goes in first but sorts third.
    entities.push_back(box_outline("EGUG", "b", 0, 0, 1, 1,
                                   Value::map({{"OFU", " R "}, {"OzU", "R"}, {"ozk", "IV"}})));
    entities.push_back(box_outline("EGUG", "Z", 0, 0, 1, 1));
    entities.push_back(box_outline("EGUG", "\xC5\x81", 0, 0, 1, 1)); // "Ł" sorts after "Z" and "b"
    entities.push_back(box_outline("EGUG", "a", 0, 0, 1, 1));
    // A null pointer in the input has to be skipped rather than dereferenced.
    entities.push_back(nullptr);
    // None of these is a contour of the code.
    const EntityPtr open = box_outline("EGUG", "open", 0, 0, 1, 1);
    // From here each rejected entity departs from an accepted contour in one respect, so a broken
    // selection rule shows up as one extra identity in the list below.
    open->is_closed = false;
    const EntityPtr hatch = box_outline("EGUG", "hatch", 0, 0, 1, 1);
    hatch->entity_type = "HATCH";
    const EntityPtr circle = box_outline("EGUG", "circle", 0, 0, 1, 1);
    circle->entity_type = "CIRCLE";
    circle->radius = 5.0;
    const EntityPtr decoration = box_outline("EGUG", "decoration", 0, 0, 1, 1);
    decoration->is_decoration = true;
    // The code is compared exactly, unlike attribute keys and status words, which ignore case.
    const EntityPtr other_case = box_outline("egug", "case", 0, 0, 1, 1);
    const EntityPtr deleted = with_status(box_outline("EGUG", "deleted", 0, 0, 1, 1), "deleted");
    const EntityPtr hidden = box_outline("EGUG", "hidden", 0, 0, 1, 1);
    hidden->visible = false;
    // Three points on one line enclose no area, so no polygon part remains to refer to.
    const EntityPtr degenerate = outline("EGUG", "degenerate", {{0, 0}, {1, 0}, {2, 0}});
    for (const EntityPtr& e :
         {open, hatch, circle, decoration, other_case, deleted, hidden, degenerate}) {
        entities.push_back(e);
    }
    const std::vector<ContourRef> refs = active_contour_refs(entities, "EGUG");
    std::vector<std::string> identities;
    for (const ContourRef& ref : refs) {
        identities.push_back(ref.identity);
    }
    // Sorting goes by byte value: "Z" is 0x5A, "a" 0x61, "b" 0x62, and the UTF-8 form of "Ł"
    // begins with 0xC5. A locale-aware or case-insensitive sort would give another order.
    EXPECT_EQ(identities, (std::vector<std::string>{"Z", "a", "b", "\xC5\x81"}));
    EXPECT_EQ(refs[2].entity, entities[0]);
    EXPECT_EQ(refs[2].ofu, "R");
    EXPECT_EQ(refs[2].ozu, "R");
    EXPECT_EQ(refs[2].ozk, "IV");
    // The entity "Z" was built without attributes; a missing attribute reads as an empty string.
    EXPECT_EQ(refs[0].ozk, "");
    EXPECT_TRUE(active_contour_refs(entities, "EGKK").empty());
}

// Contours without identifiers are grouped by ofu, ozu and ozk and united. The member with the
// highest status priority represents the group, and the identity is hashed from that member
// together with the united polygon, not its own outline.
TEST_F(contour_refs, contours_known_by_geometry_merge_by_triple) {
    const Value triple = Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "IIIa"}});
    // Two land-use contours without identifiers sharing an edge.
    const EntityPtr left = with_status(box_outline("EGKK", "", 0, 0, 10, 10, triple), "from_gml");
    const EntityPtr right = with_status(box_outline("EGKK", "", 10, 0, 20, 10, triple), "modified");
    std::vector<ContourRef> refs = active_contour_refs({left, right}, "EGKK");
    ASSERT_EQ(refs.size(), 1u);
    // "modified" has priority 3 and "from_gml" 2, so the right box represents the group although
    // it comes second.
    EXPECT_EQ(refs[0].entity, right);
    EXPECT_DOUBLE_EQ(refs[0].polygon.area(), 200.0);
    EXPECT_TRUE(refs[0].polygon.equals(kal::geom::box(0, 0, 20, 10)));
    EXPECT_EQ(refs[0].identity, contour_geometry_identity(*right, refs[0].polygon));
    EXPECT_EQ((std::vector<std::string>{refs[0].ofu, refs[0].ozu, refs[0].ozk}),
              (std::vector<std::string>{"R", "R", "IIIa"}));
    // On equal priority the earlier member represents the group.
    right->gml_status = "from_gml";
    // Both members now have priority 2. The change reaches the next call because the vector holds
    // pointers to the same entities.
    refs = active_contour_refs({left, right}, "EGKK");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].entity, left);

    // Different triples: two groups of their own.
    const EntityPtr other =
        box_outline("EGKK", "", 10, 0, 20, 10, Value::map({{"ofu", "R"}, {"ozk", "IV"}}));
    refs = active_contour_refs({left, other}, "EGKK");
    ASSERT_EQ(refs.size(), 2u);
    // The hash values are not predictable here, so the check is on their ascending order rather
    // than on which box comes first.
    EXPECT_LT(refs[0].identity, refs[1].identity);
    for (const ContourRef& ref : refs) {
        EXPECT_DOUBLE_EQ(ref.polygon.area(), 100.0);
        EXPECT_EQ(ref.identity, contour_geometry_identity(*ref.entity, ref.polygon));
    }

    // Disjoint pieces of one triple stay separate parts, each of the representative.
    const EntityPtr far = with_status(box_outline("EGKK", "", 50, 0, 60, 10, triple), "new");
    refs = active_contour_refs({left, far}, "EGKK");
    ASSERT_EQ(refs.size(), 2u);
    for (const ContourRef& ref : refs) {
        // Status "new" beats "from_gml" for the whole group, so even the part drawn by the left
        // box refers to the far entity. The two identities still differ because each hashes its
        // own polygon.
        EXPECT_EQ(ref.entity, far);
        EXPECT_EQ(ref.identity, contour_geometry_identity(*far, ref.polygon));
    }

    // A group whose union has no part above 1e-06 square metres gives nothing.
    const EntityPtr speck = box_outline("EGKK", "", 0, 0, 0.001, 0.0005, triple);
    // The speck measures 0.001 by 0.0005, which is 5e-7 and so below the limit.
    EXPECT_TRUE(active_contour_refs({speck}, "EGKK").empty());
}

// Parcels without identifiers skip the grouping by triple. Two references become one when their
// hashes are equal, which takes the same geometry as well as the same attributes.
TEST_F(contour_refs, parcels_are_not_merged) {
    const Value attributes = Value::map({{"numer_dzialki", "12/3"}});
    const EntityPtr first = box_outline("EGDE", "", 0, 0, 10, 10, attributes);
    const EntityPtr twin = box_outline("EGDE", "", 0, 0, 10, 10, attributes);
    std::vector<ContourRef> refs = active_contour_refs({first, twin}, "EGDE");
    ASSERT_EQ(refs.size(), 1u);
    // The twins have equal hashes and equal priority, so the earlier one stays.
    EXPECT_EQ(refs[0].entity, first);
    EXPECT_EQ(refs[0].identity.substr(0, 5), "geom:");
    // Touching parcels of one triple stay two.
    const EntityPtr neighbour = box_outline("EGDE", "", 10, 0, 20, 10, attributes);
    refs = active_contour_refs({first, neighbour}, "EGDE");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_DOUBLE_EQ(refs[0].polygon.area(), 100.0);
    EXPECT_DOUBLE_EQ(refs[1].polygon.area(), 100.0);
}

// Parts are sorted by bounds rounded to 9 decimals, which keeps tiny coordinate noise from
// changing their order.
TEST_F(contour_refs, merged_parts_ordered_by_rounded_bounds) {
    // Unrounded, B (min x 1) comes first; rounded to 9 decimals the min x
    // are equal and A's lower min y decides.
    const Geometry two = kal::geom::from_wkt("MULTIPOLYGON(((1.0000000004 0,3 0,3 1,1.0000000004 "
                                             "1,1.0000000004 0)),((1 5,3 5,3 6,1 6,1 5)))");
    // 1.0000000004 rounds to 1.000000000, the same as the other part, so min y 0 against 5
    // decides.
    std::vector<Geometry> parts = detail::ordered_polygon_parts(two);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].bounds().miny, 0.0);
    // Keys equal after rounding keep the flattening order.
    const Geometry tie = kal::geom::from_wkt(
        "GEOMETRYCOLLECTION(POLYGON((2.0000000001 0,4 0,4 1,2.0000000001 1,2.0000000001 0)),"
        "POLYGON((2 0,4 0,4 1,2 1,2 0)))");
    // 2.0000000001 also rounds to 2, so all bounds tie. The sort has to be stable for the first
    // part to stay first.
    parts = detail::ordered_polygon_parts(tie);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].bounds().minx, 2.0000000001);
    // Beyond the rounding the order follows the bounds.
    const Geometry apart = kal::geom::from_wkt(
        "GEOMETRYCOLLECTION(POLYGON((2.000000002 0,4 0,4 1,2.000000002 1,2.000000002 0)),"
        "POLYGON((2 0,4 0,4 1,2 1,2 0)))");
    // 2.000000002 keeps its last digit at 9 decimals and so sorts after 2, reversing the input
    // order.
    parts = detail::ordered_polygon_parts(apart);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].bounds().minx, 2.0);
}

// The limit is exclusive: a part of exactly 1e-6 is dropped and one of 1.1e-6 is kept.
TEST_F(contour_refs, polygon_parts_above_the_minimum_area) {
    const Geometry exact = kal::geom::box(0, 0, 1, 1e-6);
    // Confirms that the product is exactly 1e-6 in floating point. Otherwise the first piece below
    // could fall on either side of the limit through rounding.
    ASSERT_EQ(exact.area(), 1e-6);
    const Geometry pieces = kal::geom::from_wkt("MULTIPOLYGON(((0 0,1 0,1 0.000001,0 0.000001,0 "
                                                "0)),((5 0,6 0,6 0.0000011,5 0.0000011,5 0)),"
                                                "((8 0,9 0,9 1,8 1,8 0)))");
    const std::vector<Geometry> parts = polygon_parts(&pieces);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].bounds().minx, 5.0);
    EXPECT_EQ(parts[1].bounds().minx, 8.0);
    // Lines, points and empty polygons give an empty list rather than an error, as does a null
    // pointer below.
    for (const char* wkt : {"LINESTRING(0 0,1 1)", "POINT(1 1)", "POLYGON EMPTY"}) {
        const Geometry g = kal::geom::from_wkt(wkt);
        EXPECT_TRUE(polygon_parts(&g).empty()) << wkt;
    }
    EXPECT_TRUE(polygon_parts(nullptr).empty());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
