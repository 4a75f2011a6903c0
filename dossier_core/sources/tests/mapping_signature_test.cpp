/*
 * Checks the signature that ties a stored point mapping to its inputs, and the freshness answer
 * built on it. Each test starts from a project record held in memory and one small GML file in a
 * directory of its own. The signature tests sign that project, change an input such as a column,
 * the parcel ids or the file's time or path, and compare. The freshness tests store a record
 * signed at that moment, then alter the project or the record and ask again, so the order of
 * signing and altering carries the meaning.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/sources/mapping_signature.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace fs = std::filesystem;
using kal::Value;

class mapping_signature : public ::testing::Test {
protected:
    // The directory carries the name of the running test, so tests run side by side do not share
    // files. It is emptied first, because a run that broke off may not have reached TearDown.
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = (tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path()) /
                (std::string("mapping_signature_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        write("nowy.gml", "<gml>nowy</gml>");
        // The null mapowanie_dzialek_json and the absent gml_przed_podzialem_data are two kinds of
        // missing text. With no list before division and with this purpose the project is not in
        // division mode, which is why the default tryb of false gives fresh records.
        m_projekt = Value::map({{"zgl_cel", Value("Mapa do celow projektowych")},
                                {"gml_stan_nowy_path", Value((m_dir / "nowy.gml").string())},
                                {"gml_stan_nowy_data", Value(R"([{"nr": "1", "_points": []}])")},
                                {"txt_wspolrzedne_json", Value("[]")},
                                {"mapowanie_dzialek_json", Value()}});
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void write(const char* name, const std::string& content) const {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }

    std::string signature(const Value& ids, const char* zrodlo = "gml", bool tryb = false) const {
        return dc::detail::mapowanie_punktow_signature(dc::RecordRef(m_projekt), ids, Value(zrodlo),
                                                       Value(tryb));
    }

    /// A record as a mapping run stores it, signed now.
    Value stored(const Value& ids, const char* zrodlo = "gml", bool tryb = false) const {
        return Value::map({{"wersja_mapowania", Value(2)},
                           {"lista_id_dzialek", ids},
                           {"zrodlo_danych", Value(zrodlo)},
                           {"tryb_podzialu", Value(tryb)},
                           {"source_signature", Value(signature(ids, zrodlo, tryb))}});
    }

    bool fresh(const Value& record) const {
        return dc::czy_mapowanie_punktow_aktualne(dc::RecordRef(m_projekt), record);
    }

    fs::path m_dir;
    Value m_projekt;
};

TEST_F(mapping_signature, parcel_ids_in_any_order_or_as_integer_texts_sign_alike) {
    const std::string base = signature(kal::json::parse("[3, 12, 7]"));
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(signature(kal::json::parse(R"([12, "7", 3])")), base);
    // Numbers are cut to whole ones, not rounded: 7.9 signs as 7 and 12.2 as 12.
    EXPECT_EQ(signature(kal::json::parse("[7.9, 3, 12.2]")), base);
    EXPECT_NE(signature(kal::json::parse("[3, 12]")), base);
    // Repeats are kept: a second 7 makes another list.
    EXPECT_NE(signature(kal::json::parse("[3, 12, 7, 7]")), base);
    const Value payload = dc::detail::mapowanie_punktow_payload(
        dc::RecordRef(m_projekt), kal::json::parse(R"([12, "7", 3.0])"), Value("gml"),
        Value(false));
    EXPECT_EQ(kal::json::dumps(payload["lista_id_dzialek"]), "[3, 7, 12]");
    // A text must itself be a whole number. "7" passes above, while "7.0" is refused although the
    // number 3.0 is taken as 3.
    for (const char* bad : {R"(["7.0"])", R"(["siedem"])", "[null]", "[[1]]", R"([""])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(signature(kal::json::parse(bad)), kal::ValueError);
    }
}

TEST_F(mapping_signature, every_source_text_and_the_source_file_enter_the_signature) {
    const Value ids = kal::json::parse("[1]");
    const std::string base = signature(ids);
    for (const char* column : {"gml_stan_nowy_data", "gml_przed_podzialem_data",
                               "txt_wspolrzedne_json", "mapowanie_dzialek_json"}) {
        SCOPED_TRACE(column);
        // For gml_przed_podzialem_data this is null, as the project has no such column. Putting
        // null back gives the base signature again, so null and missing sign alike.
        const Value kept = m_projekt.get_or(column);
        m_projekt.set(column, Value(kal::py::text_or_empty(kept) + "x"));
        EXPECT_NE(signature(ids), base);
        m_projekt.set(column, kept);
        EXPECT_EQ(signature(ids), base);
    }
    // A new modification time with the same content.
    const fs::path file = m_dir / "nowy.gml";
    // The time is moved by five seconds instead of rewriting the file, so the result does not hang
    // on how fine the file system's clock is.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    const std::string touched = signature(ids);
    EXPECT_NE(touched, base);
    // The same content and time at another place.
    const auto time = fs::last_write_time(file);
    fs::copy_file(file, m_dir / "inny.gml");
    // The copy may have a time of its own; setting it back leaves the path as the one difference.
    fs::last_write_time(m_dir / "inny.gml", time);
    m_projekt.set("gml_stan_nowy_path", Value((m_dir / "inny.gml").string()));
    EXPECT_NE(signature(ids), touched);
    // "GML" and "gml" both mean the GML source, yet sign differently.
    EXPECT_NE(signature(ids, "GML"), signature(ids, "gml"));
}

TEST_F(mapping_signature, a_project_without_source_files_still_signs) {
    m_projekt = Value::map();
    const Value payload = dc::detail::mapowanie_punktow_payload(
        dc::RecordRef(m_projekt), Value::list(), Value(), Value(false));
    // The text fixes the canonical form byte for byte: sorted keys, no spaces, missing texts and a
    // null source as "", and a file that is not there as zeros with "exists" false. Another form
    // would give other signatures and so turn stored mappings stale.
    EXPECT_EQ(
        dc::detail::kanoniczny_json(payload),
        R"({"gml_przed_podzialem_data":"","gml_przed_podzialem_source":{"exists":false,"mtime_ns":0,)"
        R"("path":"","sha256":"","size":0},"gml_stan_nowy_data":"","gml_stan_nowy_source":)"
        R"({"exists":false,"mtime_ns":0,"path":"","sha256":"","size":0},"lista_id_dzialek":[],)"
        R"("mapowanie_dzialek_json":"","tryb_podzialu":false,"txt_wspolrzedne_json":"",)"
        R"("wersja_mapowania":2,"zrodlo_danych":""})");
}

TEST_F(mapping_signature, a_stored_mapping_is_fresh_until_its_sources_change) {
    const Value ids = kal::json::parse("[4, 2]");
    const Value record = stored(ids);
    EXPECT_TRUE(fresh(record));
    // The same content written again: a new time makes it stale.
    write("nowy.gml", "<gml>nowy</gml>");
    fs::last_write_time(m_dir / "nowy.gml",
                        fs::last_write_time(m_dir / "nowy.gml") + std::chrono::seconds(3));
    EXPECT_FALSE(fresh(record));
    EXPECT_TRUE(fresh(stored(ids)));
}

TEST_F(mapping_signature, stale_or_foreign_records_answer_false_without_raising) {
    const Value ids = kal::json::parse("[1]");
    EXPECT_FALSE(fresh(Value()));
    EXPECT_FALSE(fresh(Value::list()));
    EXPECT_FALSE(fresh(Value("{}")));
    Value record = stored(ids);
    record.set("wersja_mapowania", Value(1));
    EXPECT_FALSE(fresh(record));
    // Versions compare as numbers, so 2.0 counts as 2.
    record.set("wersja_mapowania", Value(2.0));
    EXPECT_TRUE(fresh(record));
    record.erase("wersja_mapowania");
    EXPECT_FALSE(fresh(record));
    record = stored(ids);
    record.erase("source_signature");
    EXPECT_FALSE(fresh(record));
    record.set("source_signature", Value(""));
    EXPECT_FALSE(fresh(record));
    // A mapping of the field list stored in division mode is stale.
    EXPECT_FALSE(fresh(stored(ids, "txt", true)));
    EXPECT_TRUE(fresh(stored(ids, "txt", false)));
    // Missing parameters read as "gml", no division and no parcels.
    record = stored(Value::list());
    // The record was signed with an empty list, "gml" and false, so the defaults used for the
    // erased entries give the same signature.
    record.erase("zrodlo_danych");
    record.erase("tryb_podzialu");
    record.erase("lista_id_dzialek");
    EXPECT_TRUE(fresh(record));
    // A stored parcel id that is no whole number raises.
    record = stored(ids);
    record.set("lista_id_dzialek", kal::json::parse(R"(["1.5"])"));
    EXPECT_THROW(fresh(record), kal::ValueError);
}

TEST_F(mapping_signature,
       a_mapping_made_without_division_is_stale_once_a_gml_before_division_is_loaded) {
    const Value ids = kal::json::parse("[1]");
    const Value record = stored(ids);
    ASSERT_TRUE(fresh(record));
    m_projekt.set("gml_przed_podzialem_data", Value("[]"));
    EXPECT_FALSE(fresh(record));
    // A mapping made now in the mode in effect is fresh.
    EXPECT_TRUE(fresh(stored(ids, "gml", true)));
    // Signed a moment ago, so its signature matches; the mode alone makes it stale.
    EXPECT_FALSE(fresh(stored(ids, "gml", false)));
    // The division purpose of the work alone gives division mode too.
    m_projekt.erase("gml_przed_podzialem_data");
    // With the column erased the old signature fits again, and zgl_cel2 is not part of the
    // payload. The record is stale because the mode in effect no longer matches its stored false.
    m_projekt.set("zgl_cel2", Value("PODZIAŁU NIERUCHOMOŚCI"));
    EXPECT_FALSE(fresh(record));
}

} // namespace
