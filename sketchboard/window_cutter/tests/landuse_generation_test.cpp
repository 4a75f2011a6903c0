/*
 * Drives generate_klasouzytki over small drawings of rectangular parcels and contours, and checks
 * the new labels, the counters and the two removal lists it reports. Many tests put the same label
 * entities into kept_entities and into a LabelCollisionIndex before the run, then read the index
 * afterwards, because the generator changes that index as it removes, restores and places labels.
 * Entities are shared through EntityPtr, so the expectations mostly compare identity rather than
 * content. Rectangle sizes are chosen against the space one character needs at a given text
 * height, so changing that footprint means recomputing the parcel sizes.
 */
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_generation.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using testing::box_outline;
using testing::label;

class landuse_generation : public testing::ModuleTest {
protected:
    // The base set-up runs first and the map ratio is registered after it, so both are in place
    // before each test body starts.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::map_ratio::register_standin();
    }
};

// A square of 1000 by 1000 around the origin, parsed on first use and then shared by reference.
// The parcels used here and the contour of -200 to 200 lie well inside it, so clipping to the
// sheet takes nothing away from a group in these tests.
const kal::geom::Geometry& sheet() {
    static const kal::geom::Geometry extent =
        kal::geom::from_wkt("POLYGON((-500 -500,500 -500,500 500,-500 500,-500 -500))");
    return extent;
}

// Builds the ring as WKT and repeats the first corner at the end, as a closed ring requires.
// std::to_string writes six decimals, so 10 becomes "10.000000" and anything finer than a
// millionth is lost.
kal::geom::Geometry box(double x0, double y0, double x1, double y1) {
    return kal::geom::from_wkt("POLYGON((" + std::to_string(x0) + " " + std::to_string(y0) + "," +
                               std::to_string(x1) + " " + std::to_string(y0) + "," +
                               std::to_string(x1) + " " + std::to_string(y1) + "," +
                               std::to_string(x0) + " " + std::to_string(y1) + "," +
                               std::to_string(x0) + " " + std::to_string(y0) + "))");
}

/// A parcel with one land-use row of the given land use.
EntityPtr parcel(const std::string& id, double x0, double y0, double x1, double y1,
                 const std::string& ofu = "B") {
    return box_outline("EGDE", id, x0, y0, x1, y1,
                       Value::map({{"klasouzytki", Value::list({Value::map({{"OFU", ofu}})})}}));
}

/// A land-use contour over the whole test area.
EntityPtr landuse_contour(const std::string& id = "U1", const std::string& ofu = "B") {
    return box_outline("EGUG", id, -200, -200, 200, 200, Value::map({{"OFU", ofu}}));
}

// Reduces a list to raw pointers, so that a comparison asks for the very same entities in the same
// order and not for equal content. The pointers own nothing and are good only while the list or
// another EntityPtr keeps the entities alive.
std::vector<const Entity*> identities(const LabelList& labels) {
    std::vector<const Entity*> out;
    for (const EntityPtr& e : labels)
        out.push_back(e.get());
    return out;
}

// Counts how often an entity stands in the index as an owner. 0 means it was taken out or never
// added, 1 is the normal state, and 2 would show that a label was added again without its old
// footprint being removed.
std::size_t footprints_of(const LabelCollisionIndex& index, const EntityPtr& owner) {
    return static_cast<std::size_t>(
        std::count(index.owners().begin(), index.owners().end(), owner));
}

std::int64_t stat(const KlasouzytkiGenerationResult& report, const char* name) {
    return report.stats.at(name).as_int();
}

// Takes the options by value, so switching the report on does not alter the caller's copy. The
// pointers inside them still refer to the caller's index and areas, which must outlive the call.
KlasouzytkiGenerationResult generate(const std::vector<EntityPtr>& entities,
                                     KlasouzytkiGenerationOptions options) {
    options.return_report = true;
    return generate_klasouzytki(entities, sheet(), options);
}

// --- modes ------------------------------------------------------------------------------

TEST_F(landuse_generation, modes_are_trimmed_and_lower_cased) {
    struct Case {
        std::optional<std::string> mode;
        std::string normalized;
    };
    // A missing mode and an empty one both fall back to "replace". The other rows mix case with
    // surrounding blanks and a tab, so " RePlace\t" must come out as "replace".
    const Case cases[] = {
        {std::nullopt, "replace"},           {"", "replace"}, {"replace", "replace"},
        {" RePlace\t", "replace"},           {"OFF", "off"},  {"preserve_fill", "preserve_fill"},
        {" Preserve_Fill ", "preserve_fill"}};
    for (const Case& c : cases)
        EXPECT_EQ(normalize_klasouzytki_mode(c.mode), c.normalized) << c.normalized;
}

TEST_F(landuse_generation, unknown_mode_is_refused_with_the_mode_as_given) {
    // "preserve" checks that the beginning of a known mode is not enough, and "replace fill" that
    // a blank inside the text is not trimmed away. " Bogus " must appear in the message with its
    // blanks, so the message has to be built from the input and not from the normalised form.
    for (const std::string mode : {"bogus", " Bogus ", "preserve", "replace fill"}) {
        LabelCollisionIndex index;
        try {
            generate({parcel("P1", 0, 0, 10, 10), landuse_contour()},
                     {.collision_index = &index, .mode = mode});
            // Without this line a run that throws nothing would pass, since the expectation on the
            // message sits in the catch block.
            ADD_FAILURE() << "no error for " << mode;
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Nieznany tryb klasouzytkow: " + mode);
        }
        // The mode has to be refused before any placement, so the caller's index is still empty
        // after the error.
        EXPECT_TRUE(index.footprints().empty());
    }
}

TEST_F(landuse_generation, off_returns_at_once_without_touching_the_index) {
    // In another mode this label would be reported as stale, because its text matches no group.
    // With "off" it must stay out of the lists and keep its footprint.
    EntityPtr stale = label("EGKL", "X", 1, 1);
    LabelCollisionIndex index;
    index.add_from_entities({stale});
    bool polled = false;
    for (const std::string mode : {"off", " OFF "}) {
        // The callback records that it was asked and also answers true, so a single poll would
        // both set the flag and cancel the run.
        const KlasouzytkiGenerationResult report =
            generate({parcel("P1", 0, 0, 10, 10), landuse_contour()},
                     {.collision_index = &index,
                      .kept_entities = {stale},
                      .mode = mode,
                      .is_cancelled = [&polled] { return polled = true; }});
        EXPECT_TRUE(report.labels.empty() && report.stale_labels_to_remove.empty() &&
                    report.source_labels_to_remove.empty());
        // The size is asserted first because the loop below would pass without checking anything
        // if the counters were left out.
        ASSERT_EQ(report.stats.size(), 7u);
        for (const auto& [name, value] : report.stats)
            EXPECT_EQ(value.as_int(), 0) << name;
    }
    EXPECT_FALSE(polled);
    EXPECT_EQ(footprints_of(index, stale), 1u);
}

TEST_F(landuse_generation, stats_hold_the_seven_counters_in_order) {
    const std::vector<std::string> expected(std::begin(KLASOUZYTKI_STAT_NAMES),
                                            std::end(KLASOUZYTKI_STAT_NAMES));
    // The names are written out once, so a renamed or reordered entry in KLASOUZYTKI_STAT_NAMES
    // fails here. The loop below compares with the constant itself and could not notice such a
    // change.
    ASSERT_EQ(expected, (std::vector<std::string>{"groups_total", "generated", "adaptive_scaled",
                                                  "reused_existing", "partial_existing", "unplaced",
                                                  "source_labels_removed"}));
    for (const std::string mode : {"off", "replace", "preserve_fill"}) {
        const KlasouzytkiGenerationResult report =
            generate({parcel("P1", 0, 0, 10, 10), landuse_contour()}, {.mode = mode});
        EXPECT_EQ(report.stats.keys(), expected) << mode;
    }
}

TEST_F(landuse_generation, without_the_report_only_the_labels_come_back) {
    EntityPtr stale = label("EGKL", "X", 50, 50);
    // Calls the generator directly, because the generate helper would switch the report on. The
    // kept label belongs to no group, so a report would list it as stale; the empty list therefore
    // shows the effect of the option and not a lack of stale labels.
    const KlasouzytkiGenerationResult labels_only = generate_klasouzytki(
        {parcel("P1", 0, 0, 10, 10), landuse_contour()}, sheet(), {.kept_entities = {stale}});
    EXPECT_EQ(labels_only.labels.size(), 1u);
    EXPECT_TRUE(labels_only.stale_labels_to_remove.empty());
    EXPECT_TRUE(labels_only.stats.empty());
}

// --- the new label ------------------------------------------------------------------------

TEST_F(landuse_generation, new_label_fields_and_metadata) {
    LabelCollisionIndex index;
    // The colour is looked up under the contour code "EGUG", although the label that receives it
    // carries the code "EGKL".
    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 10, 10), landuse_contour()},
                 {.collision_index = &index, .label_colors_by_code = Value::map({{"EGUG", 41}})});
    // Fatal on purpose: front() on an empty list is undefined behaviour, so the test must stop
    // here if no label was made.
    ASSERT_EQ(report.labels.size(), 1u);
    const EntityPtr& made = report.labels.front();
    EXPECT_EQ(made->entity_type, "TEXT");
    EXPECT_EQ(made->layer, "EGIB_KLASOUZYTKI");
    EXPECT_EQ(made->gml_code, "EGKL");
    EXPECT_EQ(made->color, 41);
    EXPECT_EQ(made->text_content, "B");
    EXPECT_DOUBLE_EQ(made->text_height, 1.0);
    EXPECT_EQ(made->text_rotation, 0.0);
    ASSERT_EQ(made->points.size(), 1u);
    // The label's point alone does not show that the text fits. The whole footprint at height 1.0
    // is rebuilt from that point and must lie within the parcel.
    EXPECT_TRUE(
        box(0, 0, 10, 10)
            .covers(label_footprint(made->points[0].first, made->points[0].second, "B", 1.0)));

    // The metadata identifies the group for a later run. The drawing has no soil-class contour and
    // the row has no soil values, so those three parts of the key are present as empty strings and
    // not left out.
    const Value expected =
        Value::map({{"_clip_generated", true},
                    {"_clip_generator_version", "clip-kl-v2"},
                    {"_clip_klasouzytek_key", Value::map({{"parcel_local_id", "P1"},
                                                          {"egug_local_id", "U1"},
                                                          {"egkk_local_id", ""},
                                                          {"ofu", "B"},
                                                          {"ozu", ""},
                                                          {"ozk", ""}})},
                    {"_clip_source_parcel_local_ids", Value::list({"P1"})},
                    {"_clip_text_scale", 1.0}});
    EXPECT_EQ(made->gml_attributes, expected);
    // The order of the names is checked on its own, so it is pinned even if comparing two maps
    // should ignore it.
    EXPECT_EQ(made->gml_attributes.as_map().keys(), expected.as_map().keys());
    // These two checks pin the stored kinds, since equal values need not mean equal types: the
    // flag must be a boolean and the scale a floating-point number even when it is a whole 1.0.
    EXPECT_TRUE(made->gml_attributes.as_map().at("_clip_generated").is_bool());
    EXPECT_TRUE(made->gml_attributes.as_map().at("_clip_text_scale").is_float());

    // The new label stands in the index under its own entity.
    ASSERT_EQ(index.owners().size(), 1u);
    EXPECT_EQ(index.owners().front(), made);
    EXPECT_EQ(stat(report, "groups_total"), 1);
    EXPECT_EQ(stat(report, "generated"), 1);
}

TEST_F(landuse_generation, default_colour_is_94) {
    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 10, 10), landuse_contour()}, {});
    ASSERT_EQ(report.labels.size(), 1u);
    EXPECT_EQ(report.labels.front()->color, 94);
}

// The ids sort as text, which puts "101" before "12" and "12" before "3". The scale is the used
// height divided by the full height, rounded to six decimals: 0.7 / 0.9 = 0.7777... becomes
// 0.777778. A full height of zero cannot be divided by and gives 1.0, whatever the used height is.
TEST_F(landuse_generation, metadata_sorts_parcel_ids_as_text_and_rounds_the_scale) {
    KlasouzytekGroup group{.key = {"12", "U", "", "B", "", ""}, .text = "B"};
    group.parcel_local_ids = {"12", "3", "101"};
    const kal::ValueMap metadata = klasouzytek_label_metadata(group, 0.7, 0.9);
    EXPECT_EQ(metadata.at("_clip_source_parcel_local_ids"), Value::list({"101", "12", "3"}));
    EXPECT_EQ(metadata.at("_clip_text_scale"), Value(0.777778));
    EXPECT_EQ(klasouzytek_label_metadata(group, 0.8, 1.0).at("_clip_text_scale"), Value(0.8));
    EXPECT_EQ(klasouzytek_label_metadata(group, 0.0, 0.0).at("_clip_text_scale"), Value(1.0));
    EXPECT_EQ(klasouzytek_label_metadata(group, 1.0, 0.0).at("_clip_text_scale"), Value(1.0));
}

// --- existing land-use labels -----------------------------------------------------------------

TEST_F(landuse_generation, a_second_run_reuses_the_label_found_by_its_key) {
    const std::vector<EntityPtr> drawing = {parcel("P1", 0, 0, 10, 10), landuse_contour()};
    const KlasouzytkiGenerationResult first = generate(drawing, {});
    ASSERT_EQ(first.labels.size(), 1u);
    // Taken from the first report, so it carries the generator's own key in its attributes. The
    // second run gets it twice, as a kept entity that can be matched to a group and as a footprint
    // in the index.
    const EntityPtr previous = first.labels.front();
    previous->text_content = " b "; // the key and a normalised text find it again

    LabelCollisionIndex index;
    index.add_from_entities({previous});
    const KlasouzytkiGenerationResult second =
        generate(drawing, {.collision_index = &index, .kept_entities = {previous}});
    EXPECT_TRUE(second.labels.empty());
    EXPECT_TRUE(second.stale_labels_to_remove.empty());
    EXPECT_EQ(stat(second, "reused_existing"), 1);
    EXPECT_EQ(stat(second, "generated"), 0);
    // Reuse leaves the footprint alone: it is neither removed nor added a second time.
    EXPECT_EQ(footprints_of(index, previous), 1u);
}

TEST_F(landuse_generation, duplicates_and_labels_of_no_group_are_stale) {
    // Three land-use labels of the one group: the taller ones win, then the smaller x.
    EntityPtr low = label("EGKL", "B", 1, 1, 2.0);
    EntityPtr tall_right = label("EGKL", "B", 5, 1, 2.5);
    EntityPtr tall_left = label("EGKL", "B", 3, 5, 2.5);
    tall_left->layer = "EGIB_KLASOUZYTKI";
    // Of no group: another text, a lower-case layer, and a text far away.
    EntityPtr other_text = label("EGKL", "ZZ", 1, 7);
    // The code is empty here, so the layer name alone has to make this a land-use label, and it
    // has to match without regard to case. The label after it tests the same for the code.
    EntityPtr lower_layer = label("", "B", 300, 300);
    lower_layer->layer = "egib_klasouzytki";
    EntityPtr lower_code = label("egkl", "Q", 2, 2);
    // Never land-use labels: another entity type, another code and layer.
    EntityPtr insert = label("EGKL", "B", 300, 1);
    insert->entity_type = "INSERT";
    EntityPtr parcel_number = label("EGDE", "B", 8, 8);
    const std::vector<EntityPtr> kept = {low,         tall_right, tall_left, other_text,
                                         lower_layer, lower_code, insert,    parcel_number};
    LabelCollisionIndex index;
    index.add_from_entities(kept);

    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 10, 10), landuse_contour()},
                 {.collision_index = &index, .kept_entities = kept});
    // The order is part of the expectation. The group's surplus labels come first by rank, the
    // tall one before the low one, and those without a group follow in the order of kept_entities.
    EXPECT_EQ(identities(report.stale_labels_to_remove),
              (std::vector<const Entity*>{tall_right.get(), low.get(), other_text.get(),
                                          lower_layer.get(), lower_code.get()}));
    for (const EntityPtr& gone : report.stale_labels_to_remove)
        EXPECT_EQ(footprints_of(index, gone), 0u);
    EXPECT_EQ(footprints_of(index, tall_left), 1u);
    EXPECT_EQ(footprints_of(index, parcel_number), 1u);
    // The surviving label serves the only group, so nothing new is placed and the group counts as
    // reused.
    EXPECT_TRUE(report.labels.empty());
    EXPECT_EQ(stat(report, "reused_existing"), 1);
    EXPECT_TRUE(report.source_labels_to_remove.empty());
}

TEST_F(landuse_generation, without_groups_every_landuse_label_is_stale) {
    EntityPtr a = label("EGKL", "B", 1, 1);
    EntityPtr b = label("EGUG", "B", 2, 2);
    // A contour without a parcel forms no group. The EGKL label is then stale for want of one,
    // while the EGUG label belongs to the register contours and must appear in neither list.
    const KlasouzytkiGenerationResult report =
        generate({landuse_contour()}, {.kept_entities = {a, b}});
    EXPECT_EQ(identities(report.stale_labels_to_remove), (std::vector<const Entity*>{a.get()}));
    EXPECT_EQ(stat(report, "groups_total"), 0);
    EXPECT_TRUE(report.labels.empty() && report.source_labels_to_remove.empty());
}

// --- register contour labels ------------------------------------------------------------------

TEST_F(landuse_generation, contour_labels_are_replaced_by_mode_and_area) {
    struct Case {
        const char* mode;
        std::vector<kal::geom::Geometry> areas;
        // Whether the register label is expected to give way to a new one. In "preserve_fill" that
        // depends on the areas: a group inside one of them is treated as in "replace".
        bool replaced;
    };
    std::vector<Case> cases;
    cases.push_back({"replace", {}, true});
    cases.push_back({"preserve_fill", {}, false});
    {
        // The areas are pushed and moved, because a braced list of geometries would have to copy
        // its elements.
        std::vector<kal::geom::Geometry> inside;
        inside.push_back(box(0, 0, 10, 10));
        cases.push_back({"preserve_fill", std::move(inside), true});
        std::vector<kal::geom::Geometry> elsewhere;
        // This area still lies inside the contour, which reaches to 200, but away from the parcel.
        // The register label must stay, so what counts is where the group is and not how far its
        // contour extends.
        elsewhere.push_back(box(100, 100, 110, 110));
        cases.push_back({"preserve_fill", std::move(elsewhere), false});
    }
    for (Case& c : cases) {
        EntityPtr register_label = label("EGUG", "B", 4, 4);
        LabelCollisionIndex index;
        index.add_from_entities({register_label});
        KlasouzytkiGenerationOptions options{.collision_index = &index,
                                             .kept_entities = {register_label},
                                             .mode = std::string(c.mode)};
        // The option holds only a pointer, so the vector must live until generate returns. In the
        // first two cases it points to an empty vector, which must select no group.
        options.replace_polygons = &c.areas;
        const KlasouzytkiGenerationResult report =
            generate({parcel("P1", 0, 0, 10, 10), landuse_contour()}, options);
        SCOPED_TRACE(std::string(c.mode) + (c.replaced ? " replaced" : " kept"));
        if (c.replaced) {
            EXPECT_EQ(identities(report.source_labels_to_remove),
                      (std::vector<const Entity*>{register_label.get()}));
            EXPECT_EQ(stat(report, "source_labels_removed"), 1);
            EXPECT_EQ(report.labels.size(), 1u);
            // It left the index so the new label could take its place.
            EXPECT_EQ(footprints_of(index, register_label), 0u);
        } else {
            // Complete register labels: the group is left to them and counted nowhere.
            EXPECT_TRUE(report.source_labels_to_remove.empty());
            EXPECT_EQ(stat(report, "source_labels_removed"), 0);
            EXPECT_TRUE(report.labels.empty());
            EXPECT_EQ(stat(report, "generated") + stat(report, "reused_existing") +
                          stat(report, "unplaced") + stat(report, "partial_existing"),
                      0);
            EXPECT_EQ(footprints_of(index, register_label), 1u);
        }
        EXPECT_TRUE(report.stale_labels_to_remove.empty());
    }
}

TEST_F(landuse_generation, incomplete_register_labels_in_preserve_fill_count_as_partial) {
    // A soil-classified land use with its land-use contour label but no soil-class contour label.
    EntityPtr soil_parcel = box_outline(
        "EGDE", "P1", 0, 0, 10, 10,
        Value::map({{"klasouzytki",
                     Value::list({Value::map({{"OFU", "R"}, {"OZU", "R"}, {"OZK", "IIIa"}})})}}));
    EntityPtr soil_contour = box_outline("EGKK", "K1", -200, -200, 200, 200,
                                         Value::map({{"OZU", "R"}, {"OZK", "IIIa"}}));
    EntityPtr register_label = label("EGUG", "R", 1, 1);
    const KlasouzytkiGenerationResult report =
        generate({soil_parcel, landuse_contour("U1", "R"), soil_contour},
                 {.kept_entities = {register_label}, .mode = std::string("preserve_fill")});
    // One group raises two counters here: it is partial and it also receives a new label. The
    // counters therefore need not add up to groups_total.
    EXPECT_EQ(stat(report, "groups_total"), 1);
    EXPECT_EQ(stat(report, "partial_existing"), 1);
    EXPECT_EQ(stat(report, "generated"), 1);
    ASSERT_EQ(report.labels.size(), 1u);
    EXPECT_EQ(report.labels.front()
                  ->gml_attributes.as_map()
                  .at("_clip_klasouzytek_key")
                  .as_map()
                  .at("egkk_local_id"),
              Value("K1"));
    // The lone land-use contour label stays beside the new one, as "preserve_fill" with no areas
    // removes no register label here.
    EXPECT_TRUE(report.source_labels_to_remove.empty());
    EXPECT_EQ(stat(report, "source_labels_removed"), 0);
}

TEST_F(landuse_generation, a_contour_label_of_two_groups_stays_while_one_is_unserved) {
    // Two parcels on one ground: the land-use contour label describes both
    // groups, so it keeps its place; room is left for one new label only.
    EntityPtr shared = label("EGUG", "B", 0.15, 0.15);
    EntityPtr own = label("EGUG", "B", 100.15, 0.15);
    LabelCollisionIndex index;
    index.add_from_entities({shared, own});
    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 2, 1.4), parcel("P2", 0, 0, 2, 1.4),
                  parcel("P3", 100, 0, 102, 1.4), landuse_contour()},
                 {.collision_index = &index, .kept_entities = {shared, own}});
    EXPECT_EQ(stat(report, "groups_total"), 3);
    EXPECT_EQ(stat(report, "generated"), 2);
    EXPECT_EQ(stat(report, "unplaced"), 1);
    ASSERT_EQ(report.labels.size(), 2u);
    // P1 and P2 compete for the same spot. Groups are served in the order of their parcel ids, so
    // P1 gets the label and P2 stays unplaced.
    EXPECT_EQ(report.labels[0]->gml_attributes.as_map().at("_clip_source_parcel_local_ids"),
              Value::list({"P1"}));
    EXPECT_EQ(report.labels[1]->gml_attributes.as_map().at("_clip_source_parcel_local_ids"),
              Value::list({"P3"}));
    // Only "own" may go, because its single group, P3, was served. "shared" would leave P2 without
    // any label if it were removed, so it stays in the drawing and in the index.
    EXPECT_EQ(identities(report.source_labels_to_remove), (std::vector<const Entity*>{own.get()}));
    EXPECT_EQ(stat(report, "source_labels_removed"), 1);
    EXPECT_EQ(footprints_of(index, shared), 1u);
    EXPECT_EQ(footprints_of(index, own), 0u);
}

// --- the search --------------------------------------------------------------------------

TEST_F(landuse_generation, a_narrow_group_gets_a_reduced_height) {
    // "B" at the full height 1.0 needs 0.9 x 1.3; at 0.9 it needs 0.81 x 1.17.
    // The reduced heights try the rectangle's directions before the horizontal.
    struct Case {
        double width, height, rotation;
    };
    // In the 0.85 x 1.25 parcel the full width of 0.9 does not fit, while 0.81 x 1.17 does. In the
    // 1.2 square the full length of 1.3 fails in both directions and 1.17 fits in both, so the
    // expected 90 degrees shows which direction was tried first.
    for (const Case c : {Case{0.85, 1.25, 0.0}, Case{1.2, 1.2, 90.0}}) {
        SCOPED_TRACE(c.width);
        const KlasouzytkiGenerationResult report =
            generate({parcel("P1", 0, 0, c.width, c.height), landuse_contour()}, {});
        ASSERT_EQ(report.labels.size(), 1u);
        EXPECT_DOUBLE_EQ(report.labels.front()->text_height, 0.9);
        EXPECT_DOUBLE_EQ(report.labels.front()->text_rotation, c.rotation);
        EXPECT_EQ(report.labels.front()->gml_attributes.as_map().at("_clip_text_scale"),
                  Value(0.9));
        // A reduced label raises both counters, so adaptive_scaled is a part of generated and not
        // an alternative to it.
        EXPECT_EQ(stat(report, "adaptive_scaled"), 1);
        EXPECT_EQ(stat(report, "generated"), 1);
    }
}

TEST_F(landuse_generation, complete_register_labels_keep_the_search_at_full_height) {
    // In "replace" the register label makes room, but only the full height is tried.
    EntityPtr register_label = label("EGUG", "B", 0.1, 0.1, 0.1);
    LabelCollisionIndex index;
    index.add_from_entities({register_label});
    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 0.85, 1.25), landuse_contour()},
                 {.collision_index = &index, .kept_entities = {register_label}});
    EXPECT_TRUE(report.labels.empty());
    EXPECT_EQ(stat(report, "unplaced"), 1);
    EXPECT_EQ(stat(report, "adaptive_scaled"), 0);
    // An unserved group's register label stays and is in the index again.
    EXPECT_TRUE(report.source_labels_to_remove.empty());
    EXPECT_EQ(footprints_of(index, register_label), 1u);
}

TEST_F(landuse_generation, a_group_without_room_is_unplaced) {
    // No register label restricts the search, so reduced heights are open too. The square is still
    // too small: even at 0.8 the letter needs 0.72 x 1.04, against 0.5 x 0.5.
    const KlasouzytkiGenerationResult report =
        generate({parcel("P1", 0, 0, 0.5, 0.5), landuse_contour()}, {});
    EXPECT_TRUE(report.labels.empty());
    EXPECT_EQ(stat(report, "groups_total"), 1);
    EXPECT_EQ(stat(report, "unplaced"), 1);
    EXPECT_EQ(stat(report, "generated"), 0);
}

TEST_F(landuse_generation, backtracking_moves_a_suggested_label_when_every_height_fails) {
    // A suggested parcel number stands in the middle of the group; the strips
    // beside it hold the new label at no height, so only moving it helps.
    struct Case {
        double width;
        // Both the expected text height and the expected scale in the metadata, which agree
        // because the full height is 1.0.
        double height_scale;
        std::int64_t adaptive;
    };
    // With the suggestion in the middle, the strips beside it are 0.55 and 0.4 wide, while "B"
    // needs 0.72 even at height 0.8. Once it is pushed aside, 0.9 + 0.9 = 1.8 fits into 2.0 at
    // full height. In 1.7 the heights 1.0 (1.8) and 0.9 (1.71) fail, and 0.8 fits with 0.9 + 0.72
    // = 1.62.
    for (const Case c : {Case{2.0, 1.0, 0}, Case{1.7, 0.8, 1}}) {
        SCOPED_TRACE(c.width);
        // 0.45 is half the width of one character's footprint at height 1.0, so the suggestion
        // stands exactly in the middle.
        const double left = c.width / 2 - 0.45;
        EntityPtr suggestion = label("EGDE", "1", left + 0.15, 0.15);
        // This attribute marks the label as a suggestion, which the search may move.
        suggestion->gml_attributes = Value::map({{"_clip_suggestion", true}});
        LabelCollisionIndex index;
        index.add_from_entities({suggestion});
        const KlasouzytkiGenerationResult report =
            generate({parcel("P1", 0, 0, c.width, 1.6), landuse_contour()},
                     {.collision_index = &index, .kept_entities = {suggestion}});
        ASSERT_EQ(report.labels.size(), 1u);
        const EntityPtr& made = report.labels.front();
        EXPECT_DOUBLE_EQ(made->text_height, c.height_scale);
        EXPECT_EQ(made->gml_attributes.as_map().at("_clip_text_scale"), Value(c.height_scale));
        EXPECT_EQ(stat(report, "adaptive_scaled"), c.adaptive);
        EXPECT_EQ(stat(report, "generated"), 1);
        // The move changes the caller's own entity through the shared pointer; no copy is
        // returned. Its footprint in the index has to follow, which the counts below check.
        EXPECT_NE(suggestion->points.front().first, left + 0.15);
        // Both stand in the index once, apart.
        EXPECT_EQ(footprints_of(index, suggestion), 1u);
        EXPECT_EQ(footprints_of(index, made), 1u);
        // Both rotations are passed on because the search may turn either label, and a footprint
        // computed without the rotation would test the wrong rectangle.
        EXPECT_FALSE(label_footprint(made->points[0].first, made->points[0].second, "B",
                                     made->text_height, {.rotation_deg = made->text_rotation})
                         .intersects(label_footprint(suggestion->points[0].first,
                                                     suggestion->points[0].second, "1", 1.0,
                                                     {.rotation_deg = suggestion->text_rotation})));
    }
}

// --- counting and cancellation -------------------------------------------------------------

TEST_F(landuse_generation, every_group_is_counted_once) {
    EntityPtr reused = label("EGKL", "B", 1, 1);
    EntityPtr complete = label("EGUG", "B", 61, 1);
    // PA is served by the existing EGKL label, PB gets a new one, and PC is too small for any. PD
    // has its complete register label and "preserve_fill" leaves it alone, so it appears only in
    // groups_total: 4 groups, of which three reach another counter.
    const std::vector<EntityPtr> drawing = {parcel("PA", 0, 0, 10, 10), parcel("PB", 20, 0, 30, 10),
                                            parcel("PC", 40, 0, 40.5, 0.5),
                                            parcel("PD", 60, 0, 70, 10), landuse_contour()};
    const KlasouzytkiGenerationResult report = generate(
        drawing, {.kept_entities = {reused, complete}, .mode = std::string("preserve_fill")});
    EXPECT_EQ(stat(report, "groups_total"), 4);
    EXPECT_EQ(stat(report, "reused_existing"), 1);
    EXPECT_EQ(stat(report, "generated"), 1);
    EXPECT_EQ(stat(report, "unplaced"), 1);
    EXPECT_EQ(stat(report, "partial_existing"), 0);
    ASSERT_EQ(report.labels.size(), 1u);
    EXPECT_EQ(report.labels.front()->gml_attributes.as_map().at("_clip_source_parcel_local_ids"),
              Value::list({"PB"}));
}

// Parcels of 3 x 2, each with room for a "B" at full height, start 5 apart so that their labels do
// not compete. Counting from 100 keeps the text order of the ids equal to their order in the row.
// The contour ends at x = 200, so a row of more than 40 parcels would run past it.
std::vector<EntityPtr> row_of_parcels(int count) {
    std::vector<EntityPtr> drawing;
    for (int i = 0; i < count; ++i) {
        drawing.push_back(parcel("P" + std::to_string(100 + i), 5.0 * i, 0, 5.0 * i + 3, 2));
    }
    drawing.push_back(landuse_contour());
    return drawing;
}

TEST_F(landuse_generation, placement_polls_cancellation_every_32_groups) {
    const std::vector<EntityPtr> drawing = row_of_parcels(33);
    // What the index holds at each poll tells the placement polls apart
    // from those of the group building (before anything is placed).
    LabelCollisionIndex index;
    // Each entry is the number of footprints at one poll. With a label for each group this is also
    // the number of groups already served.
    std::vector<std::size_t> held_at_poll;
    const KlasouzytkiGenerationResult report =
        generate(drawing, {.collision_index = &index, .is_cancelled = [&] {
                               held_at_poll.push_back(index.footprints().size());
                               return false;
                           }});
    EXPECT_EQ(stat(report, "generated"), 33);
    // Guards the access to the last but one entry below. With 33 groups, placement polls before
    // the first and before the 33rd, which gives the final entries 0 and 32, and exactly one entry
    // above zero.
    ASSERT_GE(held_at_poll.size(), 2u);
    EXPECT_EQ(held_at_poll.back(), 32u);
    EXPECT_EQ(held_at_poll[held_at_poll.size() - 2], 0u);
    EXPECT_EQ(std::count_if(held_at_poll.begin(), held_at_poll.end(),
                            [](std::size_t n) { return n > 0; }),
              1);

    // Cancelled at the poll before the 33rd group: 32 labels are in the index.
    LabelCollisionIndex cancelled_index;
    EXPECT_THROW(generate(drawing, {.collision_index = &cancelled_index,
                                    .is_cancelled =
                                        [&] { return cancelled_index.footprints().size() == 32; }}),
                 ClipCancelled);
    // The exception does not undo the placement: the 32 footprints stay in the index, though the
    // caller receives no labels for them.
    EXPECT_EQ(cancelled_index.footprints().size(), 32u);

    // 32 groups: polled once while placing, and a late answer is never seen.
    LabelCollisionIndex short_index;
    // With 32 groups the only placement poll comes before the first one, when the index is still
    // empty and the callback answers false. Later it would answer true, but it is not asked again,
    // so all 32 labels are made.
    const std::vector<EntityPtr> fewer = row_of_parcels(32);
    const KlasouzytkiGenerationResult all =
        generate(fewer, {.collision_index = &short_index,
                         .is_cancelled = [&] { return short_index.footprints().size() > 0; }});
    EXPECT_EQ(stat(all, "generated"), 32);
}

TEST_F(landuse_generation, cancelled_at_once_places_nothing) {
    LabelCollisionIndex index;
    EXPECT_THROW(generate({parcel("P1", 0, 0, 10, 10), landuse_contour()},
                          {.collision_index = &index, .is_cancelled = [] { return true; }}),
                 ClipCancelled);
    // The very first poll already cancels, and it comes before anything is added to the index.
    EXPECT_TRUE(index.footprints().empty());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
