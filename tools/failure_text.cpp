#include "tools/failure_text.hpp"

#include <string_view>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/database/database.hpp"

namespace kal::tools {

namespace {

/// A refusal of the deliverables that names a window of the application,
/// and the sentence of this host after it: the options that give the data.
struct WindowHint {
    std::string_view ends_with;
    std::string_view hint;
};
constexpr WindowHint kWindowHints[] = {
    {"Użyj przycisku 'Wgraj współrzędne terenowe (txt)'",
     "Współrzędne terenowe podaje opcja --txt-teren DET.txt polecenia kalviron project init; "
     "wykazowi szczegółów także opcja --points POINTS.json."},
    {"Wczytaj roznicowy GML w zakladce Operat.",
     "Stan nowy podaje opcja --stan-nowy NEW.gml polecenia kalviron project init."},
    {"Dodaj dzialki przedmiotowe w zakladce Operat.",
     "Działki przedmiotowe podaje opcja --subject NR,... polecenia kalviron project init."},
};

constexpr std::string_view kNoProject = "Nie znaleziono projektu o ID ";

/// The project database of the run, as the commands opened it; empty when none.
std::string database_of_the_run() {
    namespace db = host::database;
    const auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
    return api && api->engine ? api->engine->database_path() : std::string();
}

/// The host's sentence after the refusal `text`; empty when it needs none.
std::string host_hint(std::string_view text) {
    for (const WindowHint& window : kWindowHints) {
        if (text.ends_with(window.ends_with)) {
            return std::string(window.hint);
        }
    }
    if (text.starts_with(kNoProject)) {
        const std::string database = database_of_the_run();
        return database.empty()
                   ? std::string("Projekty bazy wypisuje kalviron project list DB.sqlite.")
                   : "W bazie " + database +
                         " nie ma projektu o tym id; jej projekty wypisuje kalviron project list " +
                         database + ".";
    }
    return std::string();
}

} // namespace

std::string failure_text(const std::exception& failure) {
    const bool runtime_kind = dynamic_cast<const TypeError*>(&failure) != nullptr ||
                              dynamic_cast<const LookupError*>(&failure) != nullptr ||
                              dynamic_cast<const AttributeError*>(&failure) != nullptr;
    if (!runtime_kind) {
        const std::string hint = host_hint(failure.what());
        return hint.empty() ? std::string(failure.what())
                            : std::string(failure.what()) + "\n" + hint;
    }
    return std::string("dane wejściowe mają wartość złego rodzaju albo brakuje w nich pozycji (") +
           failure.what() + ")";
}

} // namespace kal::tools
