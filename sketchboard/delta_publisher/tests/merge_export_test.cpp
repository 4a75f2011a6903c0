// A merge of two register parcels drawn and exported: what the written file
// holds for the new parcel, for the buildings and the neighbour of the merged
// parcels, and what the export warns of.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/run/diff_export.hpp"
#include "sketchboard/delta_publisher/tests/merge_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

const std::string kGml = "{http://www.opengis.net/gml/3.2}";
const std::string kHref = "{http://www.w3.org/1999/xlink}href";

/// One feature of the written file: its class, gml:id, lokalnyId and its
/// relation elements by name (an empty text for an element without href).
struct Feature {
    std::string type;
    std::string gml_id;
    std::string local_id;
    bool ended = false;
    std::map<std::string, std::vector<std::string>> relations;
    std::map<std::string, std::string> values;

    std::vector<std::string> relation(const std::string& name) const {
        const auto found = relations.find(name);
        return found == relations.end() ? std::vector<std::string>{} : found->second;
    }
    std::string value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

std::vector<Feature> read_features(const std::string& path) {
    const auto document = kal::xml::parse(kal::fs::read_file_bytes(path), kal::host::guarded_markup::safe_xml_parser());
    std::vector<Feature> features;
    for (const auto& member : document.root().element_children()) {
        for (const auto& element : member.element_children()) {
            Feature feature;
            feature.type = element.local_name();
            feature.gml_id = element.get(kGml + "id").value_or("");
            for (const auto& child : element.element_children()) {
                const std::string name = child.local_name();
                if (name == "idIIP") {
                    for (const auto& part : child.iter()) {
                        if (part.local_name() == "lokalnyId") {
                            feature.local_id = part.text_or_empty();
                        }
                    }
                } else if (name == "koniecObiekt" || name == "koniecWersjaObiekt") {
                    feature.ended = true;
                } else if (child.get(kHref) || (child.element_children().empty() && child.text_or_empty().empty())) {
                    feature.relations[name].push_back(child.get(kHref).value_or(""));
                } else if (child.element_children().empty()) {
                    feature.values[name] = child.text_or_empty();
                }
            }
            features.push_back(std::move(feature));
        }
    }
    return features;
}

std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const auto& item : list.elements()) {
        out.push_back(item.as_str());
    }
    return out;
}

bool any_contains(const std::vector<std::string>& list, std::initializer_list<std::string> parts) {
    for (const auto& text : list) {
        bool all = true;
        for (const auto& part : parts) {
            all = all && text.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

class merge_export : public ExportTest {
protected:
    merge_export() : ExportTest("merge-export") {}

    Value run_export(const MergeFixture& f, dp::DiffExportOptions options = {}) {
        options.source_gml_path = sample_file("dane-EGiB.gml");
        return dp::eksportuj_gml_roznicowy(f.entities, "aktualizacja", {"EGIB"}, out.string(), "wynik", options);
    }

    std::string written() const { return (out / "wynik-EGiB.gml").string(); }

    void expect_schema_accepts() const {
        const auto gate = kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
            kal::host::schema_gate::MODULE_NAME);
        const auto checked = gate->validate_xsd_function()(written(), "EGIB", std::nullopt);
        EXPECT_TRUE(checked.valid) << kal::py::py_str(Value::list(checked.errors));
    }

    /// The current (not ended) features of the class.
    std::vector<Feature> current(const std::string& type) const {
        std::vector<Feature> found;
        for (auto& feature : read_features(written())) {
            if (feature.type == type && !feature.ended) {
                found.push_back(feature);
            }
        }
        return found;
    }

    Feature new_parcel() const {
        for (const auto& feature : current("EGB_DzialkaEwidencyjna")) {
            if (feature.value("idDzialki") == kMergedChild) {
                return feature;
            }
        }
        ADD_FAILURE() << "no new parcel " << kMergedChild;
        return {};
    }
};

} // namespace

// --- the registration unit and the location of the new parcel ------------------------------

TEST_F(merge_export, a_new_parcel_of_parents_with_empty_relations_inherits_them_empty) {
    // No choice, and an empty JRG2 choice: both give one empty JRG2 and one
    // empty location, a file the schema accepts, and the defect named.
    for (const bool empty_choice : {false, true}) {
        SCOPED_TRACE(empty_choice ? "empty JRG2 choice" : "no choice");
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        auto f = merge_fixture();
        dp::DiffExportOptions options;
        if (empty_choice) {
            options.egib_jrg2_assignments = Value::map({{dpd::non_survey_parcel_export_key(*f.child), Value("")}});
        }
        const auto result = run_export(f, options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        expect_schema_accepts();
        const Feature child = new_parcel();
        EXPECT_EQ(child.relation("JRG2"), std::vector<std::string>{""});
        EXPECT_EQ(child.relation("lokalizacjaDzialki"), std::vector<std::string>{""});
        const auto defects = texts(result["wady_zrodla"]);
        EXPECT_TRUE(any_contains(defects, {kMergedChild, "lokalizacjaDzialki", kMergedFirst, kMergedSecond}))
            << kal::py::py_str(result["wady_zrodla"]);
        EXPECT_EQ(any_contains(defects, {kMergedChild, "JRG2", kMergedFirst, kMergedSecond}), !empty_choice)
            << kal::py::py_str(result["wady_zrodla"]);
    }
}

