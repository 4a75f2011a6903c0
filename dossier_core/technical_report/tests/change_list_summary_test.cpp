// The change-list passage of the technical report from seeded project rows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace db = kal::host::database;
namespace dd = kal::dossier_core::detail;
using kal::Value;

// The expected openings of the lines. Where a number or identifier follows directly, the constant
// ends in a space, and that space stays in the expected line when there is nothing to append, so
// it must not be trimmed here.
constexpr const char* PUNKTY =
    "- Sporządzono wykaz zmian danych ewidencyjnych punktów granicznych dla działki ";
constexpr const char* DZIALKA = "- Sporządzono wykaz zmian danych ewidencyjnych dla działki ";
// Ends without a space, because what may follow, " na działce ..." or " na działkach ...", brings
// its own.
constexpr const char* NOWY = "- Sporządzono wykaz zmian danych ewidencyjnych dla nowego budynku";
constexpr const char* Z_ID = "- Sporządzono wykaz zmian danych ewidencyjnych budynku ";
constexpr const char* DZIALEK = "- Sporządzono wykaz zmian danych ewidencyjnych dla działek ";
// The building line when neither an identifier nor a new-building kind is known; it stands alone
// or takes the parcel ending.
constexpr const char* INNY = "- Sporządzono wykaz zmian danych ewidencyjnych dla budynku";
// Compared only as the start of the printed text, since the error's own wording follows it.
constexpr const char* DIAGNOSTYKA = "[SPRAWOZDANIE] Blad odczytu metadanych WZDE budynku: ";

// Builds the whole expected warning, and the tests compare it exactly, so a change of wording in
// the report has to be repeated here. The name passed is the document's, or the building
// identifier when the document has no name, or "bez nazwy" when both are lacking.
std::string ostrzezenie(const std::string& nazwa) {
    return "WZDE budynku (" + nazwa +
           "): brak działki budynku w metadanych dokumentu - w sprawozdaniu nie podano numeru "
           "działki (nie użyto "
           "działki przedmiotowej).";
}

using Dokumenty = std::vector<std::shared_ptr<db::OperatDokument>>;
using Dzialki = std::vector<std::shared_ptr<db::Dzialka>>;

/// A document record as the report holds a previewed one: detached.
std::shared_ptr<db::OperatDokument> dokument(const std::string& typ, const Value& metadane_json,
                                             const Value& nazwa = Value()) {
    // The record is not added to a session, so the statement logs below count only what the
    // summary itself reads. Metadata is taken as given, so a case can pass broken JSON text or an
    // absent value.
    auto out = std::make_shared<db::OperatDokument>();
    out->set("typ_dokumentu", Value(typ));
    out->set("metadane_json", metadane_json);
    out->set("nazwa", nazwa);
    return out;
}

// Makes subject parcels that carry a number and no id. Their order matters: the first one is the
// fallback when a list names no parcel of its own.
Dzialki dzialki(const std::vector<std::string>& numery) {
    Dzialki out;
    for (const std::string& numer : numery) {
        auto dzialka = std::make_shared<db::Dzialka>();
        dzialka->set("numer_dzialki", Value(numer));
        out.push_back(dzialka);
    }
    return out;
}

/// Two projects in one file: ours with two subject parcels ("12/3" first)
/// and buildings, and a neighbour whose rows must never be named.
class ChangeListSummary : public ::testing::Test {
protected:
    // Module state outlives a single test, so it is reset both before the rows are seeded and
    // after the test; otherwise warnings kept from one test could appear in the next.
    void SetUp() override {
        dd::module_state().reset_for_tests();
        // Each new-state building covers one rule. B-1 gives 40/1 and 40/2, the parts after the
        // last dot. B-2 has no parcels. B-3 names D-52 twice, once with a leading "#", and gives
        // 5/2 (stored with blanks around it) and 7. B-4 points at a parcel that is not in the
        // data. B-5 has both kinds of reference, and dzialki_ids wins.
        m_projekt = m_database.add_project(Value::map(
            {{"numer_zgloszenia", "GK.1"},
             {"gml_stan_nowy_buildings",
              R"([{"id": "B-1", "dzialki_ids": ["146501_1.0001.40/1", "146501_1.0001.40/2"]}, {"id": "B-2"},
                  {"id": "B-3", "dzialki_gml_ids": ["#PL.X_D-52", "PL.X_D-7", "PL.X_D-52"]},
                  {"id": "B-4", "dzialki_gml_ids": ["PL.X_D-99"]},
                  {"id": "B-5", "dzialki_ids": ["146501_1.0001.40/1"], "dzialki_gml_ids": ["PL.X_D-7"]}])"},
             // The new-state parcels the records' gml:ids name; "52" is the
             // tail of a gml:id but the number of another parcel.
             {"gml_stan_nowy_data",
              R"([{"gml_id": "PL.X_D-7", "nr": "7"}, {"gml_id": "PL.X_D-53", "nr": "52"},
                  {"gml_id": "PL.X_D-52", "nr": " 5/2 "}])"},
             {"dzialki",
              Value::list({Value::map({{"numer_dzialki", "12/3"}, {"czy_przedmiotowa", true}}),
                           Value::map({{"numer_dzialki", "12/4"}, {"czy_przedmiotowa", true}}),
                           Value::map({{"numer_dzialki", ""}})})}}));
        m_obcy = m_database.add_project(
            Value::map({{"numer_zgloszenia", "GK.2"},
                        {"dzialki", Value::list({Value::map({{"numer_dzialki", "99/9"}})})}}));
        db::DbSession session(m_database.engine());
        // The ids are picked by position, which relies on the parcels having received ascending
        // ids in the order they were seeded: three of our project, then the neighbour's one. The
        // size check guards the four index accesses below.
        const auto dzialki = session.query<db::Dzialka>().order_by(db::asc(db::col("id"))).all();
        ASSERT_EQ(dzialki.size(), 4U);
        m_dzialka_12_3 = *dzialki[0]->id();
        m_dzialka_12_4 = *dzialki[1]->id();
        m_dzialka_pusta = *dzialki[2]->id();
        m_dzialka_obca = *dzialki[3]->id();
        // The four buildings separate the lookups: one with both identifier and parcel 12/4, one
        // with only parcel 12/3, one belonging to the neighbour, and one of ours that points at
        // the neighbour's parcel. In the last the building row is found, but its parcel must still
        // be rejected.
        m_budynek = add_building(session, m_projekt, "146501_1.0001.77.1", Value(m_dzialka_12_4));
        m_budynek_bez_id = add_building(session, m_projekt, "", Value(m_dzialka_12_3));
        m_budynek_obcy = add_building(session, m_obcy, "146501_1.0002.99.1", Value(m_dzialka_obca));
        m_budynek_z_obca_dzialka = add_building(session, m_projekt, "", Value(m_dzialka_obca));
        // The tests read through sessions of their own, so the rows have to be committed before
        // SetUp ends.
        session.commit();
    }
    void TearDown() override { dd::module_state().reset_for_tests(); }

    // The flush sends the insert so that the id can be read at once, while the transaction stays
    // open; the caller has to commit.
    static std::int64_t add_building(db::DbSession& session, std::int64_t projekt,
                                     const std::string& identyfikator, const Value& dzialka_id) {
        auto budynek = std::make_shared<db::Budynek>();
        budynek->set("projekt_id", Value(projekt));
        budynek->set("identyfikator_budynku", Value(identyfikator));
        budynek->set("dzialka_id", dzialka_id);
        session.add(budynek);
        session.flush();
        return *budynek->id();
    }

    // Puts 12/3 first, which is why the cases that fall back to the subject parcel expect 12/3 and
    // not 12/4.
    static Dzialki przedmiotowe() { return dzialki({"12/3", "12/4"}); }

    // Opens a new session for each call, so the text is built from committed rows and not from
    // objects an earlier call has loaded.
    std::string tekst(const Dokumenty& dokumenty, const Dzialki& subject) const {
        db::DbSession session(m_database.engine());
        return dd::zbuduj_tekst_wykazow(session, Value(m_projekt), dokumenty, subject);
    }
    std::string tekst(const Dokumenty& dokumenty) const { return tekst(dokumenty, przedmiotowe()); }

    project_fixture::SeededDatabase m_database;
    std::int64_t m_projekt = 0;
    std::int64_t m_obcy = 0;
    std::int64_t m_dzialka_12_3 = 0;
    std::int64_t m_dzialka_12_4 = 0;
    // This row exists but its number is empty: looking it up costs a read and yields no name.
    std::int64_t m_dzialka_pusta = 0;
    // The highest parcel id seeded, which the test of deleted parcels builds on.
    std::int64_t m_dzialka_obca = 0;
    std::int64_t m_budynek = 0;
    // Has an empty identifier but a valid parcel, so only the parcel half of the line can come
    // from it.
    std::int64_t m_budynek_bez_id = 0;
    std::int64_t m_budynek_obcy = 0;
    // Belongs to our project while its parcel belongs to the neighbour.
    std::int64_t m_budynek_z_obca_dzialka = 0;
};

// The type is matched exactly: capitals or a trailing space are enough to make a document
// something other than a change list. The log is created before the calls, so it would also catch
// a read made while the session is opened.
TEST_F(ChangeListSummary, NoChangeListGivesTheEmptyTextAndNoWarning) {
    db::StatementLog log;
    EXPECT_EQ(tekst(Dokumenty{}), "");
    // Other types, and a change-list type in another letter case, are not lists.
    EXPECT_EQ(tekst(Dokumenty{dokument("mapa_porownania", "{}"), dokument("WZDE_BUDYNEK", "{}"),
                              dokument("wzde_budynek ", "{}")}),
              "");
    // With no list to describe, the summary must return before it touches the database, the
    // project row included.
    EXPECT_TRUE(log.statements().empty());
    EXPECT_TRUE(kal::dossier_core::pobierz_ostrzezenia_sprawozdania().empty());
}

// Follows the choice of the parcel number for the two simple list types. A number in the metadata
// wins, and a numeric 7 is written as "7". Metadata that is empty, absent, damaged, not an object
// or holds a null number falls back to the first subject parcel. With no subject parcel either,
// the line is the bare opening.
TEST_F(ChangeListSummary, BoundaryPointAndParcelListsNameTheirParcel) {
    struct Case {
        const char* note;
        std::shared_ptr<db::OperatDokument> dokument;
        Dzialki dzialki;
        std::string linia;
    };
    const Dzialki none;
    const std::vector<Case> cases = {
        {"empty metadata, no subject parcel", dokument("wzde_punkt", ""), none, PUNKTY},
        {"absent metadata, subject parcels", dokument("wzde_punkt", Value()), przedmiotowe(),
         std::string(PUNKTY) + "12/3"},
        {"damaged metadata", dokument("wzde_punkt", "{nie json"), przedmiotowe(),
         std::string(PUNKTY) + "12/3"},
        {"metadata not an object", dokument("wzde_punkt", "[1, 2]"), przedmiotowe(),
         std::string(PUNKTY) + "12/3"},
        {"number as a number", dokument("wzde_punkt", R"({"dzialka_numer": 7})"), przedmiotowe(),
         std::string(PUNKTY) + "7"},
        {"null number falls back", dokument("wzde_punkt", R"({"dzialka_numer": null})"),
         przedmiotowe(), std::string(PUNKTY) + "12/3"},
        {"the number given", dokument("wzde_dzialka", R"({"dzialka_numer": "5/1"})"),
         przedmiotowe(), std::string(DZIALKA) + "5/1"},
        {"no number, damaged metadata, no subject parcel", dokument("wzde_dzialka", "nie json"),
         none, DZIALKA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Each document is passed alone, so the expected text is one line without a line break.
        EXPECT_EQ(tekst(Dokumenty{c.dokument}, c.dzialki), c.linia);
    }
}

// Checks the name line together with its cost. An id costs one read whether or not its row can be
// used, so odczyty equals the number of ids in the list, and it is 0 when dzialki_id is not a
// list.
TEST_F(ChangeListSummary, EveryParcelIdIsReadInOrderWithinTheProjectAndNamedOnTheLine) {
    struct Case {
        const char* note;
        Value meta;
        std::string linia;
        std::size_t odczyty;
    };
    // The neighbour's parcel has the highest id in the table, so an id 100 above it matches no
    // row.
    const std::int64_t usunieta = m_dzialka_obca + 100;
    // Wraps the ids in the metadata shape the summary reads, keeping their order, because the
    // names on the line must come out in that order.
    const auto ids = [](std::initializer_list<std::int64_t> list) {
        Value out = Value::list();
        for (const std::int64_t id : list) {
            out.push_back(Value(id));
        }
        return Value::map({{"dzialki_id", out}});
    };
    // Holds both sources at once. The expected line says 12/4 from the row and not 5/1, so the ids
    // take precedence over the written number.
    Value with_number = ids({m_dzialka_12_4});
    with_number.set("dzialka_numer", "5/1");
    // The wording depends on how many names remain, not on how many ids were given. The ids of
    // 12/3, the neighbour's parcel, the unnumbered one and 12/4 cost four reads and leave two
    // names, hence the plural "dla działek 12/3, 12/4". A deleted id followed by 12/4 leaves one
    // name, hence the singular.
    const std::vector<Case> cases = {
        {"a deleted parcel, then an existing one", ids({usunieta, m_dzialka_12_4}),
         std::string(DZIALKA) + "12/4", 2},
        {"two existing parcels, in the list's order", ids({m_dzialka_12_4, m_dzialka_12_3}),
         std::string(DZIALEK) + "12/4, 12/3", 2},
        {"three, one of another project and one without a number left out",
         ids({m_dzialka_12_3, m_dzialka_obca, m_dzialka_pusta, m_dzialka_12_4}),
         std::string(DZIALEK) + "12/3, 12/4", 4},
        {"a parcel of another project is no row", ids({m_dzialka_obca, m_dzialka_12_4}),
         std::string(DZIALKA) + "12/4", 2},
        {"the ids name the parcel before the number given", with_number,
         std::string(DZIALKA) + "12/4", 1},
        {"no id names a numbered row: the subject parcel is used", ids({m_dzialka_pusta, usunieta}),
         std::string(DZIALKA) + "12/3", 2},
        {"a list that is no list is no id", Value::map({{"dzialki_id", Value(m_dzialka_12_4)}}),
         std::string(DZIALKA) + "12/3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A session per case keeps rows loaded by an earlier case out of the count, and the log
        // starts after it, so only the call below is measured.
        db::DbSession session(m_database.engine());
        db::StatementLog log;
        const std::string out = dd::zbuduj_tekst_wykazow(
            session, Value(m_projekt),
            Dokumenty{dokument("wzde_dzialka", kal::json::dumps(c.meta))}, przedmiotowe());
        EXPECT_EQ(out, c.linia);
        EXPECT_EQ(log.statements().size(), c.odczyty);
        // Every parcel read has to mention the project column. A lookup by id alone would fail
        // here even if the foreign row were dropped afterwards.
        for (const std::string& statement : log.statements()) {
            EXPECT_NE(statement.find("dzialki"), std::string::npos) << statement;
            EXPECT_NE(statement.find("projekt_id"), std::string::npos) << statement;
        }
    }
}

// For a parcel list an id that cannot be bound, here an object, is not caught: the error leaves
// the summary and nothing is printed. Building lists behave differently, as the test of failed
// identification shows.
TEST_F(ChangeListSummary, AFailedParcelReadOfAParcelListReachesTheCaller) {
    kal::console::ConsoleCapture console;
    const auto lista = dokument("wzde_dzialka", R"({"dzialki_id": [{"x": 1}]})");
    EXPECT_THROW(tekst(Dokumenty{lista}), kal::TypeError);
    EXPECT_EQ(console.text(), "");
}

// Walks through the building line in three steps. The kind is decided first: typ "nowy" or
// "reczny", or an identifier containing "auto" in any letter case, gives the new-building line;
// otherwise an identifier gives its own line, and without one the plain line is used. Then the
// parcels are sought, in the metadata before the rows. If none is found, a warning is recorded
// instead of borrowing the subject parcel.
TEST_F(ChangeListSummary, BuildingLinesFromMetadataAndTheDatabase) {
    struct Case {
        const char* note;
        Value meta;
        Value nazwa;
        std::string linia;
        std::vector<std::string> ostrzezenia;
    };
    // Has four parts separated by dots. The id_budynku cases below show that the shape counts:
    // "146501_1.0001.9.2" is accepted after trimming, while "146501_1.0001" is ignored.
    const std::string id = "146501_1.0001.55.1";
    // Some cases depend on order. An undisclosed building loses its identifier before the warning
    // is made, so the warning says "bez nazwy" and not the identifier. In the case with two
    // building ids the first has no identifier, and the second, which has one, is still not
    // consulted.
    const std::vector<Case> cases = {
        {"identifier and one parcel",
         Value::map({{"identyfikator_budynku", " " + id + " "}, {"dzialka_numer", "12/3"}}),
         Value(),
         Z_ID + id + " na działce 12/3",
         {}},
        {"identifier and two parcels",
         Value::map({{"identyfikator_budynku", id},
                     {"dzialki_budynku",
                      Value::list({"146501_1.0001.12/3", Value::map({{"nr", "12/4"}})})}}),
         Value(),
         Z_ID + id + " na działkach 12/3, 12/4",
         {}},
        {"no parcel: the name in the warning",
         Value::map({{"identyfikator_budynku", id}}),
         Value("Wykaz B"),
         Z_ID + id,
         {ostrzezenie("Wykaz B")}},
        {"no parcel, no name: the identifier",
         Value::map({{"identyfikator_budynku", id}}),
         Value(""),
         Z_ID + id,
         {ostrzezenie(id)}},
        {"nothing at all", Value::map(), Value(), INNY, {ostrzezenie("bez nazwy")}},
        {"not disclosed: the identifier is cleared",
         Value::map({{"identyfikator_budynku", id}, {"wzde_stan", "nieujawniony"}}),
         Value(),
         INNY,
         {ostrzezenie("bez nazwy")}},
        {"not disclosed, kind nowy",
         Value::map({{"identyfikator_budynku", id},
                     {"wzde_stan", "nieujawniony"},
                     {"typ", "nowy"},
                     {"dzialka_numer", "12/3"}}),
         Value(),
         std::string(NOWY) + " na działce 12/3",
         {}},
        {"kind reczny",
         Value::map({{"identyfikator_budynku", id}, {"typ", "reczny"}, {"dzialka_numer", "1"}}),
         Value(),
         std::string(NOWY) + " na działce 1",
         {}},
        {"kind in capitals is no kind",
         Value::map({{"identyfikator_budynku", id}, {"typ", "NOWY"}, {"dzialka_numer", "1"}}),
         Value(),
         Z_ID + id + " na działce 1",
         {}},
        {"auto in mixed case",
         Value::map({{"identyfikator_budynku", "bud_AuTo_3"}, {"dzialka_numer", "1"}}),
         Value(),
         std::string(NOWY) + " na działce 1",
         {}},
        {"id_budynku that looks like one",
         Value::map({{"id_budynku", " 146501_1.0001.9.2"}, {"dzialka_numer", "1"}}),
         Value(),
         Z_ID + std::string("146501_1.0001.9.2 na działce 1"),
         {}},
        {"id_budynku that does not",
         Value::map({{"id_budynku", "146501_1.0001"}, {"dzialka_numer", "1"}}),
         Value(),
         std::string(INNY) + " na działce 1",
         {}},
        {"budynki_id: identifier and parcel from the rows",
         Value::map({{"budynki_id", Value::list({Value(m_budynek)})}}),
         Value(),
         Z_ID + std::string("146501_1.0001.77.1 na działce 12/4"),
         {}},
        {"budynki_id: the metadata's parcel wins",
         Value::map({{"budynki_id", Value::list({Value(m_budynek)})}, {"dzialka_numer", "8"}}),
         Value(),
         Z_ID + std::string("146501_1.0001.77.1 na działce 8"),
         {}},
        {"budynki_id: only the first id is read",
         Value::map({{"budynki_id", Value::list({Value(m_budynek_bez_id), Value(m_budynek)})}}),
         Value(),
         std::string(INNY) + " na działce 12/3",
         {}},
        {"budynki_id: a building of another project is no row",
         Value::map({{"budynki_id", Value::list({Value(m_budynek_obcy)})}}),
         Value(),
         INNY,
         {ostrzezenie("bez nazwy")}},
        {"budynki_id: a parcel of another project is no row",
         Value::map({{"budynki_id", Value::list({Value(m_budynek_z_obca_dzialka)})}}),
         Value(),
         INNY,
         {ostrzezenie("bez nazwy")}},
        {"budynki_id_str: parcels of the new-state building",
         Value::map({{"budynki_id_str", "B-1"}}),
         Value(),
         std::string(Z_ID) + "B-1 na działkach 40/1, 40/2",
         {}},
        {"budynki_id_str: an entry without parcels",
         Value::map({{"budynki_id_str", "B-2"}}),
         Value("W"),
         std::string(Z_ID) + "B-2",
         {ostrzezenie("W")}},
        {"budynki_id_str: the new-state parcels of its gml:ids, each once",
         Value::map({{"budynki_id_str", "B-3"}}),
         Value(),
         std::string(Z_ID) + "B-3 na działkach 5/2, 7",
         {}},
        {"budynki_id_str: a gml:id no new-state parcel answers",
         Value::map({{"budynki_id_str", "B-4"}}),
         Value("W"),
         std::string(Z_ID) + "B-4",
         {ostrzezenie("W")}},
        {"budynki_id_str: dzialki_ids where the record has them",
         Value::map({{"budynki_id_str", "B-5"}}),
         Value(),
         std::string(Z_ID) + "B-5 na działce 40/1",
         {}},
        {"budynki_id_str: the identifier stays",
         Value::map({{"budynki_id_str", "B-1"}, {"identyfikator_budynku", id}}),
         Value(),
         Z_ID + id + " na działkach 40/1, 40/2",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A new capture per case keeps printed text from carrying over. These cases all have to
        // stay silent, since an absent row or parcel is an ordinary result and not an error.
        kal::console::ConsoleCapture console;
        EXPECT_EQ(tekst(Dokumenty{dokument("wzde_budynek", kal::json::dumps(c.meta), c.nazwa)}),
                  c.linia);
        // The loop does not reset the module state, so this exact comparison also requires each
        // call to drop the warnings of the call before it.
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(), c.ostrzezenia);
        EXPECT_EQ(console.text(), "");
    }
}

// Valid JSON of the wrong kind, empty text and broken text all lead to the same result as an empty
// object: the plain line and one warning. Nothing is printed even for the broken text, unlike
// damage in the project's own building data.
TEST_F(ChangeListSummary, BuildingMetadataThatIsNoObjectCountsAsEmpty) {
    for (const char* meta : {"", "null", "false", "[]", "[1]", "\"tekst\"", "{nie json"}) {
        SCOPED_TRACE(meta);
        kal::console::ConsoleCapture console;
        EXPECT_EQ(tekst(Dokumenty{dokument("wzde_budynek", meta)}), INNY);
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(),
                  std::vector<std::string>{ostrzezenie("bez nazwy")});
        EXPECT_EQ(console.text(), "");
    }
}

// An error during the identification of a building ends only that step. What was settled before it
// is kept: "ID-9" in the first case, the kind "nowy" in the second. No parcel was reached in
// either, so the warning with the document's name follows as usual.
TEST_F(ChangeListSummary, AFailedIdentificationIsPrintedAndKeepsWhatWasFound) {
    struct Case {
        const char* note;
        Value meta;
        std::string linia;
    };
    const std::vector<Case> cases = {
        {"budynki_id that is no list",
         Value::map({{"identyfikator_budynku", "ID-9"}, {"budynki_id", 5}}),
         Z_ID + std::string("ID-9")},
        {"a building id the database cannot bind",
         Value::map({{"typ", "nowy"}, {"budynki_id", Value::list({Value::map({{"x", 1}})})}}),
         NOWY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        kal::console::ConsoleCapture console;
        EXPECT_EQ(tekst(Dokumenty{dokument("wzde_budynek", kal::json::dumps(c.meta), "W")}),
                  c.linia);
        // A reverse search limited to position 0 succeeds only if the text starts with the prefix.
        EXPECT_EQ(console.text().rfind(DIAGNOSTYKA, 0), 0U) << console.text();
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(),
                  std::vector<std::string>{ostrzezenie("W")});
    }
}

// The three values fail at different depths: text that does not parse, an object where a list is
// expected, and a list whose first element is a number. In the last one a valid B-1 follows, but
// the bad element in front of it already causes the message. The identifier comes from
// budynki_id_str itself, so the line survives without parcels.
TEST_F(ChangeListSummary, DamagedNewStateBuildingsArePrintedAndTheLineStillMade) {
    for (const char* zapis : {"{nie json", R"({"id": "B-1"})", R"([1, {"id": "B-1"}])"}) {
        SCOPED_TRACE(zapis);
        {
            // The inner block closes this session before the summary opens its own, and the commit
            // makes the replaced column visible there.
            db::DbSession session(m_database.engine());
            auto projekt = session.get<db::Projekt>(m_projekt);
            projekt->set("gml_stan_nowy_buildings", Value(zapis));
            session.commit();
        }
        kal::console::ConsoleCapture console;
        EXPECT_EQ(tekst(Dokumenty{dokument("wzde_budynek", R"({"budynki_id_str": "B-1"})")}),
                  std::string(Z_ID) + "B-1");
        EXPECT_EQ(console.text().rfind(DIAGNOSTYKA, 0), 0U) << console.text();
        // The document has no name, so the warning falls back to the identifier B-1.
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(),
                  std::vector<std::string>{ostrzezenie("B-1")});
    }
}

// The types come out as points, parcels, buildings, although the input starts with a building.
// Within a type the input order holds: "1" precedes "0", so nothing is sorted by number. The
// parcel line "2" appears twice because both documents are kept.
TEST_F(ChangeListSummary, LinesComeByTypeThenInDocumentOrderWithoutRemovingRepeats) {
    const Dokumenty dokumenty = {
        dokument("wzde_budynek", R"({"identyfikator_budynku": "B.1", "dzialka_numer": "3"})"),
        dokument("wzde_dzialka", R"({"dzialka_numer": "2"})"),
        dokument("wzde_punkt", R"({"dzialka_numer": "1"})"),
        dokument("wzde_dzialka", R"({"dzialka_numer": "2"})"),
        dokument("wzde_punkt", R"({"dzialka_numer": "0"})"),
        dokument("mapa_porownania", "{}"),
    };
    // Lines are joined by a line break with none after the last, and the comparison map adds
    // neither a line nor an empty row.
    EXPECT_EQ(tekst(dokumenty), std::string(PUNKTY) + "1\n" + PUNKTY + "0\n" + DZIALKA + "2\n" +
                                    DZIALKA + "2\n" + Z_ID + "B.1 na działce 3");
}

// Guards the cost of the call. Point and parcel lists whose metadata holds no ids need no database
// access at all, while building lists share one read of the project row.
TEST_F(ChangeListSummary, TheProjectRowIsReadOnceWithoutHeavyColumnsOnlyForBuildingLists) {
    db::DbSession session(m_database.engine());
    {
        // This log ends with the block, so the second one starts empty.
        db::StatementLog log;
        dd::zbuduj_tekst_wykazow(
            session, Value(m_projekt),
            Dokumenty{dokument("wzde_punkt", "{}"), dokument("wzde_dzialka", "{}")},
            przedmiotowe());
        EXPECT_TRUE(log.statements().empty());
    }
    db::StatementLog log;
    // Two building lists whose metadata tells everything: the project row
    // once (although no building needs it), and nothing else.
    const auto pelny =
        dokument("wzde_budynek", R"({"identyfikator_budynku": "B.1", "dzialka_numer": "3",
                                                    "budynki_id": [1], "budynki_id_str": "B-1"})");
    EXPECT_EQ(dd::zbuduj_tekst_wykazow(session, Value(m_projekt), Dokumenty{pelny, pelny},
                                       przedmiotowe()),
              std::string(Z_ID) + "B.1 na działce 3\n" + Z_ID + "B.1 na działce 3");
    // Must stop the test on failure, because the checks below index the first statement.
    ASSERT_EQ(log.statements().size(), 1U);
    EXPECT_NE(log.statements()[0].find("projekty"), std::string::npos) << log.statements()[0];
    // The large building column must be left out of this first read, as lists that are complete in
    // their metadata never use it.
    EXPECT_EQ(log.statements()[0].find("gml_stan_nowy_buildings"), std::string::npos)
        << log.statements()[0];
}

} // namespace
