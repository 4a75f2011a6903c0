/*
 * Builds small GML files and JSON templates as text and runs the conformance engine on them with
 * controllable services. The fixture registers the schema gate, the rulebook loader and a topology
 * checker, replaces some of their functions with lambdas that capture the fixture, and then loads
 * the engine. Those lambdas read the answer fields when they are called, so a test can set or
 * change the answers at any time before a run. Afterwards the test inspects the recorded calls and
 * progress reports.
 */
#pragma once

// Test support: the host's services registered per test, with a schema check
// and a topology checker whose answers the test sets, hand-written files in
// a scratch folder, and a recorder of progress reports.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::conformance::conformance_runner {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of ValidationError and not in the testing namespace below.
inline void PrintTo(const ValidationError& e, std::ostream* os) {
    *os << "{" << e.control_id << ", " << e.gml_id << ", " << e.error_phrase << ", " << e.detail
        << ", " << (e.technical ? "technical" : "finding") << "}";
}

} // namespace kal::conformance::conformance_runner

namespace kal::conformance::conformance_runner::testing {

using Report = std::tuple<int, int, std::string>;

inline const std::string k_collection_head =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0")"
    R"( xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" gml:id="fc">
)";

/// A feature collection holding `members` (each wrapped in gml:featureMember).
inline std::string collection(const std::vector<std::string>& members) {
    std::string text = k_collection_head;
    for (const auto& member : members) {
        text += "<gml:featureMember>" + member + "</gml:featureMember>\n";
    }
    return text + "</gml:FeatureCollection>\n";
}

/// One control of a template in the JSON form of the template service.
inline std::string control_json(const std::string& id, const std::string& gml_class,
                                const std::string& typ, const std::string& sql,
                                const std::string& phrase = "blad") {
    // Quotes and backslashes in the rule get a backslash, so kod = "1" is written as kod = \"1\"
    // and the JSON string does not end early. The other arguments are inserted as they are and
    // must not contain such characters.
    std::string escaped;
    for (const char c : sql) {
        if (c == '"' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return R"({"id": ")" + id + R"(", "name": "Kontrola )" + id + R"(", "gml_class": ")" +
           gml_class + R"(", "error_phrase": ")" + phrase + R"(", "parameter": {"typ": ")" + typ +
           R"(", "sql": ")" + escaped + R"("}})";
}

inline std::string template_json(const std::string& version,
                                 const std::vector<std::string>& controls) {
    std::string text = R"({"version": ")" + version + R"(", "controls": [)";
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // The separator goes before each control but the first, which leaves no trailing comma,
        // and an empty list gives "controls": [].
        text += (i ? ", " : "") + controls[i];
    }
    return text + "]}";
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Suite name, test name and process id make the folder distinct, so tests running in
        // parallel processes do not write into or delete each other's files.
        m_dir =
            std::filesystem::path(::testing::TempDir()) /
            ("conformance_runner_" +
             std::string(
                 ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
             "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "szablony");
        m_gate = host::schema_gate::register_standin((m_dir / "xsd").string());
        // The schema check answers as the test says; every call is recorded.
        m_gate->resolve_schema_selection = [this](const xml::Element&, const std::string& type,
                                                  const std::optional<std::string>& schema_path)
            -> std::optional<host::schema_gate::SchemaSelection> {
            // The call is recorded before the answer is chosen, so a refused selection shows up as
            // well. A dash stands for an absent path, as in "EGIB|-".
            m_selections.push_back(type + "|" + schema_path.value_or("-"));
            if (m_no_selection.count(type) != 0) {
                return std::nullopt;
            }
            // The path is made up from the type; the replaced check below merely records the path
            // it receives and opens nothing.
            return host::schema_gate::SchemaSelection{"/xsd/" + type + ".XSD", "XSD " + type};
        };
        m_gate->validate_xsd = [this](const std::string&, const std::string& type,
                                      const std::optional<std::string>& schema_path) {
            m_checks.push_back(type + "|" + schema_path.value_or("-"));
            host::schema_gate::XsdResult result;
            const auto found = m_schema_errors.find(type);
            if (found != m_schema_errors.end()) {
                for (const auto& text : found->second) {
                    result.errors.push_back(Value(text));
                }
            }
            // A type without an entry in m_schema_errors gets no errors and is therefore valid.
            result.valid = result.errors.empty();
            return result;
        };
        m_rulebook = host::rulebook_loader::register_standin((m_dir / "szablony").string());
        // The original function is copied before the member is overwritten; a lambda that called
        // the member itself would recurse without end.
        const auto real_lookup = m_rulebook->TemplateParser.get_template_path;
        m_rulebook->TemplateParser.get_template_path = [this,
                                                        real_lookup](const std::string& type) {
            m_template_lookups.push_back(type);
            return real_lookup(type);
        };
        register_topology_checker([this](const xml::Element&, const ProgressCallback& progress_cb,
                                         const std::optional<xml::Element>& base_root) {
            m_topology_base = base_root.has_value();
            ++m_topology_runs;
            // Progress as the checker reports it: first 0, last n - 1.
            for (int i = 0; i < 2; ++i) {
                // A run without a progress callback passes an empty function, and calling that
                // would throw.
                if (progress_cb) {
                    progress_cb(i, 2, "Topologia: kontrola " + std::to_string(i + 1));
                }
            }
            std::vector<TopoCheckResult> results;
            // One check with a single warning on B1 and one without findings, so that tests see
            // both kinds of result.
            results.push_back(
                TopoCheckResult{"t1", "Pierwsza", {TopoError{"t1", "B1", "styk", "warning"}}});
            results.push_back(TopoCheckResult{"t2", "Druga", {}});
            return results;
        });
        // Loading comes last, once the services and the topology checker are registered.
        load();
    }

    void TearDown() override {
        // The engine is unloaded before the providers are removed, the reverse of the order in
        // SetUp.
        unload_for_tests();
        plugin::Registry::instance().remove(TOPOLOGY_CHECKER_PROVIDER);
        plugin::Registry::instance().remove(host::schema_gate::MODULE_NAME);
        plugin::Registry::instance().remove(host::rulebook_loader::MODULE_NAME);
        std::filesystem::remove_all(m_dir);
    }

    std::string write(const std::string& name, const std::string& text) const {
        const auto path = (m_dir / name).string();
        // The name may contain folders, as in "szablony/EGIB_1.json", so the parent folder is
        // created first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string write_template(const std::string& name, const std::string& version,
                               const std::vector<std::string>& controls) const {
        return write("szablony/" + name, template_json(version, controls));
    }

    // The callback holds a pointer to the fixture, so the runner must not be used after the test
    // has ended.
    ConformanceRunner recording_runner() {
        return ConformanceRunner([this](int current, int total, const std::string& msg) {
            m_reports.emplace_back(current, total, msg);
        });
    }

    std::filesystem::path m_dir;
    std::shared_ptr<host::schema_gate::Module> m_gate;
    std::shared_ptr<host::rulebook_loader::Module> m_rulebook;
    // Register types for which the schema selection answers with nothing.
    std::set<std::string> m_no_selection;
    // Error texts by register type, returned by the schema check in this order.
    std::map<std::string, std::vector<std::string>> m_schema_errors;
    std::vector<std::string> m_selections;
    std::vector<std::string> m_checks;
    std::vector<std::string> m_template_lookups;
    std::vector<Report> m_reports;
    int m_topology_runs = 0;
    // Tells whether the latest topology run received a base document; each run overwrites it.
    bool m_topology_base = false;
};

} // namespace kal::conformance::conformance_runner::testing
