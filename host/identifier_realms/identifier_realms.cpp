// IIP namespaces of new register objects.

#include "host/identifier_realms/identifier_realms.hpp"

#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"

namespace kal::host::identifier_realms {

namespace {

std::string register_of(const kal::host::sheet_items::DxfEntity& ent) {
    const auto& table = kal::host::feature_code_tables::CODE_TO_BAZA();
    const auto found = table.find(ent.gml_code);
    return found == table.end() ? std::string() : found->second;
}

bool is_new(const kal::host::sheet_items::DxfEntity& ent) {
    const std::string status = kal::text::py_strip(ent.gml_status);
    return status.empty() || status == "new";
}

bool is_object(const kal::host::sheet_items::DxfEntity& ent) {
    return !ent.is_decoration && ent.entity_type != "TEXT" && ent.entity_type != "MTEXT";
}

class Standin final : public Api {
public:
    int bind_new_iip_namespaces(const EntityList& entities, const std::set<std::string>& selected_bazy,
                                const std::map<std::string, std::string>& requested,
                                const std::string& base_gml_path) const override {
        return identifier_realms::bind_new_iip_namespaces(entities, selected_bazy, requested, base_gml_path);
    }
    std::string validate_iip_namespace(const std::string& baza,
                                       const std::string& przestrzen_nazw) const override {
        return identifier_realms::validate_iip_namespace(baza, przestrzen_nazw);
    }
};

} // namespace

int bind_new_iip_namespaces(const EntityList& entities, const std::set<std::string>& selected_bazy,
                            const std::map<std::string, std::string>& requested,
                            const std::string& /*base_gml_path*/) {
    // The namespaces the register's own objects carry, per register.
    std::map<std::string, std::set<std::string>> carried;
    for (const auto& ent : entities) {
        if (ent && is_object(*ent) && !is_new(*ent)) {
            const std::string value = kal::text::py_strip(ent->gml_przestrzen_nazw);
            if (!value.empty()) {
                carried[register_of(*ent)].insert(value);
            }
        }
    }
    int bound = 0;
    for (const auto& ent : entities) {
        if (!ent || !is_object(*ent) || !is_new(*ent) || !kal::text::py_strip(ent->gml_przestrzen_nazw).empty()) {
            continue;
        }
        const std::string baza = register_of(*ent);
        if (baza.empty() || selected_bazy.count(baza) == 0) {
            continue;
        }
        std::string chosen;
        if (const auto wanted = requested.find(baza); wanted != requested.end()) {
            chosen = kal::text::py_strip(wanted->second);
        }
        if (chosen.empty()) {
            const auto& found = carried[baza];
            if (found.size() > 1) {
                throw kal::ValueError(baza + ": obiekty z zasobu maja rozne przestrzenie nazw IIP (" +
                                      kal::text::join(std::vector<std::string>(found.begin(), found.end()), ", ") +
                                      "); podaj przestrzen nazw IIP nowych obiektow.");
            }
            if (found.size() == 1) {
                chosen = *found.begin();
            }
        }
        if (!chosen.empty()) {
            ent->gml_przestrzen_nazw = chosen;
            ++bound;
        }
    }
    return bound;
}

std::string validate_iip_namespace(const std::string& baza, const std::string& przestrzen_nazw) {
    const std::string value = kal::text::py_strip(przestrzen_nazw);
    if (value.empty()) {
        throw kal::ValueError(baza + ": nowy obiekt nie ma przestrzeni nazw IIP. Podaj ja przed eksportem.");
    }
    bool bad = value.find('#') != std::string::npos || value.front() == '/' || value.back() == '/' ||
               value.find("//") != std::string::npos;
    for (const char c : value) {
        bad = bad || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    if (bad) {
        throw kal::ValueError(baza + ": niepoprawna przestrzen nazw IIP nowego obiektu: \"" + value + "\".");
    }
    return value;
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::identifier_realms
