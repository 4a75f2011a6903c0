// Subject parcels, label moves of their neighbours and the demotion of
// parcels changed only technically.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;
namespace cr = kal::host::coordinate_rounding;

namespace {

// Checks how a set of subject parcel numbers limits what counts as changed. One group of tests
// removes label marks from objects that neither belong to nor touch a subject; another returns
// parcels with merely technical differences to their register state. Both operations alter the
// entities they are given and return the list of those altered, so the tests check the returned
// list as well as the entities. Calls that must change nothing come before the call that does.
class subject_parcels : public ModuleTest {};

PointList rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

// Current and registered points are equal at first, so a parcel made here is "modified" in status
// only until a test edits its points.
EntityPtr parcel(const std::string& id, PointList points, const char* status = "modified") {
    auto ent = register_entity("EGDE", std::move(points),
                               Value::map({{"identyfikator_dzialki", Value(id)},
                                           {cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(4)}}));
    ent->gml_status = status;
    ent->gml_local_id = "dz-" + id;
    return ent;
}

void mark_label(const EntityPtr& ent) {
    Value attrs = ent->gml_attributes;
    attrs.set("_presentation_label_changed", Value(true));
    ent->gml_attributes = attrs;
}

// Looks for the key alone, so a mark that is present but false would still count.
bool marked(const EntityPtr& ent) {
    return ent->gml_attributes.contains("_presentation_label_changed");
}

const dp::SubjectSet kSubjects = std::unordered_set<std::string>{"12"};

} // namespace

TEST_F(subject_parcels, subjects_match_the_whole_id_or_the_part_after_the_last_full_stop) {
    // The part after the last full stop is 12, which matches the set. The comparison is with that
    // whole part, so 112 does not match although it ends in the same digits.
    auto full = parcel("061304_5.0001.12", rect(0, 0, 10, 10));
    auto plain = parcel("12", rect(0, 0, 10, 10));
    auto longer = parcel("112", rect(0, 0, 10, 10));
    EXPECT_TRUE(dpd::is_subject_egib_parcel(*full, kSubjects));
    EXPECT_TRUE(
        dpd::is_subject_egib_parcel(*full, std::unordered_set<std::string>{"061304_5.0001.12"}));
    EXPECT_TRUE(dpd::is_subject_egib_parcel(*plain, kSubjects));
    EXPECT_FALSE(dpd::is_subject_egib_parcel(*longer, kSubjects));
    // A missing set and an empty set both mean that no parcel is a subject.
    EXPECT_FALSE(dpd::is_subject_egib_parcel(*full, std::nullopt));
    EXPECT_FALSE(dpd::is_subject_egib_parcel(*full, std::unordered_set<std::string>{}));
}

TEST_F(subject_parcels, label_marks_of_neighbours_are_dropped_unless_they_touch_a_subject) {
    auto subject = parcel("0001.12", rect(0, 0, 10, 10));
    mark_label(subject);
    auto neighbour = parcel("0001.13", rect(10, 0, 10, 10));
    neighbour->points[1].first += 1.0; // its outline changed too
    mark_label(neighbour);
    // Keeps the attribute value from before the call. The later check on it requires that dropping
    // the mark leaves values taken earlier intact.
    const Value shared = neighbour->gml_attributes;
    // A building beside the subject sharing only its side, and one overlapping it by 1 m2.
    auto beside = register_entity("EGBU", rect(10, 2, 5, 5));
    mark_label(beside);
    auto overlapping =
        register_entity("EGBU", rect(9.9, 2, 5, 5)); // 0.1 x 5 = 0.5 m2 inside: not more
    mark_label(overlapping);
    // The overlap is 0.2 x 5 = 1 m2, enough to touch the subject, so this mark stays.
    auto over = register_entity("EGBU", rect(9.8, 2, 5, 5)); // 1 m2 inside
    mark_label(over);
    // The two points lie 0.049 and 0.06 from the subject's edge at x = 10. The nearer one counts
    // as touching and keeps its mark; the other loses it.
    auto near_point = register_entity("EGPG", {{10.049, 5}}, Value::map(), false);
    mark_label(near_point);
    auto far_point = register_entity("EGPG", {{10.06, 5}}, Value::map(), false);
    mark_label(far_point);
    // This building is far from the subject but its outline has changed, and it keeps its mark.
    // The neighbouring parcel loses its mark despite a changed outline, so parcels are treated
    // differently here.
    auto also_moved = register_entity("EGBU", rect(30, 0, 5, 5));
    also_moved->points[0].first = 29;
    mark_label(also_moved);
    auto pipe = register_entity("SUWO", {{20, 0}, {30, 0}}, Value::map(), false);
    mark_label(pipe);
    const EntityList all = {subject,    neighbour, beside,     overlapping, over,
                            near_point, far_point, also_moved, pipe};

    // Without subjects nothing is dropped. These calls run first, because the next one removes
    // marks from the same entities.
    EXPECT_TRUE(dpd::ignore_neighbour_label_moves(all, std::nullopt).empty());
    EXPECT_TRUE(dpd::ignore_neighbour_label_moves(all, std::unordered_set<std::string>{}).empty());
    const auto dropped = dpd::ignore_neighbour_label_moves(all, kSubjects);
    EXPECT_EQ(dropped, (EntityList{neighbour, beside, overlapping, far_point}));
    EXPECT_TRUE(marked(subject));
    EXPECT_FALSE(marked(neighbour));
    EXPECT_TRUE(shared.contains("_presentation_label_changed"));
    EXPECT_TRUE(marked(over));
    EXPECT_TRUE(marked(near_point));
    EXPECT_TRUE(marked(also_moved));
    EXPECT_TRUE(marked(pipe));
}

TEST_F(subject_parcels, a_deleted_subject_gives_no_polygon) {
    auto subject = parcel("12", rect(0, 0, 10, 10), "deleted");
    // At 0.01 from the edge this point would count as touching a live subject. A deleted subject
    // offers no outline to touch, so the mark is dropped.
    auto point = register_entity("EGPG", {{10.01, 5}}, Value::map(), false);
    mark_label(point);
    EXPECT_EQ(dpd::ignore_neighbour_label_moves({subject, point}, kSubjects), (EntityList{point}));
}

TEST_F(subject_parcels, technical_only_parcels_return_to_their_register_points) {
    auto inserted = parcel("13", rect(0, 0, 10, 10));
    // The extra vertex lies 0.0005 off the straight bottom edge. Such a difference is technical:
    // the parcel gets its four registered corners back and its attributes stay as they were.
    inserted->points = {{0, 0}, {5, 0.0005}, {10, 0}, {10, 10}, {0, 10}};
    auto fresh = parcel("14", rect(20, 0, 10, 10), "new");
    auto gone = parcel("15", rect(40, 0, 10, 10), "deleted");
    auto kept = parcel("16", rect(60, 0, 10, 10), "from_gml");
    // Re-threaded through its own vertices: the user's edit stays.
    auto rethreaded = parcel("17", rect(80, 0, 10, 10));
    // The corners are the same four, but their order makes the outline cross itself, so a
    // comparison of the vertices as a set would miss this edit.
    rethreaded->points = {{80, 0}, {90, 10}, {90, 0}, {80, 10}};
    const Value attrs_before = inserted->gml_attributes;
    const auto demoted =
        dpd::demote_technical_only_egib_parcels({inserted, fresh, gone, kept, rethreaded});
    // Only the parcel actually demoted is returned. The one already "from_gml" is not listed, and
    // new or deleted parcels are left alone.
    EXPECT_EQ(demoted, (EntityList{inserted}));
    EXPECT_EQ(inserted->gml_status, "from_gml");
    EXPECT_EQ(inserted->points, rect(0, 0, 10, 10));
    EXPECT_EQ(inserted->gml_attributes, attrs_before);
    EXPECT_EQ(rethreaded->gml_status, "modified");
    EXPECT_EQ(rethreaded->points, (PointList{{80, 0}, {90, 10}, {90, 0}, {80, 10}}));
    EXPECT_EQ(fresh->gml_status, "new");
}

TEST_F(subject_parcels, a_subject_whose_label_moved_stays_modified) {
    const auto labelled = [](double label_offset) {
        auto subject = parcel("12", rect(0, 0, 10, 10));
        Value attrs = subject->gml_attributes;
        attrs.set("label_position", Value::list({Value(5.0), Value(5.0)})); // northing, easting
        attrs.set("label_rotation", Value(0.0));
        attrs.set("label_justification", Value(5));
        subject->gml_attributes = attrs;
        // The label attributes go into the original state too. Otherwise adding them would itself
        // be an attribute difference and would hide the effect of the label's position.
        subject->gml_original_attributes = attrs;
        auto label = kal::host::sheet_items::make_entity();
        label->entity_type = "TEXT";
        label->gml_code = "EGDE";
        label->text_content = "12";
        label->text_valign = "middle";
        label->points = {{5.0 + label_offset, 5.0}};
        // The label is tied to its parcel by the parcel's local id, which parcel() has already set
        // to "dz-12".
        label->gml_attributes =
            Value::map({{"label_parent_local_id", Value(subject->gml_local_id)}});
        return std::make_pair(subject, label);
    };
    // An offset of 0.05 counts as a moved label and keeps the parcel modified, while 0.01 is
    // within tolerance and lets it be demoted.
    auto [moved, moved_label] = labelled(0.05);
    EXPECT_TRUE(dpd::demote_technical_only_egib_parcels({moved}, {moved_label}, kSubjects).empty());
    EXPECT_EQ(moved->gml_status, "modified");
    auto [still, still_label] = labelled(0.01);
    EXPECT_EQ(dpd::demote_technical_only_egib_parcels({still}, {still_label}, kSubjects),
              (EntityList{still}));
    // Without label entities no comparison is made.
    auto [unlabelled, unused] = labelled(0.05);
    EXPECT_EQ(dpd::demote_technical_only_egib_parcels({unlabelled}, {}, kSubjects),
              (EntityList{unlabelled}));
}
