// kalviron rule FILE.gml NAME [CLASS]: runs one registered rule function on
// the file through the rule dispatcher (NAME as a template writes it, "name"
// or "name()"; CLASS is handed to the arc rule) and prints its findings one
// per line.  kalviron rule FILE.gml --all [CLASS]
// runs every registered rule, each rule's findings under its name.

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

namespace {

namespace pl = conformance::predicate_library;

// The findings of one rule, or its failure as one line; false on a failure.
bool print_rule(const std::string& name, const xml::Element& root, const std::string& klasa,
                const std::string& indent) {
    try {
        for (const auto& finding : pl::run_python_function(name, root, klasa)) {
            std::cout << indent << finding << "\n";
        }
        return true;
    } catch (const kal::NotImplementedError& error) {
        std::cout << indent << error.what() << "\n";
    } catch (const kal::Error& error) {
        std::cout << indent << "Blad wykonania reguly: " << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cout << indent << "Blad wykonania reguly: " << error.what() << "\n";
    }
    return false;
}

/// The rule name of a call text, as the dispatcher reads it.
std::string rule_name_of(const std::string& call) {
    const auto text = kal::text::py_strip(call);
    const auto paren = text.find('(');
    return kal::text::py_strip(paren == std::string::npos
                                   ? std::string_view(text)
                                   : std::string_view(text).substr(0, paren));
}

const OptionTable kOptions{
    .before = "FILE.gml NAZWA [KLASA] |",
    .rows = {{.name = "--all",
              .kind = OptionKind::flag,
              .description = "wszystkie funkcje kontrolne",
              .usage = "FILE.gml --all [KLASA]"}},
    .positional = true,
};

int run_rule(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    const std::vector<std::string>& words = values.positional();
    if (read_options(kOptions, args, values) || args.size() < 2 || args.size() > 3) {
        std::cerr
            << "kalviron rule: podaj plik GML i nazwę reguły (albo --all), opcjonalnie klasę\n";
        return 2;
    }
    // The rule is named as a template names it: "name" or "name()", the
    // dispatcher taking the trimmed text before the first "(".
    const std::string call = values.given("--all") ? "--all" : words[1];
    const std::string name = call == "--all" ? call : rule_name_of(call);
    const std::size_t rest = values.given("--all") ? 1 : 2;
    const std::string klasa = words.size() > rest ? words[rest] : std::string();
    // An unregistered name is told before the file is read.
    if (name != "--all" && pl::find_rule(name) == nullptr) {
        std::cout << "Nieobslugiwana funkcja: " << name << "\n";
        return 1;
    }
    xml::Element root = [&] {
        try {
            return host::schema_gate::parse_gml(words[0]);
        } catch (const kal::Error& error) {
            throw kal::ValueError(std::string("Nie można wczytać pliku GML: ") + error.what());
        }
    }();
    if (name != "--all") {
        return print_rule(call, root, klasa, "") ? 0 : 1;
    }
    // The rules share one index of the tree's elements.
    const pl::SharedIndexScope shared(root);
    bool all_ran = true;
    for (const auto& [rule_name, rule] : pl::FUNCTION_REGISTRY()) {
        std::cout << rule_name << ":\n";
        all_ran = print_rule(rule_name, root, klasa, "  ") && all_ran;
    }
    return all_ran ? 0 : 1;
}

const CommandRegistration registration(
    Command{
        "rule",
        {},
        "funkcja kontrolna szablonu walidacji na pliku GML (KLASA dla kontroli łuków); --all: "
        "wszystkie",
        run_rule,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
