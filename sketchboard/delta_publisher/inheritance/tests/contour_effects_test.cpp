// Contours in force, the areas changed contours affect, the parcels they
// affect with their choice list and promotion, supporting contours, and the
// rounding of land-use rows to the registered area.

#include <string>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Builds small parcels, land-use contours and class contours from rectangles in metres and checks
// how contour edits reach the parcels under them. One chain runs from picking the copy of a
// contour in force, through the area an edited contour affects, to the parcels offered for export,
// their selection and their promotion to modified. Supporting contours and the rounding of
// land-use rows are checked on their own inputs. Entities are passed by pointer, so a test can
// change one between two calls and the next call sees the change. Expected areas follow from the
// rectangle sides, which makes the limits around 0.5 m² easy to trace.
class contour_effects : public ModuleTest {};

// The id serves both as local id and as identyfikator_dzialki. The default status from_gml makes
// the parcel an untouched register copy, which the promotion test relies on.
EntityPtr parcel(const std::string& id, PointList points, const std::string& status = "from_gml") {
    return egib("EGDE", id, status, std::move(points),
                Value::map({{"identyfikator_dzialki", Value(id)}}));
}

// The default status here is new, unlike in parcel(), so a contour built without a status counts
// as a change.
EntityPtr land_use(const std::string& id, const std::string& ofu, PointList points,
                   const std::string& status = "new") {
    return egib("EGUG", id, status, std::move(points), Value::map({{"ofu", Value(ofu)}}));
}

// Returns its argument. The call's parentheses keep the commas of a braced list from splitting the
// arguments of EXPECT_EQ.
std::vector<std::string> texts(const std::vector<std::string>& values) { return values; }

} // namespace

TEST_F(contour_effects, the_contour_in_force_is_the_edited_or_preferred_copy) {
    auto source = land_use("u1", "R", rect_xy(0, 0, 10, 10), "from_gml");
    auto edited = land_use("u1", "R", rect_xy(0, 0, 11, 10), "modified");
    auto other_source = land_use("u1", "R", rect_xy(0, 0, 12, 10), "from_gml");
    auto klasa = egib("EGKK", "k1", "from_gml", rect_xy(0, 0, 5, 5));
    auto gone = land_use("u2", "R", rect_xy(0, 0, 5, 5), "deleted");
    auto anon1 = land_use("", "R", rect_xy(0, 0, 1, 1), "from_gml");
    auto anon2 = land_use("", "R", rect_xy(0, 0, 2, 2), "from_gml");
    auto sets = dpd::active_egib_contours({source, klasa, edited, gone, anon1, anon2});
    // u1 counts once for its two copies, the deleted u2 drops out, and the two contours with an
    // empty id are not merged with each other: 1 + 2 = 3.
    ASSERT_EQ(sets.uzytki.size(), 3u);
    // The edited copy takes the first place, where the source copy of u1 stood in the input,
    // although it comes later in the list.
    EXPECT_EQ(sets.uzytki[0].entity, edited);
    EXPECT_EQ(sets.klasy.size(), 1u);
    // A preferred source copy (10) loses to an edited one (20); equal priorities: the later wins.
    sets = dpd::active_egib_contours({source, edited}, {source});
    EXPECT_EQ(sets.uzytki[0].entity, edited);
    sets = dpd::active_egib_contours({source, other_source});
    EXPECT_EQ(sets.uzytki[0].entity, other_source);
    // An edited copy without a polygon leaves the source copy in force.
    edited->points = {{0, 0}, {1, 1}};
    // The pointer is the same as before, now with two vertices. Two points enclose no area, so the
    // edited copy cannot win despite its higher priority.
    sets = dpd::active_egib_contours({source, edited});
    EXPECT_EQ(sets.uzytki[0].entity, source);
}

TEST_F(contour_effects, a_modified_contour_affects_its_changed_part_or_both_outlines) {
    auto moved = land_use("u1", "R", rect_xy(0, 0, 12, 10), "modified");
    moved->gml_original_points = rect_xy(0, 0, 10, 10);
    // The originals differ from the current attributes only by label_position. That key must not
    // count as a change of content, or the whole contour would be affected instead of the moved
    // strip.
    moved->gml_original_attributes =
        Value::map({{"ofu", Value("R")}, {"label_position", Value::list()}});
    auto effects = dpd::changed_egib_contour_effects({moved});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_FALSE(effects[0].whole_area);
    // Only the difference of the outlines counts: 12 × 10 − 10 × 10 = 20 m².
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(effects[0].polygons[0].get()), 20.0);

    // The land use now goes from B to R. A change of content touches the whole contour, so the
    // result covers old and new outline together.
    moved->gml_original_attributes = Value::map({{"ofu", Value("B")}});
    effects = dpd::changed_egib_contour_effects({moved});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].whole_area);
    // The old outline lies inside the new one, so both together measure 12 × 10 = 120 m².
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(effects[0].polygons[0].get()), 120.0);

    // The status modified alone is not enough: without a difference from the original there is no
    // effect.
    auto same = land_use("u2", "R", rect_xy(0, 0, 10, 10), "modified");
    EXPECT_TRUE(dpd::changed_egib_contour_effects({same}).empty());
    auto deleted = land_use("u3", "R", rect_xy(50, 50, 60, 60), "deleted");
    auto added = land_use("u4", "R", rect_xy(70, 70, 71, 71));
    auto unchanged = land_use("u5", "R", rect_xy(0, 0, 1, 1), "from_gml");
    effects = dpd::changed_egib_contour_effects({deleted, unchanged, added});
    // The deleted and the new contour count and the from_gml one does not. The effects keep the
    // input order, so the deleted one is first.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].entity, deleted);
    EXPECT_TRUE(effects[1].whole_area);
}

namespace {

/// The parcel (0,0)-(10,10) and new contours that reach into it across its
/// right edge by `depth` metres over one metre of height each.
EntityList scene(std::initializer_list<double> depths, EntityPtr* subject = nullptr) {
    auto target = parcel("7", rect_xy(0, 0, 10, 10));
    // Lies about 90 m from the contours and acts as a control: a record for it would mean that
    // parcels are picked without an overlap.
    auto far = parcel("8", rect_xy(100, 0, 110, 10));
    EntityList entities = {target, far};
    double y = 0.0;
    int n = 0;
    for (const double depth : depths) {
        // The right side stays at x = 11, so a contour reaches 1 m outside the parcel whatever its
        // depth. The number gives it its own id and land use, which lets the tests tell the
        // contours apart by label.
        entities.push_back(land_use("c" + std::to_string(n), "R" + std::to_string(n),
                                    rect_xy(10 - depth, y, 11, y + 1)));
        // A step of 2 m for contours 1 m high leaves a gap, so their overlaps add up without being
        // counted twice. The parcel is 10 m high, so at most five contours fit beside it.
        y += 2.0;
        ++n;
    }
    if (subject != nullptr) {
        *subject = target;
    }
    return entities;
}

} // namespace

TEST_F(contour_effects, a_parcel_is_offered_above_half_a_square_metre_in_total) {
    // 0.3 + 0.3: offered, naming both contours (none exceeds 0.5 alone).
    auto records = dpd::contour_affected_egib_parcels(scene({0.3, 0.3}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, "7|2024-01-01T10:00:00");
    EXPECT_EQ(records[0].kontury,
              texts({"EGB_KonturUzytkuGruntowego R0", "EGB_KonturUzytkuGruntowego R1"}));
    // Compared with a tolerance, since 10 − 0.3 has no exact binary form and the measured area
    // carries rounding noise.
    EXPECT_NEAR(records[0].overlap_m2, 0.6, 1e-9);
    // 0.4 + 0.6: only the second is named; the total is 1.0.
    records = dpd::contour_affected_egib_parcels(scene({0.4, 0.6}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kontury, texts({"EGB_KonturUzytkuGruntowego R1"}));
    EXPECT_NEAR(records[0].overlap_m2, 1.0, 1e-9);
    // Exactly 0.5 in total, or nothing at all: not offered (nor the far parcel, ever).
    EXPECT_TRUE(dpd::contour_affected_egib_parcels(scene({0.5})).empty());
    // 0.25 and 0.5 are exact in binary, so these totals meet the limit exactly and show that the
    // comparison is strict.
    EXPECT_TRUE(dpd::contour_affected_egib_parcels(scene({0.25, 0.25})).empty());
    records = dpd::contour_affected_egib_parcels(scene({0.5001}));
    ASSERT_EQ(records.size(), 1u);
    // One ten-thousandth above the limit is enough, and the contour is then named by its own
    // overlap.
    EXPECT_EQ(records[0].kontury, texts({"EGB_KonturUzytkuGruntowego R0"}));
    EXPECT_TRUE(dpd::contour_affected_egib_parcels(scene({})).empty());
}

TEST_F(contour_effects, the_choice_list_selection_and_promotion) {
    EntityPtr target;
    const EntityList entities = scene({0.3, 0.3}, &target);
    const auto rows = dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities);
    ASSERT_EQ(rows.size(), 1u);
    // The keys are compared as a sequence that is not alphabetical, so their order is part of the
    // result.
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "id_dzialki", "label", "detail", "kontury",
                                        "overlap_m2"}));
    EXPECT_EQ(rows[0]["id_dzialki"], Value("7"));

    // The second key is empty and must select nothing, alone or beside a valid one.
    const Value keys = Value::list({Value("7|2024-01-01T10:00:00"), Value("")});
    const auto selected = dpd::selected_contour_affected_egib_parcels(entities, keys);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], target);
    EXPECT_TRUE(
        dpd::selected_contour_affected_egib_parcels(entities, Value::list({Value("")})).empty());

    // An empty map stands for a parcel whose originals were not recorded yet, so the check below
    // shows that promotion fills them.
    target->gml_original_attributes = Value::map();
    const Value before = target->gml_attributes;
    const auto promoted = dpd::promote_contour_affected_egib_parcels_for_export(entities, keys);
    ASSERT_EQ(promoted.size(), 1u);
    EXPECT_EQ(target->gml_status, "modified");
    // The originals must hold the state from before the promotion. Here they equal the current
    // attributes, because promotion changes the status and not the content.
    EXPECT_EQ(target->gml_original_attributes, before);
    EXPECT_EQ(target->gml_attributes, before);
    // A second call with the same keys promotes nothing, so repeating it cannot overwrite the
    // recorded originals.
    EXPECT_TRUE(dpd::promote_contour_affected_egib_parcels_for_export(entities, keys).empty());
}

TEST_F(contour_effects, contour_labels) {
    auto by_ofu = land_use("u", "R", rect_xy(0, 0, 1, 1));
    EXPECT_EQ(dpd::contour_display_label(*by_ofu), "EGB_KonturUzytkuGruntowego R");
    auto klasa = egib("EGKK", "k1", "new", rect_xy(0, 0, 1, 1),
                      Value::map({{"oznaczenie", Value("RIIIa")}}));
    EXPECT_EQ(dpd::contour_display_label(*klasa), "EGB_KonturKlasyfikacyjny RIIIa");
    auto bare = egib("EGKK", "k2", "new", rect_xy(0, 0, 1, 1));
    // Without a designation the label falls back to the local id.
    EXPECT_EQ(dpd::contour_display_label(*bare), "EGB_KonturKlasyfikacyjny k2");
    auto unknown = egib("XXXX", "", "new");
    // An unknown class code stands for itself, and with no id nothing follows it, not even a
    // space.
    EXPECT_EQ(dpd::contour_display_label(*unknown), "XXXX");
    auto original_only = egib("EGUG", "u9", "new", rect_xy(0, 0, 1, 1));
    // With the current attributes empty the label comes from the original ones, where the key is
    // found in upper case too.
    original_only->gml_attributes = Value::map();
    original_only->gml_original_attributes = Value::map({{"OFU", Value("Ls")}});
    EXPECT_EQ(dpd::contour_display_label(*original_only), "EGB_KonturUzytkuGruntowego Ls");
}

TEST_F(contour_effects, the_contour_list_both_with_and_without_the_geometry_library) {
    const EntityList entities = scene({0.4, 0.6});
    EXPECT_EQ(dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities).size(), 1u);
    // The guard works until the end of the scope and needs a name: an unnamed temporary would be
    // destroyed before the next line. The call above gives one row for the same entities, so the
    // empty result comes from the guard alone.
    const kal::geom::ScopedForceUnavailable off;
    EXPECT_TRUE(dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities).empty());
}

TEST_F(contour_effects, supporting_contours_overlap_one_parcel_by_more_than_the_minimum) {
    auto a = parcel("a", rect_xy(0, 0, 10, 10));
    auto b = parcel("b", rect_xy(0, 20, 10, 30));
    // Covers 0.5 × 1 = 0.5 m² of parcel a, exactly the minimum, and is left out. The next one
    // covers 0.6 m² and is taken.
    auto exactly = land_use("u1", "R", rect_xy(9.5, 0, 11, 1), "from_gml");
    auto enough = land_use("u2", "R", rect_xy(9.4, 2, 11, 3), "from_gml");
    auto split = land_use("u3", "R", {{9.7, 9}, {11, 9}, {11, 21}, {9.7, 21}},
                          "from_gml"); // 0.3 in a and 0.3 in b
    auto edited = land_use("u4", "R", rect_xy(0, 4, 5, 6), "modified");
    auto klasa = egib("EGKK", "k1", "from_gml", rect_xy(0, 0, 3, 3));
    const EntityList all = {a, b, exactly, klasa, enough, split, edited};
    const auto added = dpd::egib_supporting_contours_for_parcels(all, {a, b});
    // u2, u4 and k1 pass. u3 has 0.6 m² in total but 0.3 m² in each parcel, and overlaps of
    // different parcels are not added up.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0]->gml_local_id, "u2");
    EXPECT_EQ(added[0]->gml_status, "supporting");
    // A register contour is returned as a copy with the status supporting, so the caller's entity
    // keeps from_gml. The edited contour below is returned itself, since it is exported as a
    // change anyway.
    EXPECT_NE(added[0], enough);
    EXPECT_EQ(added[1], edited);
    // The class contour comes last although it precedes u2 in the input: land uses are listed
    // before classes.
    EXPECT_EQ(added[2]->gml_local_id, "k1");
    EXPECT_EQ(enough->gml_status, "from_gml");
    // With no minimum any overlap counts; a held contour blocks its key unless deleted.
    EXPECT_EQ(dpd::egib_supporting_contours_for_parcels(all, {a, b}, nullptr, 0.0).size(), 5u);
    // A different object with a different outline but the id of u2. Blocking goes by key, not by
    // pointer or shape, so 3 − 1 = 2 contours remain.
    auto held = land_use("u2", "R", rect_xy(0, 0, 1, 1), "from_gml");
    const EntityList included = {held};
    EXPECT_EQ(dpd::egib_supporting_contours_for_parcels(all, {a, b}, &included).size(), 2u);
    // `included` holds the same pointer, so the next call sees the new status and u2 is added
    // again.
    held->gml_status = "deleted";
    EXPECT_EQ(dpd::egib_supporting_contours_for_parcels(all, {a, b}, &included).size(), 3u);
    EXPECT_TRUE(dpd::egib_supporting_contours_for_parcels(all, {}).empty());
}

TEST_F(contour_effects, land_use_rows_round_to_the_target_by_largest_remainder) {
    // The share of a row travels in the helper key _area_ha, as a number or as text with a decimal
    // comma.
    const auto row = [](const char* ofu, const char* ozu, const char* ozk, Value area) {
        return Value::map({{"ofu", Value(ofu)},
                           {"ozu", Value(ozu)},
                           {"ozk", Value(ozk)},
                           {"_area_ha", std::move(area)}});
    };
    const auto areas = [](const std::vector<Value>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) {
            out.push_back(r["powierzchnia"].as_str());
        }
        return out;
    };
    const std::vector<Value> three = {row("R", "R", "IIIa", Value(0.3)),
                                      row("R", "R", "IVa", Value("0,3")),
                                      row("B", "", "", Value(0.4))};
    // One unit is 0.0001 ha, so the target is 1001 units. The shares are 300.3, 300.3 and 400.4;
    // the whole parts add up to 1000, and the missing unit goes to the largest remainder, 0.4,
    // which gives 401.
    EXPECT_EQ(areas(dpd::round_klasouzytki_to_target(three, 0.1001)),
              texts({"0.03", "0.03", "0.0401"}));
    const auto rounded = dpd::round_klasouzytki_to_target(three, 0.1001);
    // Empty ozu and ozk and the helper key _area_ha do not reach the result.
    EXPECT_EQ(rounded[2].as_map().keys(), (std::vector<std::string>{"ofu", "powierzchnia"}));
    // A tie goes to the later row.
    EXPECT_EQ(areas(dpd::round_klasouzytki_to_target(
                  {row("R", "", "", Value(0.5)), row("B", "", "", Value(0.5))}, 0.0003)),
              texts({"0.0001", "0.0002"}));
    // The target is a single unit. The first row's share is about 0.0004 of it and the second's
    // about 0.9996, so the second gets the unit and the first, left with zero, is dropped.
    EXPECT_EQ(areas(dpd::round_klasouzytki_to_target(
                  {row("R", "", "", Value(0.0004)), row("B", "", "", Value(1.0))}, 0.0001)),
              texts({"0.0001"}));
    // Half a unit rounds to even.
    EXPECT_TRUE(dpd::round_klasouzytki_to_target(three, 0.00005).empty());
    EXPECT_TRUE(dpd::round_klasouzytki_to_target(three, 0.00004).empty());
    // 3.5 units go up to the even 4, while 1234.5 units below go down to the even 1234.
    EXPECT_EQ(areas(dpd::round_klasouzytki_to_target({row("R", "", "", Value(1.0))}, 0.00035)),
              texts({"0.0004"}));
    EXPECT_EQ(areas(dpd::round_klasouzytki_to_target({row("R", "", "", Value(1.0))}, 0.12345)),
              texts({"0.1234"}));
    // A zero and an unreadable area both weigh nothing, so there is nothing to share the target by
    // and no row comes back.
    EXPECT_TRUE(dpd::round_klasouzytki_to_target(
                    {row("R", "", "", Value(0)), row("B", "", "", Value("x"))}, 1.0)
                    .empty());
    EXPECT_TRUE(dpd::round_klasouzytki_to_target(three, 0.0).empty());
}
