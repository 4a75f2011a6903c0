/*
 * Finds the template with the highest version for a register type and turns its JSON into a
 * checked ControlTemplate. get_template_path() reads the versions from the file names alone, while
 * parse_template() opens one file and throws ValueError at the first thing wrong in it.
 * make_module() offers both as callables of one module object, and register_standin() publishes
 * that object in the plugin registry. A lookup that finds nothing returns an empty string instead
 * of throwing, so the path has to be tested before it is parsed.
 */
#include "host/rulebook_loader/rulebook_loader.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"

namespace kal::host::rulebook_loader {

namespace {

/// The version of a template file name "<TYPE>_<version>.json", or nothing.
std::optional<std::vector<unsigned long>> version_of(const std::string& file_name,
                                                     const std::string& type) {
    const std::string prefix = type + "_";
    const std::string suffix = ".json";
    // The name must be longer than prefix and suffix together, which leaves at least one character
    // for the version and keeps the offsets below in range. "GESUT_1.10.json" has 15 characters, 6
    // and 5 of them fixed, so "1.10" remains and gives {1, 10}.
    if (file_name.size() <= prefix.size() + suffix.size() || file_name.rfind(prefix, 0) != 0 ||
        file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string text =
        file_name.substr(prefix.size(), file_name.size() - prefix.size() - suffix.size());
    std::vector<unsigned long> parts;
    std::string part;
    // Runs one step past the end, so that the last part is closed by the same branch as a part
    // before a dot.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // An empty part comes from text such as "1..2" or "1.". Nine digits reach at most
            // 999999999, which fits even a 32-bit unsigned long, so std::stoul cannot throw here.
            if (part.empty() || part.size() > 9) {
                return std::nullopt;
            }
            parts.push_back(std::stoul(part));
            part.clear();
        } else if (text[i] >= '0' && text[i] <= '9') {
            part.push_back(text[i]);
        } else {
            return std::nullopt;
        }
    }
    return parts;
}

// Never returns, so the callers can go on to use the value they have just checked.
[[noreturn]] void invalid(const std::string& path, const std::string& reason) {
    throw ValueError("Niepoprawny szablon kontroli " + path + ": " + reason);
}

std::string text_member(const nlohmann::json& object, const char* name, const std::string& path,
                        const std::string& where, bool required) {
    const auto found = object.find(name);
    // Null counts as missing. An optional member then becomes empty text, but one that is present
    // with another type is refused even when optional.
    if (found == object.end() || found->is_null()) {
        if (required) {
            invalid(path, where + "brak pola \"" + name + "\"");
        }
        return {};
    }
    if (!found->is_string()) {
        invalid(path, where + "pole \"" + name + "\" musi byc tekstem");
    }
    return found->get<std::string>();
}

} // namespace

std::string get_template_path(const std::string& template_dir, const std::string& register_type) {
    // Only the three register names ever become part of a file name.
    if (register_type != "BDOT500" && register_type != "GESUT" && register_type != "EGIB") {
        return {};
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(template_dir, error);
    // A folder that is missing or cannot be opened gives the same empty answer as one without a
    // matching template.
    if (error) {
        return {};
    }
    std::optional<std::pair<std::vector<unsigned long>, std::string>> newest;
    for (const auto& entry : entries) {
        if (!entry.is_regular_file(error)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        auto version = version_of(name, register_type);
        if (!version) {
            continue;
        }
        auto candidate = std::make_pair(std::move(*version), name);
        // Versions compare number by number, so {1, 10} beats {1, 9}, and {1, 0} beats {1}. Names
        // such as "GESUT_1.0.json" and "GESUT_01.0.json" have equal versions; the file name then
        // decides, which keeps the result independent of the order in which the folder is listed.
        if (!newest || *newest < candidate) {
            newest = std::move(candidate);
        }
    }
    if (!newest) {
        return {};
    }
    return (std::filesystem::path(template_dir) / newest->second).string();
}

ControlTemplate parse_template(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Checked before the file is read into memory. When the size cannot be told, the read below is
    // left to deal with the path.
    if (!error && size > MAX_TEMPLATE_BYTES) {
        invalid(path, "plik jest wiekszy niz " +
                          std::to_string(MAX_TEMPLATE_BYTES / (1024 * 1024)) + " MB");
    }
    const std::string bytes = kal::fs::read_file_bytes(path);
    // The last argument turns exceptions off; a syntax error gives a discarded value, which is
    // then reported in the same form as the other faults.
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        invalid(path, "to nie jest poprawny dokument JSON");
    }
    if (!document.is_object()) {
        invalid(path, "oczekiwano obiektu JSON");
    }
    ControlTemplate result;
    const auto version = document.find("version");
    if (version == document.end() || version->is_null()) {
        invalid(path, "brak pola \"version\"");
    }
    if (version->is_string()) {
        result.version = version->get<std::string>();
    } else if (version->is_number()) {
        // A numeric version is kept as its JSON text, so 1.5 becomes "1.5".
        result.version = version->dump();
    } else {
        invalid(path, "pole \"version\" musi byc tekstem albo liczba");
    }
    const auto controls = document.find("controls");
    if (controls == document.end() || !controls->is_array()) {
        invalid(path, "brak listy \"controls\"");
    }
    std::size_t index = 0;
    for (const auto& item : *controls) {
        // Raised before use, so that messages count from one: the first entry is "kontrola 1".
        ++index;
        const std::string where = "kontrola " + std::to_string(index) + ": ";
        if (!item.is_object()) {
            invalid(path, where + "oczekiwano obiektu JSON");
        }
        Control control;
        control.id = text_member(item, "id", path, where, true);
        // The name and the error phrase may be absent and are then empty; id and gml_class must be
        // there.
        control.name = text_member(item, "name", path, where, false);
        control.gml_class = text_member(item, "gml_class", path, where, true);
        control.error_phrase = text_member(item, "error_phrase", path, where, false);
        const auto parameter = item.find("parameter");
        // Checked before its members are read, because text_member() expects an object to search
        // in.
        if (parameter == item.end() || !parameter->is_object()) {
            invalid(path, where + "brak obiektu \"parameter\"");
        }
        control.parameter.typ = text_member(*parameter, "typ", path, where, true);
        control.parameter.sql = text_member(*parameter, "sql", path, where, true);
        result.all_controls.push_back(std::move(control));
    }
    return result;
}

std::shared_ptr<Module> make_module(const std::string& template_dir) {
    auto module = std::make_shared<Module>();
    module->TEMPLATE_DIR = template_dir;
    // A weak handle: the lookup reads the folder setting as it is when it runs.
    module->TemplateParser.get_template_path =
        [weak = std::weak_ptr<Module>(module)](const std::string& type) {
            // The module owns this callable, so a shared handle inside it would keep the module
            // alive for good. Locking holds it for the length of one call.
            const auto self = weak.lock();
            if (!self) {
                throw ImportError(plugin::Registry::missing_module_message(MODULE_NAME));
            }
            // Tested on each call, because the setting can be emptied after the module was made.
            if (!self->TEMPLATE_DIR) {
                plugin::missing_name("TEMPLATE_DIR", MODULE_NAME);
            }
            return rulebook_loader::get_template_path(*self->TEMPLATE_DIR, type);
        };
    module->TemplateParser.parse = [](const std::string& path) { return parse_template(path); };
    return module;
}

std::shared_ptr<Module> register_standin(const std::string& template_dir) {
    auto module = make_module(template_dir);
    // The registry and the caller share one object, so a change made through the returned pointer
    // also reaches those who look the module up.
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::rulebook_loader
