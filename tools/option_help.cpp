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
    static const std::map<Key, std::string> table = {
        // Commands, one by one.
        {{"catalogue", "--projects-root"}, "folder projektów instalacji (ustawienie hosta)"},
        {{"catalogue", "--cloud"}, "instalacja trzyma projekty w folderze chmury"},
        {{"catalogue", "--metadata"}, "plik JSON metadanych zapisywanego dokumentu"},
        {{"catalogue", "--name"}, "nazwa importowanego dokumentu (domyślnie nazwa pliku)"},
        {{"catalogue", "--category"}, "kategoria operatu K dokumentu (liczba)"},
        {{"catalogue", "--category-name"}, "nazwa kategorii operatu"},
        {{"catalogue", "--after"}, "dokument, po którym staje importowany"},
        {{"catalogue", "--out"}, "plik, do którego read zapisuje treść dokumentu"},
        {{"catalogue", "--complete"}, "usuwa dokument razem z jego plikiem"},
        {{"plan", "--analysis"}, "sama analiza rysunku"},
        {{"plan", "--answers"}, "plik JSON: id decyzji -> odpowiedź"},
        {{"plan", "--old-plan"},
         "plan zapisany wcześniej z --out: jego odpowiedzi przechodzą na nowy"},
        {{"plan", "--out"}, "zapisuje plan (do --old-plan następnego przebiegu)"},
        {{"plan", "--base"}, "GML, z którego pochodzą encje: wybór pliku bazowego eksportu"},
        {{"plan", "--settings"},
         "zapisuje ustawienia eksportu dla export-diff --choices, gdy wszystko odpowiedziano"},
        {{"project", "--json"}, "list i show: wynik jako jeden dokument JSON"},
        {{"project", "--id"}, "show: id projektu (domyślnie pierwszy projekt bazy)"},
        {{"project", "--gml"},
         "GML stanu bazowego (zasób): działki projektu (Dzialka), budynki i punkty graniczne"},
        {{"project", "--stan-nowy"},
         "GML stanu nowego (wynik pracy, po podziale; domyślnie BASE.gml)"},
        {{"project", "--przed-podzialem"},
         "GML przed podziałem (nie plik zasobu BASE.gml; zobacz wyżej)"},
        {{"project", "--subject"}, "numery działek przedmiotowych pracy, po przecinku"},
        {{"project", "--folder"}, "folder projektu (domyślnie DB_operat obok bazy)"},
        {{"project", "--mapping"},
         "mapowanie działek: auto (według pokrycia obrysów BASE i NEW) albo plik JSON"},
        {{"project", "--min-overlap"},
         "z --mapping auto: najmniejsze pokrycie działki starej i nowej w m² (domyślnie 0.01)"},
        {{"project", "--txt"}, "wykaz współrzędnych punktów pomiaru (TXT)"},
        {{"project", "--txt-teren"}, "wykaz współrzędnych szczegółów terenowych (TXT)"},
        {{"project", "--set"},
         "wartość pola Projekt (oprócz id), ważniejsza niż to, co dają pliki; powtarzalna"},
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
        {{"document wzde-budynek-rysunek", "--change"},
         "plik JSON rekordu zmiany budynku z edytora rysunku"},
        {{"document wzde-budynek-rysunek", "--entities"},
         "plik encji rysunku (jak zapisuje kalviron entities)"},
        {{"document wzde-budynek-rysunek", "--options"},
         "plik JSON opcji (nieujawniony, identyfikator)"},
        {{"document wzde-budynek-rysunek", "--json"},
         "metadane i ostrzeżenia jako jeden obiekt JSON"},
        {{"document wzde-dzialka-rysunek", "--change"},
         "plik JSON rekordu zmiany działki z edytora rysunku"},
        {{"document wzde-dzialka-rysunek", "--landuse-old"},
         "plik JSON klasoużytków stanu dotychczasowego"},
        {{"document wzde-dzialka-rysunek", "--landuse-new"}, "plik JSON klasoużytków stanu nowego"},
        {{"document wzde-dzialka-rysunek", "--json"}, "metadane dokumentu jako JSON"},
        {{"document wzde-podzial-rysunek", "--parent"}, "plik JSON rekordu działki dzielonej"},
        {{"document wzde-podzial-rysunek", "--children"},
         "plik JSON listy rekordów działek po podziale"},
        {{"document wzde-podzial-rysunek", "--landuse-parent"},
         "plik JSON klasoużytków działki dzielonej"},
        {{"document wzde-podzial-rysunek", "--landuse-children"},
         "plik JSON klasoużytków działek po podziale"},
        {{"document wzde-podzial-rysunek", "--json"}, "metadane dokumentu jako JSON"},
        {{"document wzde-punkty", "--dzialki"}, "id wiersza jednej działki (Dzialka) projektu"},
        {{"document wzde-punkty", "--json"}, "metadane dokumentu jako JSON"},
    };
    return table;
}

} // namespace

namespace {

/// The file a one-file document kind writes without --out.
const std::map<std::string, std::string>& default_document_files() {
    static const std::map<std::string, std::string> files = {
        {"okladka", "okladka.docx"},
        {"spis-tresci", "spis-tresci.docx"},
        {"wzde-dzialki", "wzde-dzialki.docx"},
        {"wzde-budynek", "wzde-budynek.docx"},
        {"wzde-punkty", "wzde_punkty_<ID działki>.docx"},
        {"wykaz-szczegolow", "wykaz_szczegolow.docx"},
        {"wykaz-egib", "wykaz_egib.docx"},
        {"sprawozdanie", "sprawozdanie.docx"},
        {"wzde-budynek-rysunek", "wzde_budynku.docx"},
        {"wzde-dzialka-rysunek", "wzde_dzialka_rysunek.docx"},
        {"wzde-podzial-rysunek", "wzde_podzial_rysunek.docx"},
    };
    return files;
}

} // namespace

std::string option_description(const std::string& command, const std::string& option) {
    // A document kind's own file: its default, and where --save leaves it.
    if (command.rfind("document ", 0) == 0) {
        const std::string kind = command.substr(std::string("document ").size());
        const bool several = kind == "wykaz-gruntowy";
        const auto file = default_document_files().find(kind);
        if (option == "--out" && file != default_document_files().end()) {
            return "plik dokumentu (domyślnie " + file->second +
                   " w bieżącym folderze; z --save tylko podany)";
        }
        if (option == "--out-dir" && several) {
            return "folder, do którego idą pliki dokumentów (domyślnie bieżący; z --save tylko "
                   "podany)";
        }
        if (option == "--save") {
            return std::string("zapisuje dokument") + (several ? "y" : "") +
                   " w bazie projektu (nowa wersja dokumentu tej samej nazwy); plik" +
                   (several ? "i wtedy tylko z --out-dir" : " wtedy tylko z --out");
        }
    }
    const auto& table = descriptions();
    const auto it = table.find({command, option});
    return it == table.end() ? shared_option_description(option) : it->second;
}

std::string help_details(const std::string& command) {
    static const std::map<std::string, std::string> details = {
        {"project", "Stany projektu (init):\n"
                    "  --gml BASE.gml: stan bazowy z zasobu; z niego są działki projektu (wiersze "
                    "Dzialka, spośród nich\n"
                    "      wykaz zmian danych działek bierze wybrane przez użytkownika), budynki i "
                    "punkty graniczne.\n"
                    "  --stan-nowy NEW.gml: GML stanu nowego, wynikowy GML projektu (po podziale). "
                    "Wykaz zmian gruntowych\n"
                    "      (wykaz-gruntowy) bierze z niego działki stanu nowego i stan "
                    "dotychczasowy z jego historii;\n"
                    "      wykaz zmian danych działek (wzde-dzialki) bierze z niego stan nowy, gdy "
                    "projekt nie ma GML\n"
                    "      przed podziałem.\n"
                    "  --przed-podzialem OLD.gml: GML przed podziałem. Wykaz zmian gruntowych "
                    "czyta z niego stan\n"
                    "      dotychczasowy działki, której nie ma w historii GML stanu nowego; wykaz "
                    "zmian danych działek,\n"
                    "      gdy projekt go ma, bierze stan nowy z niego zamiast z NEW.gml (i pomija "
                    "mapowanie działek).\n"
                    "      Dlatego nie podaje się tu pliku zasobu BASE.gml: stan nowy wykazu byłby "
                    "wtedy równy staremu.\n"
                    "  Plik podany w kilku opcjach (np. NEW.gml równy OLD.gml) jest czytany raz.\n"
                    "list wypisuje projekty bazy (id i nazwę), show pola projektu, jego działki "
                    "(id wiersza, numer,\n"
                    "identyfikator pełny, przedmiotowa, pole ewidencyjne, liczba punktów "
                    "granicznych), budynki (id wiersza,\n"
                    "identyfikator, id działek) i mapowanie działek; oba tylko czytają plik. "
                    "Dokumenty projektu pokazuje\n"
                    "kalviron catalogue, źródła GML kalviron gml-source."},
        {"document", "Rodzaje (kalviron document RODZAJ --help: synopsa i opcje rodzaju):"},
    };
    const auto it = details.find(command);
    return it == details.end() ? std::string() : it->second;
}

} // namespace kal::tools
