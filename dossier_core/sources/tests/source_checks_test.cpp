/*
 * Checks which stored GML parcel lists are handed out as still matching their source file, and the
 * exact refusal given for the others. Every scenario writes small source files, stores a project
 * whose columns hold a list as JSON text and a path, reads that project back through a session and
 * passes it to the check. The lists carry a SHA-256 stamp in their records, so a single changed
 * byte in the file is enough to turn acceptance into refusal. Refusals are compared as whole
 * messages, which fixes both their wording and the order in which the conditions are tested.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;

/// SHA-256 of the three bytes "abc".
constexpr const char* ABC_SHA256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Gives each test its own seeded database and a folder beside it for the source files. Projects
// accumulate in that database during a test, so a test tells them apart by the id each one gets
// when added.
class source_checks : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;
    // Built from the database's path, so `database` must stay declared above it: members are
    // initialised in order of declaration.
    std::filesystem::path folder = database.path().string() + ".d";

    void SetUp() override {
        // Leftovers of an interrupted run would make files exist that a test expects to be
        // missing, so the folder starts out empty.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Returns the full path as text, ready to be stored in a path column. Writing a name a second
    // time replaces the file's content.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = folder / name;
        // Binary mode keeps the bytes exactly as given, since newline translation would alter the
        // digest. The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller can have it hashed.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    /// Runs `check` on the stored project of `fields` inside a session.
    template <class Check> void on_project(const Value& fields, const Check& check) const {
        const std::int64_t id = database.add_project(fields);
        db::DbSession session(database.engine());
        // The check gets the row fetched by id, not `fields`. It has to finish its work with the
        // row inside the call, because the session closes when this function returns.
        check(*dc::pobierz_dane_projektu(Value(id), session));
    }
};

// Builds one record per stamp, numbered from "1" as text. For example {X, ""} gives record "1"
// stamped X and record "2" with no stamp key.
Value stamped_list(const std::vector<std::string>& stamps) {
    Value items = Value::list();
    int n = 1;
    for (const std::string& stamp : stamps) {
        Value record = Value::map({{"nr", std::to_string(n++)}, {"pow", "0.1234"}});
        // An empty stamp leaves the key out altogether instead of storing an empty text.
        if (!stamp.empty()) {
            record.set("_operat_source_sha256", stamp);
        }
        items.push_back(std::move(record));
    }
    return items;
}

std::string json_text(const Value& value) { return kal::json::dumps(value); }

// Turns a refusal into text that can be compared. Only ValueError is caught; another exception
// type passes through and fails the test by itself.
template <class Call> std::string value_error_of(const Call& call) {
    try {
        call();
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    // Differs from every expected message, so a call that wrongly succeeds shows up as a readable
    // mismatch.
    return "(no ValueError)";
}

// Several cases are wrong in two ways at once, and the message shows which condition is tested
// first. Together they fix the order: missing data, blank path, unreadable data, missing file,
// missing or differing stamps, changed digest.
TEST_F(source_checks, refusals_name_the_source_and_what_to_do) {
    const std::string abc = write("abc.gml", "abc");
    const std::string changed = write("abd.gml", "abd");
    // Never written, so the path lies in an existing folder but names no file.
    const std::string gone = (folder / "usuniety.gml").string();
    const std::string good = json_text(stamped_list({ABC_SHA256, ABC_SHA256}));
    struct Case {
        const char* note;
        // Selects the pair of columns that receives `data` and `path`, and must agree with the
        // state named in `message`.
        bool przed_podzialem;
        Value data;
        Value path;
        // May contain the mark {id}, because the project's number is known only once the row has
        // been stored.
        std::string message;
    };
    const std::string stan = "GML stanu nowego";
    const std::string przed = "GML przed podzialem";
    const std::vector<Case> cases = {
        {"no data", false, Value(), Value(abc),
         "Brak danych " + stan + ". Wczytaj ponownie plik GML do projektu."},
        {"empty data, before division", true, Value(""), Value(abc),
         "Brak danych " + przed + ". Wczytaj ponownie plik GML do projektu."},
        {"a blank path", false, Value(good), Value("   "),
         "Brak pliku zrodlowego dla " + stan + ". Usun zapisane dane i wczytaj GML ponownie."},
        {"no data is told before the path is looked at", true, Value(), Value(""),
         "Brak danych " + przed + ". Wczytaj ponownie plik GML do projektu."},
        {"a blank path is told before the data are parsed", false, Value("[{"), Value(" "),
         "Brak pliku zrodlowego dla " + stan + ". Usun zapisane dane i wczytaj GML ponownie."},
        {"a missing file is told before an unstamped list is confirmed", false,
         Value(json_text(stamped_list({"", ""}))), Value(gone),
         "Plik zrodlowy " + stan + " nie istnieje: " + gone + ". Wczytaj aktualny GML ponownie."},
        // Damaged data name their column and project, the parser's text after.
        {"damaged data are read before the file", false, Value("[{"), Value(gone),
         "Kolumna gml_stan_nowy_data tabeli projekty (rekord {id}): Dane GML zapisane w projekcie "
         "sa uszkodzone. "
         "(Niepoprawny tekst JSON (wiersz 1, kolumna 3, znak 2))"},
        {"an object is no list", true, Value("{}"), Value(abc),
         "Kolumna gml_przed_podzialem_data tabeli projekty (rekord {id}): Dane GML zapisane w "
         "projekcie nie sa "
         "lista dzialek."},
        {"a missing file, quoted trimmed", false, Value(good), Value("  " + gone + " "),
         "Plik zrodlowy " + stan + " nie istnieje: " + gone + ". Wczytaj aktualny GML ponownie."},
        {"a folder is no file", true, Value(good), Value(folder.string()),
         "Plik zrodlowy " + przed + " nie istnieje: " + folder.string() +
             ". Wczytaj aktualny GML ponownie."},
        {"an unstamped list", false, Value(json_text(stamped_list({"", ""}))), Value(abc),
         "Kolumna gml_stan_nowy_data tabeli projekty (rekord {id}): Zapisane dane " + stan +
             " nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie mozna "
             "potwierdzic. Wczytaj "
             "aktualny GML ponownie."},
        // One record without the stamp leaves the list to be confirmed
        // against the file, which "abc" cannot do.
        {"only some records stamped", false,
         Value(json_text(stamped_list({ABC_SHA256, "", ABC_SHA256}))), Value(abc),
         "Kolumna gml_stan_nowy_data tabeli projekty (rekord {id}): Zapisane dane " + stan +
             " nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie mozna "
             "potwierdzic. Wczytaj "
             "aktualny GML ponownie."},
        {"two different stamps count as none", true,
         Value(json_text(stamped_list({ABC_SHA256, "0000"}))), Value(abc),
         "Kolumna gml_przed_podzialem_data tabeli projekty (rekord {id}): Zapisane dane " + przed +
             " nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie mozna "
             "potwierdzic. Wczytaj "
             "aktualny GML ponownie."},
        {"one byte changed in the file", false, Value(good), Value(changed),
         "Plik zrodlowy " + stan +
             " zmienil sie od ostatniego wczytania. Wczytaj GML ponownie i wykonaj mapowanie "
             "od nowa."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string data_column =
            c.przed_podzialem ? "gml_przed_podzialem_data" : "gml_stan_nowy_data";
        const std::string path_column =
            c.przed_podzialem ? "gml_przed_podzialem_path" : "gml_stan_nowy_path";
        // The other state's columns hold a good list, which is never looked at.
        const std::string other_data =
            c.przed_podzialem ? "gml_stan_nowy_data" : "gml_przed_podzialem_data";
        const std::string other_path =
            c.przed_podzialem ? "gml_stan_nowy_path" : "gml_przed_podzialem_path";
        // Each case stores a new project. With the other state's columns valid, a check that read
        // the wrong pair would succeed and so fail the comparison.
        on_project(Value::map({{data_column, c.data},
                               {path_column, c.path},
                               {other_data, good},
                               {other_path, abc}}),
                   [&](const db::Projekt& projekt) {
                       dc::WymagajAktualnegoZrodlaGmlOptions options;
                       options.przed_podzialem = c.przed_podzialem;
                       std::string expected = c.message;
                       // Messages without the mark are left alone; replacing at npos would throw.
                       // The 4 is the length of "{id}", so for project 12 "(rekord {id})" becomes
                       // "(rekord 12)".
                       if (const std::size_t at = expected.find("{id}"); at != std::string::npos) {
                           expected.replace(at, 4, std::to_string(*projekt.id()));
                       }
                       EXPECT_EQ(value_error_of(
                                     [&] { dc::wymagaj_aktualnego_zrodla_gml(projekt, options); }),
                                 expected);
                   });
    }
}

TEST_F(source_checks, a_list_stamped_with_its_files_digest_is_handed_out_whole) {
    const std::string abc = write("abc.gml", "abc");
    // Blanks around the stamp, and an element that is no record: the list
    // comes back whole and in order.
    Value items = stamped_list({"  " + std::string(ABC_SHA256) + " ", ABC_SHA256, ABC_SHA256});
    // Having no stamp, this element would spoil the list if it counted as a record, as the partly
    // stamped list above is refused.
    items.push_back(Value(7));
    on_project(Value::map({{"gml_stan_nowy_data", json_text(items)}, {"gml_stan_nowy_path", abc}}),
               [&](const db::Projekt& projekt) {
                   // Called without options, the check reads the new-state columns. Equality with
                   // `items` also shows that the blanks around the first stamp are kept in the
                   // result.
                   EXPECT_EQ(dc::wymagaj_aktualnego_zrodla_gml(projekt), items);
               });
    // A file saved again unchanged still passes: only the digest decides.
    write("abc.gml", "abc");
    on_project(Value::map({{"gml_przed_podzialem_data", json_text(items)},
                           {"gml_przed_podzialem_path", abc}}),
               [&](const db::Projekt& projekt) {
                   dc::WymagajAktualnegoZrodlaGmlOptions options;
                   options.przed_podzialem = true;
                   // The same list and file pass through the other pair of columns, which the
                   // option selects.
                   EXPECT_EQ(dc::wymagaj_aktualnego_zrodla_gml(projekt, options), items);
               });
}

// The returned pair holds the list and a flag that is true when it came from before the division.
// All files here match their stamps, so the choice depends only on which columns are filled.
TEST_F(source_checks, the_parcel_change_list_prefers_the_gml_before_division) {
    const std::string abc = write("abc.gml", "abc");
    const Value przed = stamped_list({ABC_SHA256});
    // Two records against one in `przed`, so the lists cannot be mistaken for each other in a
    // comparison.
    const Value nowy = stamped_list({ABC_SHA256, ABC_SHA256});
    on_project(Value::map({{"gml_przed_podzialem_data", json_text(przed)},
                           {"gml_przed_podzialem_path", abc},
                           {"gml_stan_nowy_data", json_text(nowy)},
                           {"gml_stan_nowy_path", abc}}),
               [&](const db::Projekt& projekt) {
                   EXPECT_EQ(dc::wymagaj_aktualnego_zrodla_wzde_dzialek(projekt),
                             (std::pair<Value, bool>{przed, true}));
               });
    on_project(Value::map({{"gml_stan_nowy_data", json_text(nowy)}, {"gml_stan_nowy_path", abc}}),
               [&](const db::Projekt& projekt) {
                   EXPECT_EQ(dc::wymagaj_aktualnego_zrodla_wzde_dzialek(projekt),
                             (std::pair<Value, bool>{nowy, false}));
               });
    // The chosen list's refusal passes; the good new-state list is not tried instead.
    on_project(Value::map({{"gml_przed_podzialem_data", json_text(przed)},
                           {"gml_przed_podzialem_path", ""},
                           {"gml_stan_nowy_data", json_text(nowy)},
                           {"gml_stan_nowy_path", abc}}),
               [&](const db::Projekt& projekt) {
                   EXPECT_EQ(
                       value_error_of([&] { dc::wymagaj_aktualnego_zrodla_wzde_dzialek(projekt); }),
                       "Brak pliku zrodlowego dla GML przed podzialem. Usun zapisane dane i "
                       "wczytaj GML ponownie.");
               });
    // A path without data offers no list to choose, and the refusal then names both kinds of GML
    // instead of a single state.
    on_project(Value::map({{"gml_stan_nowy_path", abc}}), [&](const db::Projekt& projekt) {
        EXPECT_EQ(value_error_of([&] { dc::wymagaj_aktualnego_zrodla_wzde_dzialek(projekt); }),
                  "Brak danych GML dla WZDE dzialek. Wczytaj GML przed podzialem lub GML po "
                  "podziale do projektu.");
    });
}

} // namespace
