// The full export writes an object held as a source snapshot with its source
// presentations only: a label that would ask for a generated presentation
// gets none beside the snapshot.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

class full_export_presentation_rules : public DriverTest {};

constexpr const char* kGesNs = R"(xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" )"
                               R"(xmlns:gml="http://www.opengis.net/gml/3.2" )"
                               R"(xmlns:xlink="http://www.w3.org/1999/xlink")";

/// The local names of the written features, in order.
std::vector<std::string> written_names(const std::string& file) {
    const auto document =
        kal::xml::parse(read_text(file), kal::host::guarded_markup::safe_xml_parser());
    std::vector<std::string> found;
    for (const auto& member : document.root().element_children()) {
        if (member.local_name() == "featureMember") {
            found.push_back(member.element_children().at(0).local_name());
        }
    }
    return found;
}

} // namespace

TEST_F(full_export_presentation_rules,
       a_snapshot_without_source_presentations_gets_no_generated_one) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    struct Case {
        const char* note;
        const char* change_type;
    };
    const Case cases[] = {
        {"unchanged", "unchanged"}, {"supporting", "supporting"}, {"historical", "historical"}};
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string id = "SNAP-" + std::to_string(++serial);
        auto snapshot = record("GES_Rzedna", c.change_type, id);
        snapshot->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<ges:GES_Rzedna " +
                                                                  std::string(kGesNs) +
                                                                  " gml:id=\"" + id + "\"/>");
        // Asks for the full generated presentation of a newly built object.
        snapshot->attributes.set("_cad_explicit_presentation", kal::Value(true));
        ASSERT_TRUE(swd::should_export_generated_presentation(*snapshot));
        const auto target = path("GESUT-" + id + ".gml");
        ASSERT_TRUE(sw::export_full_gml({snapshot}, target, rf::GMLNamespace::GESUT));
        EXPECT_EQ(written_names(target), (std::vector<std::string>{"GES_Rzedna"}));
    }
}
