// The utility-network checks: conduit sizes, network kinds, manholes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

// Builds small GML collections out of strings and pins the exact findings of three TopologyChecker
// checks: conduit size, network kind of devices against conduits, and manholes against chambers
// and wells. The builders nest: elem and the geometry helpers give the inner markup, feature wraps
// it in a named object with a gml:id, and gesut adds the collection with its namespaces and parses
// it. Messages are compared word for word in most cases, so a change of wording in the checker
// shows up here. The manhole tests go through one more helper that also takes the links saved in a
// project.
const std::string GES_NAMESPACES =
    R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( xmlns:ges="urn:gugik:specyfikacje:gmlas:sieciUzbrojeniaTerenu:1.0")";

// Passing false binds the same ges prefix to another URI. The markup then reads the same, but the
// qualified names differ, which lets a test show that the checks go by namespace and not by
// prefix.
kal::xml::Document gesut(const std::string& body, bool with_namespace = true) {
    const std::string decl = with_namespace ? GES_NAMESPACES
                                            : R"( xmlns:gml="http://www.opengis.net/gml/3.2")"
                                              R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
                                              R"( xmlns:ges="urn:x-inne:1.0")";
    return adjacency_fixture::parse("<gml:FeatureCollection" + decl + ">" + body +
                                    "</gml:FeatureCollection>");
}

// Nothing is escaped, so inner has to be well-formed markup already. The id becomes the gml:id
// that the findings report.
std::string feature(const std::string& klasa, const std::string& id, const std::string& inner) {
    return "<gml:featureMember><ges:" + klasa + " gml:id=\"" + id + "\">" + inner +
           "</ges:" + klasa + "></gml:featureMember>";
}

// The default line runs from (0, 0) to (10, 0), so its middle is (5, 0), the location expected in
// the size test.
std::string line_geom(const std::string& pos = "0 0 10 0") {
    return "<ges:geometria><gml:LineString><gml:posList>" + pos +
           "</gml:posList></gml:LineString></ges:geometria>";
}

std::string point_geom(double x, double y) {
    // std::to_string writes six decimals: 0.7501 becomes 0.750100. The reach test depends on that
    // digit surviving, while differences below a millionth would be lost.
    return "<ges:geometria><gml:Point><gml:pos>" + std::to_string(x) + " " + std::to_string(y) +
           "</gml:pos></gml:Point></ges:geometria>";
}

std::string square_geom(double x0, double y0, double side) {
    const auto c = [](double v) { return std::to_string(v); };
    // The ring starts at the lower left corner, runs counter-clockwise and repeats its first
    // position to close. For (-1, -1, 2) it gives -1 -1, 1 -1, 1 1, -1 1, -1 -1.
    return "<ges:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + c(x0) + " " +
           c(y0) + " " + c(x0 + side) + " " + c(y0) + " " + c(x0 + side) + " " + c(y0 + side) +
           " " + c(x0) + " " + c(y0 + side) + " " + c(x0) + " " + c(y0) +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ges:geometria>";
}

std::string elem(const std::string& name, const std::string& text) {
    // Blanks in the text are kept as given, which the trimming cases below need.
    return "<ges:" + name + ">" + text + "</ges:" + name + ">";
}

} // namespace

// Each case puts one conduit in a document of its own. A diameter together with at least one
// dimension is an error, neither of them is a warning, and one kind alone gives no finding.
TEST(GesutSize, DiameterXorDimensions) {
    struct Case {
        std::string klasa;
        std::string inner;
        std::string severity; // "" for none
        std::string message;
        const char* note;
    };
    // A value counts as filled when something is left after trimming: " 0 " clashes with the
    // dimensions, but three blanks count as no diameter. The message still quotes the raw text,
    // and puts the vertical dimension before the horizontal one, as in 2x3.
    const Case cases[] = {
        {"GES_PrzewodWodociagowy", elem("srednica", "110"), "", "", "diameter only"},
        {"GES_PrzewodWodociagowy", elem("wymiarPoziomy", "300"), "", "", "one dimension only"},
        {"GES_PrzewodWodociagowy", elem("srednica", "110") + elem("wymiarPoziomy", "300"), "error",
         "Srednica (110) i wymiary (brakx300) wypelnione jednoczesnie",
         "missing value written as brak"},
        {"GES_PrzewodGazowy",
         elem("srednica", " 0 ") + elem("wymiarPionowy", "2") + elem("wymiarPoziomy", "3"), "error",
         "Srednica ( 0 ) i wymiary (2x3) wypelnione jednoczesnie", "values untrimmed, zero counts"},
        {"GES_PrzewodKanalizacyjny", elem("srednica", "   "), "warning",
         "Brak danych o rozmiarze (ani srednica, ani wymiary)", "blank diameter"},
        {"GES_PrzewodSpecjalny", "<ges:opis>" + elem("srednica", "50") + "</ges:opis>", "", "",
         "nested diameter still counts"},
        {"GES_PrzewodElektroenergetyczny", "", "", "", "electric conduits not examined"},
        {"GES_PrzewodTelekomunikacyjny", "", "", "", "telecommunication conduits not examined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto doc = gesut(feature(c.klasa, "P1", c.inner + line_geom()));
        aa::TopologyChecker checker(doc.root());
        const auto result = checker.check_gesut_srednica_wymiar();
        EXPECT_EQ(result.check_id, "topo_ges_srednica");
        if (c.severity.empty()) {
            EXPECT_TRUE(result.errors.empty());
            continue;
        }
        // The fatal assertion ends the test on a wrong count, so errors[0] below is not read from
        // an empty list.
        ASSERT_EQ(result.errors.size(), 1U);
        EXPECT_EQ(result.errors[0].severity, c.severity);
        EXPECT_EQ(result.errors[0].message, c.message);
        EXPECT_EQ(result.errors[0].gml_id, "P1");
        EXPECT_EQ(result.errors[0].location, aa::Location(5, 0));
    }
}

TEST(GesutSize, NoGesutNamespaceNoFindingsAndNoGeometryNoLocation) {
    // This conduit has no size at all, which in the right namespace gives a warning, as the second
    // half shows. The empty result is therefore due to the namespace.
    const auto other = gesut(feature("GES_PrzewodWodociagowy", "P1", ""), false);
    EXPECT_TRUE(aa::TopologyChecker(other.root()).check_gesut_srednica_wymiar().errors.empty());
    const auto doc = gesut(feature("GES_PrzewodWodociagowy", "P1", ""));
    const auto result = aa::TopologyChecker(doc.root()).check_gesut_srednica_wymiar();
    ASSERT_EQ(result.errors.size(), 1U);
    // A conduit without geometry is still examined; the finding just carries an empty location.
    EXPECT_FALSE(result.errors[0].location);
}

TEST(GesutNetworkKind, DeviceAgainstReferencedConduits) {
    // Four targets for the references: W1 of kind w, K1 of kind K in upper case, G0 without a
    // kind, and GC with a kind but closed by koniecObiekt.
    const std::string conduits =
        feature("GES_PrzewodWodociagowy", "W1", elem("rodzajSieci", "w") + line_geom()) +
        feature("GES_PrzewodKanalizacyjny", "K1", elem("rodzajSieci", "K") + line_geom()) +
        feature("GES_PrzewodGazowy", "G0", line_geom()) +
        feature("GES_PrzewodGazowy", "GC",
                elem("rodzajSieci", "g") + elem("koniecObiekt", "2020-01-01T00:00:00") +
                    line_geom());
    struct Case {
        std::string inner;
        std::vector<std::string> messages;
        const char* note;
    };
    // Kinds are trimmed but compared with case, so k against K is a finding. The name of the
    // referring element plays no part: przewod, p and q all count. A reference may have its # or
    // lack it, but a leading blank keeps it from matching, so " #W1" yields nothing even though k
    // differs from w.
    const Case cases[] = {
        {elem("rodzajSieci", "k") + "<ges:przewod xlink:href=\"#W1\"/>",
         {"rodzajSieci urzadzenia (k) != rodzajSieci przewodu (w)"},
         "different kinds"},
        {elem("rodzajSieci", "k") + "<ges:przewod xlink:href=\"K1\"/>",
         {"rodzajSieci urzadzenia (k) != rodzajSieci przewodu (K)"},
         "case differs, no #"},
        {elem("rodzajSieci", " w ") +
             "<ges:przewod xlink:href=\"#W1\"/><ges:a xlink:href=\"##W1\"/>",
         {},
         "same kind after trimming"},
        {"<ges:przewod xlink:href=\"#W1\"/>", {}, "device without a kind"},
        {elem("rodzajSieci", "k") + "<ges:przewod xlink:href=\" #W1\"/>",
         {},
         "blanks around the reference"},
        {elem("rodzajSieci", "k") + "<ges:przewod href=\"#W1\"/>", {}, "plain href ignored"},
        {elem("rodzajSieci", "k") +
             "<ges:p xlink:href=\"#G0\"/><ges:p xlink:href=\"#GC\"/><ges:p xlink:href=\"#X\"/>",
         {},
         "conduit without kind, closed conduit, unknown"},
        {elem("rodzajSieci", "k") + "<ges:p xlink:href=\"#W1\"/><ges:q xlink:href=\"#W1\"/>",
         {"rodzajSieci urzadzenia (k) != rodzajSieci przewodu (w)",
          "rodzajSieci urzadzenia (k) != rodzajSieci przewodu (w)"},
         "one finding per reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // U2 has kind x and refers to W1 of kind w, which would be a mismatch for a device of the
        // first class. The loop below expects U1 on each finding, so U2 shows that its class is
        // left out.
        const auto doc = gesut(
            conduits +
            feature("GES_UrzadzenieTechniczneZwiazaneZSiecia", "U1", c.inner + point_geom(3, 4)) +
            feature("GES_UrzadzeniaSiecKanalizacyjna", "U2",
                    elem("rodzajSieci", "x") + "<ges:p xlink:href=\"#W1\"/>"));
        const auto result = aa::TopologyChecker(doc.root()).check_gesut_rodzaj_sieci();
        std::vector<std::string> got;
        for (const auto& e : result.errors) {
            got.push_back(e.message);
            EXPECT_EQ(e.gml_id, "U1");
            EXPECT_EQ(e.severity, "error");
            // The location is the point of the device, not one on the conduit it refers to.
            EXPECT_EQ(e.location, aa::Location(3, 4));
        }
        // Comparing whole lists pins the number and the order of findings, including the doubled
        // one when two elements refer to W1.
        EXPECT_EQ(got, c.messages);
        if (!result.errors.empty()) {
            // The second id names the conduit. One case alone mentions K1; the other cases with
            // findings refer to W1.
            EXPECT_EQ(result.errors[0].gml_id_2,
                      c.inner.find("K1") != std::string::npos ? "K1" : "W1");
        }
    }
}

namespace {

// The kind is written " W " on purpose: these objects are still taken for manholes, so here blanks
// and case do not matter, unlike rodzajSieci above. The messages call such an object SUPW.
// Relations or an end date go into extra.
std::string manhole(const std::string& id, double x, double y, const std::string& extra = "") {
    return feature("GES_InneUrzadzeniaTowarzyszace", id,
                   "<ges:lokalnyId>" + id + "</ges:lokalnyId>" + elem("rodzajUrzadzenia", " W ") +
                       extra + point_geom(x, y));
}

// Same class as a manhole, told apart by its kind k alone; the messages call it SUPK. The caller
// gives the geometry, so a chamber can be a point or an area.
std::string chamber(const std::string& id, const std::string& geometry) {
    return feature("GES_InneUrzadzeniaTowarzyszace", id,
                   "<ges:lokalnyId>" + id + "</ges:lokalnyId>" + elem("rodzajUrzadzenia", "k") +
                       geometry);
}

// A well belongs to another class than manholes and chambers, and the messages call it SUKS.
std::string well(const std::string& id, const std::string& geometry) {
    return feature("GES_UrzadzeniaSiecKanalizacyjna", id,
                   "<ges:lokalnyId>" + id + "</ges:lokalnyId>" + elem("rodzajUrzadzenia", "s") +
                       geometry);
}

// The document and the checker are gone once this returns, so the result has to hold its strings
// and ids itself. With the default empty links the check has the file alone to go by.
aa::TopoCheckResult manholes(const std::string& body, const aa::ProjectWlazLinks& links = {}) {
    const auto doc = gesut(body);
    aa::TopologyChecker checker(doc.root(), {}, std::nullopt, links);
    return checker.check_gesut_wlaz_komora();
}

} // namespace

TEST(GesutManholes, RelationsChecked) {
    // The manholes stand about 70 m from S1 and farther from K1, so nearness adds no findings. W3
    // is the clean case: "#ns_K1_v1" is matched to K1 and "urn:x:S1" to S1, and a plain href is
    // accepted here, unlike in the network kind check.
    const auto result = manholes(
        well("S1", point_geom(50, 50)) + chamber("K1", point_geom(60, 60)) +
        manhole("W1", 0, 0,
                "<ges:wlazKomora xlink:href=\"#S1\"/><ges:wlazStudnia xlink:href=\"#S1\"/>") +
        manhole("W2", 0, 0, "<ges:wlazKomora/>") +
        manhole("W3", 0, 0,
                "<ges:wlazKomora xlink:href=\"#ns_K1_v1\"/><ges:wlazStudnia href=\"urn:x:S1\"/>") +
        manhole("W4", 0, 0, "<ges:wlazStudnia xlink:href=\"#BRAK\"/>"));
    std::vector<std::string> got;
    for (const auto& e : result.errors) {
        got.push_back(e.gml_id + "|" + e.severity + "|" + e.gml_id_2 + "|" + e.message);
    }
    // W1 gets one warning, since its wlazStudnia rightly points at the well. An empty relation, as
    // in W2, is an error with an empty target, not a relation left out.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "W1|warning|S1|Relacja wlazKomora wskazuje SUKS, oczekiwano SUPK",
                       "W2|error||Relacja wlazKomora wskazuje nieistniejacy obiekt: ",
                       "W4|error||Relacja wlazStudnia wskazuje nieistniejacy obiekt: BRAK",
                   }));
    EXPECT_EQ(result.errors[0].location, aa::Location(0, 0));
}

TEST(GesutManholes, ReachIsInclusiveAtThreeQuarters) {
    struct Case {
        double x;
        std::size_t findings;
        const char* note;
    };
    const Case cases[] = {{0.75, 1, "0.75 m"}, {0.7501, 0, "0.7501 m"}, {0.5, 1, "0.5 m"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // With the chamber at the origin, x is the distance itself. 0.75 has an exact binary form,
        // so the first case really tests the border.
        const auto result = manholes(chamber("K1", point_geom(0, 0)) + manhole("W1", c.x, 0));
        ASSERT_EQ(result.errors.size(), c.findings);
        if (c.findings == 1) {
            EXPECT_EQ(result.errors[0].message,
                      "SUPW lezy przy/w obiekcie SUPK, ale brak relacji wlazKomora. W GESUT 2021 "
                      "relacje zapisujemy "
                      "w edytorze; tag wlazKomora eksportuj tylko w trybie legacy.");
            EXPECT_EQ(result.errors[0].gml_id_2, "K1");
        }
    }
}

TEST(GesutManholes, NestedChambersTieToTheFirstInOrder) {
    // Both polygons hold the manhole (score 0); the earlier one wins, even
    // when the index would meet the later one first.
    // Devices are collected class by class: the chambers before the wells.
    const auto result =
        manholes(well("NEAR", point_geom(0.1, 0)) + chamber("OUTER", square_geom(-10, -10, 20)) +
                 chamber("INNER", square_geom(-1, -1, 2)) + manhole("W1", 0, 0));
    // The well NEAR comes first in the text and lies 0.1 m away, within reach, yet it loses to a
    // chamber whose area holds the manhole. One manhole gives one finding, not one for each
    // candidate.
    ASSERT_EQ(result.errors.size(), 1U);
    EXPECT_EQ(result.errors[0].gml_id_2, "OUTER");
    EXPECT_NE(result.errors[0].message.find("obiekcie SUPK, ale brak relacji wlazKomora."),
              std::string::npos);
}

TEST(GesutManholes, ProjectLinks) {
    // K1 at 0.2 m and S2 at 0.5 m are both within the 0.75 m reach, FAR is not, and the manhole
    // has no relation in the file. The three links below differ in their target alone.
    const std::string body = chamber("K1", point_geom(0.2, 0)) + well("S2", point_geom(0.5, 0)) +
                             chamber("FAR", point_geom(100, 100)) + manhole("W1", 0, 0);
    {
        // The saved link decides over distance: S2 is named although K1 is nearer.
        const auto r = manholes(body, {{"W1", std::string("S2")}});
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].gml_id_2, "S2");
        EXPECT_EQ(r.errors[0].message,
                  "SUPW i SUKS: powiazanie zapisane w projekcie; w pliku GESUT 2021 brak "
                  "relacji wlazStudnia (element spoza XSD 1.3, eksport pisze go tylko w trybie "
                  "legacy).");
    }
    {
        // The target is not in the file, so there is no second id to give and the message carries
        // its lokalnyId instead. The chamber K1 nearby is not offered in its place.
        const auto r = manholes(body, {{"W1", std::string("OBCY")}});
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].gml_id_2, "");
        EXPECT_EQ(r.errors[0].message,
                  "SUPW: powiazanie zapisane w projekcie z obiektem spoza tego pliku (lokalnyId "
                  "OBCY); w pliku GESUT 2021 brak relacji wlazKomora/wlazStudnia (element spoza "
                  "XSD 1.3).");
    }
    {
        // FAR is in the file but out of reach, so the finding names the nearest object, K1, and
        // tells that the project links the manhole elsewhere.
        const auto r = manholes(body, {{"W1", std::string("FAR")}});
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].gml_id_2, "K1");
        EXPECT_EQ(r.errors[0].message,
                  "SUPW lezy przy/w obiekcie SUPK, a w projekcie jest powiazany z innym "
                  "obiektem (lokalnyId FAR). Sprawdz powiazanie wlazu.");
    }
}

TEST(GesutManholes, ClassificationByPresentationAndKind) {
    // The code is written in lower case with trailing blanks and is still read as SUPK.
    const std::string pg =
        "<gml:featureMember><ges:PrezentacjaGraficzna gml:id=\"PG\">"
        "<ges:obiektPrzedstawiany xlink:href=\"#Z1\"/><ges:kodObiektu>supk  </ges:kodObiektu>"
        "</ges:PrezentacjaGraficzna></gml:featureMember>";
    // Z1 would be a manhole by its shape, but its presentation makes it a chamber.
    const std::string z1 = feature("GES_UrzadzenieZwiazaneZPrzewodami", "Z1",
                                   elem("ksztaltUrzadz", "wl") + point_geom(0.3, 0));
    // The shape in capitals counts too, so Z2 is a manhole, 0.3 m from the chamber Z1.
    const std::string z2 = feature("GES_UrzadzenieZwiazaneZPrzewodami", "Z2",
                                   elem("ksztaltUrzadz", "WL") + point_geom(0, 0));
    // X is nearer to Z2 than Z1 is, at 0.1 m, but its kind q makes it no candidate.
    const std::string other = feature("GES_InneUrzadzeniaTowarzyszace", "X",
                                      elem("rodzajUrzadzenia", "q") + point_geom(0.1, 0));
    // Left open, this manhole would give a second finding against Z1; koniecObiekt takes it out.
    const std::string closed = manhole("C", 0, 0, elem("koniecObiekt", "2020-01-01T00:00:00"));
    const auto r = manholes(pg + z1 + z2 + other + closed);
    ASSERT_EQ(r.errors.size(), 1U);
    EXPECT_EQ(r.errors[0].gml_id, "Z2");
    EXPECT_EQ(r.errors[0].gml_id_2, "Z1");
    const auto outside = gesut(pg + z1 + z2, false);
    EXPECT_TRUE(aa::TopologyChecker(outside.root()).check_gesut_wlaz_komora().errors.empty());
}
