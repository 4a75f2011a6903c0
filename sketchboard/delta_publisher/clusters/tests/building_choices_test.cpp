// The building choice list: the state and account of each cluster, its
// label, and the order of the rows.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using building_choices = ModuleTest;

/// A member marked modified whose state equals its state at import.
EntityPtr unchanged_modified(const std::string& code, const std::string& local_id) {
    // The status alone is no change: the tests below expect such a member to be reported as "bez
    // realnych zmian", and a building of this kind to get sort 1 instead of 0.
    return egib(code, local_id, "modified", square(0, 0, 1));
}

/// A member without a tracking status although it carries a register identity.
EntityPtr untracked(const std::string& code, const std::string& local_id) {
    // The outline is there as well, so the empty status alone is what sends a cluster made up of
    // such members to the last group, sort 3.
    return egib(code, local_id, "", square(0, 0, 1));
}

// Compares the whole account of a cluster in one go. The combinations the tests pass are: sort 0
// checked and not selectable (it goes out anyway), sorts 1 and 2 unchecked but selectable, sort 3
// neither checked nor selectable.
void expect_state(const Value& state, const char* status, const std::string& detail, bool checked,
                  bool selectable, std::int64_t sort) {
    EXPECT_EQ(state["status"], Value(status));
    EXPECT_EQ(state["detail"], Value(detail));
    EXPECT_EQ(state["default_checked"], Value(checked));
    EXPECT_EQ(state["selectable"], Value(selectable));
    EXPECT_EQ(state["sort"], Value(sort));
}

// Reads one column in row order. Values are turned into text, so the integer sort 2 has to be
// compared with "2".
std::vector<std::string> row_field(const Value& rows, const char* field) {
    std::vector<std::string> values;
    for (const Value& row : rows) {
        values.push_back(kal::py::py_str(row[field]));
    }
    return values;
}

} // namespace

// The house itself is not changed, yet its new block pulls the whole cluster into the export. The
// detail names the real change first, then the member marked without a difference; the house adds
// no line.
TEST_F(building_choices, a_changed_part_puts_its_cluster_into_the_export) {
    auto house = building("b1", square(0, 0, 10),
                          Value::map({{"id_budynku", Value("146501_1.0001.12_BUD")}}));
    auto new_block = egib("EGBL", "blk1", "new");
    auto attached = unchanged_modified("EGBO", "ot1");
    const EntityList members = {house, new_block, attached};
    EXPECT_EQ(dpd::egib_building_cluster_display_label(members), "146501_1.0001.12_BUD");
    expect_state(dpd::egib_building_cluster_state_info(members),
                 "zmieniony element budynku - klaster wejdzie do eksportu",
                 "EGB_BlokBudynku lokalnyId=blk1: new; EGB_ObiektTrwaleZwiazanyZBudynkiem "
                 "lokalnyId=ot1: bez realnych zmian",
                 true, false, 0);
}

// When the building itself is changed, the status reads "zmodyfikowany" and not "zmieniony element
// budynku", which is kept for clusters where only a part changed.
TEST_F(building_choices, a_changed_building_and_its_report_lines) {
    auto gone = building("b1", {}, Value(), "deleted");
    expect_state(dpd::egib_building_cluster_state_info({gone}),
                 "zmodyfikowany - wejdzie do eksportu", "EGB_Budynek lokalnyId=b1: deleted", true,
                 false, 0);
    auto moved = building("b2", square(0, 0, 10), Value(), "modified");
    // The vertex is moved after the fixture has made the building, so the outline now differs from
    // its state at import and "modified" counts as a real change.
    moved->points[1].first += 0.5;
    const auto report = dpd::modified_entity_change_report(*moved);
    // With an empty report the expected detail would be the bare label and ": ", and the
    // comparison below would prove little.
    ASSERT_FALSE(report.changes.empty());
    std::string joined;
    for (const auto& change : report.changes) {
        joined += (joined.empty() ? "" : "; ") + change;
    }
    // The untracked block leaves no trace in the detail: the building's own change report is the
    // whole text, its lines joined by "; ".
    expect_state(dpd::egib_building_cluster_state_info({moved, untracked("EGBL", "k1")}),
                 "zmodyfikowany - wejdzie do eksportu", report.label + ": " + joined, true, false,
                 0);
}

// Each kind of line has its own limit of four, so a long list of unchanged members cannot push a
// real change out of the detail.
TEST_F(building_choices, four_members_of_a_kind_are_named_and_the_rest_counted) {
    EntityList four;
    EntityList six;
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) {
        auto part = egib("EGBL", "k" + std::to_string(i), "new");
        six.push_back(part);
        // The first four parts serve both lists: `four` stays exactly at the limit and must get no
        // count line, while `six` goes over it by two.
        if (i < 4) {
            four.push_back(part);
            lines.push_back("EGB_BlokBudynku lokalnyId=k" + std::to_string(i) + ": new");
        }
    }
    const auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const auto& part : parts) {
            text += (text.empty() ? "" : "; ") + part;
        }
        return text;
    };
    const char* part_changed = "zmieniony element budynku - klaster wejdzie do eksportu";
    expect_state(dpd::egib_building_cluster_state_info(four), part_changed, joined(lines), true,
                 false, 0);
    auto six_lines = lines;
    // Six changes less the four named ones leave 2 for the closing count.
    six_lines.push_back("+2 innych realnych zmian");
    expect_state(dpd::egib_building_cluster_state_info(six), part_changed, joined(six_lines), true,
                 false, 0);

    // One real change and five members without a difference.
    EntityList mixed = {egib("EGBL", "n1", "new")};
    std::vector<std::string> mixed_lines = {"EGB_BlokBudynku lokalnyId=n1: new"};
    for (int i = 0; i < 5; ++i) {
        // The marked members m0 to m4 come after the one real change. Four of them are named and
        // the fifth is counted, so the detail has 1 + 4 + 1 = 6 lines.
        mixed.push_back(unchanged_modified("EGBO", "m" + std::to_string(i)));
        if (i < 4) {
            mixed_lines.push_back("EGB_ObiektTrwaleZwiazanyZBudynkiem lokalnyId=m" +
                                  std::to_string(i) + ": bez realnych zmian");
        }
    }
    mixed_lines.push_back("+1 innych bez realnych zmian");
    expect_state(dpd::egib_building_cluster_state_info(mixed), part_changed, joined(mixed_lines),
                 true, false, 0);

    // Six members without a tracking status: four labels, never a count.
    EntityList lost;
    // Bare labels without a status after them. u4 and u5 are left out silently, unlike the
    // overflow of the two kinds above.
    std::vector<std::string> labels;
    for (int i = 0; i < 6; ++i) {
        lost.push_back(untracked("EGBL", "u" + std::to_string(i)));
        if (i < 4) {
            labels.push_back("EGB_BlokBudynku lokalnyId=u" + std::to_string(i));
        }
    }
    expect_state(dpd::egib_building_cluster_state_info(lost),
                 "brak statusu sledzenia - nie bedzie eksportowany", joined(labels), false, false,
                 3);
}

TEST_F(building_choices, states_without_a_real_change) {
    // One member marked as modified is enough for sort 1, even beside an untracked block; that
    // block is not mentioned in the detail.
    expect_state(dpd::egib_building_cluster_state_info(
                     {unchanged_modified("EGBU", "b1"), untracked("EGBL", "k1")}),
                 "oznaczony jako zmodyfikowany bez roznicy GML - domyslnie pominiety",
                 "EGB_Budynek lokalnyId=b1: bez realnych zmian", false, true, 1);
    // The statuses "supporting" and "historical" count as unchanged: they give neither a detail
    // line nor the sort 3 of a missing status.
    expect_state(
        dpd::egib_building_cluster_state_info(
            {building("b1"), egib("EGBL", "k1", "supporting"), egib("EGBO", "o1", "historical")}),
        "bez zmian - domyslnie nieeksportowany", "", false, true, 2);
    // An empty cluster falls through to the same account as an unchanged one.
    expect_state(dpd::egib_building_cluster_state_info({}), "bez zmian - domyslnie nieeksportowany",
                 "", false, true, 2);
}

TEST_F(building_choices, display_label_prefers_the_building) {
    // The part carries an id_budynku while the house below has only its lokalnyId, so the two
    // rules, building first and identifier first, would give different labels.
    auto part = egib("EGBL", "k1", "from_gml", {}, Value::map({{"id_budynku", Value("PART-ID")}}));
    auto house = building("b1");
    // The building wins although it stands second in the list and has no identifier to show. Only
    // without a building is the part's id_budynku used, then the part's type and lokalnyId, and at
    // last a fixed text.
    EXPECT_EQ(dpd::egib_building_cluster_display_label({part, house}), "EGB_Budynek lokalnyId=b1");
    EXPECT_EQ(dpd::egib_building_cluster_display_label({part}), "PART-ID");
    EXPECT_EQ(dpd::egib_building_cluster_display_label({block("k2", "")}),
              "EGB_BlokBudynku lokalnyId=k2");
    EXPECT_EQ(dpd::egib_building_cluster_display_label({}), "budynek bez ID");
}

TEST_F(building_choices, rows_sorted_by_state_then_label_text) {
    const auto named = [](const std::string& local_id, const std::string& identifier,
                          const std::string& status) {
        return building(local_id, {}, Value::map({{"id_budynku", Value(identifier)}}), status);
    };
    auto closed = named("c1", "A0", "deleted");
    // With this end date the deleted building gets no row. Otherwise it would stand among the
    // changed ones, and its label A0 would put it before Z-NEW.
    closed->gml_koniec_obiekt = "2023-01-01T00:00:00";
    auto b2 = named("k-b2", "B2", "from_gml");
    // Labels are compared as text, so B10 comes before B2: the characters "1" and "2" decide
    // before the length does.
    auto b10 = named("k-b10", "B10", "from_gml");
    auto twin_first = named("t1", "TWIN", "from_gml");
    auto twin_second = named("t2", "TWIN", "from_gml");
    auto lost = untracked("EGBU", "u1");
    auto noop = unchanged_modified("EGBU", "m1");
    // The last label in the alphabet on the row that must come first: the sort number is compared
    // before the label.
    auto fresh = named("n1", "Z-NEW", "new");
    const EntityList drawing = {closed, b2, twin_first, lost, b10, noop, twin_second, fresh};
    const Value rows = dp::znajdz_budynki_egib_do_wyboru(drawing);
    // c1 is missing, and the equal labels TWIN come out as t1, t2, the order they have in the
    // drawing.
    EXPECT_EQ(row_field(rows, "key"),
              (std::vector<std::string>{"n1", "m1", "k-b10", "k-b2", "t1", "t2", "u1"}));
    EXPECT_EQ(row_field(rows, "sort"),
              (std::vector<std::string>{"0", "1", "2", "2", "2", "2", "3"}));
    // Stops the test before rows[0] is read from a list that may be empty.
    ASSERT_EQ(rows.size(), 7u);
    // The order of the keys in a row is checked too, not only their presence.
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "label", "status", "detail", "default_checked",
                                        "selectable", "sort"}));
    EXPECT_EQ(rows[0]["label"], Value("Z-NEW"));
    EXPECT_TRUE(dp::znajdz_budynki_egib_do_wyboru({}).empty());
}

TEST_F(building_choices, a_building_closed_in_the_source_is_no_row_and_no_change) {
    auto closed = building("b1", {}, Value(), "deleted");
    closed->gml_koniec_obiekt = "2023-01-01T00:00:00";
    // The block names the closed building. With that building left out, the block must not bring
    // up a row of its own either.
    auto part = block("k1", "b1");
    const Value rows = dp::znajdz_budynki_egib_do_wyboru({closed, part});
    EXPECT_TRUE(rows.empty());
    // The same "deleted" status without an end date is a pending change: one row, sort 0.
    auto open_deleted = building("b2", {}, Value(), "deleted");
    const Value open_rows = dp::znajdz_budynki_egib_do_wyboru({open_deleted});
    ASSERT_EQ(open_rows.size(), 1u);
    EXPECT_EQ(open_rows[0]["sort"], Value(0));
}
