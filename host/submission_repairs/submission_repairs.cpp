/*
 * Plans replacement identifiers for new entities of two kinds whose current number is empty or
 * zero. One pass over the list finds the numbers already in use, and a second hands out the
 * following ones in list order. The entities are only read; the result is a list of rows, each
 * pairing an entity and attribute key with the proposed value and a label. The same planner is
 * also offered through the plugin registry.
 */
#include "host/submission_repairs/submission_repairs.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::submission_repairs {

namespace {

using kal::host::sheet_items::DxfEntity;

// The kind string does double duty: it keys the counters and is the middle segment of a built
// identifier.
struct Kind {
    const char* code;
    const char* attr_key;
    const char* kind;
    const char* register_value;
};

constexpr Kind kKinds[] = {{"EGUG", "id_uzytku", "UG", "ofu"}, {"EGKK", "id_konturu", "KK", "ozk"}};

// The result points into the static table, so it stays valid; nullptr means the entity takes no
// part in numbering.
const Kind* kind_of(const DxfEntity& entity) {
    if (entity.is_decoration) {
        return nullptr;
    }
    const std::string type = kal::text::upper(entity.entity_type);
    if (type == "TEXT" || type == "MTEXT") {
        return nullptr;
    }
    for (const Kind& kind : kKinds) {
        if (entity.gml_code == kind.code) {
            return &kind;
        }
    }
    return nullptr;
}

std::string attr_text(const DxfEntity& entity, const char* key) {
    return entity.gml_attributes.is_map() ? kal::py::trimmed_text(entity.gml_attributes.get_or(key))
                                          : std::string();
}

// True for "", "0" and anything ending in ".0", such as "141201_2.0001.UG.0"; "10" is kept because
// its last two characters are not ".0".
bool needs_number(const std::string& id) {
    return id.empty() || id == "0" || (id.size() >= 2 && id.compare(id.size() - 2, 2, ".0") == 0);
}

/// The precinct of an identifier "<6 digits>_<digit>.<4 digits>.<...>", or "".
std::string precinct_of(const std::string& id) {
    // The length test comes first so that the fixed indexes below stay in range.
    if (id.size() < 14 || id[6] != '_' || id[8] != '.' || id[13] != '.') {
        return {};
    }
    for (const std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 9u, 10u, 11u, 12u}) {
        if (id[i] < '0' || id[i] > '9') {
            return {};
        }
    }
    return id.substr(0, 13);
}

/// The number after the last "." of an identifier (the whole one without a
/// "."), or -1 when it is no number.
std::int64_t number_of(const std::string& id) {
    const std::size_t dot = id.rfind('.');
    const std::string tail = dot == std::string::npos ? id : id.substr(dot + 1);
    // At most 12 digits pass, so stoll can neither overflow nor throw.
    if (tail.empty() || tail.size() > 12 ||
        tail.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoll(tail);
}

class Standin final : public Api {
public:
    std::vector<ContourNumberRow> plan_contour_numbers(const EntityList& entities) const override {
        // The qualification matters: the bare name would find this member and recurse.
        return submission_repairs::plan_contour_numbers(entities);
    }
};

} // namespace

std::vector<ContourNumberRow> plan_contour_numbers(const EntityList& entities) {
    // Per kind: the first precinct met and the largest number per precinct.
    std::map<std::string, std::string> first_precinct;
    std::map<std::string, std::int64_t> largest;
    for (const auto& entity : entities) {
        const Kind* kind = entity ? kind_of(*entity) : nullptr;
        if (kind == nullptr) {
            continue;
        }
        const std::string id = attr_text(*entity, kind->attr_key);
        const std::string precinct = precinct_of(id);
        if (!precinct.empty()) {
            // emplace leaves an existing entry alone, so the first precinct in list order wins.
            first_precinct.emplace(kind->kind, precinct);
        }
        const std::int64_t number = number_of(id);
        // A new counter starts at 0, and the -1 of an unreadable number never lowers it.
        std::int64_t& top = largest[std::string(kind->kind) + "|" + precinct];
        if (number > top) {
            top = number;
        }
    }
    std::vector<ContourNumberRow> rows;
    for (const auto& entity : entities) {
        const Kind* kind = entity ? kind_of(*entity) : nullptr;
        if (kind == nullptr || entity->gml_status != "new") {
            continue;
        }
        const std::string id = attr_text(*entity, kind->attr_key);
        if (!needs_number(id)) {
            continue;
        }
        std::string precinct = precinct_of(id);
        if (precinct.empty()) {
            const auto found = first_precinct.find(kind->kind);
            precinct = found == first_precinct.end() ? std::string() : found->second;
        }
        // Incrementing the shared counter keeps rows of one plan distinct: with 7 as the largest
        // UG number in 141201_2.0001, two empty ones get 141201_2.0001.UG.8 and then .9. Gaps
        // below the largest are not filled.
        const std::int64_t number = ++largest[std::string(kind->kind) + "|" + precinct];
        ContourNumberRow row;
        row.entity = entity;
        row.attr_key = kind->attr_key;
        row.new_value =
            Value(precinct.empty() ? std::to_string(number)
                                   : precinct + "." + kind->kind + "." + std::to_string(number));
        const std::string value = attr_text(*entity, kind->register_value);
        row.label = std::string(kind->code) + (value.empty() ? "" : " " + value) + " [" +
                    entity->gml_local_id.substr(0, 8) + "]";
        rows.push_back(std::move(row));
    }
    return rows;
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::submission_repairs
