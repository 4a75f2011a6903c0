#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "host/config/config.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;

class vocabulary : public SchemaWriterTest {};

// Month, day, minute and second are single digits, so the expected 2024-03-05 14:07:09 also proves
// the zero padding.
const kal::DateTime kNow{2024, 3, 5, 14, 7, 9, 0, std::nullopt};

// Names lose their namespace here, so gml:description and x:description both read "description";
// comments are kept as "#comment" because their position matters too.
std::vector<std::string> child_names(const kal::xml::Element& root) {
    std::vector<std::string> names;
    for (const auto& child : root.children()) {
        names.push_back(child.is_comment() ? "#comment" : child.local_name());
    }
    return names;
}

// The document is a temporary, so callers rely on the returned element keeping its tree alive.
kal::xml::Element parsed_root(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser()).root();
}

} // namespace

TEST_F(vocabulary, namespaces_and_prefixes_of_the_registers) {
    EXPECT_EQ(swd::ns("egb", "idIIP"), "{ewidencjaGruntowIBudynkow:1.0}idIIP");
    EXPECT_EQ(swd::ns("gml", "description"), "{http://www.opengis.net/gml/3.2}description");
    // Only the year-bearing prefixes ges2021 and ot2021 are bound; the short forms throw instead
    // of yielding an unqualified name.
    EXPECT_THROW(swd::ns("ges", "x"), kal::KeyError);
    EXPECT_THROW(swd::ns("ot", "x"), kal::KeyError);
    std::vector<std::string> prefixes;
    for (const auto& [prefix, uri] : sw::NAMESPACES()) {
        prefixes.push_back(prefix);
    }
    // The comparison covers the order of the table as well as its content.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"gml", "xlink", "xsi", "bt", "ot2021", "egb",
                                                  "ges2021", "os"}));
    EXPECT_EQ(sw::NS_PREFIX(rf::GMLNamespace::EGIB), "egb");
    EXPECT_EQ(sw::NS_PREFIX(rf::GMLNamespace::BDOT500), "ot2021");
    EXPECT_EQ(sw::NS_PREFIX(rf::GMLNamespace::GESUT), "ges2021");
    EXPECT_EQ(sw::NS_PREFIX(rf::GMLNamespace::PRPOG), "os");
    // Schema locations alternate namespace and file, so 12 items make 6 pairs and the odd indices
    // 3, 9 and 11 are files.
    const auto items = kal::text::py_split(sw::SCHEMA_LOCATION());
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[3], "BDOT500_1.3.XSD");
    EXPECT_EQ(items[9], "EGIB_1.11.XSD");
    EXPECT_EQ(items[11], "http://schemas.opengis.net/gml/3.2.1/gml.xsd");
    EXPECT_EQ(sw::SRS_NAMES().size(), 4u);
}

TEST_F(vocabulary, identifier_type_names_per_prefix) {
    struct Case {
        const char* prefix;
        const char* expected;
    };
    // Short and year-bearing prefixes share a type name, and an unknown prefix falls back to the
    // OT_ one instead of throwing as ns() does.
    const Case cases[] = {
        {"os", "BT_IdentyfikatorIIP"},       {"ot", "OT_IdentyfikatorIIP"},
        {"ot2021", "OT_IdentyfikatorIIP"},   {"ges", "GES_IdentyfikatorIIP"},
        {"ges2021", "GES_IdentyfikatorIIP"}, {"egb", "EGB_IdentyfikatorIIP"},
        {"", "OT_IdentyfikatorIIP"},         {"xyz", "OT_IdentyfikatorIIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(swd::get_iip_type_name(c.prefix), c.expected);
    }
}

TEST_F(vocabulary, the_signature_carries_the_version_only_when_there_is_one) {
    EXPECT_EQ(sw::export_signature(kNow), "Eksporter: KALVIRON v " +
                                              kal::host::config::project_version() +
                                              " Data: 2024-03-05 14:07:09");
    kal::host::config::register_standin(kal::host::config::Settings{std::string("")});
    EXPECT_EQ(sw::export_signature(kNow), "Eksporter: KALVIRON Data: 2024-03-05 14:07:09");
    kal::host::config::register_standin(kal::host::config::Settings{std::nullopt});
    EXPECT_EQ(sw::export_signature(kNow), "Eksporter: KALVIRON Data: 2024-03-05 14:07:09");
    // With no configuration module registered at all, the signature must still be produced, just
    // without the version part.
    kal::plugin::Registry::instance().remove(kal::host::config::MODULE_NAME);
    EXPECT_EQ(sw::export_signature(kNow), "Eksporter: KALVIRON Data: 2024-03-05 14:07:09");
}

TEST_F(vocabulary, stamping_replaces_every_description_after_the_metadata) {
    const std::string gml = "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:x=\"urn:other\"";
    struct Case {
        std::string document;
        std::vector<std::string> expected;
    };
    // In the first case descriptions a and b collapse into one, between metadata and boundedBy. In
    // the third a comment precedes the metadata, and the new description goes to the very front.
    const std::vector<Case> cases = {
        {"<gml:FeatureCollection " + gml +
             "><gml:metaDataProperty/><gml:description>a</gml:description><gml:description>b</"
             "gml:description><gml:boundedBy/></gml:FeatureCollection>",
         {"metaDataProperty", "description", "boundedBy"}},
        {"<gml:FeatureCollection " + gml + "/>", {"description"}},
        {"<gml:FeatureCollection " + gml +
             "><!-- c --><gml:metaDataProperty/><x:description/></gml:FeatureCollection>",
         {"description", "#comment", "metaDataProperty", "description"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const auto root = parsed_root(c.document);
        // The element is a handle: stamping through a const root still changes the tree that
        // child_names reads next.
        const auto stamped = sw::add_export_signature(root, kNow);
        EXPECT_EQ(child_names(root), c.expected);
        EXPECT_EQ(stamped.text_or_empty(), "Eksporter: KALVIRON v " +
                                               kal::host::config::project_version() +
                                               " Data: 2024-03-05 14:07:09");
        // The returned element is the one attached to the tree, not a detached copy.
        EXPECT_EQ(stamped.parent(), root);
    }
    // A second stamp leaves one description with the second time.
    const auto root =
        parsed_root("<gml:FeatureCollection " + gml + "><gml:boundedBy/></gml:FeatureCollection>");
    sw::add_export_signature(root, kNow);
    kal::DateTime later = kNow;
    // Only the hour differs, so 15:07:09 in the text shows which stamp survived.
    later.hour = 15;
    sw::add_export_signature(root, later);
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"description", "boundedBy"}));
    EXPECT_EQ(root.children()[0].text_or_empty(), "Eksporter: KALVIRON v " +
                                                      kal::host::config::project_version() +
                                                      " Data: 2024-03-05 15:07:09");
    // The x:description of another namespace was not touched in case three.
}
