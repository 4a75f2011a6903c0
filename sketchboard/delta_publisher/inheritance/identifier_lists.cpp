// Identifier lists: whatever an attribute map stores under a key of
// identifiers or references (nothing, one text, a list, a set) read as one
// ordered list of trimmed, non-empty texts without repeats.

#include <string>
#include <unordered_set>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

void append_member(const Value& member, std::vector<std::string>& out,
                   std::unordered_set<std::string>& seen) {
    std::string text = kal::py::truthy(member) ? strip(kal::py::py_str(member)) : std::string();
    if (text.empty() || !seen.insert(text).second) {
        return;
    }
    out.push_back(std::move(text));
}

template <class Visit> void each_member(const Value& value, Visit&& visit) {
    if (value.is_sequence()) {
        for (const auto& member : value.elements()) {
            visit(member);
        }
    } else if (value.is_set()) {
        for (const auto& member : value.as_set()) {
            visit(member);
        }
    } else {
        visit(value);
    }
}

} // namespace

std::vector<std::string> clean_id_list(const Value& value) {
    std::vector<std::string> out;
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return out;
    }
    std::unordered_set<std::string> seen;
    each_member(value, [&](const Value& member) { append_member(member, out, seen); });
    return out;
}

void append_unique_ids(std::vector<std::string>& target, const Value& values) {
    std::unordered_set<std::string> seen(target.begin(), target.end());
    for (auto& id : clean_id_list(values)) {
        if (seen.insert(id).second) {
            target.push_back(std::move(id));
        }
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
