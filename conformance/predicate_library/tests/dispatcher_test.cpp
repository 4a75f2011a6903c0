/*
 * Checks the registry of rule functions and the dispatcher that runs one by name. The dispatcher
 * takes the text before the first parenthesis, trims it and looks it up; the rule then gets the
 * document root and, where it uses one, the class name. An unknown name must raise an error that
 * quotes the trimmed name.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
using predicate_fixture::collection;
using predicate_fixture::member;
using V = std::vector<std::string>;

// Compares the whole list, so adding, renaming or moving a rule fails here until the expected
// names follow.
TEST(Registry, ThirteenRulesInOrder) {
    V names;
    for (const auto& [name, rule] : pl::FUNCTION_REGISTRY()) {
        names.push_back(name);
    }
    EXPECT_EQ(names,
              (V{"kontrolaGeometriiGML_luki", "kontrolaGeometriaOtWody", "kontrolaGeometriaOtWody2",
                 "KontrolaAtrybutuGeometriaBudynek", "KontrolaAtrybutuKlasouzytek",
                 "KontrolaAtrybutuKlasouzytek2", "KontrolaAtrybutuKlasouzytek3",
                 "KontrolaAtrybutuKlasouzytek4", "KontrolaAtrybutuKlasouzytek6",
                 "KontrolaGeometriaSchody", "kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny",
                 "kontrolaRelacjiGESRzedna", "jednostkaEwidencyjnaFullCoverage"}));
}

TEST(Dispatcher, NameBeforeParenthesisTrimmed) {
    const auto doc = collection(
        member("<ges:GES_Rzedna gml:id=\"R1\"/>") +
        member("<ges:GES_PrzewodWodociagowy gml:id=\"G\"><ges:rzednaObiektu xlink:href=\"#R9\"/>"
               "<ges:geometria><gml:Curve><gml:segments><gml:Arc/></gml:segments></gml:Curve></"
               "ges:geometria>"
               "</ges:GES_PrzewodWodociagowy>"));
    // G refers to #R9 while the document holds only R1, so the relation rule reports G. The
    // arguments in parentheses play no part in the result.
    EXPECT_EQ(
        pl::run_python_function("  kontrolaRelacjiGESRzedna (x, 'y')  ", doc.root(), "ignored"),
        V{"G"});
    // This rule does use the class name: G is reported for its Arc, whereas GES_Rzedna below
    // selects R1, which has no geometry.
    EXPECT_EQ(pl::run_python_function("\tkontrolaGeometriiGML_luki\n", doc.root(),
                                      "GES_PrzewodWodociagowy"),
              V{"G"});
    EXPECT_TRUE(
        pl::run_python_function("kontrolaGeometriiGML_luki()", doc.root(), "GES_Rzedna").empty());
    EXPECT_TRUE(pl::run_python_function("KontrolaAtrybutuKlasouzytek", doc.root(), "").empty());
}

TEST(Dispatcher, UnregisteredNamesRaiseNotImplemented) {
    const auto doc = collection("");
    // Lookup is case-sensitive, and text that starts with a parenthesis yields an empty name.
    for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"   ", ""},
             {"kontrolarelacjigesrzedna", "kontrolarelacjigesrzedna"},
             {"KontrolaAtrybutuKlasouzytek5(1)", "KontrolaAtrybutuKlasouzytek5"},
             {"( kontrolaRelacjiGESRzedna )", ""}}) {
        try {
            pl::run_python_function(text, doc.root(), "");
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const kal::NotImplementedError& error) {
            EXPECT_EQ(std::string(error.what()), "Nieobslugiwana funkcja: " + name);
        }
    }
}

TEST(Dispatcher, CoverageRuleRunsWithoutBase) {
    const auto doc = collection("");
    EXPECT_TRUE(
        pl::run_python_function("jednostkaEwidencyjnaFullCoverage", doc.root(), "").empty());
}
