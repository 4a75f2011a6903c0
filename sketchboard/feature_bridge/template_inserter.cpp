// The template inserter: a DXF drawing template read through the host's
// reader and placed centred on a point.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

namespace sr = kal::host::sheet_reader;

/// The host's DXF reader, bound when a template is first read.
EntityList read_with_host(const std::string& path) {
    // Looked up at each call and not at construction, so an inserter can be built before the
    // host's reader module is registered.
    const auto reader = kal::plugin::require_module<sr::Api>(sr::MODULE_NAME);
    // Checked before the call below, since calling an unset function would fail without naming
    // what is missing.
    kal::plugin::require_function(reader->DxfImporter, "DxfImporter", sr::MODULE_NAME);
    return reader->DxfImporter()->import_file(path);
}

} // namespace

TemplateInserter::TemplateInserter() : m_reader(read_with_host) {}

// Replaces the host's reader with the caller's own, so load_template() then needs no host module.
TemplateInserter::TemplateInserter(Reader reader) : m_reader(std::move(reader)) {}

EntityList TemplateInserter::load_template(const std::string& template_path) {
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be queried counts as missing and
    // ends in the same FileNotFoundError.
    if (!std::filesystem::exists(std::filesystem::path(template_path), ec)) {
        throw kal::FileNotFoundError("Plik szablonu nie istnieje: " + template_path);
    }
    EntityList entities = m_reader(template_path);
    // Assigned only after the reader has returned, so a reader that throws leaves the previous
    // template in place.
    template_entities = entities;
    return entities;
}

// Centres on the mean of all points, not on the middle of the bounding box: points at x = 0, 2 and
// 10 have their centre at 4, not 5. The input entities stay unchanged, as only clones are moved.
EntityList TemplateInserter::position_template(const EntityList& entities, double target_x,
                                               double target_y) const {
    EntityList result;
    if (entities.empty()) {
        return result;
    }
    double sum_x = 0.0;
    double sum_y = 0.0;
    std::size_t count = 0;
    for (const EntityPtr& entity : entities) {
        for (const auto& [x, y] : entity->points) {
            sum_x += x;
            sum_y += y;
            ++count;
        }
    }
    result.reserve(entities.size());
    // Without any point there is no mean and the division below would be by zero, so the clones
    // are returned unmoved.
    if (count == 0) {
        for (const EntityPtr& entity : entities) {
            result.push_back(entity->clone());
        }
        return result;
    }
    const double dx = target_x - sum_x / static_cast<double>(count);
    const double dy = target_y - sum_y / static_cast<double>(count);
    for (const EntityPtr& entity : entities) {
        EntityPtr copy = entity->clone();
        kal::host::sheet_items::PointList moved;
        moved.reserve(entity->points.size());
        for (const auto& [x, y] : entity->points) {
            moved.emplace_back(x + dx, y + dy);
        }
        copy->points = std::move(moved);
        // The points were replaced directly, so a bounding box carried over by the clone would
        // still describe the old position.
        copy->invalidate_bbox();
        result.push_back(std::move(copy));
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
