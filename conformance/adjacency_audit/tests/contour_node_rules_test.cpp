// Which contours of a pair or of a node must be changed: a T-junction is the
// surveyor's error when either contour of the pair is changed, and inherited
// only when neither is; an uncertain node names its first changed contour.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

// Identifier "0" makes a contour new (changed), "5" leaves it as it was.
const char* CHANGED = "0";
const char* UNCHANGED = "5";

std::vector<aa::TopoError> starting(const aa::TopoCheckResult& result, const std::string& prefix) {
    std::vector<aa::TopoError> out;
    for (const auto& e : result.errors) {
        if (e.message.rfind(prefix, 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace

TEST(ContourNodeRules, TJunctionIsInheritedOnlyWhenNeitherContourChanged) {
    // B's vertex (10, 5) lies on A's edge x = 10, where A has no vertex.
    const std::string message =
        "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 10.00 5.00 - wezel T: "
        "wierzcholek konturu Ps lezy na odcinku konturu R, ktory nie ma tam wierzcholka";
    struct Case {
        const char* a;
        const char* b;
        const char* severity;
        std::string message;
    };
    const Case cases[] = {
        {CHANGED, CHANGED, "error", message},
        {CHANGED, UNCHANGED, "error", message},
        {UNCHANGED, CHANGED, "error", message},
        {UNCHANGED, UNCHANGED, "warning", message + " (oba obiekty bez zmian - stan z zasobu)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("a ") + c.a + ", b " + c.b);
        const auto body =
            land_use("A", rect(0, 0, 10, 10), "R", c.a) +
            land_use("B", polygon({{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 5}}), "Ps", c.b);
        const auto found =
            starting(run(aa::check_egib_turboewid_relations, body), "Przeciecie dwoch linii [");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].severity, c.severity);
        EXPECT_EQ(found[0].message, c.message);
        EXPECT_EQ(found[0].gml_id, "A");
        EXPECT_EQ(found[0].gml_id_2, "B");
    }
}

TEST(ContourNodeRules, UncertainNodeNamesTheFirstChangedContour) {
    // Three contours meet at (10, 10); K3 has a 0.3 m segment ending there.
    const auto body = [](const char* k1, const char* k2, const char* k3) {
        return land_use("K1", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "R", k1) +
               land_use("K2", polygon({{10, 0}, {20, 0}, {20, 10}, {10, 10}}), "Ps", k2) +
               land_use("K3", polygon({{10, 10}, {10, 10.3}, {10, 20}, {0, 20}, {0, 10.5}}), "R",
                        k3);
    };
    struct Case {
        const char* k1;
        const char* k2;
        const char* k3;
        std::optional<std::string> named;
    };
    const Case cases[] = {
        {CHANGED, CHANGED, CHANGED, "K1"},
        {UNCHANGED, CHANGED, CHANGED, "K2"},
        {UNCHANGED, UNCHANGED, CHANGED, "K3"},
        // The short segment belongs to K3, which is unchanged.
        {UNCHANGED, CHANGED, UNCHANGED, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.k1) + c.k2 + c.k3);
        const auto found = starting(run(aa::check_egib_turboewid_relations, body(c.k1, c.k2, c.k3)),
                                    "Niepewny węzeł konturów ");
        if (!c.named) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].gml_id, *c.named);
        EXPECT_EQ(found[0].location, (aa::Location{10.0, 10.0}));
    }
}
