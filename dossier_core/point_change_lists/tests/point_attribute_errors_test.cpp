/*
 * Checks the search for incomplete changed and new boundary points and the warning box that
 * reports what it found. The plain tests adjust one shared mapping record, run
 * `bledy_atrybutow_punktow_wzde` on it and compare the findings as JSON text or by count. The
 * fixture tests pass such findings to `pokaz_bledy_atrybutow_punktow_wzde`, with headless windows
 * registered in place of real ones, and check both its answer and the recorded box. That answer
 * decides whether a generation goes on, so refusal, cancelling and a missing application matter
 * here as much as the wording.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "host/review_windows/review_windows.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace windows = kal::host::review_windows;
using kal::Value;
using kal::json::parse;

/// A mapping of the result GML: base points 0 (at 100, 200) and 1 (at 300,
/// 400), new points 0 (the moved base point 0, lacking `isd` and `operat`),
/// 1 (matched with base 1, lacking `spd`), 2 (a new point in no register
/// object), 3 (a new GML point lacking `spd`, on parcels 12 and 7).
Value mapping() {
    // An empty string and "-" both count as a missing attribute: new point 0 has `isd` "-" and
    // `operat` "", and both are reported. Base point 1 and its partner both hold `spd` "-", so
    // that pair stays unchanged. `new_point_parcel_nrs` is keyed by the new point's index as text
    // and has no entry for "2", which is what brings out the "-" parcel. Coordinates are text in
    // some points and numbers in point 2, so both forms are exercised.
    return parse(R"({
      "zrodlo_danych": "gml",
      "unique_base_points": [
        {"full_id": "PL.1", "id": "B1", "id_punktu": "B1", "nr_w_operacie": "", "x": "100", "y": "200",
         "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
        {"full_id": "PL.2", "id": "B2", "id_punktu": "B2", "nr_w_operacie": "", "x": "300", "y": "400",
         "spd": "-", "isd": "1", "stb": "2", "operat": "P.1"}],
      "all_new_points": [
        {"full_id": "PL.1", "id": "B1", "id_punktu": "B1", "nr_w_operacie": "", "x": "100.5", "y": "200",
         "spd": "1", "isd": "-", "stb": "2", "operat": "", "w_gml": true},
        {"full_id": "PL.2", "id": "B2", "id_punktu": "B2", "nr_w_operacie": "", "x": "300", "y": "400",
         "spd": "-", "isd": "1", "stb": "2", "operat": "P.1", "w_gml": true},
        {"full_id": "", "id": "", "id_punktu": "", "nr_w_operacie": "", "x": 5000.5, "y": 6000.25,
         "spd": "-", "isd": "-", "stb": "-", "operat": "-", "w_gml": false},
        {"full_id": "PL.9", "id": "", "id_punktu": "", "nr_w_operacie": "N9", "x": "700", "y": "800",
         "spd": "", "isd": "1", "stb": "2", "operat": "P.1", "w_gml": true}],
      "wydarzenia": [
        {"typ": "modified", "idx_baz": 0, "idx_now": 0, "zmienione_atrybuty": ["x", "isd", "operat"]},
        {"typ": "match", "idx_baz": 1, "idx_now": 1},
        {"typ": "new", "idx_now": 2},
        {"typ": "new", "idx_now": 3}],
      "new_point_parcel_nrs": {"0": ["12"], "1": ["12"], "3": ["7", "12"]}
    })");
}

std::string findings(const Value& record, const Value& dzialki_punkty = Value(),
                     const Value& mapowanie_dzialek = Value()) {
    // Comparing serialized text pins the order of the findings and of the keys inside each one,
    // not only their values.
    return kal::json::dumps(
        dc::bledy_atrybutow_punktow_wzde(record, dzialki_punkty, mapowanie_dzialek));
}

// Point 2 has "-" in all four attributes, yet its `braki` is empty: with `w_gml` false the
// geometry finding stands in place of the attribute list. Point 3 has empty `id` and `id_punktu`,
// so it is named by `nr_w_operacie`, "N9".
TEST(point_attribute_errors, changed_and_new_points_without_attributes_or_register_object) {
    // The matched point 1 lacks `spd` but gives nothing; the point on two
    // parcels gives two findings, parcel 12 first; a point without parcel
    // numbers is listed under "-"; a point without identifiers by its place.
    EXPECT_EQ(
        findings(mapping()),
        R"([{"dzialka": "12", "punkt": "B1", "braki": ["isd", "operat"], "blad_geometrii": false}, )"
        R"({"dzialka": "-", "punkt": "XY 5000.5, 6000.25", "braki": [], "blad_geometrii": true}, )"
        R"({"dzialka": "12", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}, )"
        R"({"dzialka": "7", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}])");
}

TEST(point_attribute_errors, only_a_mapping_of_the_result_gml_in_any_letter_case_is_examined) {
    struct Case {
        Value zrodlo;
        std::size_t count;
    };
    // An empty or null source counts as not being the result GML and gives no findings, unlike a
    // record without the key, checked after the loop.
    const Case cases[] = {{Value("gml"), 4}, {Value("GML"), 4}, {Value("Gml"), 4},
                          {Value("txt"), 0}, {Value("TXT"), 0}, {Value(""), 0},
                          {Value(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::json::dumps(c.zrodlo));
        Value record = mapping();
        record.set("zrodlo_danych", c.zrodlo);
        EXPECT_EQ(dc::bledy_atrybutow_punktow_wzde(record).size(), c.count);
    }
    // With the key erased the record is examined as if it said "gml", so all 4 findings return. A
    // present null must therefore not be treated like an absent key.
    Value record = mapping();
    record.erase("zrodlo_danych");
    EXPECT_EQ(dc::bledy_atrybutow_punktow_wzde(record).size(), 4u);
}

TEST(point_attribute_errors, division_and_deleted_events_and_repeated_points_are_passed_over) {
    Value record = mapping();
    // Only the last two events can give anything: the "modified" one has no `idx_now`, so there is
    // no new point to examine. Both "new" events address point 3, which is reported once for each
    // of its parcels, 2 findings and not 4.
    record.set("wydarzenia",
               parse(R"([{"typ": "new_podzialowy", "idx_now": 2}, {"typ": "deleted", "idx_baz": 0},
        {"typ": "modified", "idx_baz": 0}, {"typ": "new", "idx_now": 3}, {"typ": "new", "idx_now": 3}])"));
    EXPECT_EQ(findings(record),
              R"([{"dzialka": "12", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}, )"
              R"({"dzialka": "7", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}])");
    // The event's own kind does not decide: the points are compared again,
    // and a "match" of two different points reads as changed.
    record.set("wydarzenia", parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}])"));
    // Base point 0 has x 100 and new point 0 has x 100.5, so the pair differs whatever the event
    // says; its single parcel, 12, gives the one finding.
    EXPECT_EQ(dc::bledy_atrybutow_punktow_wzde(record).size(), 1u);
}

TEST(point_attribute_errors, the_wzde_lists_come_before_the_main_lists) {
    Value record = mapping();
    // The WZDE list holds one point, the former index 2, now at index 0. Index 0 of
    // `all_new_points` would be B1 on parcel 12, so the result with parcel 5 shows that list,
    // events and parcel numbers are all taken from the WZDE keys together.
    record.set("wzde_new_points", Value::list({record["all_new_points"][2]}));
    record.set("wydarzenia_wzde_punktow", parse(R"([{"typ": "new", "idx_now": 0}])"));
    record.set("wzde_point_parcel_nrs", parse(R"({"0": ["5"]})"));
    EXPECT_EQ(
        findings(record),
        R"([{"dzialka": "5", "punkt": "XY 5000.5, 6000.25", "braki": [], "blad_geometrii": true}])");
}

TEST(point_attribute_errors, chosen_parcels_by_number_by_parcel_mapping_and_by_place) {
    // The place "100.0" matches base point 0 at "100", so coordinates compare as numbers, not as
    // text.
    const Value dzialki = parse(R"({"12": [], "99": [{"x": "100.0", "y": "200"}], "7": []})");
    // Parcels 12 and 7 by number; parcel 99 holds base point 0 at its place.
    EXPECT_EQ(
        findings(mapping(), dzialki),
        R"([{"dzialka": "12", "punkt": "B1", "braki": ["isd", "operat"], "blad_geometrii": false}, )"
        R"({"dzialka": "99", "punkt": "B1", "braki": ["isd", "operat"], "blad_geometrii": false}, )"
        R"({"dzialka": "12", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}, )"
        R"({"dzialka": "7", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}])");
    // A base parcel renumbered in the new state lists the point under its
    // own number; a point of none of the chosen parcels gives nothing.
    EXPECT_EQ(findings(mapping(), parse(R"({"3": []})"), parse(R"({"3": ["8", "7"]})")),
              R"([{"dzialka": "3", "punkt": "N9", "braki": ["spd"], "blad_geometrii": false}])");
    // A point 0.001 away from the base point is already another place: 100.001 does not match 100.
    EXPECT_EQ(findings(mapping(), parse(R"({"3": [{"x": "100.001", "y": "200"}]})")), "[]");
    // A parcel mapping entry that is no list is the caller's fault.
    EXPECT_THROW(findings(mapping(), parse(R"({"3": []})"), parse(R"({"3": null})")),
                 kal::TypeError);
}

TEST(point_attribute_errors, an_index_outside_its_list_fails) {
    // Four new points allow `idx_now` 0 to 3 and two base points allow `idx_baz` 0 to 1, so 4 and
    // 2 are the first indexes past each end.
    Value record = mapping();
    record.set("wydarzenia", parse(R"([{"typ": "new", "idx_now": 4}])"));
    EXPECT_THROW(dc::bledy_atrybutow_punktow_wzde(record), kal::IndexError);
    record.set("wydarzenia", parse(R"([{"typ": "modified", "idx_baz": 2, "idx_now": 0}])"));
    EXPECT_THROW(dc::bledy_atrybutow_punktow_wzde(record), kal::IndexError);
}

// Gives each test its own headless windows and keeps a handle to them, through which a test
// scripts the button presses, switches the application off and reads the boxes that were raised.
class attribute_error_box : public ::testing::Test {
protected:
    void SetUp() override {
        m_boxes = std::make_shared<windows::HeadlessReviewWindows>();
        windows::provide(m_boxes);
    }
    // The registry is one instance for the whole process, so entries left behind would reach later
    // tests. One test removes the message boxes itself, so removing a name that is already gone
    // has to be harmless.
    void TearDown() override {
        for (const char* name : {windows::MESSAGE_BOXES_MODULE, windows::STATUS_WINDOW_MODULE,
                                 windows::FINDINGS_WINDOW_MODULE}) {
            kal::plugin::Registry::instance().remove(name);
        }
    }

    // Parcel numbers count from 0, so the last of 13 findings is parcel 12; the test of the long
    // list relies on this.
    static Value n_findings(int count) {
        Value out = Value::list();
        for (int i = 0; i < count; ++i) {
            out.push_back(Value::map({{"dzialka", Value(std::to_string(i))},
                                      {"punkt", Value("P")},
                                      {"braki", Value::list({Value("spd"), Value("operat")})},
                                      {"blad_geometrii", Value(false)}}));
        }
        return out;
    }

    std::shared_ptr<windows::HeadlessReviewWindows> m_boxes;
};

TEST_F(attribute_error_box, during_generation_only_generate_anyway_goes_on) {
    const Value bledy = dc::bledy_atrybutow_punktow_wzde(mapping());
    struct Case {
        const char* press;
        bool go_on;
    };
    for (const Case& c : {Case{"accept", true}, Case{"enter", false}, Case{"escape", false},
                          Case{"reject", false}, Case{"closed", false}}) {
        SCOPED_TRACE(c.press);
        // One answer is queued before each call, so the five calls use up five answers and leave
        // five recorded boxes.
        m_boxes->warning_answers.push_back(windows::ScriptedQuestion{c.press, false});
        EXPECT_EQ(dc::pokaz_bledy_atrybutow_punktow_wzde(bledy), c.go_on);
    }
    ASSERT_EQ(m_boxes->warnings.size(), 5u);
    const windows::WarningBox& box = m_boxes->warnings[0].box;
    EXPECT_EQ(box.window_title, "Błędy danych w GML wynikowym");
    EXPECT_EQ(box.text, "Błędy danych w GML wynikowym: punkty zmienione/nowe bez atrybutów");
    const std::string lines =
        "Działka 12, punkt B1: ISD, OPERAT\n"
        "Działka -, punkt XY 5000.5, 6000.25: zmienione/nowe XY bez obiektu EGB_PunktGraniczny\n"
        "Działka 12, punkt N9: SPD\n"
        "Działka 7, punkt N9: SPD";
    EXPECT_EQ(box.informative_text, lines);
    EXPECT_EQ(box.detailed_text, lines);
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[0].text, "Przerwij");
    EXPECT_EQ(box.buttons[0].role, windows::ButtonRole::RejectRole);
    EXPECT_EQ(box.buttons[1].text, "Generuj mimo to");
    EXPECT_EQ(box.buttons[1].role, windows::ButtonRole::AcceptRole);
    // Button 0 is "Przerwij", so both Enter and Escape stop the generation; going on takes a
    // deliberate press of the other button.
    EXPECT_EQ(box.default_button, std::optional<std::size_t>(0));
    EXPECT_EQ(box.escape_button, std::optional<std::size_t>(0));
}

TEST_F(attribute_error_box, outside_generation_the_box_only_informs) {
    m_boxes->warning_answers.push_back(windows::ScriptedQuestion{"accept", false});
    dc::PokazBledyAtrybutowPunktowWzdeOptions options;
    options.generowanie = false;
    options.parent = Value("okno");
    // The answer is false even though the scripted press is "accept": with `generowanie` off there
    // is no generation to allow.
    EXPECT_FALSE(dc::pokaz_bledy_atrybutow_punktow_wzde(n_findings(1), options));
    ASSERT_EQ(m_boxes->warnings.size(), 1u);
    const windows::WarningBox& box = m_boxes->warnings[0].box;
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0].text, "OK");
    EXPECT_EQ(box.buttons[0].role, windows::ButtonRole::AcceptRole);
    EXPECT_EQ(box.parent, Value("okno"));
}

TEST_F(attribute_error_box, twelve_lines_in_the_box_and_the_full_list_in_the_details) {
    // No answer is scripted here, and the box then counts as not accepted. Twelve findings make 12
    // lines, hence 11 line breaks, and still fit without the pointer to the details.
    ASSERT_TRUE(dc::pokaz_bledy_atrybutow_punktow_wzde(n_findings(12)) == false);
    const std::string twelve = m_boxes->warnings[0].box.informative_text;
    EXPECT_EQ(twelve.find("Pełna lista"), std::string::npos);
    EXPECT_EQ(twelve, m_boxes->warnings[0].box.detailed_text);
    EXPECT_EQ(std::count(twelve.begin(), twelve.end(), '\n'), 11);

    dc::pokaz_bledy_atrybutow_punktow_wzde(n_findings(13));
    const windows::WarningBox& box = m_boxes->warnings[1].box;
    // The thirteenth finding appears only in the details; the short text keeps the same first 12
    // lines and gains the closing sentence.
    EXPECT_EQ(box.informative_text, twelve + "\nPełna lista w szczegółach.");
    EXPECT_EQ(std::count(box.detailed_text.begin(), box.detailed_text.end(), '\n'), 12);
    EXPECT_NE(box.detailed_text.find("Działka 12, punkt P: SPD, OPERAT"), std::string::npos);
}

TEST_F(attribute_error_box, without_an_application_the_findings_are_refused) {
    // No findings: true, and no window, even without an application.
    m_boxes->application = false;
    EXPECT_TRUE(dc::pokaz_bledy_atrybutow_punktow_wzde(Value::list()));
    // The order matters, since the removal is not undone: first the windows are registered but
    // have no application, then the message boxes are missing altogether. Both must end in the
    // same ValueError, so a generation cannot run on with findings nobody has seen.
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        if (!registered) {
            kal::plugin::Registry::instance().remove(windows::MESSAGE_BOXES_MODULE);
        }
        try {
            dc::pokaz_bledy_atrybutow_punktow_wzde(n_findings(1));
            ADD_FAILURE() << "shown";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(),
                         "Bledy danych w GML wynikowym: punkty zmienione/nowe bez atrybutow");
        }
    }
    EXPECT_TRUE(m_boxes->warnings.empty());
    // Empty findings still pass with the message boxes gone from the registry, so a complete
    // mapping needs no window at all.
    EXPECT_TRUE(dc::pokaz_bledy_atrybutow_punktow_wzde(Value::list()));
}

TEST_F(attribute_error_box, a_finding_without_its_keys_fails) {
    Value bledy = n_findings(1);
    // The application is available here, so the failure comes from the missing `braki` key and not
    // from the refusal tested above.
    bledy.mutable_elements()[0].erase("braki");
    EXPECT_THROW(dc::pokaz_bledy_atrybutow_punktow_wzde(bledy), kal::KeyError);
}

} // namespace
