// Labels gathered by register, and orphaned copied labels re-linked to the
// one new object of their code that holds them.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using label_collection = ModuleTest;

namespace {

EntityPtr text(const std::string& code, double x, double y, Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = code;
    ent->text_content = "T";
    ent->points = {{x, y}};
    ent->gml_attributes = std::move(attrs);
    return ent;
}

EntityPtr fresh(const std::string& code, const std::string& id, PointList points, bool closed) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_local_id = id;
    ent->gml_status = "new";
    ent->is_closed = closed;
    ent->points = std::move(points);
    return ent;
}

// Carries two more attributes beside the parent id, so a test can see that relinking drops them
// along with the old parent.
Value orphan_of(const char* parent) {
    return Value::map({{"label_parent_local_id", Value(parent)},
                       {"label_parent_version_id", Value("v")},
                       {"_source_label_id", Value("PG_1")}});
}

const PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Puts all labels under one register, so the tests below read the outcome at (*result)[0].second,
// in the order given.
dpd::LabelMapPtr map_of(EntityList labels) {
    return std::make_shared<dpd::LabelMap>(dpd::LabelMap{{"EGIB", std::move(labels)}});
}

} // namespace

// The map follows the order of the selection, not of the labels, and GESUT named twice gives one
// entry. The hidden label, the decoration, the unknown code and the OTBU label, whose register is
// not selected, are left out.
TEST_F(label_collection, collected_per_selected_register_in_the_given_order) {
    auto hidden = text("EGDE", 0, 0);
    hidden->visible = false;
    auto decoration = text("EGDE", 0, 0);
    decoration->is_decoration = true;
    const auto opis = text("GES_Rzedna_OPIS", 0, 0);
    const auto parcel_label = text("EGDE", 0, 0);
    const auto unknown = text("QQQQ", 0, 0);
    const auto bdot = text("OTBU", 0, 0);
    const auto map = dpd::collect_label_entities_by_baza(
        {hidden, decoration, opis, parcel_label, unknown, bdot}, {"GESUT", "EGIB", "GESUT"});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, "GESUT");
    EXPECT_EQ(map[0].second, (EntityList{opis}));
    EXPECT_EQ(map[1].first, "EGIB");
    EXPECT_EQ(map[1].second, (EntityList{parcel_label}));
    // A selected register without labels still gets an entry, with an empty list.
    EXPECT_TRUE(dpd::collect_label_entities_by_baza({}, {"PRPOG"})[0].second.empty());
}

TEST_F(label_collection, an_orphan_goes_to_the_one_new_object_holding_it) {
    const auto lot = fresh("EGDE", "n1", square, true);
    const auto orphan = text("EGDE", 5, 5, orphan_of("gone"));
    const auto given = map_of({orphan});
    const auto result = dpd::relink_orphan_copied_labels({lot}, given);
    // Pointers are compared here and below: an unchanged map or label comes back as the same
    // object, so a different pointer means a relinked copy.
    ASSERT_NE(result, given);
    const auto& copy = (*result)[0].second[0];
    ASSERT_NE(copy, orphan);
    EXPECT_EQ(copy->gml_local_id, "n1");
    // Comparing the whole map shows that the version and source entries are gone, not merely that
    // the parent is new.
    EXPECT_EQ(copy->gml_attributes, Value::map({{"label_parent_local_id", Value("n1")}}));
    EXPECT_EQ(orphan->gml_attributes, orphan_of("gone"));

    // Without a new object the very map is returned.
    auto old = fresh("EGDE", "o1", square, true);
    old->gml_status = "modified";
    EXPECT_EQ(dpd::relink_orphan_copied_labels({old}, given), given);
}

TEST_F(label_collection, who_is_an_orphan_and_who_is_a_candidate) {
    const auto lot = fresh("EGDE", "n1", square, true);
    auto deleted_parent = fresh("EGDE", "gone", {{50, 50}, {60, 50}}, false);
    deleted_parent->gml_status = "deleted";
    // Each label but the pointless one lies inside the lot, so position alone would let it move;
    // what holds it back is a gml link, its own deleted status, no link at all, or a parent that
    // is still listed although deleted. The pointless one has no place to test.
    auto gml_linked = text("EGDE", 5, 5, orphan_of("lost"));
    gml_linked->gml_attributes.set("label_parent_gml_id", Value("X_lost_1"));
    auto deleted_label = text("EGDE", 5, 5, orphan_of("lost"));
    deleted_label->gml_status = "deleted";
    auto pointless = text("EGDE", 5, 5, orphan_of("lost"));
    pointless->points.clear();
    const auto unlinked = text("EGDE", 5, 5);
    const auto of_deleted = text("EGDE", 5, 5, orphan_of("gone"));
    const EntityList labels = {gml_linked, deleted_label, pointless, unlinked, of_deleted};
    const auto result = dpd::relink_orphan_copied_labels({lot, deleted_parent}, map_of(labels));
    EXPECT_EQ((*result)[0].second, labels);

    struct Case {
        const char* note;
        EntityList objects;
        double x, y;
        bool relinked;
    };
    const auto line = fresh("EGDE", "l1", {{0, 0}, {10, 0}}, false);
    const auto two_point_closed = fresh("EGDE", "c2", {{0, 0}, {10, 0}}, true);
    auto one_point = fresh("EGDE", "p1", {{5, 5}}, false);
    const auto other_code = fresh("EGBU", "b1", square, true);
    // The bound for lines is 0.5 inclusive. The label at x 10.2 is just 0.2 from the edge, which
    // would do for a line, yet a closed object must contain it; two closed points enclose nothing,
    // so distance serves there.
    const Case cases[] = {
        {"0.5 m from a line", {line}, 5, 0.5, true},
        {"0.51 m from a line", {line}, 5, 0.51, false},
        {"closed with two points: by distance", {two_point_closed}, 5, 0.5, true},
        {"just outside a closed object", {lot}, 10.2, 5, false},
        {"inside two objects", {lot, fresh("EGDE", "n2", square, true)}, 5, 5, false},
        {"one point only", {one_point}, 5, 5, false},
        {"other code", {other_code}, 5, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto orphan = text("EGDE", c.x, c.y, orphan_of("gone"));
        const auto out = dpd::relink_orphan_copied_labels(c.objects, map_of({orphan}));
        EXPECT_EQ((*out)[0].second[0] != orphan, c.relinked);
    }
}

TEST_F(label_collection, one_label_per_object_and_the_expected_text) {
    const auto lot = fresh("EGDE", "n1", square, true);
    // Both labels lie in the one lot; once the first has taken it, the second keeps its old link.
    const auto first = text("EGDE", 5, 5, orphan_of("gone"));
    const auto second = text("EGDE", 6, 6, orphan_of("gone2"));
    auto out = dpd::relink_orphan_copied_labels({lot}, map_of({first, second}));
    EXPECT_NE((*out)[0].second[0], first);
    EXPECT_EQ((*out)[0].second[1], second);

    // An object some label already names is not offered.
    const auto named = text("EGDE", 50, 50, Value::map({{"label_parent_local_id", Value("n1")}}));
    out = dpd::relink_orphan_copied_labels({lot}, map_of({first, named}));
    EXPECT_EQ((*out)[0].second[0], first);

    // The expected text must match the orphan's text; an empty one takes any.
    auto numbered = fresh("EGDE", "n3", square, true);
    // The orphan shows T, so a lot expecting 7 turns it down although it lies inside; the lot n1
    // above has no expected text.
    numbered->gml_attributes = Value::map({{"identyfikator", Value("7")}});
    out = dpd::relink_orphan_copied_labels({numbered}, map_of({first}));
    EXPECT_EQ((*out)[0].second[0], first);
    auto seven = text("EGDE", 5, 5, orphan_of("gone"));
    seven->text_content = "7";
    out = dpd::relink_orphan_copied_labels({numbered}, map_of({seven}));
    EXPECT_NE((*out)[0].second[0], seven);
}
