#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/trimmed_caption_overlap/trimmed_caption_overlap.hpp"
#include "sketchboard/window_cutter/landuse_groups.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using kal::geom::Geometry;
using testing::label;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

class landuse_mapping : public testing::ModuleTest {
protected:
    // Runs before each test, so every test starts with a registered host, even after one that
    // ended with the host made unavailable.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::trimmed_caption_overlap::register_standin();
    }
};

// All six parts are strings, so swapping two arguments still compiles and merely names another
// group. The last two stay empty for a group without soil data.
KlasouzytekKey key(std::string parcel, std::string egug, std::string egkk, std::string ofu,
                   std::string ozu = "", std::string ozk = "") {
    return KlasouzytekKey{std::move(parcel), std::move(egug), std::move(egkk),
                          std::move(ofu),    std::move(ozu),  std::move(ozk)};
}

/// A group with its text and visible geometry, as the builder leaves it.
KlasouzytekGroup& add(KlasouzytekGroupMap& groups, const KlasouzytekKey& k, const std::string& text,
                      std::optional<Geometry> visible) {
    // The returned reference is the group inside the map, so a caller can fill its label lists
    // before the mapping runs and read them afterwards.
    KlasouzytekGroup& group = groups.try_emplace(k, text);
    group.visible_geometry = std::move(visible);
    return group;
}

/// A label of height 1 whose footprint is the box (x - 0.15, y - 0.15) to
/// (x + 0.6 n + 0.15, y + 1.15) for a text of n characters.
EntityPtr text(const std::string& code, const std::string& content, double x, double y,
               const std::string& layer = "") {
    EntityPtr e = label(code, content, x, y);
    // An empty layer argument leaves whatever layer label() set. The tests pass a layer when it,
    // rather than the code, should choose the rule, or when the two should disagree.
    if (!layer.empty()) {
        e->layer = layer;
    }
    return e;
}

void set_attribute(const EntityPtr& e, const std::string& name, Value value) {
    e->gml_attributes.mutable_map().set(name, std::move(value));
}

// Results are keyed by the address of the entity, so two labels with equal content have separate
// entries. A label without an entry gives an empty set here; tests that must show there is no
// entry at all check the size or emptiness of the result itself.
std::set<KlasouzytekKey> keys_of(const KlasouzytekLabelGroups& result, const EntityPtr& e) {
    const auto it = result.find(e.get());
    return it == result.end() ? std::set<KlasouzytekKey>{} : it->second;
}

// R_U1 and R_U1_P2 share the contour U1 in two parcels, so a parent identity of U1 fits both. R_U1
// and R_U2 differ only in U1 against U2, which makes R_U1 the smaller key where one group has to
// be chosen.
const KlasouzytekKey R_U1 = key("P1", "U1", "", "R");
const KlasouzytekKey R_U1_P2 = key("P2", "U1", "", "R");
const KlasouzytekKey R_U2 = key("P1", "U2", "", "R");
const KlasouzytekKey SOIL = key("P1", "U1", "K1", "R", "R", "IIIa");

// --- the small functions -------------------------------------------------------------

TEST_F(landuse_mapping, normalized_label_value_drops_all_white_space_and_folds_case) {
    // Empty, false and zero values all become the empty string, so 0 does not turn into "0"
    // although 12 turns into "12". White space goes from the middle as well as the ends. The last
    // two rows need Unicode case folding: an ASCII lower-casing would leave "ŁĄ" alone, and plain
    // lower-casing would keep "ß" instead of giving "ss".
    const std::vector<std::pair<Value, std::string>> cases{{Value(), ""},
                                                           {Value(false), ""},
                                                           {Value(""), ""},
                                                           {Value(0), ""},
                                                           {Value(12), "12"},
                                                           {Value(" R IIIa "), "riiia"},
                                                           {Value("R\tIII\na"), "riiia"},
                                                           {Value("ŁĄ Ka"), "łąka"},
                                                           {Value("Straße"), "strasse"}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(normalized_label_value(value), expected) << expected;
    }
}

// The sources are added from weakest to strongest and the earlier ones stay in place, so each new
// answer shows that the later source wins: the parent gml id attribute, then the entity's own
// local id, then the parent local id attribute.
TEST_F(landuse_mapping, label_parent_identity_in_its_order) {
    EntityPtr e = text("EGUG", "R", 0, 0);
    EXPECT_EQ(label_parent_identity(*e), "");
    set_attribute(e, "label_parent_gml_id", Value(" G1 "));
    EXPECT_EQ(label_parent_identity(*e), "G1");
    e->gml_local_id = "L1";
    EXPECT_EQ(label_parent_identity(*e), "L1");
    set_attribute(e, "label_parent_local_id", Value("  P1\t"));
    EXPECT_EQ(label_parent_identity(*e), "P1");
    // An empty attribute counts as absent, so the answer falls back to the next source and not to
    // an empty identity.
    set_attribute(e, "label_parent_local_id", Value(""));
    EXPECT_EQ(label_parent_identity(*e), "L1");
    // With the attributes replaced by an empty value there is no map to look in. The local id is a
    // field of the entity itself and still answers.
    e->gml_attributes = Value();
    EXPECT_EQ(label_parent_identity(*e), "L1");
}

// A missing geometry, an empty one and a label without points all give false instead of an error,
// so callers can pass a group's geometry without checking it first.
TEST_F(landuse_mapping, anchor_strictly_inside_only) {
    const Geometry square = kal::geom::box(0, 0, 10, 10);
    const Geometry empty = kal::geom::empty_polygon();
    EXPECT_TRUE(label_anchor_strictly_in_geometry(*text("EGUG", "R", 5, 5), &square));
    EXPECT_FALSE(
        label_anchor_strictly_in_geometry(*text("EGUG", "R", 0, 5), &square)); // on the boundary
    EXPECT_FALSE(label_anchor_strictly_in_geometry(*text("EGUG", "R", 11, 5), &square));
    EXPECT_FALSE(label_anchor_strictly_in_geometry(*text("EGUG", "R", 5, 5), nullptr));
    EXPECT_FALSE(label_anchor_strictly_in_geometry(*text("EGUG", "R", 5, 5), &empty));
    EntityPtr pointless = text("EGUG", "R", 5, 5);
    pointless->points.clear();
    EXPECT_FALSE(label_anchor_strictly_in_geometry(*pointless, &square));
}

TEST_F(landuse_mapping, footprint_in_geometry_with_the_relation_buffer) {
    // "R" at (x, y): footprint from x - 0.15 to x + 0.75, y - 0.15 to y + 1.15.
    const Geometry square = kal::geom::box(0, 0, 10, 10);
    // At x = 0.15 the left side lies at 0.15 - 0.15 = 0, and at x = 9.25 the right side lies at
    // 9.25 + 0.75 = 10, both exactly on the square. Going out by 0.9e-6 is still accepted and by
    // 1.1e-6 is not, which pins the tolerance between those two values on either side.
    const struct {
        double x;
        bool inside;
    } cases[] = {{0.15, true}, {0.15 - 0.9e-6, true}, {0.15 - 1.1e-6, false},
                 {9.25, true}, {9.25 + 0.9e-6, true}, {9.25 + 1.1e-6, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(label_footprint_in_geometry(*text("EGKL", "R", c.x, 5), &square), c.inside)
            << c.x;
    }
    // Without a usable height no footprint can be formed, so the label is not inside anything by
    // this test, even with its anchor in the middle of the square.
    EntityPtr no_height = text("EGKL", "R", 5, 5);
    no_height->text_height = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(label_footprint_in_geometry(*no_height, &square));
    // A text of no characters keeps the margins: the footprint runs from 4.85 to 5.15 in x, which
    // is not empty and lies inside.
    EntityPtr empty_text = text("EGKL", "", 5, 5);
    EXPECT_TRUE(label_footprint_in_geometry(*empty_text, &square));
}

// --- the rules ---------------------------------------------------------------------

TEST_F(landuse_mapping, empty_inputs_give_nothing) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    EXPECT_TRUE(map_existing_klasouzytek_labels(groups, {}).empty());
    KlasouzytekGroupMap none;
    // The label would fit the group used just above, so the empty result comes from the empty map
    // alone.
    EXPECT_TRUE(map_existing_klasouzytek_labels(none, {text("EGKL", "R", 5, 5)}).empty());
    EXPECT_TRUE(groups.begin()->egkl_labels.empty());
}

// Both groups have the same text and place, so the EGUG code alone would put the label into both.
// The stored key narrows it to one, and the text still has to agree after normalizing: " r "
// matches "R".
TEST_F(landuse_mapping, metadata_key_takes_the_label_back_whatever_its_code) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    add(groups, R_U2, "R", kal::geom::box(0, 0, 10, 10));
    // An EGUG-coded label carrying the larger key: rule 1 puts it there alone.
    EntityPtr generated = text("EGUG", " r ", 5, 5);
    set_attribute(generated, "_clip_klasouzytek_key", Value(R_U2.as_dict()));
    const auto result = map_existing_klasouzytek_labels(groups, {generated});
    EXPECT_EQ(keys_of(result, generated), std::set{R_U2});
    // A label taken back through its stored key goes into egkl_labels, even though its code is
    // that of the egug_labels list.
    EXPECT_EQ(groups.find(R_U2)->egkl_labels, LabelList{generated});
    EXPECT_TRUE(groups.find(R_U1)->egug_labels.empty() && groups.find(R_U2)->egug_labels.empty());
}

// The label lies inside both groups and carries a land-use layer and code, so only the stored key
// can keep it from being placed.
TEST_F(landuse_mapping, metadata_not_taken_falls_to_the_code_in_strict_mode_only) {
    const auto run = [](bool partial, const KlasouzytekKey& stored,
                        const std::string& stored_text) {
        // Every run builds fresh groups, since the mapping appends to their lists.
        KlasouzytekGroupMap groups;
        add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
        add(groups, R_U2, stored_text, kal::geom::box(0, 0, 10, 10));
        EntityPtr generated = text("EGKL", "R", 5, 5, "EGIB_KLASOUZYTKI");
        set_attribute(generated, "_clip_klasouzytek_key", Value(stored.as_dict()));
        return keys_of(map_existing_klasouzytek_labels(groups, {generated}, {partial}), generated);
    };
    const KlasouzytekKey gone = key("P9", "U9", "", "R");
    // The named group is gone: rule 4 finds the first group with its text.
    EXPECT_EQ(run(false, gone, "R"), std::set{R_U1});
    // In partial mode a stored key that cannot be honoured ends the search: the label stays
    // unassigned although R_U1 has its text and contains it.
    EXPECT_TRUE(run(true, gone, "R").empty());
    // The named group now carries another text.
    EXPECT_EQ(run(false, R_U2, "B"), std::set{R_U1});
    EXPECT_TRUE(run(true, R_U2, "B").empty());
}

TEST_F(landuse_mapping, landuse_contour_labels_by_text_parent_and_place) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    add(groups, R_U1_P2, "R", kal::geom::box(0, 0, 10, 10)); // the same contour in another parcel
    add(groups, R_U2, "R", kal::geom::box(20, 0, 30, 10));
    add(groups, key("P1", "U3", "", "B"), "B", kal::geom::box(0, 0, 10, 10));

    EntityPtr loose = text("EGUG", " r ", 5, 5);      // no parent: every group holding it
    EntityPtr other_parent = text("EGUG", "R", 5, 5); // names another contour
    // R_U2 has this text and parent but lies at x from 20 to 30, while the two groups around the
    // label have the parent U1. No group passes text, parent and place together.
    set_attribute(other_parent, "label_parent_local_id", Value("U2"));
    EntityPtr own_id = text("", "R", 5, 5, "egug_opis"); // its own local id is its parent
    own_id->gml_local_id = "U1";
    // The footprint runs from 9.75 to 10.65 and leaves the box, but the anchor at 9.9 is strictly
    // inside, which is enough for this rule. The next label has its anchor exactly at 10 and fails
    // both ways.
    EntityPtr by_anchor = text("EGUG", "R", 9.9, 5);  // footprint reaches out, anchor inside
    EntityPtr on_boundary = text("EGUG", "R", 10, 5); // anchor on the edge, footprint out
    const auto result = map_existing_klasouzytek_labels(
        groups, {loose, other_parent, own_id, by_anchor, on_boundary});

    EXPECT_EQ(keys_of(result, loose), (std::set{R_U1, R_U1_P2}));
    EXPECT_TRUE(keys_of(result, other_parent).empty());
    EXPECT_EQ(keys_of(result, own_id), (std::set{R_U1, R_U1_P2}));
    EXPECT_EQ(keys_of(result, by_anchor), (std::set{R_U1, R_U1_P2}));
    EXPECT_TRUE(keys_of(result, on_boundary).empty());
    // The list keeps the order of the input labels, and a label that fits two groups stands in the
    // lists of both.
    EXPECT_EQ(groups.find(R_U1)->egug_labels, (LabelList{loose, own_id, by_anchor}));
    EXPECT_TRUE(groups.find(R_U2)->egug_labels.empty());
}

// The expected text is built from the key and not taken from the group's own text: for SOIL it is
// "R-IIIa", although the group text is "R-RIIIa". The comparison folds case but does not drop the
// hyphen, so "RIIIa" finds nothing.
TEST_F(landuse_mapping, soil_contour_labels_read_ozu_hyphen_ozk) {
    KlasouzytekGroupMap groups;
    add(groups, SOIL, "R-RIIIa", kal::geom::box(0, 0, 10, 10));
    // With an empty last part the expected text is just "R", with no trailing hyphen.
    const KlasouzytekKey only_ozu = key("P1", "U1", "K2", "R", "R", "");
    add(groups, only_ozu, "R", kal::geom::box(0, 0, 10, 10));
    EntityPtr run_together = text("EGKK", "RIIIa", 3, 3);
    EntityPtr hyphened = text("EGKK", "r-iiia", 3, 3);
    EntityPtr plain = text("", "R", 3, 3, "EGKK_OPIS");
    EntityPtr parent_other = text("EGKK", "R-IIIa", 3, 3);
    // K2 belongs to the other group, whose text is "R", so the parent rules out SOIL and the text
    // rules out the group with K2.
    set_attribute(parent_other, "label_parent_local_id", Value("K2"));
    EntityPtr parent_own = text("EGKK", "R-IIIa", 3, 3);
    set_attribute(parent_own, "label_parent_local_id", Value("K1"));
    const auto result = map_existing_klasouzytek_labels(
        groups, {run_together, hyphened, plain, parent_other, parent_own});
    EXPECT_TRUE(keys_of(result, run_together).empty());
    EXPECT_EQ(keys_of(result, hyphened), std::set{SOIL});
    EXPECT_EQ(keys_of(result, plain), std::set{only_ozu});
    EXPECT_TRUE(keys_of(result, parent_other).empty());
    EXPECT_EQ(keys_of(result, parent_own), std::set{SOIL});
    EXPECT_EQ(groups.find(SOIL)->egkk_labels, (LabelList{hyphened, parent_own}));
}

// Unlike contour labels, a land-use label goes to one group at most. With equal text and place the
// smaller key wins, whatever the order of creation. The P0 group has a smaller key still but
// another text, so the text is matched before the key decides.
TEST_F(landuse_mapping, landuse_labels_go_to_the_smallest_key_with_text_and_footprint) {
    KlasouzytekGroupMap groups;
    add(groups, R_U2, "RIIIa", kal::geom::box(0, 0, 10, 10)); // created first, larger key
    add(groups, R_U1, "RIIIa", kal::geom::box(0, 0, 10, 10));
    add(groups, key("P0", "U1", "", "B"), "B", kal::geom::box(0, 0, 10, 10));
    EntityPtr spaced = text("EGKL", "R IIIa", 2, 2);
    // Without a code the layer selects the rule, and its name is matched regardless of case.
    EntityPtr by_layer = text("", "riiia", 2, 2, "egib_klasouzytki");
    EntityPtr reaching_out =
        text("EGKL", "RIIIa", 9.9, 5); // anchor inside, footprint not: no anchor rule
    const auto result = map_existing_klasouzytek_labels(groups, {spaced, by_layer, reaching_out});
    EXPECT_EQ(keys_of(result, spaced), std::set{R_U1});
    EXPECT_EQ(keys_of(result, by_layer), std::set{R_U1});
    EXPECT_TRUE(keys_of(result, reaching_out).empty());
    EXPECT_EQ(groups.find(R_U1)->egkl_labels, (LabelList{spaced, by_layer}));
    EXPECT_TRUE(groups.find(R_U2)->egkl_labels.empty());
}

TEST_F(landuse_mapping, code_before_layer_and_what_is_never_mapped) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    // The text matches, but a group without visible geometry cannot receive a label.
    add(groups, key("P1", "U4", "", "W"), "R", std::nullopt);
    // The land-use code alone would fail here, since the footprint reaches x = 10.65. The contour
    // layer is enough for rule 2, which comes before rule 4, so the label is kept and lands in
    // egug_labels.
    EntityPtr egkl_on_egug_layer =
        text("EGKL", "R", 9.9, 5, "EGUG_OPIS"); // rule 2: the anchor counts
    EntityPtr line = text("EGUG", "R", 5, 5);
    line->entity_type = "LINE";
    EntityPtr deleted = text("EGKL", "R", 5, 5);
    deleted->gml_status = "deleted";
    EntityPtr hidden = text("EGKL", "R", 5, 5);
    hidden->visible = false;
    EntityPtr ended = text("EGKL", "R", 5, 5);
    set_attribute(ended, "KoniecObiekt", Value("2020-01-01"));
    EntityPtr building = text("EGBU", "R", 5, 5);
    EntityPtr mtext = text("EGKL", "R", 5, 5);
    mtext->entity_type = "MTEXT";
    const auto result = map_existing_klasouzytek_labels(
        groups, {egkl_on_egug_layer, line, deleted, hidden, ended, building, mtext});
    EXPECT_EQ(keys_of(result, egkl_on_egug_layer), std::set{R_U1});
    EXPECT_EQ(groups.find(R_U1)->egug_labels, LabelList{egkl_on_egug_layer});
    EXPECT_EQ(groups.find(R_U1)->egkl_labels, LabelList{mtext});
    // The size shows that skipped labels get no entry at all, not an entry with an empty set.
    EXPECT_EQ(result.size(), 2u);
}

// Contour labels may pass by footprint or by anchor, so one with a NaN height is still placed by
// its anchor at (5, 5). Land-use labels have only the footprint test and stay unassigned.
TEST_F(landuse_mapping, label_without_height_only_by_anchor) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    EntityPtr contour_label = text("EGUG", "R", 5, 5);
    contour_label->text_height = std::numeric_limits<double>::quiet_NaN();
    EntityPtr landuse_label = text("EGKL", "R", 5, 5);
    landuse_label->text_height = std::numeric_limits<double>::quiet_NaN();
    const auto result = map_existing_klasouzytek_labels(groups, {contour_label, landuse_label});
    EXPECT_EQ(keys_of(result, contour_label), std::set{R_U1});
    EXPECT_TRUE(keys_of(result, landuse_label).empty());
}

TEST_F(landuse_mapping, equal_labels_are_two_labels_and_lists_are_appended_to) {
    KlasouzytekGroupMap groups;
    KlasouzytekGroup& group = add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    EntityPtr earlier = text("EGKL", "R", 1, 1);
    // A label already in the list stays in front and is not reported, since the result covers only
    // the labels passed in.
    group.egkl_labels.push_back(earlier);
    EntityPtr first = text("EGKL", "R", 5, 5);
    // The clone has the same text and place but is another object. Matching labels by content
    // would merge the two into one entry.
    EntityPtr twin = first->clone();
    const auto result = map_existing_klasouzytek_labels(groups, {first, twin});
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(keys_of(result, twin), std::set{R_U1});
    EXPECT_EQ(group.egkl_labels, (LabelList{earlier, first, twin}));
}

TEST_F(landuse_mapping, empty_or_missing_visible_geometry_takes_nothing) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", std::nullopt);
    add(groups, R_U2, "R", kal::geom::empty_polygon());
    EntityPtr generated = text("EGKL", "R", 5, 5);
    // The stored key names an existing group with the right text, so only the absent geometry
    // stops it. The strict fallback then meets R_U2, whose geometry is empty, and takes nothing
    // either.
    set_attribute(generated, "_clip_klasouzytek_key", Value(R_U1.as_dict()));
    EXPECT_TRUE(
        map_existing_klasouzytek_labels(groups, {generated, text("EGUG", "R", 5, 5)}).empty());
}

// --- partial mode ----------------------------------------------------------------------

TEST_F(landuse_mapping, partial_mode_takes_labels_that_only_meet_the_group) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    add(groups, R_U2, "R", kal::geom::box(20, 0, 30, 10));
    // The footprints run from 9.75 to 10.65 here, from 29.75 to 30.65 for the next label and from
    // 14.85 to 15.75 for the last. The first two cross the edge of a group, and the last lies in
    // the gap between the groups.
    EntityPtr reaching_out = text("EGKL", "R", 9.9, 5);
    EntityPtr generated = text("EGKL", "R", 29.9, 5);
    set_attribute(generated, "_clip_klasouzytek_key", Value(R_U2.as_dict()));
    EntityPtr apart = text("EGKL", "R", 15, 5);
    // The strict run places nothing and so leaves the group lists empty, which lets the partial
    // run use the same groups.
    const auto strict = map_existing_klasouzytek_labels(groups, {reaching_out, generated, apart});
    EXPECT_TRUE(strict.empty());
    const auto partial =
        map_existing_klasouzytek_labels(groups, {reaching_out, generated, apart}, {true});
    EXPECT_EQ(keys_of(partial, reaching_out), std::set{R_U1});
    EXPECT_EQ(keys_of(partial, generated), std::set{R_U2});
    EXPECT_TRUE(keys_of(partial, apart).empty());
}

TEST_F(landuse_mapping, partial_mode_binds_the_host_when_it_begins) {
    KlasouzytekGroupMap groups;
    add(groups, R_U1, "R", kal::geom::box(0, 0, 10, 10));
    const std::vector<EntityPtr> labels{text("EGKL", "R", 5, 5)};
    int calls = 0;
    // One label and one group lead to exactly one call, although the label lies wholly inside:
    // partial mode asks the host instead of settling the case itself.
    kal::host::trimmed_caption_overlap::register_standin()->intersects = [&calls](const Entity&,
                                                                                  const Geometry*) {
        ++calls;
        return true;
    };
    EXPECT_EQ(map_existing_klasouzytek_labels(groups, labels, {true}).size(), 1u);
    EXPECT_EQ(calls, 1);

    // A host that is present but lacks the function gives a different error from a host that is
    // absent, and both messages are compared in full.
    kal::host::trimmed_caption_overlap::register_standin()->intersects = nullptr;
    EXPECT_THAT([&] { map_existing_klasouzytek_labels(groups, labels, {true}); },
                ThrowsMessage<kal::ImportError>(StrEq(
                    "cannot import name 'intersects' from 'sketchboard.trimmed_caption_overlap'")));
    kal::host::trimmed_caption_overlap::register_unavailable();
    // The label list is empty, yet the call throws, so the host is looked up before any label is
    // examined.
    EXPECT_THAT([&] { map_existing_klasouzytek_labels(groups, {}, {true}); },
                ThrowsMessage<kal::ImportError>(
                    StrEq("No module named 'sketchboard.trimmed_caption_overlap'")));
    // The strict mode never needs the host.
    EXPECT_EQ(map_existing_klasouzytek_labels(groups, labels).size(), 1u);
    // One label comes from the first partial run and one from the strict run. The two runs that
    // threw added nothing.
    EXPECT_EQ(groups.begin()->egkl_labels.size(), 2u);
}

// --- the prefilter gives the plain scans' answer ---------------------------------------

TEST_F(landuse_mapping, spatial_index_equals_plain_scan_on_a_random_sheet) {
    // The fixed seed repeats the sheet from run to run, but the distributions may give other
    // values with another standard library. The test therefore compares two searches with each
    // other and expects no particular placement.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-2.0, 62.0);
    std::uniform_int_distribution<int> pick(0, 3);
    const char* uses[] = {"R", "B", "ps", "W"};
    const char* classes[] = {"IIIa", "IV", "", "V"};
    const auto build = [&](KlasouzytekGroupMap& groups) {
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                const std::string use = uses[(i + j) % 4];
                // An empty class gives a group without soil parts, as at i = 1, j = 2, where the
                // index is 2 and the text is the bare use. At i = 0 the index is 0 and the text
                // ends in "-RIIIa".
                const std::string ozk = classes[(i * j) % 4];
                const KlasouzytekKey k{"P" + std::to_string(i * 6 + j),
                                       "U" + std::to_string(i),
                                       ozk.empty() ? "" : "K" + std::to_string(j),
                                       use,
                                       ozk.empty() ? "" : "R",
                                       ozk};
                const std::string label_text = ozk.empty() ? use : use + "-R" + ozk;
                std::optional<Geometry> visible;
                // Leaves some groups without geometry, for example i = 1, j = 3, where 1 + 6 = 7.
                if ((i + 2 * j) % 7 != 0) {
                    // Boxes stand 10 apart but are 11 wide and 9.5 high, so neighbours overlap by
                    // 1 in x and leave a gap of 0.5 in y. Labels therefore fall into two groups,
                    // one or none.
                    visible = kal::geom::box(10.0 * i, 10.0 * j, 10.0 * i + 11.0, 10.0 * j + 9.5);
                }
                add(groups, k, label_text, std::move(visible));
            }
        }
    };
    std::vector<EntityPtr> labels;
    for (int n = 0; n < 1000; ++n) {
        const int kind = pick(random);
        const std::string use = uses[pick(random)];
        const std::string ozk = classes[pick(random)];
        EntityPtr e =
            kind == 0   ? text("EGUG", use, place(random), place(random))
            : kind == 1 ? text("EGKK", ozk.empty() ? "R" : "R-" + ozk, place(random), place(random))
            : kind == 2
                ? text("EGKL", ozk.empty() ? use : use + "-R" + ozk, place(random), place(random))
                : text("", use, place(random), place(random), "EGIB_KLASOUZYTKI");
        // Heights from 0.3 to 0.9 and turns of 0 to 90 degrees vary the footprints, so the index
        // has to find candidates for slanted labels too.
        e->text_height = 0.3 + 0.2 * pick(random);
        e->text_rotation = 30.0 * pick(random);
        if (n % 5 == 0) {
            set_attribute(e, "label_parent_local_id", Value("U" + std::to_string(pick(random))));
        }
        labels.push_back(e);
    }
    // Each search needs its own groups because the mapping appends to them. build draws no random
    // numbers, so the two maps start equal, and both runs share the same label objects, which
    // makes the keys of the results comparable.
    KlasouzytekGroupMap indexed_groups;
    KlasouzytekGroupMap plain_groups;
    build(indexed_groups);
    build(plain_groups);
    const auto indexed = detail::map_existing_klasouzytek_labels(
        indexed_groups, labels, {}, detail::CandidateSearch::spatial_index);
    const auto plain = detail::map_existing_klasouzytek_labels(plain_groups, labels, {},
                                                               detail::CandidateSearch::plain_scan);
    // Guards the comparison below: two searches that found next to nothing would also agree.
    ASSERT_GT(indexed.size(), 60u);
    EXPECT_EQ(indexed, plain);
    // Both maps were filled in the same order, so walking them side by side pairs equal groups.
    // The lists also show the order of the labels and which rule placed them, which the sets of
    // keys do not.
    auto other = plain_groups.begin();
    for (const KlasouzytekGroup& group : indexed_groups) {
        EXPECT_EQ(group.egug_labels, other->egug_labels);
        EXPECT_EQ(group.egkk_labels, other->egkk_labels);
        EXPECT_EQ(group.egkl_labels, other->egkl_labels);
        ++other;
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
