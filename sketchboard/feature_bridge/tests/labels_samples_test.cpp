// The labels of the import on the shared register samples, checked against
// a reading of the files of its own: the heights of the current elevation
// points, the numbers of the current parcels and the symbols of the current
// contours, and the text fallback of every other current utility and
// topographic object (the samples' labels carry no text).

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/numbers.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

constexpr const char* kGml = "http://www.opengis.net/gml/3.2";

// One feature as read straight from the file, independent of the importer's own object model, so
// that expected labels don't come from the code under test.
struct Feature {
    std::string type;
    /// Direct child texts by local name.
    std::map<std::string, std::string> children;
};

// Searches the whole subtree, not just direct children, because an end date may sit inside a
// nested element. Whitespace alone doesn't count as text, so an empty end-date element leaves the
// feature current.
bool has_text_below(const kal::xml::Element& feature, std::string_view local) {
    bool found = false;
    feature.walk([&](const kal::xml::Element& e) {
        if (e.local_name_view() == local &&
            e.text_or_empty().find_first_not_of(" \t\r\n") != std::string::npos) {
            found = true;
        }
        // The answer travels in `found`, which is never reset; this return value carries no
        // result.
        return true;
    });
    return found;
}

/// The current features (neither closed nor superseded) by gml:id.
std::map<std::string, Feature> current_features(const std::string& file) {
    std::map<std::string, Feature> result;
    const auto document = kal::xml::parse_file(std::string(KAL_SAMPLES_DIR) + "/" + file,
                                               kal::host::guarded_markup::safe_xml_parser());
    // Two levels are walked: the children of the root are wrappers, and their children are the
    // features.
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            if (has_text_below(feature, "koniecObiekt") ||
                has_text_below(feature, "koniecWersjaObiekt") ||
                feature.local_name() == "PrezentacjaGraficzna") {
                continue;
            }
            Feature f{feature.local_name(), {}};
            for (const auto& child : feature.element_children()) {
                // A repeated child name keeps the text of its last occurrence, and text nested
                // deeper is not collected.
                f.children[child.local_name()] = child.text_or_empty();
            }
            // The id attribute is looked up by its namespace-qualified name. A feature without one
            // lands under the empty key, and a second feature with the same id replaces the first.
            result[feature.get(std::string("{") + kGml + "}id").value_or("")] = f;
        }
    }
    return result;
}

// Runs real imports of the sample files with a fresh importer per test. The importer keeps the
// diagnostics of its last import, so a test must call import_labels before it asks for
// text_fallbacks.
class LabelSamples : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        importer = std::make_unique<GmlFileImporter>();
    }

    /// The label texts of the import by the gml:id of their object.
    std::map<std::string, std::vector<std::string>> import_labels(const std::string& file) {
        EntityList entities;
        {
            // The capture lasts for this inner block, so console output is back to normal before
            // the expectations below run. That is why `entities` is declared outside it.
            kal::console::ConsoleCapture quiet;
            entities = importer->import_gml(std::string(KAL_SAMPLES_DIR) + "/" + file);
        }
        EXPECT_TRUE(importer->last_import_errors.empty());
        std::map<std::string, std::vector<std::string>> labels;
        for (const auto& e : entities) {
            // Label texts are recognised by entity type and by the "_OPIS" ending of their layer;
            // other texts are left out.
            if (e->entity_type == "TEXT" && e->layer.ends_with("_OPIS")) {
                // Texts are appended in the order of the entities, and the tests compare whole
                // vectors, so the order of the labels matters as well as their content.
                labels[e->gml_attributes["label_parent_gml_id"].as_str()].push_back(
                    e->text_content);
            }
        }
        return labels;
    }

    // Counts fallback diagnostics for one object, which lets the tests tell exactly one report
    // from a duplicate or none.
    std::size_t text_fallbacks(const std::string& id) const {
        std::size_t count = 0;
        for (const auto& d : importer->last_presentation_diagnostics) {
            count += d.code == "PG_TEXT_FALLBACK" && d.gmlId == id ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<GmlFileImporter> importer;
};

// Brings a height from the file into the form the label shows, e.g. "101.5" to "101.50". std::stod
// throws on text that is not a number, which fails the test.
std::string two_decimals(const std::string& text) { return kal::py::fixed(std::stod(text), 2); }

TEST_F(LabelSamples, UtilityElevationPointsShowTheirHeights) {
    const auto features = current_features("dane-GESUT.gml");
    const auto labels = import_labels("dane-GESUT.gml");
    std::size_t points = 0;
    for (const auto& [id, feature] : features) {
        SCOPED_TRACE(id);
        if (feature.type != "GES_Rzedna") {
            // Objects other than elevation points are expected to report the text fallback once,
            // no more and no less.
            EXPECT_EQ(text_fallbacks(id), 1U) << feature.type;
            continue;
        }
        ++points;
        std::vector<std::string> expected;
        // The order of these keys is the expected order of the labels on the drawing.
        for (const char* key : {"rzednaGory", "rzedna", "rzednaDolu", "rzednaDna"}) {
            const auto it = feature.children.find(key);
            if (it != feature.children.end() && !it->second.empty()) {
                const std::string text = two_decimals(it->second);
                // Duplicates are dropped after formatting, not before: "101.5" and "101.50" under
                // two keys give a single label "101.50".
                if (std::find(expected.begin(), expected.end(), text) == expected.end()) {
                    expected.push_back(text);
                }
            }
        }
        const auto found = labels.find(id);
        // A fatal check, because `found` is dereferenced on the next line.
        ASSERT_NE(found, labels.end());
        EXPECT_EQ(found->second, expected);
        EXPECT_EQ(text_fallbacks(id), 0U);
    }
    // Without this a sample holding no current elevation point would pass with nothing compared.
    EXPECT_GT(points, 0U);
}

TEST_F(LabelSamples, TopographicObjectsComposeTheirTexts) {
    const auto features = current_features("dane-BDOT500.gml");
    // Called for its effect on the importer's diagnostics; the returned labels are not needed
    // here.
    import_labels("dane-BDOT500.gml");
    ASSERT_FALSE(features.empty());
    for (const auto& [id, feature] : features) {
        EXPECT_EQ(text_fallbacks(id), 1U) << id << " " << feature.type;
    }
}

TEST_F(LabelSamples, ParcelsAndContours) {
    const auto features = current_features("dane-EGiB.gml");
    const auto labels = import_labels("dane-EGiB.gml");
    std::size_t checked = 0;
    for (const auto& [id, feature] : features) {
        SCOPED_TRACE(id);
        // A missing child reads as an empty string, the same as an empty one.
        const auto text = [&](const char* key) {
            const auto it = feature.children.find(key);
            return it == feature.children.end() ? std::string() : it->second;
        };
        std::string expected;
        if (feature.type == "EGB_DzialkaEwidencyjna") {
            const std::string number = text("idDzialki");
            // The parcel number is what follows the last dot: "1.2.34/5" gives "34/5". With no
            // dot, rfind returns npos, adding 1 wraps to 0 and the whole text is kept.
            expected = number.substr(number.rfind('.') + 1);
        } else if (feature.type == "EGB_KonturKlasyfikacyjny") {
            // The two symbols are joined by a hyphen, so "R" and "IIIa" give "R-IIIa".
            expected = text("OZU") + "-" + text("OZK");
        } else if (feature.type == "EGB_KonturUzytkuGruntowego") {
            expected = text("OFU");
        } else {
            continue;
        }
        ++checked;
        const auto found = labels.find(id);
        ASSERT_NE(found, labels.end());
        // Comparing with a one-element vector also demands that the object has exactly one label.
        EXPECT_EQ(found->second, std::vector<std::string>{expected});
    }
    EXPECT_GT(checked, 0U);
    // The empty() test has to come first, since front() on an empty vector is undefined.
    EXPECT_TRUE(importer->last_presentation_diagnostics.empty() ||
                importer->last_presentation_diagnostics.front().code != "PG_TEXT_FALLBACK");
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
