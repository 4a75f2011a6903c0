// Building clusters: reference forms, the geometric fallback at its
// boundaries (through the plain walk and through the envelope grid) and the
// grouping of a drawing into clusters.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using building_clusters = ModuleTest;

// Builds the context from `all` and asks for the key of `ent`. Only buildings in `all` can be
// found, so each test has to list them there.
std::string cluster_key(const EntityPtr& ent, const EntityList& all) {
    const auto context = dpd::egib_building_cluster_context(all);
    return dpd::egib_building_cluster_key_for_entity(*ent, &context);
}

/// Buildings far from everything else, enough for the envelope grid to be used.
EntityList far_buildings(std::size_t count) {
    // Side 8 at a step of 30, starting at x = 10000 and y = 5000: thousands of metres from the
    // outlines of the small tests, so the 15 metre reach can never pick one of these instead of a
    // near building.
    EntityList padding;
    for (std::size_t i = 0; i < count; ++i) {
        padding.push_back(building("far" + std::to_string(i),
                                   square(10000.0 + 30.0 * static_cast<double>(i), 5000, 8)));
    }
    return padding;
}

/// The key the geometric fallback gives the part among `buildings`, alone
/// (plain walk) and after the far buildings (envelope grid); both must agree.
std::string geometric_key(const EntityPtr& part, const EntityList& buildings) {
    // Runs the same question three ways: the geometric lookup on the short list, the same lookup
    // on the padded list, and the explicit scan over the padded entries. A test that uses this
    // helper so checks both paths with a single expected key.
    const auto small = dpd::egib_building_cluster_context(buildings);
    const std::string walked =
        dpd::infer_egib_building_key_by_geometry(*part, *small.building_entries);
    EntityList padded = buildings;
    // The far buildings go after the given ones, which keeps the order among those; the
    // first-in-list rule would otherwise give different winners in the two runs.
    for (const auto& far : far_buildings(40)) {
        padded.push_back(far);
    }
    const auto large = dpd::egib_building_cluster_context(padded);
    // Guards the comparison itself: if the short list used the grid, or the long one did not, both
    // calls would take the same path and agree without proving anything.
    EXPECT_TRUE(large.building_entries->uses_geometry_grid());
    EXPECT_FALSE(small.building_entries->uses_geometry_grid());
    const std::string gridded =
        dpd::infer_egib_building_key_by_geometry(*part, *large.building_entries);
    EXPECT_EQ(walked, gridded);
    EXPECT_EQ(dpd::infer_egib_building_key_by_scan(*part, large.building_entries->items()),
              gridded);
    return gridded;
}

} // namespace

TEST_F(building_clusters, empty_list_gives_an_empty_context_and_no_cluster) {
    const auto context = dpd::egib_building_cluster_context({});
    // Both fields are optional. For an empty drawing they are set but empty, which is not the same
    // as a context that was never filled; the clusters treat the two differently, as a later test
    // shows.
    ASSERT_TRUE(context.building_entries.has_value());
    ASSERT_TRUE(context.building_key_by_token.has_value());
    EXPECT_TRUE(context.building_entries->empty());
    EXPECT_TRUE(context.building_key_by_token->empty());
    EXPECT_TRUE(dpd::egib_building_clusters_by_key({}).empty());
}

TEST_F(building_clusters, a_part_finds_its_building_by_every_reference_form) {
    auto house = building("B1", square(0, 0, 10));
    auto other = building("B2", square(100, 0, 10));
    // The houses and the parts are given so that only the reference can join them: a part made
    // here has no points, so the geometric fallback cannot rescue a reference form that is not
    // understood.
    const struct {
        const char* note;
        const char* key;
        std::string ref;
        const char* expected;
    } cases[] = {
        {"source gml:id", "budynek_ref", gml_id_of("B1"), "B1"},
        {"source gml:id behind #", "budynek_ref", "#" + gml_id_of("B1"), "B1"},
        {"blanks and #", "budynek_ref", "  #" + gml_id_of("B1") + " ", "B1"},
        {"bare lokalnyId", "budynek_ref", "B1", "B1"},
        {"bare lokalnyId behind #", "budynek_ref", "#B1", "B1"},
        {"another version of the building", "budynek_ref", "PL.TEST.EGIB_B1_2019-01-01T00-00-00",
         "B1"},
        {"xlink block key", "xlink_budynekZBlokiemBud", "B2", "B2"},
        {"xlink attached key", "xlink_budynekZElementamiZwiazanymi", "#" + gml_id_of("B2"), "B2"},
        {"block key", "budynekZBlokiemBud", "B2", "B2"},
        {"attached key", "budynekZElementamiZwiazanymi", "B2", "B2"},
        {"unknown building, no points", "budynek_ref", "B9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        for (const char* code : {"EGBL", "EGBO", "EGBS"}) {
            // Each reference form is tried on each of the three part codes, so a form that works
            // for one class and not for another shows up under its note.
            auto part = egib(code, "p1", "from_gml", {}, Value::map({{c.key, Value(c.ref)}}));
            EXPECT_EQ(cluster_key(part, {house, other, part}), c.expected);
        }
    }
    // A part of another class belongs to no building, whatever it names.
    auto parcel = egib("EGDE", "d1", "from_gml", {}, Value::map({{"budynek_ref", Value("B1")}}));
    // The parcel names B1 in a form that works for the parts above, so its class alone is what
    // leaves it without a key.
    EXPECT_EQ(cluster_key(parcel, {house, parcel}), "");
    // Without a context a building keeps its own key and a part has none.
    auto part = block("k1", "B1");
    // A building's key can come from its own lokalnyId, whereas a part's key needs the token map
    // or the building entries of a context, even when its reference is as plain as B1.
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*house), "B1");
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*part), "");
}

TEST_F(building_clusters, a_text_reference_finds_what_its_match_tokens_find) {
    // The identifiers carry leading # signs, a blank and underscores on purpose, so that the
    // stored tokens meet the variants of the hrefs below in as many ways as possible.
    auto first =
        building("B1", {}, Value::map({{"gml_id", Value("#G_x")}, {"idIIP", Value("# spaced")}}));
    auto second = building("b_2", {}, Value::map({{"id_iip", Value("##B1")}}));
    const auto context = dpd::egib_building_cluster_context({first, second});
    const auto& tokens = *context.building_key_by_token;
    for (const char* href : {"B1",
                             "#B1",
                             "##B1",
                             " #B1 ",
                             "# B1",
                             "G_x",
                             "#G_x",
                             "x_B1_y",
                             " x_ B1 _y ",
                             "a_b_2_c",
                             "b_2",
                             "#b_2",
                             "_B1",
                             "B1_",
                             "__",
                             "#",
                             "",
                             " ",
                             "\xc2\xa0"
                             "B1",
                             "N_G_x_v",
                             " spaced",
                             "#x_#B1_y"}) {
        SCOPED_TRACE(href);
        std::string expected;
        // The reference answer, worked out step by step: the match tokens are tried in their
        // order, and the first one the map knows with a non-empty key wins. The direct lookup must
        // give the same key for every href.
        for (const auto& token : dpd::egib_href_match_tokens(Value(href))) {
            const auto it = tokens.find(token);
            if (it != tokens.end() && !it->second.empty()) {
                expected = it->second;
                break;
            }
        }
        auto part = block("k1", href);
        // Sets the attribute to the href exactly as listed, including the empty and blank ones.
        part->gml_attributes.set("budynek_ref", Value(href));
        // Neither the part nor the buildings have points, so when no token matches the answer must
        // be empty and cannot come from geometry.
        EXPECT_EQ(dpd::egib_building_key_for_entity(*part, tokens, *context.building_entries),
                  expected);
    }
}

TEST_F(building_clusters, a_building_without_lokalnyid_joins_only_through_a_token) {
    auto named = building("B1", {}, Value::map({{"gml_id", Value("SHARED")}}));
    // "#SHARED" and "SHARED" give the same token, and that token is the only tie between this
    // building and B1.
    auto twin = building("", {}, Value::map({{"idIIP", Value("#SHARED")}}));
    auto lone = building("", {}, Value::map({{"gml_id", Value("NOBODY")}}));
    const EntityList all = {named, twin, lone};
    const auto context = dpd::egib_building_cluster_context(all);
    // Only B1 becomes an entry: a building without a lokalnyId has no key to offer to others.
    ASSERT_EQ(context.building_entries->size(), 1u);
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*twin, &context), "B1");
    // No other building shares the token NOBODY, so this one has no key, and it is absent from the
    // clusters below instead of forming one under an empty key.
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*lone, &context), "");
    const auto clusters = dpd::egib_building_clusters_by_key(all);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].second, (EntityList{named, twin}));
}

TEST_F(building_clusters, a_shared_token_belongs_to_the_later_building) {
    auto first = building("B1", {}, Value::map({{"gml_id", Value("G")}}));
    auto second = building("B2", {}, Value::map({{"gml_id", Value("#G")}}));
    const auto context = dpd::egib_building_cluster_context({first, second});
    // G and #G are one token, and the map holds one key for each token: the later building
    // overwrites the earlier, B1 first and then B2. Changing the order of the entities therefore
    // changes where the part goes.
    EXPECT_EQ(context.building_key_by_token->at("G"), "B2");
    auto part = block("k1", "G");
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*part, &context), "B2");
    // A building whose own token is held by a later building joins that one.
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*first, &context), "B1");
}

TEST_F(building_clusters, containment_wins_over_a_nearer_earlier_building) {
    // A's corner lies 0.5 from the block; B, later in the list, holds its vertex mean.
    auto near_a = building("A", square(-10.5, 0, 10));
    // Spans -1 to 19 by -5 to 15, so its nearest corner (-1, -5) is about 5.1 from the block, ten
    // times the distance of A.
    auto holder = building("B", square(-1, -5, 20));
    auto part = block("k1", "", square(0, 0, 2));
    // The vertex mean (1, 1) lies inside B. A walk that accepted the first building within reach
    // would answer A.
    EXPECT_EQ(geometric_key(part, {near_a, holder}), "B");
    // Of two buildings that both hold it, the first in the list wins.
    auto inner = building("C", square(-0.5, -0.5, 4));
    // C, from -0.5 to 3.5, also holds (1, 1) and is the tighter fit, but size plays no part:
    // swapping the two in the next line swaps the answer.
    EXPECT_EQ(geometric_key(part, {near_a, holder, inner}), "B");
    EXPECT_EQ(geometric_key(part, {near_a, inner, holder}), "C");
}

TEST_F(building_clusters, proximity_joins_at_fifteen_metres_inclusive) {
    auto house = building("B1", square(0, 0, 10));
    // A millionth of a metre on either side of the limit: x = 25 gives 25 - 10 = 15 and still
    // joins, x = 25.000001 does not. The three vertices all lie at or below y = 0, so containment
    // cannot decide the case.
    const struct {
        const char* note;
        double x;
        const char* expected;
    } cases[] = {
        {"just inside", 24.999999, "B1"},
        {"exactly 15.0", 25.0, "B1"},
        {"just outside", 25.000001, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // The part's nearest vertex (x, 0) lies x - 10 from the corner (10, 0).
        auto part = block("k1", "B9", {{c.x, 0}, {c.x + 1, 0}, {c.x + 1, -1}});
        // The reference B9 in the part plays no role here, because the helper calls the geometric
        // fallback directly.
        EXPECT_EQ(geometric_key(part, {house}), c.expected);
    }
}

TEST_F(building_clusters, the_strictly_nearest_building_wins_and_the_first_on_a_tie) {
    // Corners at x = 0 (A) and x = 10 (B); the part's vertex sits between them.
    auto left = building("A", square(-10, 0, 10));
    auto right = building("B", square(10, 0, 10));
    // The vertex (5, -3) is the square root of 25 + 9, about 5.83, from both (0, 0) and (10, 0).
    // The other two vertices are farther away, so the tie is exact.
    auto tie = block("k1", "", {{5, -3}, {5, -4}, {5, -5}});
    // On equal distance a later building must not replace the one already found, so the order of
    // the list decides; the next line turns it round.
    EXPECT_EQ(geometric_key(tie, {left, right}), "A");
    EXPECT_EQ(geometric_key(tie, {right, left}), "B");
    // A shift of 0.000001 towards B is enough: distances are compared without rounding.
    auto nearer_right = block("k2", "", {{5.000001, -3}, {5.000001, -4}, {5.000001, -5}});
    EXPECT_EQ(geometric_key(nearer_right, {left, right}), "B");
    // A part without points finds no building.
    EXPECT_EQ(geometric_key(block("k3", ""), {left, right}), "");
}

TEST_F(building_clusters, min_vertex_distance_compares_vertices_of_opened_rings) {
    // An empty vertex list gives no distance at all, instead of zero or some large number a caller
    // could mistake for a measured one.
    EXPECT_FALSE(dpd::min_vertex_distance({}, {{0, 0}}).has_value());
    EXPECT_FALSE(dpd::min_vertex_distance({{0, 0}}, {}).has_value());
    EXPECT_DOUBLE_EQ(*dpd::min_vertex_distance({{0, 0}}, {{3, 4}}), 5.0);
    // The midpoint of an edge is never compared.
    EXPECT_DOUBLE_EQ(*dpd::min_vertex_distance({{5, 1}}, {{0, 0}, {10, 0}}), std::hypot(5.0, 1.0));
    // A last vertex within 0.001 of the first is the closing one and is dropped.
    EXPECT_DOUBLE_EQ(*dpd::min_vertex_distance({{0, 0}, {0.0005, 3}, {0.0005, 0}}, {{0.0005, 0.5}}),
                     std::hypot(0.0005, 0.5));
    // Here the last vertex is 0.002 from the first, beyond the 0.001 limit, so it stays and lies
    // straight below the other point: exactly 0.5. In the case above the vertex is dropped, and
    // the distance is measured from (0, 0) instead.
    EXPECT_DOUBLE_EQ(*dpd::min_vertex_distance({{0, 0}, {0, 3}, {0.002, 0}}, {{0.002, 0.5}}), 0.5);
}

TEST_F(building_clusters, decorations_and_texts_never_enter_a_cluster) {
    auto decoration = building("D1", square(0, 0, 10));
    decoration->is_decoration = true;
    auto text = building("T1", square(0, 0, 10));
    text->entity_type = "TEXT";
    auto mtext = block("k1", "B1");
    // This one names B1, which is in the drawing, so the entity type alone keeps it out of the
    // cluster. The decoration and the text are checked the same way, on entities that would
    // otherwise count as buildings.
    mtext->entity_type = "MTEXT";
    auto house = building("B1");
    const EntityList all = {decoration, text, mtext, house};
    const auto context = dpd::egib_building_cluster_context(all);
    ASSERT_EQ(context.building_entries->size(), 1u);
    EXPECT_EQ(context.building_entries->items()[0].key, "B1");
    const auto clusters = dpd::egib_building_clusters_by_key(all);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].second, (EntityList{house}));
}

TEST_F(building_clusters, clusters_keep_entity_order_and_a_given_context_is_used) {
    auto b2 = building("B2", square(100, 0, 10));
    auto k1 = block("k1", "B1");
    auto b1 = building("B1", square(0, 0, 10));
    // No reference, but its vertex mean (102, 2) lies inside B2, so this block joins by geometry
    // while k1 joins by reference.
    auto k2 = block("k2", "", square(101, 1, 2));
    auto lone = block("k3", "B9");
    const EntityList all = {b2, k1, b1, k2, lone};
    const auto clusters = dpd::egib_building_clusters_by_key(all);
    ASSERT_EQ(clusters.size(), 2u);
    // Clusters appear in the order of their first member in the drawing, and members keep the
    // drawing order too: k1 stands before its building B1. The block k3 names an unknown building
    // and has no points, so it is in no cluster.
    EXPECT_EQ(clusters[0].first, "B2");
    EXPECT_EQ(clusters[0].second, (EntityList{b2, k2}));
    EXPECT_EQ(clusters[1].first, "B1");
    EXPECT_EQ(clusters[1].second, (EntityList{k1, b1}));

    // Its optional fields are unset, so the grouping works out its own entries and tokens from the
    // entities and finds the same two clusters.
    const dpd::BuildingClusterContext empty_map;
    EXPECT_EQ(dpd::egib_building_clusters_by_key(all, &empty_map).size(), 2u);
    dpd::BuildingClusterContext empty_entries;
    // Set but empty fields are taken as the answer and not worked out again: no part can find a
    // building, and the two buildings remain alone under their own lokalnyId.
    empty_entries.building_entries = dpd::BuildingEntries();
    empty_entries.building_key_by_token = dpd::TokenKeyMap();
    const auto own = dpd::egib_building_clusters_by_key(all, &empty_entries);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].second, (EntityList{b2}));
    EXPECT_EQ(own[1].second, (EntityList{b1}));
}

TEST_F(building_clusters, envelope_grid_agrees_with_the_plain_walk) {
    // A fixed seed, so that a failure can be repeated with the same outlines.
    std::mt19937 random(20261227);
    std::uniform_real_distribution<double> place(0.0, 600.0);
    std::uniform_real_distribution<double> size(1.0, 25.0);
    EntityList buildings;
    for (int i = 0; i < 300; ++i) {
        // Each number is drawn in its own statement, which fixes the order of the draws; inside
        // one call's arguments that order would be up to the compiler.
        const double x = place(random);
        const double y = place(random);
        const double w = size(random);
        const double h = size(random);
        buildings.push_back(
            building("b" + std::to_string(i), {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}));
    }
    // A building spread over the whole area, one without points and one duplicate outline.
    buildings.push_back(building("huge", square(-50, -50, 700)));
    buildings.push_back(building("empty"));
    // Ties with b7 at every distance and for every point inside, so both ways must settle on the
    // earlier of the two.
    buildings.push_back(building("dup", buildings[7]->points));
    const auto context = dpd::egib_building_cluster_context(buildings);
    // Without the grid the loop would compare the plain walk with itself.
    ASSERT_TRUE(context.building_entries->uses_geometry_grid());
    // Reaches 30 beyond the huge building on each side, so some parts lie inside an outline, some
    // can join only by a near vertex and some find nothing.
    std::uniform_real_distribution<double> part_place(-80.0, 680.0);
    std::size_t answered = 0;
    for (int i = 0; i < 1500; ++i) {
        const double x = part_place(random);
        const double y = part_place(random);
        const double w = size(random) / 4;
        auto part = block("p" + std::to_string(i), "", {{x, y}, {x + w, y}, {x + w, y + w}});
        const std::string walked =
            dpd::infer_egib_building_key_by_scan(*part, context.building_entries->items());
        EXPECT_EQ(dpd::infer_egib_building_key_by_geometry(*part, *context.building_entries),
                  walked);
        answered += walked.empty() ? 0 : 1;
    }
    // Two empty answers also agree. This makes sure that a fair number of the 1500 parts did find
    // a building.
    EXPECT_GT(answered, 100u);
}
