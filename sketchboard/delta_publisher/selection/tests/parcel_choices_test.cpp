// Non-survey parcels, parcel identities and the two pre-export parcel lists.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks how a parcel is named and keyed, and which parcels the two list functions return for a
// given set of entities. Helpers build 10 by 10 squares placed along the x axis by x0, so that
// number decides which parcels touch and which a point can hit. The key made of local and version
// id links the parts: the tests identify skipped parcels by it, and the choice list keeps one row
// for it.
class parcel_choices : public ModuleTest {};

// The attribute holds the bare id and the local id gets a "dz-" prefix, so a result shows which of
// the two it came from. Calling it twice with the same id gives two entities with the same export
// key.
EntityPtr parcel(const std::string& id, double x0, const char* status = "from_gml") {
    auto ent = register_entity("EGDE", {{x0, 0}, {x0 + 10, 0}, {x0 + 10, 10}, {x0, 10}},
                               Value::map({{"identyfikator_dzialki", Value(id)}}));
    ent->gml_status = status;
    ent->gml_local_id = "dz-" + id;
    ent->gml_version_id = "v1";
    return ent;
}

EntityPtr new_point(double x, double y) {
    auto point = register_entity("EGPG", {{x, y}}, Value::map(), false);
    point->gml_status = "new";
    point->gml_original_points.clear();
    point->gml_local_id = "pkt";
    return point;
}

// Values go through py_str, so booleans come out as "True" and "False", which is how the
// selectable column is compared below.
std::vector<std::string> column(const std::vector<Value>& rows, const char* key) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(kal::py::py_str(row[key]));
    }
    return out;
}

} // namespace

TEST_F(parcel_choices, public_id_export_key_and_display_label) {
    auto ent = parcel("1.12", 0);
    // Two spaces count as no identifier. The current attributes are then searched further, and
    // their plain number wins over the full identifier in the register attributes.
    ent->gml_attributes =
        Value::map({{"identyfikator_dzialki", Value("  ")}, {"numer_dzialki", Value("12")}});
    ent->gml_original_attributes =
        Value::map({{"identyfikator_dzialki", Value("061304_5.0001.12")}});
    EXPECT_EQ(dpd::egib_parcel_public_id(*ent), "12");
    // An empty current value passes the search on to the register attributes. The steps below
    // remove one source after another: first the local id is used, then a fixed text.
    ent->gml_attributes = Value::map({{"id_dzialki", Value("")}});
    EXPECT_EQ(dpd::egib_parcel_public_id(*ent), "061304_5.0001.12");
    ent->gml_original_attributes = Value();
    EXPECT_EQ(dpd::egib_parcel_public_id(*ent), "dz-1.12");
    ent->gml_local_id = "";
    EXPECT_EQ(dpd::egib_parcel_public_id(*ent), "dzialka bez ID");

    auto keyed = parcel("1.12", 0);
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*keyed), "dz-1.12|v1");
    // A blank version id counts as missing, but the separator stays. This keeps a key with only a
    // local id distinct from one with only a version id.
    keyed->gml_version_id = " ";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*keyed), "dz-1.12|");
    keyed->gml_local_id = "";
    keyed->gml_version_id = "v2";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*keyed), "|v2");
    // With both ids missing the key is the public id, without a separator.
    keyed->gml_version_id = "";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*keyed), "1.12");

    auto labelled = parcel("1.12", 0);
    EXPECT_EQ(dpd::non_survey_parcel_display_label(*labelled),
              "1.12 (EGB_DzialkaEwidencyjna lokalnyId=dz-1.12 wersjaId=v1)");
    // A status label equal to the public id is not repeated.
    auto bare = parcel("x", 0);
    bare->gml_attributes = Value::map({{"identyfikator_dzialki", Value("EGB_DzialkaEwidencyjna")}});
    bare->gml_local_id = "";
    bare->gml_version_id = "";
    EXPECT_EQ(dpd::non_survey_parcel_display_label(*bare), "EGB_DzialkaEwidencyjna");
}

TEST_F(parcel_choices, non_survey_parcels_need_an_automatic_mark_or_another_real_egib_change) {
    auto plain = parcel("1", 0, "modified"); // modified, nothing changed, no automatic mark
    auto automatic = parcel("2", 20, "modified");
    Value attrs = automatic->gml_attributes;
    attrs.set("_auto_updated", Value(true));
    automatic->gml_attributes = attrs;
    auto material = parcel("3", 40, "modified");
    // The corner moves from (50, 0) to (51, 0), a real change, so this parcel is not among the
    // skipped ones.
    material->points[1].first += 1.0;
    EXPECT_EQ(dp::znajdz_pomijane_dzialki_egib({plain, automatic, material}).size(), 1u);
    EXPECT_EQ(column(dp::znajdz_pomijane_dzialki_egib({plain, automatic, material}), "key"),
              (std::vector<std::string>{"dz-2|v1"}));

    // A building that really changed: the plain parcel is skipped too ...
    auto building = register_entity("EGBU", {{100, 100}, {110, 100}, {110, 110}},
                                    Value::map({{"a", Value(1)}}));
    // The building stands far from the parcels, so it is the change itself that matters and not
    // its place. The changed parcel alone did not put the plain one on the list above.
    building->points[0].first = 101;
    const auto rows = dp::znajdz_pomijane_dzialki_egib({plain, automatic, material, building});
    EXPECT_EQ(column(rows, "key"), (std::vector<std::string>{"dz-1|v1", "dz-2|v1"}));
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "id_dzialki", "label", "detail"}));
    // ... unless a new boundary point lies on its boundary.
    const auto with_point =
        dp::znajdz_pomijane_dzialki_egib({plain, automatic, material, building, new_point(5, 0)});
    // The point at (5, 0) is on the bottom side of the plain parcel. The automatic one spans x 20
    // to 30, 15 m away, and stays listed.
    EXPECT_EQ(column(with_point, "key"), (std::vector<std::string>{"dz-2|v1"}));
    EXPECT_TRUE(dp::znajdz_pomijane_dzialki_egib({}).empty());
}

TEST_F(parcel_choices, the_choice_list_orders_states_and_names_split_neighbours) {
    auto fresh = parcel("5", 0, "new");
    auto deleted = parcel("4", 20, "deleted");
    auto changed = parcel("3", 40, "modified");
    Value changed_attrs = changed->gml_attributes;
    // The outline is untouched: a changed attribute is enough for a real modification.
    changed_attrs.set("numer_kw", Value("KW1"));
    changed->gml_attributes = changed_attrs;
    auto unreal = parcel("2", 60, "modified");
    auto untracked = parcel("1", 80, "");
    auto historical = parcel("0", 100, "historical");
    auto neighbour = parcel("6", 50, "from_gml"); // shares x = 50 with the changed parcel's edge
    neighbour->points = {{50, 0}, {60, 0}, {60, 10}, {50, 10}};
    neighbour->gml_original_points = neighbour->points;
    auto quiet = parcel("7", 200, "from_gml");
    // The new point at (50, 5) is on the side shared by the changed parcel, x 40 to 50, and the
    // neighbour, x 50 to 60. The neighbour has no change of its own but is offered as needing a
    // new version. The parcel starting at 60 is 10 m away and keeps its ordinary state.
    const auto rows =
        dp::znajdz_dzialki_egib_do_wyboru({fresh, deleted, changed, unreal, untracked, historical,
                                           neighbour, quiet, new_point(50, 5)});
    // Eight parcels give seven rows, as the historical one gets none. Parcels bound for export
    // come first, in rising id order although they were passed as 5, 4, 3.
    EXPECT_EQ(column(rows, "id_dzialki"),
              (std::vector<std::string>{"3", "4", "5", "6", "2", "7", "1"}));
    EXPECT_EQ(column(rows, "status"),
              (std::vector<std::string>{
                  "zmodyfikowana - wejdzie do eksportu", "usunieta - wejdzie do eksportu",
                  "nowa - wejdzie do eksportu",
                  "wymagana nowa wersja - nowy punkt na wspolnej granicy; zaznacz, aby potwierdzic",
                  "bez realnej zmiany - wymaga zaznaczenia do dodatkowego eksportu",
                  "bez zmian - dodatkowa po zaznaczeniu",
                  "brak statusu sledzenia - nie bedzie eksportowana"}));
    EXPECT_EQ(column(rows, "selectable"),
              (std::vector<std::string>{"True", "True", "True", "True", "True", "True", "False"}));
    EXPECT_EQ(rows[3]["synthetic_neighbor"], Value(true));
    EXPECT_EQ(rows[3]["sort"], Value(0));
    // The key is absent from an ordinary row rather than false, so code reading it has to check
    // for its presence.
    EXPECT_FALSE(rows[0].contains("synthetic_neighbor"));
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "id_dzialki", "label", "detail", "status",
                                        "selectable", "sort"}));
    EXPECT_TRUE(dp::znajdz_dzialki_egib_do_wyboru({}).empty());
}

TEST_F(parcel_choices, one_row_per_key_the_lower_sort_winning_and_the_first_on_a_tie) {
    auto a = parcel("9", 0, "from_gml");
    auto b = parcel("9", 0, "new"); // same local and version id: same key
    auto c = parcel("9", 0, "from_gml");
    // A different public id with the same local and version id: the rows still collapse, because
    // the key decides.
    c->gml_attributes = Value::map({{"identyfikator_dzialki", Value("9b")}});
    const auto rows = dp::znajdz_dzialki_egib_do_wyboru({a, b, c});
    ASSERT_EQ(rows.size(), 1u);
    // The new parcel was second in the input, so its lower sort value won, not its position.
    EXPECT_EQ(rows[0]["status"].as_str(), "nowa - wejdzie do eksportu");
    // Both are unchanged and tie on sort; the public ids "9" and "9b" show which row was kept.
    const auto tie = dp::znajdz_dzialki_egib_do_wyboru({a, c});
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0]["id_dzialki"].as_str(), "9");
}
