// The slope presentation check at its outline bound: a slope whose outline
// differs from the base file's by exactly 0.0001 m2 (symmetric difference,
// as the check computes it) is unchanged, and its defect inherited; by the
// next double above, the outline counts as changed.

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

// The notch is 1 wide, so its area equals its depth, and this one number serves both as area bound
// and as depth.
constexpr double SAME_AREA = 0.0001;

using Ring = std::vector<kal::geom::Coord>;

// Seventeen significant digits bring a double back unchanged when the text is parsed. With fewer,
// the neighbours of 0.0001 could be read back as 0.0001 itself, and the cases around the bound
// would no longer differ.
std::string num(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The outline (0,0)-(20,10) with a notch of 1 x `depth` below its corner
// (0, 0); no notch when `depth` is 0.
Ring outline(double depth) {
    // The general form would repeat the point (1, 0) at depth 0, so the plain rectangle is given
    // separately.
    if (depth == 0.0) {
        return {{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}};
    }
    // The notch adds area outside the rectangle along x = 0 to 1. It is far from the ticks, which
    // end at y = 5, so it cannot change which of them protrude.
    return {{0, -depth}, {1, -depth}, {1, 0}, {20, 0}, {20, 10}, {0, 10}, {0, -depth}};
}

// Every slope carries the lokalnyId L1, which pairs the current slope with the base one although
// their gml:ids differ.
std::string slope(const std::string& id, const Ring& ring) {
    std::string pos;
    for (const auto& c : ring) {
        pos += (pos.empty() ? "" : " ") + num(c.x) + " " + num(c.y);
    }
    return "<gml:featureMember><ot:OT_Skarpa gml:id=\"" + id +
           "\"><ot:lokalnyId>L1</ot:lokalnyId><ot:geometria>"
           "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" +
           pos +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ot:geometria></"
           "ot:OT_Skarpa>"
           "</gml:featureMember>";
}

// Twelve ticks hanging from y = 10 down to y = 5; the fourth reaches 0.2
// beyond the outline.
std::string presentation(const std::string& id, const std::string& target) {
    std::string curves;
    for (int i = 0; i < 12; ++i) {
        const double x = 1.5 + 1.5 * i;
        // Index 3 stands at x = 6 and is the "1 z 12" of the expected messages.
        const double top = i == 3 ? 10.2 : 10.0;
        curves += "<gml:curveMember><gml:LineString><gml:posList>" + num(x) + " " + num(top) + " " +
                  num(x) + " 5</gml:posList></gml:LineString></gml:curveMember>";
    }
    return "<gml:featureMember><ot:PrezentacjaGraficzna gml:id=\"" + id +
           "\"><ot:kodObiektu>OTRK (skarpa)</ot:kodObiektu><ot:obiektPrzedstawiany xlink:href=\"#" +
           target + "\"/><ot:geometria><gml:MultiCurve>" + curves +
           "</gml:MultiCurve></ot:geometria></ot:PrezentacjaGraficzna></gml:featureMember>";
}

// Both files get identical ticks, so only the depth of the notch decides between the inherited and
// the changed message.
aa::TopoCheckResult check_against_base(double depth) {
    const auto doc = collection(slope("S1", outline(depth)) + presentation("PG", "S1"));
    const auto base = collection(slope("B1", outline(0)) + presentation("BPG", "B1"));
    return aa::TopologyChecker(doc.root(), {}, base.root()).check_skarpa_presentation_ticks();
}

double symmetric_difference_area(double depth) {
    return kal::geom::polygon(outline(0)).sym_difference(kal::geom::polygon(outline(depth))).area();
}

const std::string INHERITED =
    "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 (stan z pliku bazowego)";
const std::string CHANGED =
    "Kreski skarpy OTRK poza obrysem obiektu: 1 z 12 - kreski z pliku bazowego, a obrys "
    "skarpy zmieniony; prezentacja potrzebuje sam obrys albo nowe kreski";

} // namespace

TEST(SlopeOutlineRules, ExactlyTheSameAreaBoundIsUnchanged) {
    const double beyond = std::nextafter(SAME_AREA, 1.0);
    const double within = std::nextafter(SAME_AREA, 0.0);
    // The overlay works on coordinates up to 20, where rounding could move so small an area. These
    // assertions prove that the computed areas are exactly the bound and its two neighbouring
    // doubles; otherwise the cases below would not test the limit itself.
    ASSERT_EQ(symmetric_difference_area(SAME_AREA), SAME_AREA);
    ASSERT_EQ(symmetric_difference_area(beyond), beyond);
    ASSERT_EQ(symmetric_difference_area(within), within);
    struct Case {
        const char* label;
        double depth;
        std::string message;
        std::string severity;
    };
    // The bound belongs to the unchanged side: 0.0001 still gives the warning, and the next double
    // above it gives the error.
    const Case cases[] = {
        {"same outline", 0.0, INHERITED, "warning"},
        {"just within the bound", within, INHERITED, "warning"},
        {"exactly at the bound", SAME_AREA, INHERITED, "warning"},
        {"just beyond the bound", beyond, CHANGED, "error"},
        {"twice the bound", 2 * SAME_AREA, CHANGED, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = check_against_base(c.depth);
        // Stops before errors[0] is read from an empty list.
        ASSERT_EQ(result.errors.size(), 1U);
        EXPECT_EQ(result.errors[0].message, c.message);
        EXPECT_EQ(result.errors[0].severity, c.severity);
        EXPECT_EQ(result.errors[0].gml_id, "PG");
    }
}
