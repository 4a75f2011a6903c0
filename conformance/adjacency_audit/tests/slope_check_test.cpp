// The slope presentation check: ticks outside the outline, a top edge on
// the wrong side, and defects the base file already had.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"

namespace aa = kal::conformance::adjacency_audit;
namespace eh = kal::host::embankment_hatching;
using adjacency_fixture::collection;

namespace {

// std::to_string writes six decimals, so one millionth is the smallest step that survives in the
// GML. The shift of 0.000004 used below is still written exactly as 0.000004.
std::string num(double v) { return std::to_string(v); }

// One tick from (x0, y0) to (x1, y1). The tests here put the upper end first, except where the
// ticks are reversed or rise from y = 0.
struct Tick {
    double x0, y0, x1, y1;
};

// The outline (0,0)-(20,0)-(20,10)-(0,10), shifted by dx.
std::string slope(const std::string& id, const std::string& lid, double dx,
                  const std::string& top) {
    // Each position ends with a space, so calls can be joined without separators. An empty `lid`
    // leaves out the lokalnyId element altogether, and `top` is inserted as raw XML after the
    // geometry, which also lets a test add an end date there.
    const auto p = [&](double x, double y) { return num(x + dx) + " " + num(y) + " "; };
    return "<gml:featureMember><ot:OT_Skarpa gml:id=\"" + id + "\">" +
           (lid.empty() ? "" : "<ot:lokalnyId>" + lid + "</ot:lokalnyId>") +
           "<ot:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + p(0, 0) +
           p(20, 0) + p(20, 10) + p(0, 10) + p(0, 0) +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>" + "</ot:geometria>" +
           top + "</ot:OT_Skarpa></gml:featureMember>";
}

std::string point_element(const std::string& name, double x, double y) {
    return "<ot:" + name + "><gml:Point><gml:pos>" + num(x) + " " + num(y) +
           "</gml:pos></gml:Point></ot:" + name + ">";
}

// The top given along y = 10 (where the ticks stand) or along y = 0.
std::string top_at(bool at_ticks) {
    // Both variants follow the direction of the outline's ring, (20,10) to (0,10) or (0,0) to
    // (20,0), so they differ only in which long side they name.
    return at_ticks ? point_element("poczatekGorySkarpy", 20, 10) +
                          point_element("koniecGorySkarpy", 0, 10)
                    : point_element("poczatekGorySkarpy", 0, 0) +
                          point_element("koniecGorySkarpy", 20, 0);
}

// `target` must equal the gml:id of the slope, since it becomes the "#id" reference between the
// two. An empty tick list gives a MultiCurve without members.
std::string presentation(const std::string& id, const std::string& target,
                         const std::vector<Tick>& ticks, const std::string& code = "OTRK") {
    std::string curves;
    for (const auto& t : ticks) {
        curves += "<gml:curveMember><gml:LineString><gml:posList>" + num(t.x0) + " " + num(t.y0) +
                  " " + num(t.x1) + " " + num(t.y1) +
                  "</gml:posList></gml:LineString></gml:curveMember>";
    }
    return "<gml:featureMember><ot:PrezentacjaGraficzna gml:id=\"" + id + "\"><ot:kodObiektu>" +
           code + " (skarpa)</ot:kodObiektu><ot:obiektPrzedstawiany xlink:href=\"#" + target +
           "\"/><ot:geometria><gml:MultiCurve>" + curves +
           "</gml:MultiCurve></ot:geometria></ot:PrezentacjaGraficzna></gml:featureMember>";
}

// n ticks hanging from the line y = 10 down to y = 5.
std::vector<Tick> hanging(int n, double top = 10.0) {
    std::vector<Tick> ticks;
    for (int i = 0; i < n; ++i) {
        // Ticks stand 1.5 apart from x = 1.5, so twelve reach x = 18, inside the width of 20. Up
        // to 13 fit; a fourteenth would stand at x = 21, outside the outline.
        ticks.push_back({1.5 + 1.5 * i, top, 1.5 + 1.5 * i, 5});
    }
    return ticks;
}

std::vector<Tick> reversed(std::vector<Tick> ticks) {
    for (auto& t : ticks) {
        t = {t.x1, t.y1, t.x0, t.y0};
    }
    return ticks;
}

class SlopeCheck : public ::testing::Test {
protected:
    void SetUp() override { m_api = eh::register_standin(); }
    void TearDown() override { kal::plugin::Registry::instance().remove(eh::MODULE_NAME); }

    // Without a base body the checker gets the current document alone; otherwise the base root is
    // its third argument. Both documents are locals that live until the check has returned its
    // result by value.
    static aa::TopoCheckResult run(const std::string& body, const std::string& base_body = "") {
        const auto doc = collection(body);
        if (base_body.empty()) {
            return aa::TopologyChecker(doc.root()).check_skarpa_presentation_ticks();
        }
        const auto base = collection(base_body);
        return aa::TopologyChecker(doc.root(), {}, base.root()).check_skarpa_presentation_ticks();
    }

    std::shared_ptr<eh::Api> m_api;
};

} // namespace

// The ticks start 0.04 above the edge y = 10 and are accepted, while the tests below use 10.2 and
// expect an error. The top edge is given on the ticks' side, so the other finding cannot appear
// either.
TEST_F(SlopeCheck, TicksJustBeyondTheOutlineWithinMargin) {
    const auto r =
        run(slope("S1", "L1", 0, top_at(true)) + presentation("PG", "S1", hanging(12, 10.04)));
    EXPECT_EQ(r.check_id, "topo_skarpa_kreski");
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(SlopeCheck, OneTickOfTwelveOutsideIsAnErrorAtItsMiddle) {
    auto ticks = hanging(12);
    // The fourth tick stands at x = 1.5 + 1.5 * 3 = 6 and now runs from 10.2 to 5, so its middle,
    // the expected location, is (6, 7.6).
    ticks[3].y0 = 10.2;
    const auto r = run(slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", ticks));
    ASSERT_EQ(r.errors.size(), 1U);
    const auto& e = r.errors[0];
    EXPECT_EQ(e.message, "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12");
    EXPECT_EQ(e.severity, "error");
    EXPECT_EQ(e.gml_id, "PG");
    EXPECT_EQ(e.location, aa::Location(ticks[3].x0, (10.2 + 5) / 2));
}

TEST_F(SlopeCheck, BaseFileDecidesWhetherTheDefectIsInherited) {
    auto ticks = hanging(12);
    ticks[3].y0 = 10.2;
    // No top edge is given, so the only possible finding is about the ticks.
    const std::string current = slope("S1", "L1", 0, "") + presentation("PG", "S1", ticks);
    struct Case {
        std::string base;
        std::string message;
        std::string severity;
        const char* note;
    };
    // The base file gets 11 ticks, the protruding one among them, so it is the current file that
    // has one more.
    auto more = ticks;
    more.pop_back();
    // The slopes are paired by lokalnyId, as their gml:ids differ. A shift by dx leaves a strip 10
    // high at each end, so the outlines differ by 20 * dx: 0.00008 for 0.000004 and 0.0002 for
    // 0.00001, on either side of the bound of 0.0001. The ticks are not shifted with the outline.
    const Case cases[] = {
        {slope("B1", "L1", 0, "") + presentation("BPG", "B1", reversed(ticks)),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 (stan z pliku bazowego)", "warning",
         "same outline, same ticks drawn the other way"},
        {slope("B1", "L1", 0.000004, "") + presentation("BPG", "B1", ticks),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 (stan z pliku bazowego)", "warning",
         "outlines differ by 0.00008 m2"},
        {slope("B1", "L1", 0.00001, "") + presentation("BPG", "B1", ticks),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 - kreski z pliku bazowego, a obrys "
         "skarpy zmieniony; "
         "prezentacja potrzebuje sam obrys albo nowe kreski",
         "error", "outlines differ by 0.0002 m2"},
        {slope("B1", "L1", 1, "") + presentation("BPG", "B1", ticks),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 - kreski z pliku bazowego, a obrys "
         "skarpy zmieniony; "
         "prezentacja potrzebuje sam obrys albo nowe kreski",
         "error", "outline moved by 1 m"},
        {slope("B1", "L1", 0, "") + presentation("BPG", "B1", more),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12", "error",
         "one tick more than in the base file"},
        {slope("B1", "INNY", 0, "") + presentation("BPG", "B1", ticks),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12", "error",
         "another object in the base file"},
        {slope("B1", "L1", 0, "<ot:koniecObiekt>2020-01-01T00:00:00</ot:koniecObiekt>") +
             presentation("BPG", "B1", ticks),
         "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12", "error", "closed in the base file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto r = run(current, c.base);
        // The base file never removes the finding; it only changes its wording and severity.
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].message, c.message);
        EXPECT_EQ(r.errors[0].severity, c.severity);
    }
}

TEST_F(SlopeCheck, BaseSlopeMapKeysByLokalnyId) {
    const auto doc = collection("");
    // Only the first pair should come back: B2 has no lokalnyId to serve as key, and BPG3 points
    // at B1 under another code, so its two ticks must not add to the three of BPG.
    const auto base = collection(slope("B1", "L1", 0, "") + presentation("BPG", "B1", hanging(3)) +
                                 slope("B2", "", 0, "") + presentation("BPG2", "B2", hanging(3)) +
                                 presentation("BPG3", "B1", hanging(2), "OTXX"));
    const auto slopes =
        aa::TopologyChecker(doc.root(), {}, base.root()).base_skarpa_presentations();
    ASSERT_EQ(slopes.size(), 1U);
    EXPECT_EQ(slopes.at("L1").ticks.size(), 3U);
    ASSERT_NE(slopes.at("L1").outline, nullptr);
    EXPECT_DOUBLE_EQ(slopes.at("L1").outline->area(), 200.0);
    // Without a base document the map is empty.
    EXPECT_TRUE(aa::TopologyChecker(doc.root()).base_skarpa_presentations().empty());
}

TEST_F(SlopeCheck, TopEdgeOnTheOtherSide) {
    struct Case {
        std::string body;
        std::size_t findings;
        const char* note;
    };
    // Four ticks start at y = 10 and four at y = 0, a tie between the two sides.
    std::vector<Tick> split = hanging(4);
    for (int i = 0; i < 4; ++i) {
        split.push_back({1.5 + 1.5 * i, 0, 1.5 + 1.5 * i, 4});
    }
    auto leaving = hanging(12);
    leaving[0].y0 = 11;
    // top_at(false) names the side y = 0 while the ticks hang from y = 10. Three such ticks are
    // enough for a finding and two are not. A missing start point gives none, however many ticks
    // there are.
    const Case cases[] = {
        {slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", hanging(3)), 1,
         "reversed, 3 ticks"},
        {slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", hanging(2)), 0,
         "too few ticks to decide"},
        {slope("S1", "L1", 0, top_at(true)) + presentation("PG", "S1", hanging(5)), 0,
         "top where the ticks are"},
        {slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", split), 0,
         "4 and 4: undecided"},
        {slope("S1", "L1", 0, point_element("koniecGorySkarpy", 20, 0)) +
             presentation("PG", "S1", hanging(5)),
         0, "no poczatekGorySkarpy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto r = run(c.body);
        ASSERT_EQ(r.errors.size(), c.findings);
        if (c.findings == 1) {
            EXPECT_EQ(r.errors[0].message,
                      "Gora skarpy OTRK (poczatekGorySkarpy -> koniecGorySkarpy) lezy po "
                      "przeciwnej stronie niz kreski prezentacji - po imporcie kreski stana "
                      "przy drugiej krawedzi");
            EXPECT_EQ(r.errors[0].severity, "warning");
            // (0, 0) is the poczatekGorySkarpy point that top_at(false) writes.
            EXPECT_EQ(r.errors[0].location, aa::Location(0, 0));
        }
    }
    // Ticks leaving the outline with the top reversed: the tick finding only.
    const auto both = run(slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", leaving));
    // The reversed top would be a finding by itself, but only the error about the ticks is
    // expected when both apply.
    ASSERT_EQ(both.errors.size(), 1U);
    EXPECT_EQ(both.errors[0].severity, "error");
}

TEST_F(SlopeCheck, InheritedReversedTopCarriesTheMarker) {
    const std::string body =
        slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", hanging(3));
    const auto r = run(body, slope("B1", "L1", 0, "") + presentation("BPG", "B1", hanging(3)));
    ASSERT_EQ(r.errors.size(), 1U);
    // The marker is 24 characters long with its leading space, so this compares exactly the end of
    // the message. The base slope gives no top edge, and the finding still counts as inherited.
    EXPECT_EQ(r.errors[0].message.substr(r.errors[0].message.size() - 24),
              " (stan z pliku bazowego)");
    EXPECT_EQ(r.errors[0].severity, "warning");
}

TEST_F(SlopeCheck, WithoutTheHostModuleOnlyTicksAreTested) {
    // Takes out the module that SetUp registered. The same reversed top with three ticks, a
    // warning in the tests above, now gives nothing, while a tick reaching y = 11 is still
    // reported.
    kal::plugin::Registry::instance().remove(eh::MODULE_NAME);
    EXPECT_TRUE(run(slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", hanging(3)))
                    .errors.empty());
    auto ticks = hanging(3);
    ticks[0].y0 = 11;
    EXPECT_EQ(
        run(slope("S1", "L1", 0, top_at(false)) + presentation("PG", "S1", ticks)).errors.size(),
        1U);
}

TEST_F(SlopeCheck, OtherCodesLinesAndMissingTargetsSkipped) {
    auto ticks = hanging(3);
    // This tick would be an error if it were tested, so an empty result shows that the
    // presentation was skipped, not that it passed. The last case has no ticks at all.
    ticks[0].y0 = 11;
    const std::string line =
        "<gml:featureMember><ot:OT_Skarpa gml:id=\"LN\"><ot:geometria><gml:LineString>"
        "<gml:posList>0 0 20 0</gml:posList></gml:LineString></ot:geometria></ot:OT_Skarpa>"
        "</gml:featureMember>";
    EXPECT_TRUE(
        run(slope("S1", "L1", 0, "") + presentation("PG", "S1", ticks, "OTXX")).errors.empty());
    EXPECT_TRUE(run(line + presentation("PG", "LN", ticks)).errors.empty());
    EXPECT_TRUE(run(presentation("PG", "BRAK", ticks)).errors.empty());
    EXPECT_TRUE(run(slope("S1", "L1", 0, "") + presentation("PG", "S1", {})).errors.empty());
}
