// The contour-description sub-check: label texts of changed contours against
// their OFU or OZU-OZK attributes.

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

// Runs the whole relation check without a base file, so findings of its other sub-checks would
// land in the same result. The cases keep to one open contour plus labels, which lets the tests
// compare the complete list of messages.
aa::TopoCheckResult check(const std::string& body) {
    return run(aa::check_egib_turboewid_relations, body);
}

// A 10 by 10 square. Its centre is the (5, 5) that each finding of the table must carry as its
// location, so a case drawn on another outline would fail there.
const std::string AREA = rect(0, 0, 10, 10);

} // namespace

// A land-use text must equal OFU exactly once the blanks around it are gone: "bi" and "B i" both
// fail against Bi. Soil-class texts are compared without regard to case, blanks or hyphens, so
// "RIIIa", "R IIIa" and "r-iiia" satisfy R-IIIa, while "RIIIb" does not.
TEST(EgibContourDescriptions, LabelsAgainstAttributes) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> expected;
    };
    // The "#K1" case also shows that a reference with a hash finds its contour: an unresolved one
    // would give the "Brak opisu" message instead. In the modified case K1 has identifier 12,
    // which alone would leave it unexamined. The closed K0 with the same local id LK makes it
    // count as changed, and K0 itself yields no finding.
    const std::vector<Case> cases = {
        {"matching land use, blanks around",
         land_use("K1", AREA, "Bi") + label("L1", "K1", "  Bi "),
         {}},
        {"land use differs in case",
         land_use("K1", AREA, "Bi") + label("L1", "#K1", "bi"),
         {"Opis konturu EGB_KonturUzytkuGruntowego niezgodny z atrybutami: oczekiwano Bi, jest "
          "bi"}},
        {"land use with an inner blank",
         land_use("K1", AREA, "Bi") + label("L1", "K1", "B i"),
         {"Opis konturu EGB_KonturUzytkuGruntowego niezgodny z atrybutami: oczekiwano Bi, jest B "
          "i"}},
        {"soil class written together",
         soil_class("S1", AREA, "R", "IIIa") + label("L1", "S1", "RIIIa"),
         {}},
        {"soil class with a blank",
         soil_class("S1", AREA, "R", "IIIa") + label("L1", "S1", "R IIIa"),
         {}},
        {"soil class in lower case",
         soil_class("S1", AREA, "R", "IIIa") + label("L1", "S1", "r-iiia"),
         {}},
        {"soil class of another class",
         soil_class("S1", AREA, "R", "IIIa") + label("L1", "S1", "RIIIb"),
         {"Opis konturu EGB_KonturKlasyfikacyjny niezgodny z atrybutami: oczekiwano R-IIIa, jest "
          "RIIIb"}},
        {"no label at all",
         land_use("K1", AREA, "Bi"),
         {"Brak opisu konturu Bi: PrezentacjaGraficzna/Etykieta/tekst dla "
          "EGB_KonturUzytkuGruntowego"}},
        {"only blank texts",
         land_use("K1", AREA, "Bi") + label("L1", "K1", " \n "),
         {"Brak opisu konturu Bi: PrezentacjaGraficzna/Etykieta/tekst dla "
          "EGB_KonturUzytkuGruntowego"}},
        {"cartographic label matches where the presentation does not",
         land_use("K1", AREA, "Bi") + label("L1", "K1", "R") +
             label("L2", "K1", "Bi", "KR_ObiektKarto"),
         {}},
        {"mismatch quotes presentations before cartographic labels",
         land_use("K1", AREA, "Bi") + label("L2", "K1", "Ps", "KR_ObiektKarto") +
             label("L1", "K1", "R"),
         {"Opis konturu EGB_KonturUzytkuGruntowego niezgodny z atrybutami: oczekiwano Bi, jest R"}},
        {"soil class without OZK expects OZU alone",
         soil_class("S1", AREA, "Ls", "") + label("L1", "S1", "Ls"),
         {}},
        {"soil class without OZU expects nothing", soil_class("S1", AREA, "", "IV"), {}},
        {"land use without OFU expects nothing", land_use("K1", AREA, ""), {}},
        {"unchanged contour is not examined", land_use("K1", AREA, "Bi", "12"), {}},
        {"closed contour is not examined", land_use("K1", AREA, "Bi", "0", CLOSED), {}},
        {"modified contour: a closed version of the same local id",
         land_use("K0", AREA, "Bi", "12", lid("LK") + CLOSED) +
             land_use("K1", AREA, "Bi", "12", lid("LK")) + label("L1", "K1", "R"),
         {"Opis konturu EGB_KonturUzytkuGruntowego niezgodny z atrybutami: oczekiwano Bi, jest R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = check(c.body);
        // Compares number, order and wording at once, so an empty expected list demands silence
        // from the other sub-checks too.
        EXPECT_EQ(messages(result), c.expected);
        for (const auto& e : result.errors) {
            EXPECT_EQ(e.severity, "warning");
            EXPECT_EQ(e.location, (aa::Location{5.0, 5.0}));
        }
    }
}

TEST(EgibContourDescriptions, TextsOfEveryTekstElementBelowTheCarrier) {
    // Texts are taken from every tekst element below the carrier, the
    // pieces around a nested element included.
    const std::string carrier =
        member("<egb:PrezentacjaGraficzna "
               "gml:id='L1'><egb:etykieta><egb:tekst>R<egb:b/>Bi</egb:tekst></egb:etykieta>"
               "<egb:obiektPrzedstawiany xlink:href='K1'/></egb:PrezentacjaGraficzna>");
    // The nested element cuts the text into "R" and "Bi". The second piece matches the OFU by
    // itself, whereas a joined "RBi" would not. The tekst also sits right under etykieta, without
    // the Etykieta level that label() writes.
    EXPECT_TRUE(check(land_use("K1", AREA, "Bi") + carrier).ok());
    // A contour with neither outline nor label is still reported once, but there is no geometry
    // from which to take a location.
    const auto without_geometry = check(land_use("K1", "", "Bi"));
    ASSERT_EQ(without_geometry.errors.size(), 1u);
    EXPECT_FALSE(without_geometry.errors[0].location.has_value());
}
