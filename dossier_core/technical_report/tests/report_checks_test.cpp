/*
 * Tests the rule that a technical report needs a comparison map when the goal of the work calls
 * for one. The goals pass through the job-kinds module to a yes or no, the documents are scanned
 * for a map, and the validation joins both answers and throws if a required map is absent. The
 * entry point does the same from a project id, and the statement log shows which columns it reads.
 * A last step writes a sentence about the absent map into a paragraph. Tests that replace the job
 * kinds in the shared registry must put them back.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"
#include "host/job_kinds/job_kinds.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace jk = kal::host::job_kinds;
using kal::Value;

/// `operat.job_kinds` replaced by one that gives a fixed profile key and
/// fixed normalised goals, and records what it was asked.
struct FakeJobKinds {
    // Returned as the profile for whatever goals are asked about.
    std::string key;
    // Maps a raw goal to its normalised form; a goal not listed here normalises to empty text.
    std::map<std::string, std::string> normalised;
    // One pair per call, holding both goals just as they arrived, so a test can tell an absent
    // goal from an empty one.
    std::vector<std::pair<Value, Value>> detected;
    std::vector<Value> normalise_calls;

    // The registered functions keep a pointer to this object. It must therefore not be moved after
    // the call, and the registry entry must be replaced before anyone uses it once the object is
    // gone. In return, changes to the fields after installing take effect at once.
    void install() {
        auto api = std::make_shared<jk::Api>();
        api->detect_work_profile = [this](const Value& cel, const Value& cel2) {
            detected.emplace_back(cel, cel2);
            return jk::WorkProfile{key};
        };
        api->normalize_goal = [this](const Value& goal) {
            normalise_calls.push_back(goal);
            const auto it = normalised.find(goal.as_str());
            return it == normalised.end() ? std::string() : it->second;
        };
        kal::plugin::Registry::instance().provide<jk::Api>(jk::MODULE_NAME, api);
    }
};

class ComparisonMap : public host_fixture::LoadedHosts {
protected:
    // The override replaces the base version, so the base teardown has to be called by hand;
    // without it the loaded hosts would not be released.
    void TearDown() override {
        jk::register_standin();
        LoadedHosts::TearDown();
    }
};

// The key matches when, after removing one leading "combined:", one of its parts between plus
// signs is exactly "mdcp". So "combined:podzial+mdcp" splits into podzial and mdcp and matches,
// while "combined:combined:mdcp" keeps a second prefix and does not. If the key does not decide,
// the normalised goal must equal one of three fixed texts, letter case included.
TEST_F(ComparisonMap, GoalNeedsTheMapByProfileKeyPartOrNormalisedGoal) {
    const struct {
        const char* key;
        const char* normalised; // of the goal "cel"
        bool expected;
    } cases[] = {
        {"mdcp", "", true},
        {"combined:podzial+mdcp", "", true},
        {"combined:mdcp", "", true},
        {"mdcp+podzial", "", true},
        {"combined:mdcp_extra+podzial", "", false},
        {"xmdcp", "", false},
        {"combined:combined:mdcp", "", false},
        {"inne", "mapa do cp", true},
        {"inne", "wznowienie i mapy do cp", true},
        {"inne", "mdcp", true},
        {"inne", "mdcp i podzial", false},
        {"inne", "MAPA DO CP", false},
        {"inne", "mapa do celow", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.normalised);
        // Each round installs a new object over the previous one, whose lifetime ended with its
        // round.
        FakeJobKinds fake{c.key, {{"cel", c.normalised}}, {}, {}};
        fake.install();
        const Value projekt = Value::map({{"zgl_cel", "cel"}, {"zgl_cel2", ""}});
        EXPECT_EQ(dd::sprawozdanie_cel_wymaga_mapy_porownania(projekt), c.expected);
        // Both values, unchanged, go to the profile; only the non-empty one
        // is normalised.
        ASSERT_EQ(fake.detected.size(), 1U);
        EXPECT_EQ(fake.detected[0].first, Value("cel"));
        EXPECT_EQ(fake.detected[0].second, Value(""));
        // In the rows that expect true with an empty normalised text only the key can have
        // decided, and then the normaliser must not be called. In the other rows it is called
        // once, for "cel", because the second goal is empty.
        const bool key_decided = c.expected && std::string(c.normalised).empty();
        EXPECT_EQ(fake.normalise_calls.size(), key_decided ? 0U : 1U);
    }
}

// Goals that the project does not have are handed on as absent values and not turned into empty
// text, while the normaliser, which reads its argument as text, must never see them.
TEST_F(ComparisonMap, AbsentGoalsReachTheProfileAsTheyAreAndNothingIsNormalised) {
    FakeJobKinds fake{"inne", {}, {}, {}};
    fake.install();
    EXPECT_FALSE(dd::sprawozdanie_cel_wymaga_mapy_porownania(Value::map()));
    ASSERT_EQ(fake.detected.size(), 1U);
    EXPECT_TRUE(fake.detected[0].first.is_none());
    EXPECT_TRUE(fake.detected[0].second.is_none());
    EXPECT_TRUE(fake.normalise_calls.empty());
    // The second goal alone is normalised when the first is empty.
    fake.normalised["MDCP"] = "mdcp";
    // The entry added after installing is found, since the registered function reads the map
    // through the object.
    EXPECT_TRUE(dd::sprawozdanie_cel_wymaga_mapy_porownania(
        Value::map({{"zgl_cel", ""}, {"zgl_cel2", "MDCP"}})));
    ASSERT_EQ(fake.normalise_calls.size(), 1U);
    EXPECT_EQ(fake.normalise_calls[0], Value("MDCP"));
}

// The type is compared without regard to letter case but is not trimmed, so a leading space
// defeats it. The category is compared as a number: 5 and 5.0 match, the text "5" does not. Either
// field is enough, which is why a map in category 2 and a sketch in category 5 both count.
TEST_F(ComparisonMap, ComparisonMapIsFoundByTypeInAnyCaseOrByCategoryFive) {
    const struct {
        const char* name;
        Value document;
        bool expected;
    } cases[] = {
        {"type", Value::map({{"typ_dokumentu", "mapa_porownania"}}), true},
        {"type in capitals",
         Value::map({{"typ_dokumentu", "MAPA_Porownania"}, {"kategoria_operatu", Value(2)}}), true},
        {"type with spaces", Value::map({{"typ_dokumentu", " mapa_porownania"}}), false},
        {"category 5", Value::map({{"typ_dokumentu", "szkic"}, {"kategoria_operatu", Value(5)}}),
         true},
        {"category 5.0", Value::map({{"kategoria_operatu", Value(5.0)}}), true},
        {"category text 5",
         Value::map({{"typ_dokumentu", "szkic"}, {"kategoria_operatu", Value("5")}}), false},
        {"category 4", Value::map({{"typ_dokumentu", "szkic"}, {"kategoria_operatu", Value(4)}}),
         false},
        {"absent fields", Value::map({{"typ_dokumentu", Value()}, {"kategoria_operatu", Value()}}),
         false},
        {"preview without category", Value::map({{"typ_dokumentu", "wzde_budynku"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands first in the list, so the scan has to pass a document that matches neither way.
        const Value other =
            Value::map({{"typ_dokumentu", "okladka"}, {"kategoria_operatu", Value(1)}});
        EXPECT_EQ(
            dd::sprawozdanie_ma_mape_porownania({dc::RecordRef(other), dc::RecordRef(c.document)}),
            c.expected);
    }
    // An empty list holds no map and is no error.
    EXPECT_FALSE(dd::sprawozdanie_ma_mape_porownania({}));
}

// The result tells whether a map is there, not whether the report may go on: false comes back both
// for a goal that needs no map and for a needed map that is waived by the flag. Only a needed map
// that is absent without the flag throws.
TEST_F(ComparisonMap, MissingMapStopsTheReportUnlessNoChangesWereFound) {
    const Value mdcp =
        Value::map({{"zgl_cel", "Mapa do celów projektowych"}, {"zgl_cel2", Value()}});
    const Value podzial = Value::map({{"zgl_cel", "podział działki"}});
    const Value mapa =
        Value::map({{"typ_dokumentu", "mapa_porownania"}, {"kategoria_operatu", Value(5)}});
    try {
        // The flag is left out here and given as false further down; both calls have to throw, so
        // the default is the strict one.
        dd::waliduj_mape_porownania_dla_sprawozdania(mdcp, {});
        ADD_FAILURE() << "no error";
    } catch (const kal::BrakMapyPorownaniaDlaMdcpError& error) {
        EXPECT_STREQ(
            error.what(),
            "Nie można wygenerować sprawozdania technicznego.\n\nCel pracy obejmuje mapę do celów "
            "projektowych, dlatego najpierw wygeneruj lub dodaj do OPERAT-u mapę porównania z "
            "terenem.");
    }
    // The error is an invalid-value error.
    EXPECT_THROW(dd::waliduj_mape_porownania_dla_sprawozdania(mdcp, {}, false), kal::ValueError);
    // With no changes found in the terrain the absence of the map is accepted, and the result is
    // still false.
    EXPECT_FALSE(dd::waliduj_mape_porownania_dla_sprawozdania(mdcp, {}, true));
    EXPECT_TRUE(dd::waliduj_mape_porownania_dla_sprawozdania(mdcp, {dc::RecordRef(mapa)}));
    // This project lacks the second goal altogether, which counts the same as an absent value.
    EXPECT_FALSE(dd::waliduj_mape_porownania_dla_sprawozdania(podzial, {}));
}

// The goals are evaluated even when the documents already answer the question. A job-kinds module
// that cannot be used therefore shows up in every validation and not only in projects without a
// map.
TEST_F(ComparisonMap, JobKindsIsAskedEvenWhenTheMapExistsAndItsAbsenceFailsOnlyThatCall) {
    FakeJobKinds fake{"inne", {}, {}, {}};
    fake.install();
    const Value projekt = Value::map({{"zgl_cel", "x"}});
    const Value mapa = Value::map({{"typ_dokumentu", "mapa_porownania"}});
    EXPECT_TRUE(dd::waliduj_mape_porownania_dla_sprawozdania(projekt, {dc::RecordRef(mapa)}));
    EXPECT_EQ(fake.detected.size(), 1U);

    // From here on the lookup finds no module, and the error has to name it so that the reader
    // knows what is lacking.
    kal::plugin::Registry::instance().remove(jk::MODULE_NAME);
    try {
        dd::waliduj_mape_porownania_dla_sprawozdania(projekt, {dc::RecordRef(mapa)});
        ADD_FAILURE() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_NE(std::string(error.what()).find("operat.job_kinds"), std::string::npos)
            << error.what();
    }
    // A module lacking one of the names fails the same way.
    auto partial = std::make_shared<jk::Api>();
    // An empty function in a registered module has to be reported as an import error before it is
    // called.
    partial->normalize_goal = nullptr;
    kal::plugin::Registry::instance().provide<jk::Api>(jk::MODULE_NAME, partial);
    EXPECT_THROW(dd::sprawozdanie_cel_wymaga_mapy_porownania(projekt), kal::ImportError);
    // The documents' answer does not need the module; once it is back the
    // next call works with the module still loaded.
    EXPECT_TRUE(dd::sprawozdanie_ma_mape_porownania({dc::RecordRef(mapa)}));
    // The module is looked up again on each call, so registering it is enough to recover.
    jk::register_standin();
    EXPECT_TRUE(dd::waliduj_mape_porownania_dla_sprawozdania(projekt, {dc::RecordRef(mapa)}));
}

/// Adds an OperatDokument of the project.
std::int64_t add_document(const std::shared_ptr<db::Engine>& engine, std::int64_t projekt_id,
                          const Value& fields) {
    // Uses a session of its own and commits, so the row is visible to the entry point, which gets
    // only a project id.
    db::DbSession session(engine);
    auto dokument = std::make_shared<db::OperatDokument>();
    dokument->set("projekt_id", Value(projekt_id));
    // Copies just the fields given; the others stay unset, as in the document below that has a
    // type but no category.
    for (const std::string& field : fields.keys()) {
        dokument->set(field, fields[field]);
    }
    session.add(dokument);
    session.commit();
    return *dokument->id();
}

// The entry point should cost two statements, one for the project and one for its documents. The
// large columns must appear in neither, because this check runs before the report and needs just
// the goals, the types and the categories.
TEST(ComparisonMapEntry, ReadsTheProjectLightAndOnlyTwoDocumentColumns) {
    project_fixture::SeededDatabase database;
    const std::int64_t id =
        database.add_project(Value::map({{"zgl_cel", "Mapa do celów projektowych"},
                                         {"gml_cache_json", "[]"},
                                         {"numer_zgloszenia", "GK.1"}}));
    const std::int64_t other =
        database.add_project(Value::map({{"zgl_cel", "Mapa do celów projektowych"}}));
    add_document(database.engine(), id,
                 Value::map({{"typ_dokumentu", "okladka"}, {"kategoria_operatu", Value(1)}}));
    // A comparison map of another project does not count.
    add_document(
        database.engine(), other,
        Value::map({{"typ_dokumentu", "mapa_porownania"}, {"kategoria_operatu", Value(5)}}));
    {
        // Started after the seeding so that the inserts are not counted, and closed with the block
        // before more documents are added.
        db::StatementLog log;
        EXPECT_THROW(dc::waliduj_mape_porownania_przed_sprawozdaniem(Value(id)),
                     kal::BrakMapyPorownaniaDlaMdcpError);
        ASSERT_EQ(log.statements().size(), 2U);
        const std::string& projekt_sql = log.statements()[0];
        EXPECT_NE(projekt_sql.find("\"projekty\""), std::string::npos) << projekt_sql;
        EXPECT_EQ(projekt_sql.find("gml_cache_json"), std::string::npos) << projekt_sql;
        // Both goals have to come with the first read; otherwise the second would be fetched by a
        // statement of its own.
        EXPECT_NE(projekt_sql.find("zgl_cel2"), std::string::npos) << projekt_sql;
        const std::string& documents_sql = log.statements()[1];
        EXPECT_NE(documents_sql.find("\"operat_dokumenty\""), std::string::npos) << documents_sql;
        EXPECT_NE(documents_sql.find("kategoria_operatu"), std::string::npos) << documents_sql;
        EXPECT_EQ(documents_sql.find("nazwa"), std::string::npos) << documents_sql;
        EXPECT_EQ(documents_sql.find("metadane_json"), std::string::npos) << documents_sql;
        EXPECT_EQ(documents_sql.find("dokument_docx"), std::string::npos) << documents_sql;
    }
    // The type "inny" does not match, so this document satisfies the rule through category 5
    // alone.
    add_document(database.engine(), id,
                 Value::map({{"typ_dokumentu", "inny"}, {"kategoria_operatu", Value(5)}}));
    EXPECT_TRUE(dc::waliduj_mape_porownania_przed_sprawozdaniem(Value(id)));
    // The other project passes because of its own map, the one that did not help the first
    // project.
    EXPECT_TRUE(dc::waliduj_mape_porownania_przed_sprawozdaniem(Value(other)));
}

// The existing project shows that a goal without the map passes with no documents at all. The
// unknown id then has to fail after one statement, since reading documents for a project that is
// not there would be wasted.
TEST(ComparisonMapEntry, MissingProjectIsReportedBeforeTheDocumentsAreRead) {
    project_fixture::SeededDatabase database;
    const std::int64_t id = database.add_project(Value::map({{"zgl_cel", "podział"}}));
    EXPECT_FALSE(dc::waliduj_mape_porownania_przed_sprawozdaniem(Value(id)));
    db::StatementLog log;
    try {
        // The database holds a single project, so this id matches no row.
        dc::waliduj_mape_porownania_przed_sprawozdaniem(Value(id + 41));
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie znaleziono projektu o ID " + std::to_string(id + 41));
    }
    ASSERT_EQ(log.statements().size(), 1U);
    EXPECT_EQ(log.statements()[0].find("operat_dokumenty"), std::string::npos);
}

/// The local names of a run's children and the size of its 8 pt property.
std::string run_shape(const kal::xml::Element& r) {
    // Each child name is followed by a space, so every shape ends in one. Run properties list
    // their own children as name=value, with nothing after the sign when the value is absent: bold
    // text gives "rPr(b=) t ". Sizes are stored in half points, so "sz=16" means 8 points.
    std::string out;
    for (const auto& child : r.element_children()) {
        out += child.local_name();
        if (child.local_name() == "rPr") {
            out += "(";
            for (const auto& property : child.element_children()) {
                out += property.local_name() + "=" +
                       property.get("{" + std::string(kal::dossier_core::docx::W_NS) + "}val")
                           .value_or("");
            }
            out += ")";
        }
        out += " ";
    }
    return out;
}

// A paragraph that already has text gets a run with two breaks before the sentence; an empty or
// blank one gets the sentence run alone. The flag chooses between the two sentences.
TEST(ComparisonMapSentence, SentenceRunsFollowTheTextWithTwoBreaksAllAtEightPoints) {
    // The number of kept runs tells where the new ones start. The blank case keeps its run of two
    // spaces although it is treated as empty, so its sentence run is at index 1.
    const struct {
        const char* name;
        const char* paragraph;
        bool bez_zmian;
        std::vector<std::string> runs; // shapes after the original runs
        std::size_t kept_runs;
    } cases[] = {
        {"empty", "<w:p/>", false, {"rPr(sz=16) t "}, 0},
        {"blank",
         "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r></w:p>",
         false,
         {"rPr(sz=16) t "},
         1},
        {"with text",
         "<w:p><w:pPr><w:jc "
         "w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Opis</w:t></w:r></w:p>",
         true,
         {"rPr(sz=16) br br ", "rPr(sz=16) t "},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = docx_fixture::open(c.paragraph);
        const auto paragraph = doc.paragraphs().at(0);
        // Taken before the call, to show later that the old text still stands at the front.
        const std::string before = paragraph.text();
        dd::dodaj_informacje_o_braku_mapy_porownania(paragraph, c.bez_zmian);
        const auto runs = paragraph.runs();
        ASSERT_EQ(runs.size(), c.kept_runs + c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(run_shape(runs[c.kept_runs + i].element()), c.runs[i]);
        }
        EXPECT_EQ(runs.back().text(), c.bez_zmian ? dd::SPRAWOZDANIE_MDCP_BEZ_ZMIAN_TEKST
                                                  : dd::SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST);
        EXPECT_EQ(paragraph.text().substr(0, before.size()), before);
        // Left alignment, the paragraph properties first.
        const auto children = docx_fixture::child_names(paragraph.element());
        ASSERT_FALSE(children.empty());
        // The format requires the paragraph properties to be the first child, and for the empty
        // paragraph they have to be created there.
        EXPECT_EQ(children.front(), "pPr");
        const auto jc = kal::dossier_core::docx::w_child(
            *kal::dossier_core::docx::w_child(paragraph.element(), "pPr"), "jc");
        ASSERT_TRUE(jc);
        // In the third case this replaces an existing centre alignment instead of adding a second
        // one.
        EXPECT_EQ(jc->get(kal::dossier_core::docx::qn("w:val")),
                  std::optional<std::string>("left"));
        // Earlier formatting untouched.
        if (c.kept_runs == 1 && std::string(c.name) == "with text") {
            // The old bold run must not receive the 8-point size given to the new runs.
            EXPECT_EQ(run_shape(runs[0].element()), "rPr(b=) t ");
        }
    }
}

} // namespace

namespace {

// The third document would also match, through category 5, so reading it would not change the
// answer. Only the statement log can show that the scan went too far.
TEST(ComparisonMapEntry, ScanStopsAtTheFirstComparisonMap) {
    project_fixture::SeededDatabase database;
    const std::int64_t id = database.add_project(Value::map({{"zgl_cel", "podział"}}));
    add_document(database.engine(), id,
                 Value::map({{"typ_dokumentu", "okladka"}, {"kategoria_operatu", Value(1)}}));
    add_document(database.engine(), id, Value::map({{"typ_dokumentu", "mapa_porownania"}}));
    add_document(database.engine(), id,
                 Value::map({{"typ_dokumentu", "szkic"}, {"kategoria_operatu", Value(5)}}));
    // Has to stay open during the scan, because the fields left out of the query are loaded
    // through it on first access.
    db::DbSession session(database.engine());
    // Rows whose two fields are read only when asked for.
    const auto rows = session.query<db::OperatDokument>()
                          .filter_by({{"projekt_id", Value(id)}})
                          .order_by(db::asc(db::col("id")))
                          .options(db::load_only({"nazwa"}))
                          .all();
    ASSERT_EQ(rows.size(), 3U);
    const std::vector<dc::RecordRef> dokumenty{*rows[0], *rows[1], *rows[2]};
    // Started after the rows are loaded, so it holds only the reads of single columns that the
    // scan causes.
    db::StatementLog log;
    EXPECT_TRUE(dd::sprawozdanie_ma_mape_porownania(dokumenty));
    // The first document's type and category, the second's type; nothing of the third.
    const std::vector<std::string> expected{
        R"(SELECT "typ_dokumentu" FROM "operat_dokumenty" WHERE "id" = ?)",
        R"(SELECT "kategoria_operatu" FROM "operat_dokumenty" WHERE "id" = ?)",
        R"(SELECT "typ_dokumentu" FROM "operat_dokumenty" WHERE "id" = ?)"};
    // The comparison covers number and order. The type is read before the category, and for the
    // second document the category is not read at all, since its type has already matched.
    EXPECT_EQ(log.statements(), expected);
}

} // namespace
