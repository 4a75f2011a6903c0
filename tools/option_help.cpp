/*
 * Finds the help text of an option by going from the particular to the general.
 * option_description() first answers for the output options of document kinds, then looks in the
 * table keyed by command and option, and last asks for the description the commands share.
 * help_details() separately gives the heading some commands add to their help. The tables are
 * built on first use and do not change afterwards.
 */
#include "tools/option_help.hpp"

#include <map>
#include <string>
#include <utility>

#include "tools/option_table.hpp"

namespace kal::tools {

namespace {

using Key = std::pair<std::string, std::string>;

/// The options of the commands and document kinds whose options are not yet
/// read over a table: a command's own entry (its name, or "document KIND")
/// wins over the line the commands share.
const std::map<Key, std::string>& descriptions() {
    // The key is the pair of command and option, so "--json" can mean a list of warnings for
    // "document sprawozdanie" and metadata for "document wzde-punkty". A document kind's key must
    // carry the "document " prefix, or the lookup misses it and the shared text is shown.
    static const std::map<Key, std::string> table = {
        // Commands, one by one.
        // Document kinds, one by one.
        {{"document okladka", "--data-zakonczenia"}, "data zakończenia pracy na okładce"},
        {{"document sprawozdanie", "--data"},
         "plik JSON danych sprawozdania (wymagane typ_pomiaru i pliki_bazy)"},
        {{"document sprawozdanie", "--check-map"},
         "tylko sprawdza, czy cel pracy wymaga mapy porównania, której "
         "brak wśród dokumentów"},
        {{"document sprawozdanie", "--json"}, "ostrzeżenia sprawozdania jako jedna lista JSON"},
        {{"document wykaz-szczegolow", "--points"},
         "plik JSON punktów (lista albo wynik kalviron points) zamiast "
         "zapisanego wykazu projektu"},
        {{"document wykaz-egib", "--wzde"},
         "id zapisanego w bazie wykazu zmian punktów granicznych"},
        {{"document wykaz-egib", "--tylko-przed-podzialem"},
         "przyjmuje mapowanie samego GML przed podziałem"},
        {{"document wykaz-egib", "--categories"},
         "plik JSON trzech kategorii punktów (obiekt albo lista trzech list)"},
        {{"document wykaz-egib", "--json"},
         "z --mapping: kategorie punktów jako JSON zamiast dokumentu"},
        {{"document wzde-dzialki", "--dzialki"},
         "id wierszy działek (Dzialka) stanu bazowego wybranych do wykazu, "
         "po przecinku"},
        {{"document wzde-dzialki", "--answers"},
         "plik JSON zamknięć pytań o pole (powierzchnia) i okien "
         "klasoużytków (klasouzytki); bez niego pole rejestrowe i akceptacja"},
        {{"document wzde-budynek", "--spec"},
         "plik JSON specyfikacji budynku (typ baza|nowy|usuniety|reczny, "
         "wiersz budynku)"},
        {{"document wzde-punkty", "--dzialki"}, "id wiersza jednej działki (Dzialka) projektu"},
        {{"document wzde-punkty", "--json"}, "metadane dokumentu jako JSON"},
    };
    return table;
}

} // namespace

namespace {

/// The file a one-file document kind writes without --out.
const std::map<std::string, std::string>& default_document_files() {
    // Keyed by the bare kind, without "document ". The name with <ID działki> is a pattern shown
    // to the user, not a literal file name.
    static const std::map<std::string, std::string> files = {
        {"okladka", "okladka.docx"},
        {"spis-tresci", "spis-tresci.docx"},
        {"wzde-dzialki", "wzde-dzialki.docx"},
        {"wzde-budynek", "wzde-budynek.docx"},
        {"wzde-punkty", "wzde_punkty_<ID działki>.docx"},
        {"wykaz-szczegolow", "wykaz_szczegolow.docx"},
        {"wykaz-egib", "wykaz_egib.docx"},
        {"sprawozdanie", "sprawozdanie.docx"},
    };
    return files;
}

} // namespace

std::string option_description(const std::string& command, const std::string& option) {
    // A document kind's own file: its default, and where --save leaves it.
    if (command.rfind("document ", 0) == 0) {
        // "document okladka" leaves "okladka", the form in which default_document_files() is
        // keyed.
        const std::string kind = command.substr(std::string("document ").size());
        // The one kind treated here as writing several files. It has no entry among the default
        // files, so its "--out" would fall through to the tables below.
        const bool several = kind == "wykaz-gruntowy";
        const auto file = default_document_files().find(kind);
        if (option == "--out" && file != default_document_files().end()) {
            return document_out_row(file->second).description;
        }
        if (option == "--out-dir" && several) {
            return "folder, do którego idą pliki dokumentów (domyślnie bieżący; z --save tylko "
                   "podany)";
        }
        // Answers for every document kind, so an entry for "--save" under a document kind in
        // descriptions() would never be reached.
        if (option == "--save") {
            return several ? "zapisuje dokumenty w bazie projektu (nowa wersja dokumentu tej "
                             "samej nazwy); pliki wtedy tylko z --out-dir"
                           : document_save_row().description;
        }
    }
    const auto& table = descriptions();
    const auto it = table.find({command, option});
    // For example, {"document okladka", "--data-zakonczenia"} has its own entry, while {"document
    // okladka", "--project"} has none and gets the shared text.
    return it == table.end() ? shared_option_description(option) : it->second;
}

std::string help_details(const std::string& command) {
    static const std::map<std::string, std::string> details = {
        {"document", "Rodzaje (kalviron document RODZAJ --help: synopsa i opcje rodzaju):"},
    };
    // A command without an entry gets an empty string, so the caller needs no separate test for an
    // unknown name.
    const auto it = details.find(command);
    return it == details.end() ? std::string() : it->second;
}

} // namespace kal::tools
