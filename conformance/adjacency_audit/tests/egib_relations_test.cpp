// The frame of the cadastral relation check and its reference sub-checks:
// boundary-point references of parcels, the "#" reference form, and the
// targets of graphic presentations.

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

// Runs the whole relation check, not one sub-check. Extra geometry or references in a body can
// therefore add findings of other kinds to the expected list.
aa::TopoCheckResult check(const std::string& body) {
    return run(aa::check_egib_turboewid_relations, body);
}

// Three is the smallest number of point references a parcel may have, so a parcel naming all of
// these passes the count.
std::string three_points() { return point("P1", 0, 0) + point("P2", 10, 0) + point("P3", 10, 10); }

} // namespace

TEST(EgibRelations, ResultNameAndNonCadastralFilesPass) {
    // A presentation pointing nowhere, but no EGB_ feature: the file passes.
    const auto result = check(label("PG1", "#nikt", "x"));
    EXPECT_EQ(result.check_id, "topo_egib_turboewid");
    EXPECT_EQ(result.check_name, "EGiB: kontrole TurboEWID/ZurovIDE");
    EXPECT_TRUE(result.ok());
    // Features standing directly under the root are no features.
    EXPECT_TRUE(check("<egb:EGB_DzialkaEwidencyjna gml:id='D1'/>").ok());
    // An empty context, with no document behind it, must also pass.
    const aa::EgibCheckContext none{};
    EXPECT_TRUE(aa::check_egib_turboewid_relations(none).ok());
}

TEST(EgibRelations, ParcelReferencesCountedAndMissingOnesNamed) {
    // The count covers references as written, not those that resolve: D1 has four and only P1 is
    // found, yet it is not reported for too few. B1 exists but is not a boundary point, so it
    // counts as missing. PY is absent too, but without "#" it is not named. D2 has two references
    // and fails the count.
    const auto result = check(three_points() + member("<egb:EGB_Budynek gml:id='B1'/>") +
                              parcel("D1", "", refs({"#P1", "#PX", "PY", " #B1 "})) +
                              parcel("D2", "", refs({"P1", "#P2"})) +
                              parcel("D3", "", refs({"#P1", "#P2", "#P3"})));
    EXPECT_EQ(messages(result), (std::vector<std::string>{
                                    "Brakujaca referencja punktGranicyDzialki: PX",
                                    "Brakujaca referencja punktGranicyDzialki: B1",
                                    "Dzialka ma mniej niz 3 referencje punktGranicyDzialki",
                                }));
    for (const auto& e : result.errors) {
        EXPECT_EQ(e.severity, "error");
        EXPECT_FALSE(e.location.has_value()); // no geometry, no centroid
    }
    EXPECT_EQ(result.errors[0].gml_id, "D1");
    EXPECT_EQ(result.errors[2].gml_id, "D2");
}

TEST(EgibRelations, FewerThanThreeComesFirstAndCarriesTheCentroid) {
    // One parcel sets off both findings, which fixes their order. The location is the centroid of
    // the 10 by 10 square, (5, 5).
    const auto result =
        check(three_points() + parcel("D1", rect(0, 0, 10, 10), refs({"#P1", "#PX"})));
    // Only the first two findings matter here; the parcel's geometry may give later sub-checks
    // something to report.
    ASSERT_GE(result.errors.size(), 2u);
    EXPECT_EQ(result.errors[0].message, "Dzialka ma mniej niz 3 referencje punktGranicyDzialki");
    EXPECT_EQ(result.errors[0].location, (aa::Location{5.0, 5.0}));
    EXPECT_EQ(result.errors[1].message, "Brakujaca referencja punktGranicyDzialki: PX");
}

TEST(EgibRelations, ClosedParcelPointingAtTheCurrentVersionOfAClosedPoint) {
    // P1v1 and P1v2 are two versions of one point, tied by local id L1, and only the first is
    // closed. P2 and P3 have no closed version, so a closed parcel may refer to them.
    const std::string points = point("P1v1", 1, 2, lid("L1") + CLOSED) +
                               point("P1v2", 1, 2, lid("L1")) + point("P2", 3, 4, lid("L2")) +
                               point("P3", 5, 6, lid("L3"));
    const auto closed = [](const std::vector<std::string>& r) {
        return parcel("D1", "", refs(r) + std::string(CLOSED));
    };
    // All three references resolve, so the finding can only come from the version rule. The parcel
    // has no geometry, and the location is that of the point, (1, 2).
    auto result = check(points + closed({"#P1v2", "P2", "#P3"}));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message,
              "Historyczna/usunieta dzialka wskazuje biezaca wersje punktu L1");
    EXPECT_EQ(result.errors[0].gml_id_2, "P1v2");
    EXPECT_EQ(result.errors[0].location, (aa::Location{1.0, 2.0}));
    // The closed version, a point without closed versions, or an active parcel: nothing.
    EXPECT_TRUE(check(points + closed({"#P1v1", "P2", "#P3"})).ok());
    EXPECT_TRUE(check(points + parcel("D1", "", refs({"#P1v2", "P2", "#P3"}))).ok());
}

TEST(EgibRelations, HashReferencesToObjectsOutsideTheFile) {
    // The reference to DX is found one level down, so depth does not matter. DY has no "#" and D1
    // is in the file, so neither is reported. The two references to Q are skipped by element name,
    // even in a building; missing targets of those names are reported for parcels and
    // presentations with messages of their own. The OT_ feature is not examined.
    const auto result =
        check(three_points() + parcel("D1", "", refs({"#P1", "#P2", "#P3"})) +
              member("<egb:EGB_Budynek gml:id='B1'><egb:a><egb:dzialkaZabudowana xlink:href='#DX'/>"
                     "</egb:a><egb:dzialkaZabudowana xlink:href='DY'/>"
                     "<egb:dzialkaZabudowana xlink:href='#D1'/>"
                     "<egb:obiektPrzedstawiany xlink:href='#Q'/>"
                     "<egb:punktGranicyDzialki xlink:href='#Q'/></egb:EGB_Budynek>") +
              member("<ot:OT_Budowle gml:id='O1'><ot:x xlink:href='#ZZ'/></ot:OT_Budowle>"));
    ASSERT_EQ(result.errors.size(), 1u);
    const auto& e = result.errors[0];
    EXPECT_EQ(
        e.message,
        "Odwolanie dzialkaZabudowana=\"#DX\" wskazuje obiekt spoza pliku; zapis z \"#\" oznacza "
        "obiekt w tym pliku (zasob zapisuje takie odwolania bez \"#\")");
    EXPECT_EQ(e.severity, "warning");
    EXPECT_EQ(e.gml_id, "B1");
    EXPECT_EQ(e.gml_id_2, "DX");
    EXPECT_FALSE(e.location.has_value());
}

TEST(EgibRelations, PresentationTargets) {
    // The three valid references keep the parcel itself free of findings, so all messages below
    // come from presentations.
    const std::string closed_parcel =
        parcel("DH", "", refs({"#P1", "#P2", "#P3"}) + std::string(CLOSED));
    // A geometry of blanks counts as none and there is no label, so pointing at a closed parcel is
    // accepted here.
    const std::string empty_pg =
        member("<egb:PrezentacjaGraficzna gml:id='PG2'><egb:geometria> </egb:geometria>"
               "<egb:obiektPrzedstawiany xlink:href='DH'/></egb:PrezentacjaGraficzna>");
    const std::string no_target =
        member("<egb:PrezentacjaGraficzna gml:id='PG5'><egb:etykieta>x</egb:etykieta>"
               "</egb:PrezentacjaGraficzna>");
    // The first reference is blank and the second names an absent object. Nothing is reported, so
    // the second is not used as a fallback.
    const std::string empty_ref =
        member("<egb:PrezentacjaGraficzna gml:id='PG6'><egb:etykieta>x</egb:etykieta>"
               "<egb:obiektPrzedstawiany xlink:href=' '/>"
               "<egb:obiektPrzedstawiany xlink:href='#Z'/></egb:PrezentacjaGraficzna>");
    // ABSENT2 is reported although it is written without "#", unlike in the general rule for local
    // references.
    const auto result =
        check(three_points() + closed_parcel + label("PG1", "#DH", "1/2") + empty_pg +
              label("PG3", "#ABSENT", "a") + label("PG4", "ABSENT2", "a") + no_target + empty_ref);
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "PrezentacjaGraficzna wskazuje zamkniety/historyczny obiekt i zawiera geometrie "
                  "lub etykiete",
                  "PrezentacjaGraficzna wskazuje obiekt spoza pliku: ABSENT",
                  "PrezentacjaGraficzna wskazuje obiekt spoza pliku: ABSENT2",
              }));
    EXPECT_EQ(result.errors[0].gml_id, "PG1");
    EXPECT_EQ(result.errors[0].gml_id_2, "DH");
    EXPECT_EQ(result.errors[2].gml_id_2, "ABSENT2");
}

TEST(EgibRelations, LocalOperations) {
    using C = aa::detail::EgibRelationCheck;
    EXPECT_EQ(C::href_id(std::string("  ##abc ")), "abc");
    EXPECT_EQ(C::href_id(std::nullopt), "");
    // The "#" must be the first character after any blanks; one further on does not make a
    // reference local.
    EXPECT_TRUE(C::is_local_href(std::string(" #a")));
    EXPECT_FALSE(C::is_local_href(std::string("a#")));
    // The tolerance holds for each axis and includes 0.05 itself. This pair is about 0.07 apart in
    // a straight line and still matches.
    EXPECT_TRUE(C::same_point({0, 0}, {0.05, -0.05}));
    EXPECT_FALSE(C::same_point({0, 0}, {0.0500001, 0}));
    // A no-break space counts as a blank. Runs of blanks become one space and letter case is kept.
    EXPECT_EQ(C::normalize_label("\u00a0 R\t IIIa \n"), "R IIIa");
    // This stricter form drops spaces and hyphens and raises case, also for letters outside ASCII.
    EXPECT_EQ(C::normalize_egkk_label("ł-iiia b"), "ŁIIIAB");
    // For this type both labels reduce to "RIIIA" and match. For the type on the next line case
    // counts, so "bi" and "Bi" differ.
    EXPECT_TRUE(C::labels_match("EGB_KonturKlasyfikacyjny", "r iiia", "R-IIIa"));
    EXPECT_FALSE(C::labels_match("EGB_KonturUzytkuGruntowego", "bi", "Bi"));
}

TEST(EgibRelations, PositionsFlatAndRingByRing) {
    using C = aa::detail::EgibRelationCheck;
    const auto doc = adjacency_fixture::element(
        "egb:X", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}}}) +
                     "<gml:posList>1,5 2 bad 3 7</gml:posList>");
    const auto positions = C::read_positions(doc.root());
    // One list of all of them, its closing repeat dropped only at its very end.
    EXPECT_EQ(positions.flat.size(), 11u); // 5 + 4 with their closing repeats, then 2
    // Each ring loses its own closing repeat, so the first two shrink from 5 and 4 positions to 4
    // and 3. Use the rings, not the flat list, where ring boundaries matter.
    ASSERT_EQ(positions.rings.size(), 3u);
    EXPECT_EQ(positions.rings[0], (aa::Coords{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(positions.rings[1], (aa::Coords{{2, 2}, {4, 2}, {4, 4}}));
    // "1,5 2" reads as 1 5 2; the pair ("2", "bad") is skipped; 3 7 stands.
    EXPECT_EQ(positions.rings[2], (aa::Coords{{1, 5}, {3, 7}}));
    // Only the first two ordinates of a pos are used, so the 5 is ignored.
    const auto pos_only =
        adjacency_fixture::element("egb:X", "<gml:pos>1 2</gml:pos><gml:pos>3 4 5</gml:pos>");
    EXPECT_EQ(C::pos_points(pos_only.root()), (aa::Coords{{1, 2}, {3, 4}}));
}

TEST(EgibRelations, BaseFileTouchesOnlyTheInheritedFindings) {
    // References, presentations, descriptions, points on edges and gaps
    // read the file under check alone: a base file (here the file itself)
    // leaves them as they are.
    const std::string body = three_points() + point("Q", 5, 0, lid("LQ")) +
                             parcel("D1", rect(0, 0, 10, 10), refs({"#P1", "#PX"})) +
                             member("<egb:EGB_Budynek gml:id='B1'><egb:dzialkaZabudowana "
                                    "xlink:href='#DX'/></egb:EGB_Budynek>") +
                             label("PG3", "#ABSENT", "a") +
                             land_use("K1", rect(20, 0, 30, 10), "Bi") + label("L1", "K1", "bi") +
                             parcel("H", rect(40, 0, 50, 2), std::string(CLOSED)) +
                             parcel("N", rect(40, 0, 49, 2));
    const auto alone = run(aa::check_egib_turboewid_relations, body);
    // The nine are two for D1's references, one each for DX, ABSENT, the label "bi" against "Bi",
    // Q on D1's lower edge and the strip between H and N, and one each for H and N having no
    // references.
    EXPECT_EQ(alone.errors.size(), 9u); // H and N also have fewer than three references
    // Compares whole results, so a change in order, text or location fails as well as a change in
    // number.
    EXPECT_EQ(run(aa::check_egib_turboewid_relations, body, body), alone);
}
