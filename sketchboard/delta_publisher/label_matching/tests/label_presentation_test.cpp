// Label presentation changes: the comparison at its tolerances, the evidence
// of an edit, the marking of modified objects, and deleted source labels.

#include <algorithm>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using label_presentation = ModuleTest;

namespace {

// The fixed local id "d1" ties this square to the labels below, which name their parent through
// label_parent_local_id. A label built with another parent id would not find it.
EntityPtr parcel(Value stored) {
    auto ent = register_entity("EGDE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, std::move(stored));
    ent->gml_local_id = "d1";
    return ent;
}

// Takes drawing order, easting first, and carries the same code as the parcel. The status stays
// unset, so a test that needs evidence of an edit has to add it itself.
EntityPtr label_at(double x, double y, Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = "EGDE";
    ent->points = {{x, y}};
    ent->gml_attributes = std::move(attrs);
    return ent;
}

// Northing comes first here, the reverse of label_at, so a label matching stored_at(n, e) is
// label_at(e, n).
Value stored_at(double n, double e) {
    return Value::map({{"label_position", Value::list({Value(n), Value(e)})}});
}

Value entry(Value before, Value after) {
    return Value::map(
        {{"before_snapshot", std::move(before)}, {"after_snapshot", std::move(after)}});
}

} // namespace

TEST_F(label_presentation, position_rotation_and_justification_at_their_tolerances) {
    struct Case {
        const char* note;
        Value stored;
        double x, y, rotation_deg;
        const char* valign;
        bool differs;
    };
    // Stored rotations are radians: 0.5235987755982988 is 30 degrees. The label's text_rotation is
    // in degrees and turns the other way, which is why -30 matches this value and 30 does not.
    const Value rot30 = Value::map({{"label_rotation", Value(0.5235987755982988)}});
    // Each row stores at most one of position, rotation and justification, so a single comparison
    // decides it. What is not stored cannot differ: a label at (50, 50) passes against an empty
    // map. Limits are inclusive for the position (0.02 passes, 0.021 does not). Rotation text is
    // read as a number where possible, and empty or non-numeric text counts as not stored, even
    // against a label turned 45 degrees. Angles are not reduced by full turns, so 360 differs from
    // 0.
    const Case cases[] = {
        {"moved exactly 0.02", stored_at(0, 0), 0, 0.02, 0, "", false},
        {"moved 0.021", stored_at(0, 0), 0, 0.021, 0, "", true},
        {"no stored position", Value::map(), 50, 50, 0, "", false},
        {"stored rotation, turned the same way", rot30, 0, 0, 30, "", true},
        {"stored rotation, matching turn", rot30, 0, 0, -30, "", false},
        {"a full turn counts", Value::map({{"label_rotation", Value(0)}}), 0, 0, 360, "", true},
        {"rotation within 1e-06", Value::map({{"label_rotation", Value("0.0000009")}}), 0, 0, 0, "",
         false},
        {"rotation beyond 1e-06", Value::map({{"label_rotation", Value(0.0000011)}}), 0, 0, 0, "",
         true},
        {"rotation text not a number", Value::map({{"label_rotation", Value("abc")}}), 0, 0, 45, "",
         false},
        {"empty rotation", Value::map({{"label_rotation", Value("")}}), 0, 0, 45, "", false},
        {"justification 5, middle", Value::map({{"label_justification", Value("5")}}), 0, 0, 0,
         "middle", false},
        {"justification 5, bottom", Value::map({{"label_justification", Value("5")}}), 0, 0, 0,
         "bottom", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // The table's x and y follow the stored order, so they are swapped for the drawing: the
        // row with y = 0.02 gives the point (0.02, 0).
        auto lbl = label_at(c.y, c.x); // stored positions are northing first
        lbl->text_rotation = c.rotation_deg;
        lbl->text_valign = c.valign;
        EXPECT_EQ(dpd::label_presentation_differs_from_entity(*parcel(c.stored), *lbl), c.differs);
    }
}

TEST_F(label_presentation, evidence_of_an_edit) {
    // The two snapshots differ in colour and layer and agree in points, so an entry made of them
    // is a pure restyling.
    const Value plain =
        Value::map({{"color", Value(1)}, {"layer", Value("A")}, {"points", Value::list()}});
    const Value restyled =
        Value::map({{"color", Value(3)}, {"layer", Value("B")}, {"points", Value::list()}});
    struct Case {
        const char* note;
        Value entry;
        bool changes;
    };
    const auto with_attrs = [](const char* key, int value) {
        return Value::map({{"gml_attributes", Value::map({{key, Value(value)}})}});
    };
    // Restyling and the internal segment attribute are no evidence of a label edit; text and
    // points are. An entry that cannot be compared, being a list or lacking a snapshot, counts as
    // a change, so a damaged history is never taken for an untouched label.
    const Case cases[] = {
        {"style only", entry(plain, restyled), false},
        {"internal attribute only",
         entry(with_attrs("_gml_exterior_segments", 1), with_attrs("_gml_exterior_segments", 2)),
         false},
        {"label text attribute", entry(with_attrs("label_text", 1), with_attrs("label_text", 2)),
         true},
        {"points", entry(Value::map({{"points", Value(1)}}), Value::map({{"points", Value(2)}})),
         true},
        {"a list", Value::list(), true},
        {"no after snapshot", Value::map({{"before_snapshot", Value::map()}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::history_entry_changes_label_presentation(c.entry), c.changes);
    }
    auto lbl = label_at(0, 0);
    EXPECT_FALSE(dpd::label_entity_has_explicit_change(*lbl));
    // With no history on the label, the status alone decides here. It has to be recognised despite
    // the padding and the upper case.
    lbl->gml_status = " DELETED ";
    EXPECT_TRUE(dpd::label_entity_has_explicit_change(*lbl));
    // Back to a neutral status, so that from here on the attributes are what decides.
    lbl->gml_status = "from_gml";
    lbl->gml_attributes = Value::map({{"_change_history", Value::list({entry(plain, restyled)})}});
    EXPECT_FALSE(dpd::label_entity_has_explicit_change(*lbl));
    // One telling entry is enough: the restyling before it must not end the search or outweigh it.
    lbl->gml_attributes =
        Value::map({{"_change_history", Value::list({entry(plain, restyled), Value::list()})}});
    EXPECT_TRUE(dpd::label_entity_has_explicit_change(*lbl));
    // Replacing the whole map drops the history, which leaves the flag as the sole evidence.
    lbl->gml_attributes = Value::map({{"_presentation_label_changed", Value(true)}});
    EXPECT_TRUE(dpd::label_entity_has_explicit_change(*lbl));
}

TEST_F(label_presentation, other_changes_of_the_object) {
    auto ent = parcel(Value::map({{"_presentation_label_changed", Value(true)}}));
    // Emptying the originals makes the flag the one difference between current and original
    // attributes. It must not count as a change of the object itself, since it is the mark that
    // the label export sets.
    ent->gml_original_attributes = Value::map();
    EXPECT_FALSE(dpd::has_non_presentation_modified_change(*ent));
    EXPECT_FALSE(dpd::has_non_presentation_modified_change(*parcel(Value::map())));
    auto changed = parcel(Value::map({{"numer_dzialki", Value("1")}}));
    // Set after registration, so the original keeps "1" while the current value is "2".
    changed->gml_attributes.set("numer_dzialki", Value("2"));
    EXPECT_TRUE(dpd::has_non_presentation_modified_change(*changed));
}

TEST_F(label_presentation, marking_of_modified_objects) {
    // Object and label as a linked pair, the label at (5, 6) against a stored (5, 5). That is 1 m
    // off, far beyond the 0.02 tolerance, so the outcome depends on the status, the evidence and
    // the selected registers, not on the distance.
    const auto scene = [](const char* label_status, bool other_change,
                          const char* status = "modified") {
        auto ent = parcel(stored_at(5, 5));
        ent->gml_status = status;
        if (other_change) {
            ent->gml_attributes.set("numer_dzialki", Value("9"));
        }
        auto lbl = label_at(5, 6, Value::map({{"label_parent_local_id", Value("d1")}}));
        lbl->gml_status = label_status;
        return std::make_pair(ent, lbl);
    };
    struct Case {
        const char* note;
        const char* label_status;
        bool other_change;
        const char* status;
        std::set<std::string> bazy;
        bool marked;
    };
    // A displaced label is not enough by itself. The object must be modified, its register must be
    // selected, and there must be either an edit of the label or another change of the object. The
    // last two rows keep the label's evidence and break one of the other conditions.
    const Case cases[] = {
        {"moved 1 m, no evidence", "", false, "modified", {"EGIB"}, false},
        {"moved 1 m, label modified", "modified", false, "modified", {"EGIB"}, true},
        {"moved 1 m, attributes changed", "", true, "modified", {"EGIB"}, true},
        {"register not selected", "modified", false, "modified", {"GESUT"}, false},
        {"new object", "modified", false, "new", {"EGIB"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto [ent, lbl] = scene(c.label_status, c.other_change, c.status);
        // Taken before the call and checked after it: marking must not write through to a copy of
        // the attributes made earlier.
        const Value before = ent->gml_attributes;
        const auto marked =
            dpd::apply_presentation_label_changes_for_export({ent, lbl}, c.bazy, {{"EGIB", {lbl}}});
        EXPECT_EQ(marked.size(), c.marked ? 1u : 0u);
        EXPECT_EQ(kal::py::truthy(ent->gml_attributes.get_or("_presentation_label_changed")),
                  c.marked);
        EXPECT_FALSE(before.find("_presentation_label_changed"));
        if (c.marked) {
            // The mark has to reach the change report too, as the entry that names the label.
            const auto changes = dpd::modified_entity_change_report(*ent).changes;
            EXPECT_NE(std::find(changes.begin(), changes.end(), "prezentacja graficzna: etykieta"),
                      changes.end());
        }
    }
    // A candidate with a label gets its parent link completed, change or not.
    auto [ent, lbl] = scene("", false);
    // Version and namespace go into the parent id expected below: namespace, local id and version
    // joined by underscores, with the colons of the time turned into hyphens.
    ent->gml_version_id = "2024-01-01T10:00:00";
    ent->gml_przestrzen_nazw = "PL.PZGiK.1.EGiB";
    dpd::apply_presentation_label_changes_for_export({ent}, {"EGIB"}, {{"EGIB", {lbl}}});
    EXPECT_EQ(lbl->gml_attributes.get_or("label_parent_gml_id"),
              Value("PL.PZGiK.1.EGiB_d1_2024-01-01T10-00-00"));
    // An empty label map looks at nothing.
    auto [ent2, lbl2] = scene("modified", false);
    EXPECT_TRUE(
        dpd::apply_presentation_label_changes_for_export({ent2}, {"EGIB"}, {{"EGIB", {}}}).empty());
    EXPECT_FALSE(lbl2->gml_attributes.find("label_parent_gml_id"));
}

TEST_F(label_presentation, deleted_source_labels_by_parent) {
    // Each label names its parent and the id it had in the source; the result collects the source
    // ids under the parent.
    const auto deleted = [](const char* parent, const char* source_id) {
        auto lbl = label_at(0, 0,
                            Value::map({{"label_parent_local_id", Value(parent)},
                                        {"_source_label_id", Value(source_id)}}));
        lbl->gml_status = "deleted";
        return lbl;
    };
    // Being invisible does not take a deleted label out of the result, so PG_2 is expected.
    auto hidden = deleted("d1", "PG_2");
    hidden->visible = false;
    // Without a source id there is nothing to report, and no empty string may turn up in the set.
    auto no_source = deleted("d1", "");
    auto kept = deleted("d1", "PG_3");
    kept->gml_status = "from_gml";
    // Five labels leave two ids: the one without a source id and the one still "from_gml" drop
    // out, and the repeated PG_1 collapses in the set.
    const auto map = dpd::deleted_source_label_ids_by_parent(
        {deleted("d1", "PG_1"), hidden, no_source, kept, deleted("d1", "PG_1")});
    ASSERT_EQ(map.size(), 1u);
    // The key pairs the register name with the parent's local id, the register following from the
    // label's code EGDE.
    EXPECT_EQ(map.at({"EGIB", "d1"}), (std::set<std::string>{"PG_1", "PG_2"}));
}
