// The pairs file of the boundary-point commands.

#include "tools/pairs_file.hpp"

#include <cstddef>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"

namespace kal::tools {

namespace ppw = host::point_pairing_window;

namespace {

/// Refused before any work when an event is not a map with its "typ", since
/// the counts and the change lists go by "typ".
ppw::ScriptedPairing with_typed_events(const std::string& path, ppw::ScriptedPairing pairing) {
    if (pairing.wydarzenia) {
        std::size_t position = 0;
        for (const Value& event : pairing.wydarzenia->elements()) {
            ++position;
            if (!event.is_map() || !event.contains("typ")) {
                throw ValueError("Plik par " + path + ": wydarzenie nr " +
                                 std::to_string(position) +
                                 " nie jest słownikiem z kluczem \"typ\"");
            }
        }
    }
    pairing.source = path;
    return pairing;
}

} // namespace

ppw::ScriptedPairing read_pairs_file(const std::string& path) {
    Value script;
    try {
        script = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano par punktów z " + path + " (" + e.what() + ")");
    }
    if (script.is_list()) {
        return with_typed_events(path, ppw::ScriptedPairing{true, script, {}});
    }
    if (script.is_map()) {
        for (const std::string& key : script.keys()) {
            if (key != "akceptuj" && key != "wydarzenia") {
                throw ValueError("Nieznany klucz pliku par " + path + ": " + key);
            }
        }
        return with_typed_events(path, ppw::answers_from_value(Value::list({script})).front());
    }
    throw ValueError("Plik par " + path + " musi zawierać listę wydarzeń albo słownik");
}

} // namespace kal::tools
