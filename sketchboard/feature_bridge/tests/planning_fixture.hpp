#pragma once

// The host stand-ins of the planning imports on top of the bridge fixture,
// and a planning-zone reader whose answer a test writes by hand.

#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "host/reference_frames/reference_frames.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {

class PlanningTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        palette = kal::host::zoning_plan_palette::register_standin();
        reader = kal::host::zoning_plan_reader::register_standin();
        frames = kal::host::reference_frames::register_standin();
    }

    /// The reader answers `json` (and these messages) for every file.
    void reader_answers(const std::string& json, std::vector<std::string> messages = {}) {
        const kal::Value answer = kal::json::parse(json);
        reader->import_file = [answer, messages](const std::string&,
                                                 std::vector<std::string>& errors) {
            errors = messages;
            return answer;
        };
    }

    std::shared_ptr<kal::host::zoning_plan_palette::Api> palette;
    std::shared_ptr<kal::host::zoning_plan_reader::Api> reader;
    std::shared_ptr<kal::host::reference_frames::Api> frames;
};

} // namespace kal::sketchboard::feature_bridge::testing
