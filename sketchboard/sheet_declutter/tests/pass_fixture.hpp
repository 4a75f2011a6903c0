#pragma once

// Set-up of the tests that run the whole pass: window_cutter's module object
// replaced by one that records the calls of the clipping and of the land-use
// generator (forwarding them, or answering in the test's stead), the
// module's information lines and the progress reports collected.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/log.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter::testing {

namespace wc = kal::sketchboard::window_cutter;

/// What the pass handed to the clipping and to the generator.
struct CutterCalls {
    int clip_calls = 0;
    int clip_scale = 0;
    bool clip_cancellation_given = false;
    int generate_calls = 0;
    const std::vector<EntityPtr>* generate_entities = nullptr;
    std::optional<std::string> mode;
    int generate_scale = 0;
    bool return_report = false;
    wc::LabelCollisionIndex* collision_index = nullptr;
    std::vector<EntityPtr> kept_entities;
    /// The owners of the index's footprints when the generator was called.
    std::vector<wc::FootprintOwner> owners_before_generation;
};

using GenerateFn = std::function<wc::KlasouzytkiGenerationResult(
    const std::vector<EntityPtr>&, const kal::geom::Geometry&,
    const wc::KlasouzytkiGenerationOptions&)>;

/// The pass's collaborators watched: every test starts with a fresh record.
class PassTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        m_previous_handler = kal::log::set_handler(
            [this](const std::string& name, kal::log::Level level, const std::string& message) {
                if (name == MODULE_NAME)
                    log_lines.push_back({level, message});
            });
        watch_cutter();
    }
    void TearDown() override {
        kal::log::set_handler(m_previous_handler);
        ModuleTest::TearDown();
    }

    /// Installs the recording module object; `generate`, when given, answers
    /// in the generator's stead (after the call was recorded).
    void watch_cutter(GenerateFn generate = {}) {
        wc::ensure_loaded();
        auto& registry = kal::plugin::Registry::instance();
        if (!m_real)
            m_real = registry.require<wc::ModuleApi>(wc::MODULE_NAME);
        auto watched = std::make_shared<wc::ModuleApi>(*m_real);
        const auto real = m_real;
        const auto record = calls;
        watched->classify_and_clip = [real, record](const std::vector<EntityPtr>& entities,
                                                    const kal::geom::Geometry& extent, int scale,
                                                    const std::function<bool()>& is_cancelled) {
            ++record->clip_calls;
            record->clip_scale = scale;
            record->clip_cancellation_given = static_cast<bool>(is_cancelled);
            return real->classify_and_clip(entities, extent, scale, is_cancelled);
        };
        watched->generate_klasouzytki =
            [real, record, generate](const std::vector<EntityPtr>& entities,
                                     const kal::geom::Geometry& extent,
                                     const wc::KlasouzytkiGenerationOptions& options) {
                ++record->generate_calls;
                record->generate_entities = &entities;
                record->mode = options.mode;
                record->generate_scale = options.drawing_scale;
                record->return_report = options.return_report;
                record->collision_index = options.collision_index;
                record->kept_entities = options.kept_entities;
                if (options.collision_index != nullptr)
                    record->owners_before_generation = options.collision_index->owners();
                return generate ? generate(entities, extent, options)
                                : real->generate_klasouzytki(entities, extent, options);
            };
        registry.provide<wc::ModuleApi>(wc::MODULE_NAME, watched);
        unload_for_tests();
    }

    /// A callback that records every report.
    LegibilityProgressCallback recorder() {
        return [this](const std::string& text, int pct) { reports.emplace_back(text, pct); };
    }

    /// The percentages reported, in order.
    std::vector<int> percents() const {
        std::vector<int> out;
        for (const auto& report : reports)
            out.push_back(report.second);
        return out;
    }

    /// The information lines of the module's logger, in order.
    std::vector<std::string> info_lines() const {
        std::vector<std::string> out;
        for (const auto& [level, message] : log_lines) {
            if (level == kal::log::Level::Info)
                out.push_back(message);
        }
        return out;
    }

    std::shared_ptr<CutterCalls> calls = std::make_shared<CutterCalls>();
    std::vector<std::pair<std::string, int>> reports;
    std::vector<std::pair<kal::log::Level, std::string>> log_lines;

private:
    std::shared_ptr<wc::ModuleApi> m_real;
    kal::log::Handler m_previous_handler;
};

/// The axis-parallel box (x0, y0)-(x1, y1).
inline kal::geom::Geometry box(double x0, double y0, double x1, double y1) {
    return kal::geom::from_wkt("POLYGON((" + std::to_string(x0) + " " + std::to_string(y0) + "," +
                               std::to_string(x1) + " " + std::to_string(y0) + "," +
                               std::to_string(x1) + " " + std::to_string(y1) + "," +
                               std::to_string(x0) + " " + std::to_string(y1) + "," +
                               std::to_string(x0) + " " + std::to_string(y0) + "))");
}

} // namespace kal::sketchboard::sheet_declutter::testing
