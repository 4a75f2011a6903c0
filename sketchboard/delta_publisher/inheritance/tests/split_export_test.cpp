// The versioned export of a split parcel of the EGiB sample: parents that
// disagree end the export before any file is written, and the user's choices
// let it through with what was chosen.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;

class split_export : public ExportTest {
protected:
    split_export() : ExportTest("split-export") {}
    void SetUp() override {
        ExportTest::SetUp();

        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        entities =
            dp::entities_from_register_objects(importer.import_file(sample_file("dane-EGiB.gml")));
        // Two register parcels deleted with different land-register numbers typed on
        // them; the new parcel takes the first one's outline and names the second.
        // The second one has no building on it: nothing of it is left to stand
        // on a parcel of this export.
        std::set<std::string> built_on;
        for (const auto& ent : entities) {
            if (ent->gml_code == "EGBU") {
                for (const auto& ref : dpd::building_source_parcel_refs(*ent)) {
                    built_on.insert(dpd::local_id_of_href(ref));
                }
            }
        }
        for (const auto& ent : entities) {
            if (ent->gml_code == "EGDE" && ent->gml_status == "from_gml" &&
                ent->points.size() > 3 &&
                (!first || (ent->gml_local_id != first->gml_local_id &&
                            built_on.count(ent->gml_local_id) == 0))) {
                (first ? second : first) = ent;
                if (second) {
                    break;
                }
            }
        }
        ASSERT_TRUE(first && second);
        first->gml_status = "deleted";
        second->gml_status = "deleted";
        first->gml_attributes.set("numer_kw", Value("KZ1O/00000001/1"));
        second->gml_attributes.set("numer_kw", Value("KZ1O/00000002/2"));
        child = kal::host::sheet_items::make_entity();
        child->entity_type = "LWPOLYLINE";
        child->gml_code = "EGDE";
        child->gml_status = "new";
        child->gml_przestrzen_nazw = first->gml_przestrzen_nazw;
        child->is_closed = true;
        child->points = first->points;
        // The new parcel keeps the first one's descriptive values but none of its
        // identifiers and relations.
        Value attrs = first->gml_attributes;
        for (const char* key :
             {"identyfikator_dzialki", "id_dzialki", "idDzialki", "numer_dzialki", "numerDzialki",
              "numer_kw", "jrg2_ref", "JRG2", "lokalizacja_dzialki_ref", "lokalizacjaDzialki",
              "adres_dzialki_refs", "adresDzialki"}) {
            attrs.erase(key);
        }
        attrs.set("identyfikator_dzialki", Value("061304_5.0012.9999"));
        attrs.set("dzialka_przed_podzialem_local_id", Value(second->gml_local_id));
        child->gml_attributes = attrs;
        entities.push_back(child);
        options.source_gml_path = sample_file("dane-EGiB.gml");
    }
    bool out_is_empty() const { return fs::is_empty(out); }

    EntityList entities;
    EntityPtr first;
    EntityPtr second;
    EntityPtr child;
    dp::DiffExportOptions options;
};

} // namespace

TEST_F(split_export, parents_that_disagree_end_the_export_before_any_file) {
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    ASSERT_TRUE(result["bledy"].is_list());
    std::vector<std::string> errors;
    for (const auto& error : result["bledy"].elements()) {
        errors.push_back(error.as_str());
    }
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "EGIB: dzialka 061304_5.0012.9999 ma rodzicow z roznymi numerami KW; "
                        "wymagany jest jawny "
                        "wybor KW albo opcji bez KW."),
              errors.end())
        << kal::py::py_str(result["bledy"]);
    EXPECT_TRUE(out_is_empty());
}

TEST_F(split_export, the_choices_let_the_split_through_with_what_was_chosen) {
    const std::string key = "061304_5.0012.9999"; // no lokalnyId, no version: the public identifier
    options.egib_kw_assignments = Value::map({{key, Value("KZ1O/00000002/2")}});
    options.egib_jrg2_assignments = Value::map({{key, Value("")}});
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    const std::string text = kal::fs::read_file_bytes(out / "wynik-EGiB.gml");
    const std::size_t at = text.find("<egb:idDzialki>061304_5.0012.9999</egb:idDzialki>");
    ASSERT_NE(at, std::string::npos);
    const std::size_t begin = text.rfind("<egb:EGB_DzialkaEwidencyjna", at);
    const std::size_t end = text.find("</egb:EGB_DzialkaEwidencyjna>", at);
    const std::string feature = text.substr(begin, end - begin);
    EXPECT_NE(feature.find("<egb:numerKW>KZ1O/00000002/2</egb:numerKW>"), std::string::npos)
        << feature;
    // No unit chosen: one empty JRG2 element, which the register schema requires.
    const std::size_t jrg2 = feature.find("<egb:JRG2");
    ASSERT_NE(jrg2, std::string::npos) << feature;
    EXPECT_EQ(feature.find("JRG2", jrg2 + 9), std::string::npos) << feature;
    EXPECT_EQ(feature.substr(jrg2, feature.find('>', jrg2) - jrg2).find("href"), std::string::npos)
        << feature;
    // The split links stay internal.
    EXPECT_EQ(text.find("przed_podzialem"), std::string::npos);
    EXPECT_EQ(text.find("po_podziale"), std::string::npos);
}
