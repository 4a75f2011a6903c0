/*
 * Exercises the database reads behind the report: a project without its heavy columns, its parcels
 * and documents, and single buildings or parcels looked up within a project. The tests seed a
 * SeededDatabase, add further rows through its engine, and then read with a session from
 * otworz_sesje_bazy. That call is given no engine, so the assertions hold only if it reaches the
 * same database as the fixture. Rows of a second project serve as decoys that a read must leave
 * out.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;

// Sets just the fields present in the map, so a test can tell a column given as null from one not
// given. The id is dereferenced without a check and must therefore be read after the commit that
// stores the row.
template <class T>
std::int64_t add_row(const std::shared_ptr<db::Engine>& engine, const Value& fields) {
    db::DbSession session(engine);
    auto row = std::make_shared<T>();
    for (const std::string& field : fields.keys()) {
        row->set(field, fields[field]);
    }
    session.add(row);
    session.commit();
    return *row->id();
}

// Keeps the order of the rows, which lets callers check sorting as well as content. The column
// must hold text, since as_str is called on whatever get_or gives.
std::vector<std::string> column(const std::vector<std::shared_ptr<db::Dzialka>>& rows,
                                const char* name) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row->get_or(name).as_str());
    }
    return out;
}

TEST(ReportDatabase, ProjectIsReadWithoutHeavyColumnsWhichStillReadOnDemand) {
    project_fixture::SeededDatabase database;
    const std::int64_t id = database.add_project(Value::map(
        {{"numer_zgloszenia", "GK.7"}, {"gml_stan_nowy_buildings", "[{\"id\": \"B1\"}]"}}));
    const auto session = dc::otworz_sesje_bazy();
    {
        // The log starts after seeding and after the session is opened, so it counts what the
        // project read itself sends.
        db::StatementLog log;
        const auto projekt = dc::projekt_bez_ciezkich_kolumn(*session, Value(id));
        ASSERT_TRUE(projekt);
        // Must come before the heavy column is read below, because that read may send a statement
        // of its own. It is an ASSERT since the next line indexes the first statement.
        ASSERT_EQ(log.statements().size(), 1U);
        EXPECT_EQ(log.statements()[0].find("gml_stan_nowy_buildings"), std::string::npos)
            << log.statements()[0];
        EXPECT_EQ(projekt->get_or("numer_zgloszenia"), Value("GK.7"));
        EXPECT_EQ(projekt->get_or("gml_stan_nowy_buildings"), Value("[{\"id\": \"B1\"}]"));
    }
    // The test adds one project, so id + 1 names no row: this variant answers null, while the
    // wymagany one below throws.
    EXPECT_EQ(dc::projekt_bez_ciezkich_kolumn(*session, Value(id + 1)), nullptr);
    try {
        dc::wymagany_projekt_bez_ciezkich_kolumn(*session, Value(id + 1));
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie znaleziono projektu o ID " + std::to_string(id + 1));
    }
}

TEST(ReportDatabase, SubjectParcelsAndDocumentsComeInIdOrderOfTheirProjectOnly) {
    project_fixture::SeededDatabase database;
    // Parcels 12 and 7 are flagged, 3 is flagged false and 1 has no flag, which counts as not
    // flagged. The expected 12, 7 is insertion order; a numeric sort would give 7, 12.
    const std::int64_t id = database.add_project(Value::map(
        {{"dzialki", Value::list({Value::map({{"numer_dzialki", "12"}, {"czy_przedmiotowa", true}}),
                                  Value::map({{"numer_dzialki", "3"}, {"czy_przedmiotowa", false}}),
                                  Value::map({{"numer_dzialki", "7"}, {"czy_przedmiotowa", true}}),
                                  Value::map({{"numer_dzialki", "1"}})})}}));
    const std::int64_t other = database.add_project(Value::map(
        {{"dzialki",
          Value::list({Value::map({{"numer_dzialki", "99"}, {"czy_przedmiotowa", true}})})}}));
    add_row<db::OperatDokument>(database.engine(), Value::map({{"projekt_id", Value(id)},
                                                               {"nazwa", "B"},
                                                               {"typ_dokumentu", "szkic"},
                                                               {"kategoria_operatu", Value(3)}}));
    // Stored between the two documents of the first project, so a read that ignored the project
    // would return B, X, A.
    add_row<db::OperatDokument>(database.engine(),
                                Value::map({{"projekt_id", Value(other)}, {"nazwa", "X"}}));
    // The type is an explicit null and the category is left out. Being stored last, A must follow
    // B, which a sort by name would reverse.
    add_row<db::OperatDokument>(
        database.engine(),
        Value::map({{"projekt_id", Value(id)}, {"nazwa", "A"}, {"typ_dokumentu", Value()}}));
    const auto session = dc::otworz_sesje_bazy();
    EXPECT_EQ(column(dc::dzialki_przedmiotowe_projektu(*session, Value(id)), "numer_dzialki"),
              (std::vector<std::string>{"12", "7"}));
    std::vector<std::string> names;
    for (const auto& dokument : dc::dokumenty_projektu(*session, Value(id))) {
        names.push_back(dokument->get_or("nazwa").as_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
    const auto pairs = dc::typy_i_kategorie_dokumentow(*session, Value(id));
    ASSERT_EQ(pairs.size(), 2U);
    // Compares vectors, so the order of the keys counts too.
    EXPECT_EQ(pairs[0].keys(), (std::vector<std::string>{"typ_dokumentu", "kategoria_operatu"}));
    EXPECT_TRUE(pairs[0]["kategoria_operatu"].is_int());
    // A document without a type still yields its pair instead of being dropped.
    EXPECT_EQ(pairs[1]["typ_dokumentu"], Value());
}

TEST(ReportDatabase, BuildingOrParcelOfAnotherProjectIsNotReadByItsId) {
    project_fixture::SeededDatabase database;
    const std::int64_t id = database.add_project(
        Value::map({{"dzialki", Value::list({Value::map({{"numer_dzialki", "5"}})})}}));
    const std::int64_t other = database.add_project(
        Value::map({{"dzialki", Value::list({Value::map({{"numer_dzialki", "6"}})})}}));
    const std::int64_t own = add_row<db::Budynek>(
        database.engine(),
        Value::map({{"projekt_id", Value(id)}, {"identyfikator_budynku", "B.1"}}));
    const std::int64_t foreign = add_row<db::Budynek>(
        database.engine(),
        Value::map({{"projekt_id", Value(other)}, {"identyfikator_budynku", "B.2"}}));
    const auto session = dc::otworz_sesje_bazy();
    // Stops the test on null, because the same lookup is dereferenced in the next statement.
    ASSERT_TRUE(dc::budynek_projektu(*session, Value(own), Value(id)));
    EXPECT_EQ(
        dc::budynek_projektu(*session, Value(own), Value(id))->get_or("identyfikator_budynku"),
        Value("B.1"));
    EXPECT_EQ(dc::budynek_projektu(*session, Value(foreign), Value(id)), nullptr);
    // Projects were added in turn, so by id the first parcel is number 5 of the first project and
    // the second is number 6 of the other.
    const auto parcels = session->query<db::Dzialka>().order_by(db::asc(db::col("id"))).all();
    ASSERT_EQ(parcels.size(), 2U);
    EXPECT_TRUE(dc::dzialka_projektu(*session, Value(*parcels[0]->id()), Value(id)));
    EXPECT_EQ(dc::dzialka_projektu(*session, Value(*parcels[1]->id()), Value(id)), nullptr);
    // Shows that the null above came from the project mismatch and not from a missing row.
    EXPECT_TRUE(dc::dzialka_projektu(*session, Value(*parcels[1]->id()), Value(other)));
}

} // namespace
