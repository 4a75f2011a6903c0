// The linear marks on the shared BDOT500 sample, checked against the
// geometry of each object as the reader gives it.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

// Objects are read with the drawing loader's reader and converted one by one in the test, so each
// object's decorations can be compared with its own geometry.
class LinearSamples : public StylesTest {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }
    static std::vector<GMLObjectPtr> read(const std::string& file) {
        const kal::console::ConsoleMute mute;
        kal::sketchboard::drawing_loader::RORIZUImporter reader;
        return reader.import_file(std::string(KAL_SAMPLES_DIR) + "/" + file);
    }
};

/// The marks of the linear dispatch among an object's decorations, by kind.
std::map<std::string, int> linear_marks(const EntityList& entities) {
    std::map<std::string, int> out;
    for (const EntityPtr& e : entities) {
        if (!e->is_decoration) {
            continue;
        }
        // Marks are told apart by geometry and style, not by role. A decoration that fits none of
        // these shapes is left out of the count, so other decorations of an object do not disturb
        // the comparison.
        if (e->entity_type == "CIRCLE" && std::abs(e->radius - 0.175) < 1e-12) {
            ++out[e->fill_opaque ? "barrier" : "dot"];
        } else if (e->entity_type == "LWPOLYLINE" && e->points.size() == 13 && !e->is_closed) {
            ++out["arc"];
        } else if (e->entity_type == "LINE" && e->lineweight == 35) {
            ++out["beak"];
        }
    }
    return out;
}

// A non-zero bulge makes a side an arc, while length_of sums straight chords. The expected dot
// count is therefore worked out for straight outlines alone.
bool straight(const std::vector<double>& bulges) {
    for (const double b : bulges) {
        if (b != 0.0) {
            return false;
        }
    }
    return true;
}

/// Fence dots expected along a line of that length: at 3.75 + 7.5k below it.
int dots_along(double length) {
    // The bound is strict: a length of 11.25 gives ceil(7.5 / 7.5) = 1 dot, since the second would
    // fall exactly on the end, and 12 gives ceil(1.1) = 2.
    return length > 3.75 ? static_cast<int>(std::ceil((length - 3.75) / 7.5)) : 0;
}

double length_of(const std::vector<std::pair<double, double>>& coordinates, bool closed) {
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < coordinates.size(); ++i) {
        total += std::hypot(coordinates[i + 1].first - coordinates[i].first,
                            coordinates[i + 1].second - coordinates[i].second);
    }
    if (closed && coordinates.size() > 1 && coordinates.back() != coordinates.front()) {
        total += std::hypot(coordinates.front().first - coordinates.back().first,
                            coordinates.front().second - coordinates.back().second);
    }
    return total;
}

TEST_F(LinearSamples, EveryDispatchLineGetsItsCodesMarksAndNoOtherObjectAny) {
    GmlFileImporter importer(500);
    std::map<std::string, int> objects_by_code;
    int dotted = 0;
    for (const GMLObjectPtr& obj : read("dane-BDOT500.gml")) {
        const EntityList entities = importer._convert_object(*obj, {}, {}, {}, {});
        // Checked before front() is used below, which needs a non-empty list.
        if (entities.empty()) {
            continue;
        }
        const std::string code = entities.front()->gml_code;
        const auto marks = linear_marks(entities);
        const bool curve = obj->geometry_type == kal::host::register_features::GeometryType::CURVE;
        const kal::Value members = entities.front()->gml_attributes.get_or("_gml_curve_members");
        // A curve of several members carries marks on more than one line, so the fixed counts
        // below hold for single lines only. A multi-member object whose code is in the dispatch
        // set is merely counted.
        const bool multi = members.is_sequence() && members.size() > 1;
        SCOPED_TRACE(obj->gml_id + " " + code);

        if (code == "OTOB" && curve && !multi) {
            EXPECT_EQ(marks, (std::map<std::string, int>{{"arc", 2}}));
        } else if (code == "OTOF" && curve && !multi) {
            EXPECT_EQ(marks, (std::map<std::string, int>{{"arc", 1}}));
        } else if (code == "OTKZ" && curve && !multi) {
            EXPECT_EQ(marks, (std::map<std::string, int>{{"beak", 4}}));
        } else if (code == "OTOO" && !multi && straight(entities.front()->bulges)) {
            const int expected = dots_along(length_of(entities.front()->points, !curve));
            std::map<std::string, int> dots;
            // No zero entry is written: linear_marks has no key for a kind it did not find, and a
            // map with "dot" at 0 would differ from an empty one.
            if (expected > 0) {
                dots["dot"] = expected;
                ++dotted;
            }
            EXPECT_EQ(marks, dots);
        } else if (!GmlFileImporter::BDOT_LINEAR_DECORATION_CODES.contains(code)) {
            EXPECT_TRUE(marks.empty());
        }
        ++objects_by_code[code];
    }
    // These totals keep the loop from passing without having checked anything; a code that did not
    // occur reads as 0 here.
    EXPECT_GT(objects_by_code["OTOB"], 0);
    EXPECT_GT(objects_by_code["OTOF"], 0);
    EXPECT_GT(objects_by_code["OTOO"], 0);
    EXPECT_EQ(objects_by_code["OTKZ"], 1);
    EXPECT_GT(dotted, 10);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
