// Parents of split children, the relation values they inherit, address
// labels, and the three inheritance choice lists (addresses, JRG2 units,
// land-register numbers) on parcels split in two and in three and merged.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Builds small rectangular parcels by hand, passes them to the parent search, the relation readers
// and the three choice lists, and compares ids, order and values exactly. The expectations follow
// the data path: parents are found from names and overlaps, their relation values are read from
// the register copy or the current attributes, and the lists combine both into options and a
// suggestion. The tests share no entities. Inside a test the same entities are edited step by
// step, so a later expectation rests on the edits before it and moving a block changes its result.
class split_inheritance : public ModuleTest {};

// Sets the public id to the same text as the local id, replacing an identyfikator_dzialki given in
// attrs.
EntityPtr parcel(const std::string& id, const std::string& status, PointList points,
                 Value attrs = Value::map()) {
    attrs.set("identyfikator_dzialki", Value(id));
    return egib("EGDE", id, status, std::move(points), std::move(attrs));
}

// Keeps blanks, empty texts and duplicates as given, so trimming or dropping seen in a result
// comes from the function under test.
Value refs(std::initializer_list<const char*> items) {
    kal::ValueList list;
    for (const char* item : items) {
        list.push_back(Value(item));
    }
    return Value::list(std::move(list));
}

// Keeps order and repeats, so a comparison also catches a parent returned twice or in the wrong
// place.
std::vector<std::string> ids(const EntityList& entities) {
    std::vector<std::string> out;
    for (const auto& ent : entities) {
        out.push_back(ent->gml_local_id);
    }
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

TEST_F(split_inheritance, parents_are_the_named_one_then_by_overlap) {
    // The child overlaps p30 by 10 x 3 = 30 and p50 by 10 x 5 = 50, so p50 comes first although
    // p30 is listed first.
    auto child = parcel("c", "new", rect_xy(0, 0, 10, 8));
    auto small = parcel("p30", "deleted", rect_xy(0, 0, 10, 3));
    auto large = parcel("p50", "deleted", rect_xy(0, 3, 10, 8));
    auto far = parcel("far", "deleted", rect_xy(100, 100, 110, 110));
    // The larger parent is passed twice but expected once, and the one without overlap is left
    // out.
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*child, {small, large, far, large})),
              (Texts{"p50", "p30"}));
    // A named parent needs no overlap at all. The blanks around the id are ignored when it is
    // looked up.
    child->gml_attributes.set("dzialka_przed_podzialem_local_id", Value(" far "));
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*child, {small, large, far})),
              (Texts{"far", "p50", "p30"}));
    // Replacing the whole map removes the explicit local id, so the parent can be named only by
    // the reference. Its next-to-last part between underscores is the local id: "#NS", "far",
    // "2020-01-01T00-00-00".
    child->gml_attributes = Value::map(
        {{"podstawa_utworzenia_wersji_obiektu_ref", Value("#NS_far_2020-01-01T00-00-00")}});
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*child, {small, large, far})).front(), "far");
    // Without a polygon, only the named parent.
    auto shapeless =
        parcel("s", "new", {}, Value::map({{"dzialka_przed_podzialem_local_id", Value("p30")}}));
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*shapeless, {small, large})), Texts{"p30"});
    EXPECT_TRUE(dpd::find_parent_parcels_for_child(*parcel("n", "new", rect_xy(200, 200, 210, 210)),
                                                   {small, large})
                    .empty());
}

TEST_F(split_inheritance, an_overlap_must_exceed_a_hundredth_of_a_square_metre) {
    auto child = parcel("c", "new", rect_xy(0, 0, 10, 10));
    auto exactly = parcel("x", "deleted", rect_xy(9.9, 0, 10.9, 0.1)); // 0.1 x 0.1 inside
    auto above = parcel("y", "deleted", rect_xy(9.8, 5, 10.8, 5.1));   // 0.2 x 0.1 inside
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*child, {exactly, above})), Texts{"y"});
    // The register outline counts, not the drawn one; equal overlaps keep their order.
    auto moved = parcel("m", "deleted", rect_xy(50, 50, 60, 60));
    // The drawn outline misses the child completely, while the register outline covers 5 x 10 = 50
    // of it. The twin covers the other 50, which makes the tie that input order settles.
    moved->gml_original_points = rect_xy(0, 0, 5, 10);
    auto twin = parcel("t", "deleted", rect_xy(5, 0, 10, 10));
    EXPECT_EQ(ids(dpd::find_parent_parcels_for_child(*child, {moved, twin})), (Texts{"m", "t"}));
    // Register holes: an empty list stays, without one the current holes count.
    auto holed = parcel("h", "deleted", rect_xy(0, 0, 10, 10));
    // The hole measures 8 x 8 = 64, so the parcel has an area of 100 without it and 100 - 64 = 36
    // with it.
    holed->gml_attributes.set("interior_rings",
                              Value::list({pts({{1, 1}, {9, 1}, {9, 9}, {1, 9}})}));
    // The key is present with an empty list, which means no holes and stops the fallback to the
    // current ones.
    holed->gml_original_attributes = Value::map({{"interior_rings", Value::list()}});
    const auto whole = dpd::parcel_source_polygon(*holed);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*whole), 100.0);
    // With the key missing altogether, the current holes are cut out again.
    holed->gml_original_attributes = Value::map();
    const auto cut = dpd::parcel_source_polygon(*holed);
    ASSERT_TRUE(cut);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*cut), 36.0);
}

TEST_F(split_inheritance, the_single_best_parent_by_containment) {
    auto child = parcel("c", "new", rect_xy(0, 0, 4, 4));
    auto a = parcel("a", "deleted", rect_xy(-1, -1, 5, 5));
    auto b = parcel("b", "deleted", rect_xy(3, 3, 20, 20));
    // Parent a holds all 16 square metres of the child and b only the corner from 3 to 4, which is
    // 1, so list order does not decide.
    EXPECT_EQ(dpd::find_parent_parcel_for_child(*child, {b, a})->gml_local_id, "a");
    // Two points make no polygon, and the result is a null pointer even though a candidate is
    // given.
    EXPECT_EQ(dpd::find_parent_parcel_for_child(*parcel("c", "new", {{0, 0}, {1, 1}}), {a}),
              nullptr);
}

TEST_F(split_inheritance, relation_values_source_current_union_and_labels) {
    // Blanks are trimmed before duplicates are dropped and the empty text is skipped, so p1 gives
    // #A and #B, and p2 adds only #C.
    auto p1 = parcel("p1", "deleted", {},
                     Value::map({{"adres_dzialki_refs", refs({"#A", " #A ", "", "#B"})}}));
    auto p2 = parcel("p2", "deleted", {}, Value::map({{"adres_dzialki_refs", refs({"#B", "#C"})}}));
    EXPECT_EQ(dpd::unique_parent_relation_values({p1, p2}, {"adres_dzialki_refs", "adresDzialki"}),
              (Texts{"#A", "#B", "#C"}));
    // Values stand in the order they are first met, so swapping the parents changes the result.
    EXPECT_EQ(dpd::unique_parent_relation_values({p2, p1}, {"adres_dzialki_refs", "adresDzialki"}),
              (Texts{"#B", "#C", "#A"}));
    auto empty_source = parcel("e", "deleted", {}, Value::map({{"adresDzialki", Value("#X")}}));
    empty_source->gml_original_attributes =
        Value::map({{"adres_dzialki_refs", Value::list()}, {"adresDzialki", Value("#Y")}});
    // The first key present in the register copy settles the answer even when its list is empty.
    // Neither "#Y" under the second key nor the current "#X" is used.
    EXPECT_EQ(dpd::source_relation_values(*empty_source, {"adres_dzialki_refs", "adresDzialki"}),
              Texts{});
    EXPECT_EQ(dpd::current_relation_values(*empty_source, {"adres_dzialki_refs", "adresDzialki"}),
              Texts{"#X"});
    // A register copy that has neither key counts as silent, and only then are the current
    // attributes read.
    empty_source->gml_original_attributes = Value::map({{"inne", Value(1)}});
    EXPECT_EQ(dpd::source_relation_values(*empty_source, {"adres_dzialki_refs", "adresDzialki"}),
              Texts{"#X"});

    auto address =
        egib("EGAD", "A1", "from_gml", {{1, 1}},
             Value::map({{"adres_miejscowosc", Value("Lipno")}, {"ulica", Value(" Polna ")}}));
    // The house number is only in the register copy, as an integer, while the place and street are
    // in the current attributes. The full label shows that both maps are read.
    address->gml_original_attributes = Value::map({{"numer_porzadkowy", Value(5)}});
    auto number_only =
        egib("EGAD", "A2", "from_gml", {{1, 1}}, Value::map({{"numerPorzadkowy", Value("5")}}));
    auto bare = egib("EGAD", "A3", "from_gml", {{1, 1}});
    const EntityList all = {bare, address, number_only};
    EXPECT_EQ(dpd::address_relation_label("#X_A1_V", all), "Lipno Polna 5 (#X_A1_V)");
    EXPECT_EQ(dpd::address_relation_label("#X_A2_V", all), "5 (#X_A2_V)");
    EXPECT_EQ(dpd::address_relation_label("#X_A3_V", all), "#X_A3_V");
    // Without underscores, the whole text after "#" is taken as the local id.
    EXPECT_EQ(dpd::address_relation_label("#A1", all), "Lipno Polna 5 (#A1)");
    // A reference without a local identifier names no entity (not the first one with an address).
    EXPECT_EQ(dpd::address_relation_label("###", all), "###");
}

namespace {

/// A parcel split in two: the deleted parent and its two new children.
struct SplitScene {
    // The parents lie side by side and the merged parcel covers both completely. Their overlaps
    // are equal at 100 each, so they are reported in input order, A then B.
    EntityPtr parent_a = parcel("A", "deleted", rect_xy(0, 0, 10, 10));
    EntityPtr parent_b = parcel("B", "deleted", rect_xy(10, 0, 20, 10));
    EntityPtr merged = parcel("M", "new", rect_xy(0, 0, 20, 10));
    // The list holds the same pointers as the scene, so edits made through the scene show in every
    // later call.
    EntityList entities() const { return {parent_a, parent_b, merged}; }
};

} // namespace

TEST_F(split_inheritance, address_list_of_a_merge) {
    SplitScene scene;
    // Addresses are written to the register copy only, which shows that parents are read from
    // there.
    scene.parent_a->gml_original_attributes.set("adres_dzialki_refs", refs({"#N_a1_V", "#N_a2_V"}));
    scene.parent_b->gml_original_attributes.set("adres_dzialki_refs", refs({"#N_a2_V", "#N_a1_V"}));
    // Equal sets in another order agree: listed only on request, suggesting the sorted set.
    EXPECT_TRUE(dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(scene.entities()).empty());
    auto rows = dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(scene.entities(), "", true);
    ASSERT_EQ(rows.size(), 1u);
    // The row key joins the local id and the version id with a bar.
    EXPECT_EQ(rows[0]["key"], Value("M|2024-01-01T10:00:00"));
    EXPECT_EQ(rows[0]["parents"], refs({"A", "B"}));
    EXPECT_EQ(rows[0]["suggested_addresses"], refs({"#N_a1_V", "#N_a2_V"}));
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(false));
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "id_dzialki", "label", "parents", "addresses",
                                        "suggested_addresses", "is_ambiguous"}));

    // A parent without addresses disagrees.
    scene.parent_b->gml_original_attributes.erase("adres_dzialki_refs");
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(scene.entities());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(true));
    // None means that nothing can be suggested. That differs from an empty list, which suggests
    // having no address.
    EXPECT_TRUE(rows[0]["suggested_addresses"].is_none());
    EXPECT_EQ(rows[0]["addresses"].size(), 2u);
    EXPECT_EQ(rows[0]["addresses"].at(0)["label"], Value("#N_a1_V"));

    // The child's own address is the last option and the suggestion.
    scene.merged->gml_attributes.set("adresDzialki", Value("#N_own_V"));
    // The parents still disagree here, yet the child's own address settles the matter and the row
    // is no longer listed by default.
    EXPECT_TRUE(dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(scene.entities()).empty());
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(scene.entities(), "", true);
    EXPECT_EQ(rows[0]["addresses"].at(2)["href"], Value("#N_own_V"));
    EXPECT_EQ(rows[0]["suggested_addresses"], refs({"#N_own_V"}));
}

TEST_F(split_inheritance, jrg2_list_of_a_merge_and_a_child_without_parents) {
    SplitScene scene;
    // The two parents name their units under different keys, and both spellings are read.
    scene.parent_a->gml_original_attributes.set("jrg2_ref", Value("#J1"));
    scene.parent_b->gml_original_attributes.set("JRG2", Value("#J2"));
    auto rows = dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(scene.entities());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(true));
    EXPECT_TRUE(rows[0]["suggested_jrg2"].is_none());
    EXPECT_EQ(rows[0]["jrg2_options"],
              Value::list({Value::map({{"href", Value("#J1")}, {"parents", refs({"A"})}}),
                           Value::map({{"href", Value("#J2")}, {"parents", refs({"B"})}})}));
    // A parent without a unit agrees with the other one.
    scene.parent_b->gml_original_attributes.erase("JRG2");
    EXPECT_TRUE(dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(scene.entities()).empty());
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(scene.entities(), "", true);
    EXPECT_EQ(rows[0]["suggested_jrg2"], Value("#J1"));
    // Two own units: the parents' agreement still suggests, the own ones follow with no parents.
    scene.merged->gml_attributes.set("jrg2_ref", refs({"#K", "#L"}));
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(scene.entities(), "", true);
    EXPECT_EQ(rows[0]["suggested_jrg2"], Value("#J1"));
    EXPECT_EQ(rows[0]["jrg2_options"].size(), 3u);
    // The options are #J1, #K and #L, because #J2 was erased above. Index 2 is therefore an own
    // unit.
    EXPECT_EQ(rows[0]["jrg2_options"].at(2)["parents"], Value::list());
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(false));

    // A parcel with an empty status and no parent still gets a unit row and an address row on
    // request, with empty suggestions, but no land-register row.
    auto orphan = parcel("O", "", rect_xy(50, 50, 60, 60));
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib({orphan}, "", true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["suggested_jrg2"], Value(""));
    EXPECT_EQ(rows[0]["parents"], Value::list());
    EXPECT_TRUE(dp::znajdz_przypisania_kw_egib({orphan}, "", true).empty());
    rows = dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib({orphan}, "", true);
    EXPECT_EQ(rows[0]["suggested_addresses"], Value::list());
}

TEST_F(split_inheritance, land_register_numbers_of_a_split_in_three) {
    auto parent =
        parcel("P", "deleted", rect_xy(0, 0, 30, 10), Value::map({{"numer_kw", Value(" KW1 ")}}));
    auto other = parcel("Q", "deleted", rect_xy(30, 0, 40, 10));
    // An empty number in the register copy does not hide the current one, unlike an empty address
    // list.
    other->gml_original_attributes = Value::map({{"numer_kw", Value("")}});
    other->gml_attributes.set("numer_kw", Value("KW2"));
    EntityList children;
    // The children span 0 to 10, 10 to 20 and 20 to 30. The last one only touches Q at x = 30,
    // which is no overlap, so P is the sole parent of each.
    for (int i = 0; i < 3; ++i) {
        children.push_back(
            parcel("C" + std::to_string(i), "new", rect_xy(i * 10.0, 0, i * 10.0 + 10, 10)));
    }
    EntityList all = {parent, other};
    all.insert(all.end(), children.begin(), children.end());
    // Each child has one parent with one number: listed only on request.
    EXPECT_TRUE(dp::znajdz_przypisania_kw_egib(all).empty());
    auto rows = dp::znajdz_przypisania_kw_egib(all, "", true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]["suggested_kw"], Value("KW1"));
    EXPECT_EQ(rows[1]["kw_options"],
              Value::list({Value::map({{"value", Value("KW1")}, {"parents", refs({"P"})}})}));

    // A child across both parents: two numbers (the current one of Q counts).
    auto across = parcel("X", "new", rect_xy(25, 0, 35, 10));
    rows = dp::znajdz_przypisania_kw_egib({parent, other, across});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(true));
    EXPECT_TRUE(rows[0]["suggested_kw"].is_none());
    // An own number no parent has makes it ambiguous and is the suggestion.
    children[0]->gml_attributes.set("numer_kw", Value("KW9"));
    rows = dp::znajdz_przypisania_kw_egib(all, "", true);
    EXPECT_EQ(rows[0]["is_ambiguous"], Value(true));
    EXPECT_EQ(rows[0]["suggested_kw"], Value("KW9"));
    EXPECT_EQ(rows[0]["kw_options"].at(1)["parents"], Value::list());
    // Numbers that differ only by blanks are one number.
    children[1]->gml_attributes.set("numer_kw", Value("KW1 "));
    rows = dp::znajdz_przypisania_kw_egib(all, "", true);
    EXPECT_EQ(rows[1]["is_ambiguous"], Value(false));
}
