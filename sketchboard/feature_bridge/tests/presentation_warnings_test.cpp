#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace rf = kal::host::register_features;
using fb::testing::BridgeTest;
using kal::Value;

namespace {

// The two ids play different parts: pipes refer to heights by lokalny_id, while the recorded
// warnings name the object by gml_id. The tests use different values for them so that a mix-up
// would show.
rf::GMLObjectPtr make(const char* type, const char* gml_id, const char* local_id = "") {
    auto object = rf::register_standin()->make(type);
    object->gml_id = gml_id;
    object->lokalny_id = local_id;
    return object;
}

// Joins each record into code|gmlId|stage, so one vector comparison covers number, order and
// content. An object without an id shows up as two adjacent bars.
std::vector<std::string> records(const fb::GmlFileImporter& importer) {
    std::vector<std::string> out;
    for (const auto& d : importer.last_presentation_diagnostics) {
        out.push_back(d.code + "|" + d.gmlId + "|" + d.stage);
    }
    return out;
}

/// The module's rule, with every map it is asked about kept.
class RecordingRules final : public kal::host::register_field_rules::Api {
public:
    const std::vector<std::string>& GESUT_NETWORK_ATTRIBUTE_KEYS() const override {
        return kal::host::register_field_rules::GESUT_NETWORK_ATTRIBUTE_KEYS();
    }
    std::string RZEDNA_ROWNA_RZEDNA_DOLU() const override {
        return kal::host::register_field_rules::RZEDNA_ROWNA_RZEDNA_DOLU;
    }
    kal::Value gesut_network_values(const kal::Value& attributes) const override {
        return kal::host::register_field_rules::gesut_network_values(attributes);
    }
    kal::Value gesut_equal_single_and_bottom(const kal::Value& attributes) const override {
        // The map is kept before the real rule is asked, and the real answer is passed on, so
        // recording does not alter which warnings appear.
        asked.push_back(attributes);
        return kal::host::register_field_rules::gesut_equal_single_and_bottom(attributes);
    }
    std::string gesut_equal_heights_message(const kal::Value& attributes, const kal::Value& finding,
                                            const std::string& local_id) const override {
        return kal::host::register_field_rules::gesut_equal_heights_message(attributes, finding,
                                                                            local_id);
    }
    // Mutable because the interface's methods are const, yet each question has to be stored.
    mutable std::vector<kal::Value> asked;
};

} // namespace

TEST_F(BridgeTest, EqualHeightsCheckSeesTheTwoFieldsAsRead) {
    auto rules = std::make_shared<RecordingRules>();
    kal::plugin::Registry::instance().provide<kal::host::register_field_rules::Api>(
        kal::host::register_field_rules::MODULE_NAME, rules);
    fb::GmlFileImporter importer;
    // The free attributes hold equal heights, the fields do not.
    const auto free_only = make("GES_Rzedna", "F.1", "F1");
    free_only->attributes =
        Value::map({{"rzedna", Value(100.25)}, {"rzedna_dolu", Value(100.25)}, {"uwagi", "x"}});
    // Only the bottom height is set as a field. The importer must therefore ask with an empty
    // rzedna, although the free attributes hold 100.25 for both.
    free_only->set_field("rzedna_dolu", Value(100.25));
    // An empty single height is no height, whatever the free attributes say.
    const auto empty_single = make("GES_Rzedna", "F.2", "F2");
    empty_single->attributes = Value::map({{"rzedna", Value(100.25)}});
    empty_single->set_field("rzedna", Value(""));
    empty_single->set_field("rzedna_dolu", Value(100.25));
    const auto equal = make("GES_Rzedna", "F.3", "F3");
    equal->set_field("rzedna", Value(100.25));
    equal->set_field("rzedna_dolu", Value(100.25));
    // A third height is set to the same value to show that it stays out of the question: the third
    // map below has just the two keys.
    equal->set_field("rzedna_dna", Value(100.25));
    importer._warn_equal_single_and_bottom_heights({free_only, empty_single, equal});
    EXPECT_EQ(records(importer), (std::vector<std::string>{"RZEDNA_ROWNA_RZEDNA_DOLU|F.3|data"}));
    // The rule is asked once per object in list order, including the two objects that give no
    // warning.
    ASSERT_EQ(rules->asked.size(), 3U);
    EXPECT_EQ(rules->asked[0], Value::map({{"rzedna", Value()}, {"rzedna_dolu", Value(100.25)}}));
    // The empty text is handed over as it stands, neither turned into an absent value nor replaced
    // from the free attributes.
    EXPECT_EQ(rules->asked[1], Value::map({{"rzedna", Value("")}, {"rzedna_dolu", Value(100.25)}}));
    EXPECT_EQ(rules->asked[2],
              Value::map({{"rzedna", Value(100.25)}, {"rzedna_dolu", Value(100.25)}}));
}

TEST_F(BridgeTest, PresentationWarningsAreRecordedOnceInOrder) {
    fb::GmlFileImporter importer;
    const auto a = make("GES_Rzedna", "R.1");
    const auto b = make("GES_Rzedna", "");
    // Code, object id and stage together decide whether a warning is a repeat. Of the six calls,
    // the third and fifth repeat earlier ones and four records remain; the same code at stage data
    // is new, and an empty id is told apart from R.1.
    importer._presentation_warning(*a, "PG_SCALE_INVALID");
    importer._presentation_warning(*b, "PG_SCALE_INVALID");
    importer._presentation_warning(*a, "PG_SCALE_INVALID");
    importer._presentation_warning(*a, "PG_SCALE_INVALID", "data");
    importer._presentation_warning(*b, "PG_SCALE_INVALID");
    importer._presentation_warning(*a, "TEXT_LAYOUT_FALLBACK");
    EXPECT_EQ(records(importer),
              (std::vector<std::string>{
                  "PG_SCALE_INVALID|R.1|presentation", "PG_SCALE_INVALID||presentation",
                  "PG_SCALE_INVALID|R.1|data", "TEXT_LAYOUT_FALLBACK|R.1|presentation"}));
    importer.reset_presentation_diagnostics();
    // The reset must also forget which warnings were already given; if it emptied just the list,
    // this call would be taken for a repeat and nothing would be recorded.
    importer._presentation_warning(*a, "PG_SCALE_INVALID");
    EXPECT_EQ(records(importer).size(), 1u);
}

TEST_F(BridgeTest, HeightWarnings) {
    kal::host::register_field_rules::register_standin();
    fb::GmlFileImporter importer;
    const auto pipe = make("GES_Przewod", "P.1", "P1");
    // R9 belongs to no object in the list, and such a link must simply be passed over.
    pipe->set_field("linked_rzedna_local_ids", Value::list({"R1", "R2", "R3", "R9"}));
    const auto bottom_only = make("GES_Rzedna", "G.1", "R1");
    bottom_only->set_field("rzedna_dolu", Value(101.5));
    const auto with_height = make("GES_Rzedna", "G.2", "R2");
    with_height->set_field("rzedna", Value(102.0));
    with_height->set_field("rzedna_gory", Value(102.5));
    const auto nothing = make("GES_Rzedna", "G.3", "R3");
    const auto unlinked = make("GES_Rzedna", "G.4", "R4");
    unlinked->set_field("rzedna_dna", Value(99.0));
    const std::vector<rf::GMLObjectPtr> objects{pipe, bottom_only, with_height, nothing, unlinked};
    // Only R1 is reported: it is linked and has a height but no rzedna. R2 has rzedna, R3 has no
    // height at all, and R4 has a height but no pipe refers to it.
    importer._warn_pipe_heights_without_rzedna(objects);
    EXPECT_EQ(records(importer),
              (std::vector<std::string>{"RZEDNA_PRZEWODU_BEZ_ATRYBUTU_RZEDNA|G.1|data"}));

    importer.reset_presentation_diagnostics();
    const auto equal = make("GES_Rzedna", "E.1", "E1");
    equal->set_field("rzedna", Value(100.25));
    equal->set_field("rzedna_dolu", Value(100.25));
    const auto different = make("GES_Rzedna", "E.2", "E2");
    different->set_field("rzedna", Value(100.25));
    different->set_field("rzedna_dolu", Value(99.0));
    // The pipe is in the list to show that an object without these heights gives no warning;
    // 100.25 against 99.0 gives none either.
    importer._warn_equal_single_and_bottom_heights({equal, different, pipe});
    EXPECT_EQ(records(importer), (std::vector<std::string>{"RZEDNA_ROWNA_RZEDNA_DOLU|E.1|data"}));
}
