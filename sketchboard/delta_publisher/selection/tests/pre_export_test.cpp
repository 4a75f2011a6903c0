// The utility objects validated before an export and the collected change lines.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks which utility objects are picked for validation before an export, and which change lines
// and warnings are collected for modified ones. Both parts rest on the difference between an
// entity's current state and its state at import, so the helper registers a line first and moves
// its end afterwards. Selection returns a list of entities, while reporting writes into a stats
// map passed in by the caller.
class pre_export : public ModuleTest {};

// Moving the end from x = 10 to 12 after registration leaves the imported geometry behind, which
// makes a real change. With moved = false the status may say "modified" while nothing differs.
EntityPtr pipe(const char* status, bool moved = true) {
    auto ent = register_entity("SUWO", {{0, 0}, {10, 0}}, Value::map({{"id", Value("w1")}}), false);
    ent->gml_status = status;
    if (moved) {
        ent->points[1].first = 12;
    }
    return ent;
}

} // namespace

TEST_F(pre_export, unchanged_utilities_enter_only_in_mdcp_mode) {
    auto unchanged = pipe("from_gml", false);
    EXPECT_TRUE(dp::wybierz_gesut_do_walidacji_przed_eksportem({unchanged}).empty());
    // The mode is compared without regard to case or surrounding spaces. None counts as no mode,
    // so the unchanged line stays out.
    for (const char* mode : {"mdcp", " MDCP ", "Mdcp"}) {
        EXPECT_EQ(dp::wybierz_gesut_do_walidacji_przed_eksportem({unchanged}, Value(mode)).size(),
                  1u)
            << mode;
    }
    EXPECT_TRUE(dp::wybierz_gesut_do_walidacji_przed_eksportem({unchanged}, Value()).empty());
}

TEST_F(pre_export, statuses_no_ops_and_other_kinds_decide_the_set) {
    auto missing = pipe("", false);
    // This line differs from the one above only in its cleared version and local ids. With an
    // empty status, that is what makes it count as new and enter the set.
    auto fresh = pipe("", false);
    fresh->gml_version_id.clear();
    fresh->gml_local_id.clear();
    auto noop = pipe("modified", false);
    auto changed = pipe("modified");
    // A deletion enters although its geometry is unchanged, whereas a modification without a
    // difference does not.
    auto deleted = pipe("deleted", false);
    deleted->gml_koniec_obiekt = "2020-01-01T00:00:00";
    auto decoration = pipe("new");
    decoration->is_decoration = true;
    auto text = pipe("new");
    text->entity_type = "TEXT";
    auto no_code = pipe("new");
    no_code->gml_code.clear();
    auto building = register_entity("EGBU", {{0, 0}, {1, 0}, {1, 1}});
    building->gml_status = "new";
    const EntityList all = {missing,    fresh, noop,    changed, deleted,
                            decoration, text,  no_code, building};
    EXPECT_EQ(dp::wybierz_gesut_do_walidacji_przed_eksportem(all),
              (EntityList{fresh, changed, deleted}));
}

TEST_F(pre_export, change_lines_and_one_warning_naming_the_first_eight_no_ops) {
    EntityList gesut;
    // Eleven no-ops exceed the eight examples a warning names. Current and original attributes are
    // emptied alike, so the attributes cannot register as a change.
    for (int i = 0; i < 11; ++i) {
        auto noop = pipe("modified", false);
        noop->gml_local_id = "n" + std::to_string(i);
        noop->gml_attributes = Value::map();
        noop->gml_original_attributes = Value::map();
        gesut.push_back(noop);
    }
    auto changed = pipe("modified");
    changed->gml_attributes = Value::map();
    changed->gml_original_attributes = Value::map();
    changed->gml_local_id = "c1";
    gesut.push_back(changed);
    // An EGiB parcel is not of a suppressible kind: no line, no no-op.
    auto parcel = register_entity("EGDE", {{0, 0}, {1, 0}, {1, 1}});
    // The earlier warning must survive: the new one is appended after it and is therefore read at
    // index 1.
    Value stats = Value::map({{"ostrzezenia", Value::list({Value("earlier")})}});
    dpd::append_modified_change_reports(stats, {{"GESUT", gesut}, {"EGIB", {parcel}}});
    ASSERT_TRUE(stats.contains("raport_zmian"));
    EXPECT_EQ(stats["raport_zmian"],
              Value::list({Value("GES_PrzewodWodociagowy lokalnyId=c1: geometria")}));
    const auto& warnings = stats["ostrzezenia"];
    ASSERT_EQ(warnings.size(), 2u);
    std::string examples;
    for (int i = 0; i < 8; ++i) {
        examples +=
            (i ? "; " : "") + std::string("GES_PrzewodWodociagowy lokalnyId=n") + std::to_string(i);
    }
    // The count covers all 11 objects, while the examples stop at n7 in input order.
    EXPECT_EQ(warnings[1].as_str(),
              "Wykryto 11 obiektow oznaczonych jako zmodyfikowane bez realnych zmian geometrii "
              "lub istotnych atrybutow. Przyklady: " +
                  examples + ".");

    // With nothing to report, neither key is created, so callers must not expect empty lists in
    // their place.
    Value quiet = Value::map();
    dpd::append_modified_change_reports(quiet, {{"EGIB", {parcel}}});
    EXPECT_FALSE(quiet.contains("raport_zmian"));
    EXPECT_FALSE(quiet.contains("ostrzezenia"));
}
