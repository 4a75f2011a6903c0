// The rules on the register samples beside the project.  Expected values
// come from a separate reading of the files: dane-EGiB.gml holds 47 parcels
// (18 of them closed versions), every active one with at least three
// references to its 80 active boundary points and every land-use row
// "R"/"R"/"VI"; dane-GESUT.gml holds 30 elevation relations in 28 features,
// all resolving to one active GES_Rzedna.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace pl = kal::conformance::predicate_library;
namespace d = kal::conformance::predicate_library::detail;
using V = std::vector<std::string>;

namespace {

std::string sample(const std::string& name) {
    const char* dir = std::getenv("KAL_SAMPLES_DIR");
    return std::string(dir != nullptr ? dir : KAL_SAMPLES_DIR) + "/" + name;
}

const std::string FIRST_ACTIVE =
    "PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2024-11-14T11-31-36";
const std::string FIRST_CLOSED =
    "PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2022-04-29T12-51-50";
const std::string FIRST_HOLDER =
    "PL.PZGIK.0000.GESUT_84257467-7842-0152-2735-631033460474_2022-05-04T11-03-09";

kal::xml::Element feature(const kal::xml::Element& root, const std::string& id) {
    for (const auto& element : root.iter()) {
        if (element.get("{http://www.opengis.net/gml/3.2}id") == id) {
            return element;
        }
    }
    throw std::runtime_error("no feature " + id);
}

kal::xml::Element first_named(const kal::xml::Element& element, const std::string& local) {
    for (const auto& node : element.iter()) {
        if (node.local_name() == local) {
            return node;
        }
    }
    throw std::runtime_error("no " + local);
}

} // namespace

TEST(Samples, EgibLandUseRulesFindNothingUntilARowChanges) {
    const auto root = kal::host::schema_gate::parse_gml(sample("dane-EGiB.gml"));
    const auto ns = d::build_ns(root);
    EXPECT_EQ(d::find_objects_by_class(root, "EGB_DzialkaEwidencyjna", ns).size(), 29u);
    for (const auto* name : {"KontrolaAtrybutuKlasouzytek", "KontrolaAtrybutuKlasouzytek2",
                             "KontrolaAtrybutuKlasouzytek3", "KontrolaAtrybutuKlasouzytek4",
                             "KontrolaAtrybutuKlasouzytek6"}) {
        EXPECT_TRUE(pl::run_python_function(name, root, "").empty()) << name;
    }
    // "IV" without a letter is no class of arable land: the active parcel
    // is reported, the closed version with the same change is not.
    first_named(feature(root, FIRST_ACTIVE), "OZK").set_text("IV");
    first_named(feature(root, FIRST_CLOSED), "OZK").set_text("IV");
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek2(root), V{FIRST_ACTIVE});
    EXPECT_TRUE(pl::KontrolaAtrybutuKlasouzytek(root).empty());
}

TEST(Samples, EgibParcelBoundaryPoints) {
    const auto root = kal::host::schema_gate::parse_gml(sample("dane-EGiB.gml"));
    EXPECT_EQ(d::find_objects_by_class(root, "EGB_PunktGraniczny", d::build_ns(root)).size(), 80u);
    EXPECT_TRUE(pl::kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(root).empty());
    first_named(feature(root, FIRST_ACTIVE), "punktGranicyDzialki")
        .set("{http://www.w3.org/1999/xlink}href", "#brak");
    EXPECT_EQ(pl::kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(root),
              V{FIRST_ACTIVE + "| referencja \"brak\" na punkt graniczny, ktorego nie ma w pliku"});
}

TEST(Samples, GesutElevationRelations) {
    const auto root = kal::host::schema_gate::parse_gml(sample("dane-GESUT.gml"));
    EXPECT_TRUE(pl::kontrolaRelacjiGESRzedna(root).empty());
    first_named(feature(root, FIRST_HOLDER), "rzednaObiektu")
        .set("{http://www.w3.org/1999/xlink}href", "#brak");
    EXPECT_EQ(pl::kontrolaRelacjiGESRzedna(root), V{FIRST_HOLDER});
}
