/*
 * Two tests show that the pass which works out object statuses also leaves data behind for later
 * steps. The first fills a shared store of feature children, hands it to a run context and checks
 * that feature tables and formula evaluation work from it without adding entries. The second lets
 * the same pass fill an index by element name and compares that with a plain walk of the tree. In
 * both, the status map must equal the one from the single-argument function.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::conformance_runner {
namespace {

// B1 has a kod, B3 has none and B2 carries an end date, so the active buildings are B1 and B3,
// rows 0 and 1 of the table in the first test. D1 is of another class and must stay out of that
// table.
const std::string k_file =
    R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0">)"
    "<gml:featureMember><egb:EGB_Budynek gml:id='B1'><egb:rodzaj>m</egb:rodzaj><egb:kod>1</egb:kod>"
    "</egb:EGB_Budynek></gml:featureMember>"
    "<gml:featureMember><egb:EGB_Budynek gml:id='B2'><egb:rodzaj>x</egb:rodzaj>"
    "<egb:koniecObiekt>2020</egb:koniecObiekt></egb:EGB_Budynek></gml:featureMember>"
    "<gml:featureMember><egb:EGB_Budynek gml:id='B3'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>"
    "</gml:featureMember>"
    "<gml:featureMember><egb:EGB_Dzialka gml:id='D1'><egb:numer>5</egb:numer></egb:EGB_Dzialka>"
    "</gml:featureMember></gml:FeatureCollection>";

TEST(run_context, the_status_pass_reads_the_children_that_the_controls_use) {
    const auto document = kal::xml::parse(k_file, host::guarded_markup::safe_xml_parser());
    const auto root = document.root();
    auto children = std::make_shared<formula_evaluator::FeatureChildren>();
    // This call also fills the store, so it has to come before the count below and before the
    // context is built.
    EXPECT_EQ(detail::build_object_status_map(root, *children, nullptr),
              build_object_status_map(root));
    // Every object's children, each read once: 2 + 2 + 1 + 1.
    const std::size_t read = children->children().size();
    EXPECT_EQ(read, 6u);

    detail::RunContext context(root, children);
    const auto& table = context.features_of("EGB_Budynek");
    // The closed B2 is no active object; the others come from the store.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(context.objects_of("EGB_Budynek").size(), 2u);
    // An unchanged count shows that neither the table nor the object list added children to the
    // store.
    EXPECT_EQ(children->children().size(), read);
    // The same address means that the second call hands back the table already built.
    EXPECT_EQ(&context.features_of("EGB_Budynek"), &table);
    EXPECT_EQ(table.property(0, "kod")->text(), "1");
    EXPECT_FALSE(table.property(1, "kod"));
    const auto tree = formula_evaluator::compile_expression("rodzaj = 'm' AND kod IS NULL");
    // Row 0 fails because its kod is 1; row 1 is B3, whose missing kod counts as NULL.
    EXPECT_FALSE(formula_evaluator::evaluate(*tree, table, 0));
    EXPECT_TRUE(formula_evaluator::evaluate(*tree, table, 1));
}

TEST(run_context, the_status_pass_can_index_every_element_as_a_walk_does) {
    // Also elements beside the members and members holding more than one element.
    const std::string file =
        k_file.substr(0, k_file.size() - std::string("</gml:FeatureCollection>").size()) +
        "<egb:luzny><egb:kod>9</egb:kod></egb:luzny>"
        "<gml:featureMember><egb:EGB_Dzialka><egb:lokalnyId>L</egb:lokalnyId></egb:EGB_Dzialka>"
        "<egb:x gml:id='X'><egb:a><egb:lokalnyId/><egb:lokalnyId>M</egb:lokalnyId></egb:a></egb:x>"
        "</gml:featureMember></gml:FeatureCollection>";
    const auto document = kal::xml::parse(file, host::guarded_markup::safe_xml_parser());
    const auto root = document.root();
    predicate_library::ElementsByName walked;
    root.walk([&](const kal::xml::Element& node) {
        walked[node.local_name_view()].push_back(node);
        return true;
    });
    formula_evaluator::FeatureChildren children;
    predicate_library::ElementsByName index;
    const auto with_index = detail::build_object_status_map(root, children, &index);
    formula_evaluator::FeatureChildren other;
    EXPECT_EQ(with_index, detail::build_object_status_map(root, other, nullptr));
    EXPECT_EQ(with_index, build_object_status_map(root));
    EXPECT_EQ(index, walked);
    // L, the empty element and M: an element without text is indexed too, at whatever depth it
    // stands.
    EXPECT_EQ(index.at("lokalnyId").size(), 3u);
}

} // namespace
} // namespace kal::conformance::conformance_runner
