// Parcel areas: their written precision and the exact sum of the land-use rows.

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

// An empty ofu leaves the OFU element out, which is how a row comes to be named "?" in messages.
// An empty area keeps its element, with no text in it.
std::string klas(const std::string& ofu, const std::string& area) {
    return "<egb:klasouzytek><egb:EGB_Klasouzytek>" +
           (ofu.empty() ? "" : "<egb:OFU>" + ofu + "</egb:OFU>") + "<egb:powierzchnia>" + area +
           "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>";
}

// The blanks around the area are deliberate: the expected messages quote the number without them.
// With nullopt the precision element is absent, and messages then show "brak" in its place.
std::string area_parcel(const std::string& area, const std::optional<std::string>& precision,
                        const std::string& rows, const std::string& extra = "") {
    return parcel("D1", rect(0, 0, 10, 10),
                  "<egb:poleEwidencyjne> " + area + " </egb:poleEwidencyjne>" +
                      (precision ? "<egb:dokladnoscReprezentacjiPola>" + *precision +
                                       "</egb:dokladnoscReprezentacjiPola>"
                                 : "") +
                      rows + extra);
}

// Checks what the cases have in common here, so the table needs to list messages only. These are
// non-fatal expectations, so the messages are still returned and compared after one of them fails.
std::vector<std::string> check(const std::string& body) {
    const auto result = run(aa::check_egib_klasouzytki_sum, body);
    EXPECT_EQ(result.check_id, "topo_egib_klasouzytki");
    EXPECT_EQ(result.check_name, "EGiB: suma klasouzytkow i dokladnosc pola");
    for (const auto& e : result.errors) {
        EXPECT_EQ(e.severity, "warning");
        EXPECT_EQ(e.gml_id, "D1");
        EXPECT_EQ(e.location, (aa::Location{5.0, 5.0}));
    }
    return messages(result);
}

} // namespace

// Precision 2 requires two decimal places; precision 1 or a missing element requires four. The
// same requirement applies to the parcel's area and to each numeric row.
TEST(EgibLandUseSum, Cases) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> expected;
    };
    // The difference is the sum of the rows minus the parcel's area: 0.5000 + 0.2600 = 0.7600
    // against 0.7500 gives +0.0100, and 0.7400 gives -0.0100. Values are compared as numbers, so
    // 0.50 + 0.25 equals 0.7500 and only the missing places are reported. A row without a number
    // is reported and left out of the sum: "abc" alone leaves 0, hence -0.7500. Row findings come
    // before the sum's. When the parcel's own area is no number, its rows are not examined either,
    // so "x" stays unmentioned.
    const std::vector<Case> cases = {
        {"four places where two are required",
         area_parcel("0.1234", "2", ""),
         {"poleEwidencyjne 0.1234 ma 4 miejsc po przecinku, dokladnoscReprezentacjiPola=2 wymaga "
          "2"}},
        {"precision 1 requires four", area_parcel("0.1234", "1", ""), {}},
        {"no precision element requires four", area_parcel("0.1234", std::nullopt, ""), {}},
        {"a whole number",
         area_parcel("12", "1", ""),
         {"poleEwidencyjne 12 ma 0 miejsc po przecinku, dokladnoscReprezentacjiPola=1 wymaga 4"}},
        {"a decimal comma", area_parcel("0,12", "2", ""), {}},
        {"rows adding up",
         area_parcel("0.7500", std::nullopt, klas("R", "0.5000") + klas("Ps", "0.2500")),
         {}},
        {"rows 0.7600 against 0.7500",
         area_parcel("0.7500", std::nullopt, klas("R", "0.5000") + klas("Ps", "0.2600")),
         {"Suma klasouzytkow 0.7600 ha rozni sie od poleEwidencyjne 0.7500 ha (roznica +0.0100 "
          "ha)"}},
        {"rows short of the area",
         area_parcel("0,7500", std::nullopt, klas("R", "0.5000") + klas("Ps", "0.2400")),
         {"Suma klasouzytkow 0.7400 ha rozni sie od poleEwidencyjne 0.7500 ha (roznica -0.0100 "
          "ha)"}},
        {"0.75 equals 0.7500, precision of each row reported",
         area_parcel("0.7500", std::nullopt, klas("R", "0.50") + klas("Ps", "0.25")),
         {"Klasouzytek R powierzchnia 0.50 ma 2 miejsc, dokladnoscReprezentacjiPola=brak wymaga 4",
          "Klasouzytek Ps powierzchnia 0.25 ma 2 miejsc, dokladnoscReprezentacjiPola=brak wymaga "
          "4"}},
        {"an empty row and a row without OFU",
         area_parcel("0.7500", "1", klas("R", "") + klas("", "0.7500")),
         {"Klasouzytek R bez powierzchni liczbowej (\"\")"}},
        {"only rows without numbers: the sum stays zero",
         area_parcel("0.7500", "1", klas("R", "abc")),
         {"Klasouzytek R bez powierzchni liczbowej (\"abc\")",
          "Suma klasouzytkow 0 ha rozni sie od poleEwidencyjne 0.7500 ha (roznica -0.7500 ha)"}},
        {"a row without OFU named ?",
         area_parcel("0.75", "2", klas("", "0.7")),
         {"Klasouzytek ? powierzchnia 0.7 ma 1 miejsc, dokladnoscReprezentacjiPola=2 wymaga 2",
          "Suma klasouzytkow 0.7 ha rozni sie od poleEwidencyjne 0.75 ha (roznica -0.05 ha)"}},
        {"rows nested deeper",
         area_parcel("0.7500", std::nullopt,
                     "<egb:a><egb:b>" + klas("R", "0.7000") + "</egb:b></egb:a>"),
         {"Suma klasouzytkow 0.7000 ha rozni sie od poleEwidencyjne 0.7500 ha (roznica -0.0500 "
          "ha)"}},
        {"no numeric area: skipped whole", area_parcel("brak", "2", klas("R", "x")), {}},
        {"closed parcel", area_parcel("0.1", "2", klas("R", "x"), CLOSED), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // check() is run inside the trace scope, so its own failed expectations are also reported
        // with the case's name.
        EXPECT_EQ(check(c.body), c.expected);
    }
}
