// Identity references of elevation-point links.

#include "host/height_links/height_links.hpp"

#include <memory>
#include <string>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::height_links {

const std::map<std::string, std::string>& IDENTITIES() {
    static const std::map<std::string, std::string> table = {
        {FORWARD, "_linked_rzedna_identities"},
        {REVERSE, "_linked_parent_identities"},
    };
    return table;
}

namespace {

std::string stripped_text(const kal::Value& value) {
    if (value.is_none()) {
        return "";
    }
    return kal::text::py_strip(kal::py::py_str(value));
}

/// The first present entry of the map among two spellings.
kal::Value map_entry(const kal::Value& map, const char* first, const char* second) {
    if (const kal::Value* found = map.find(first)) {
        return *found;
    }
    if (const kal::Value* found = map.find(second)) {
        return *found;
    }
    return {};
}

/// The reference a single link stands for, or None when it stands for nothing.
kal::Value reference_of(const std::string& owner_namespace, const kal::Value& link) {
    std::string space;
    std::string local;
    if (link.is_sequence() && link.size() == 2) {
        space = stripped_text(link.at(0));
        local = stripped_text(link.at(1));
    } else if (link.is_map()) {
        space = stripped_text(map_entry(link, "przestrzenNazw", "przestrzen_nazw"));
        local = stripped_text(map_entry(link, "lokalnyId", "lokalny_id"));
    } else if (link.is_str()) {
        const std::string text = stripped_text(link);
        if (text.empty()) {
            return {};
        }
        if (text.front() == '#') {
            return kal::Value(text);
        }
        local = text;
    } else {
        return {};
    }
    if (local.empty()) {
        return {};
    }
    if (space.empty()) {
        space = kal::text::py_strip(owner_namespace);
    }
    return kal::Value::tuple({kal::Value(space), kal::Value(local)});
}

class Standin final : public Api {
public:
    kal::Value normalize_identity_refs(const std::string& owner_namespace,
                                       const kal::Value& refs) const override {
        return height_links::normalize_identity_refs(owner_namespace, refs);
    }
};

} // namespace

kal::Value normalize_identity_refs(const std::string& owner_namespace, const kal::Value& refs) {
    kal::Value result = kal::Value::list();
    if (refs.is_none()) {
        return result;
    }
    kal::ValueList links;
    if (refs.is_list() || refs.is_set()) {
        links = refs.elements();
    } else if (refs.is_tuple() &&
               !(refs.size() == 2 && refs.at(0).is_str() && refs.at(1).is_str())) {
        links = refs.elements();
    } else {
        // A lone identity pair or text stands for one link.
        links.push_back(refs);
    }
    for (const auto& link : links) {
        kal::Value reference = reference_of(owner_namespace, link);
        if (reference.is_none() || result.includes(reference)) {
            continue;
        }
        result.push_back(std::move(reference));
    }
    return result;
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::height_links
