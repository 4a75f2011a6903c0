/*
 * Covers the state shared by the steps of an export: counters, identifiers, caches and warning
 * lists, which the tests reach by reference and change directly. Different calls treat that state
 * differently: a reset clears a chosen part, a snapshot puts earlier values back, and a pop hands
 * a list over and empties it. A guard object marks a run in progress and refuses a second one.
 * Loading binds the host modules once from the plugin registry, so a test that wants a failed load
 * must first undo the load done by the fixture.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;

// The fixture has the same name as the accessor swd::export_state(). Inside a test the bare name
// means this class, so the accessor has to be written with its namespace.
class export_state : public SchemaWriterTest {};

} // namespace

TEST_F(export_state, identifier_patterns_match_as_the_registers_write_them) {
    struct Case {
        const kal::re::Regex& re;
        const char* text;
        bool matches;
    };
    // The identifier patterns accept letters beyond the hexadecimal ones, but they are strict
    // about length: 32 characters match while 31 and 33 do not. Since search() looks anywhere in a
    // text, the refusal of the longer ones shows that these patterns cover the whole text. A
    // parcel number needs a non-empty third part, and the obreb pattern refuses that part.
    const Case cases[] = {
        {swd::UUID_DASHED_RE(), "ZZZZZZZZ-abcd-EFGH-1234-qwertyuiopas", true},
        {swd::UUID_DASHED_RE(), "{12345678-1234-1234-1234-123456789012}", false},
        {swd::UUID_DASHED_RE(), "1234567-1234-1234-1234-123456789012", false},
        {swd::UUID_HEX32_RE(), "0123456789abcdefghijKLMNOPQRSTUV", true},
        {swd::UUID_HEX32_RE(), "0123456789abcdefghijKLMNOPQRSTU", false},
        {swd::UUID_HEX32_RE(), "0123456789abcdefghijKLMNOPQRSTUVW", false},
        {swd::XML_ID_RE(), "_a.b-c", true},
        {swd::XML_ID_RE(), "1abc", false},
        {swd::XML_ID_RE(), "a:b", false},
        {swd::XML_ID_RE(), "a b", false},
        {swd::EGIB_OBREB_RE(), "146501_1.0001", true},
        {swd::EGIB_OBREB_RE(), "146501_1.0001.12/3", false},
        {swd::EGIB_ID_DZIALKI_RE(), "146501_1.0001.12/3", true},
        {swd::EGIB_ID_DZIALKI_RE(), "146501_1.0001.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.re.search(c.text).has_value(), c.matches);
    }
    // This pattern may start inside a text. The run after the dash has 40 characters, and the
    // group takes the first 32 of them, ending in "AB".
    const auto found =
        swd::UUID_HEX32_SEARCH_RE().search("-0123456789abcdefghij0123456789ABCDEFGHIJ");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->group(1), std::string("0123456789abcdefghij0123456789AB"));
    EXPECT_EQ(swd::EGIB_CONTOUR_GEOMETRY_TYPES(), swd::EGIB_CONTOUR_LABEL_TYPES());
    EXPECT_EQ(swd::CODES_WITH_LABEL().size(), 39u);
    // The marker for a missing source must differ from null and from an empty list, so that it
    // cannot be confused with a source that held no value.
    EXPECT_FALSE(swd::NO_SOURCE_KLASOUZYTKI() == kal::Value());
    EXPECT_FALSE(swd::NO_SOURCE_KLASOUZYTKI() == kal::Value::list());
    EXPECT_TRUE(swd::NO_SOURCE_KLASOUZYTKI() == swd::NO_SOURCE_KLASOUZYTKI());
}

TEST_F(export_state, geometry_identifiers_skip_every_used_identifier) {
    auto obj = make("OT_Budowle");
    obj->lokalny_id = "Łódź1234567890";
    // The name takes the first eight characters of lokalnyId, counted as characters and not as
    // bytes. The four letters of "Łódź" take seven bytes in UTF-8, so a cut at eight bytes would
    // leave "Łódź1".
    EXPECT_EQ(swd::next_geom_id(*obj), "geom_Łódź1234_1");
    swd::export_state().export_used_gml_ids.insert("geom_Łódź1234_2");
    // The counter moves to 2, finds that name taken and goes on to 3. The number skipped is not
    // used again.
    EXPECT_EQ(swd::next_geom_id(*obj), "geom_Łódź1234_3");
    obj->lokalny_id.clear();
    // With an empty lokalnyId the counter stands in for the text as well, which gives the 4 twice.
    EXPECT_EQ(swd::next_geom_id(*obj), "geom_4_4");
    EXPECT_EQ(swd::export_state().geom_counter, 4);
    EXPECT_EQ(swd::export_state().export_used_gml_ids.count("geom_4_4"), 1u);

    auto& used = swd::export_state().export_used_gml_ids;
    // A free name is returned as it is. A taken one gets a suffix that starts at 2 and rises until
    // the result is free, so with P and P_2 in use the answer is P_3.
    used.insert("P");
    used.insert("P_2");
    EXPECT_EQ(swd::make_unique_gml_id("P"), "P_3");
    EXPECT_EQ(swd::make_unique_gml_id("Q"), "Q");
    EXPECT_EQ(swd::make_unique_gml_id(""), "");
    EXPECT_EQ(used.count("P_3"), 0u); // the caller records it
}

TEST_F(export_state, the_reset_matrix_of_the_export_entry_points) {
    auto& state = swd::export_state();
    // Sets the fields to values they do not have after a reset, so that a field left out of a
    // reset, or cleared by mistake, shows up in the checks.
    const auto fill = [&] {
        state.geom_counter = 5;
        state.pg_counter = 7;
        state.export_gml_id_by_local_id.set("a", "b");
        state.export_used_gml_ids.insert("x");
        state.export_source_defects.push_back("defect");
        state.export_program_xsd_warnings.push_back("warning");
        state.export_source_verbatim_ids.insert("v");
        state.export_gesut_legacy_relations = true;
        state.export_contour_topology_cache.set("K", std::make_shared<swd::ContourTopologyEntry>());
        state.teryt_obreb_rows = std::vector<kal::Value>{kal::Value("row")};
    };
    fill();
    const auto* used_before = &state.export_used_gml_ids;
    // This reset clears the geometry counter, the identifier tables and the contour cache. The pg
    // counter, both warning lists and the verbatim identifiers outlive it, as the checks below
    // show.
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    EXPECT_EQ(state.geom_counter, 0);
    EXPECT_EQ(state.pg_counter, 7);
    EXPECT_TRUE(state.export_gml_id_by_local_id.empty());
    EXPECT_TRUE(state.export_used_gml_ids.empty());
    // The set is emptied in place, so a pointer taken before the reset still leads to the set in
    // use.
    EXPECT_EQ(&state.export_used_gml_ids, used_before);
    EXPECT_TRUE(state.export_contour_topology_cache.empty());
    EXPECT_EQ(state.export_source_defects.size(), 1u);
    EXPECT_EQ(state.export_program_xsd_warnings.size(), 1u);
    EXPECT_EQ(state.export_source_verbatim_ids.size(), 1u);
    EXPECT_TRUE(state.export_gesut_legacy_relations);
    // The second argument concerns the flag for legacy relations. The call without it left the
    // flag true; passing false clears it.
    swd::reset_export_state(swd::ExportReset::schema_writer_export, false);
    EXPECT_FALSE(state.export_gesut_legacy_relations);

    fill();
    // The versioned reset goes further and also clears the pg counter and both warning lists. The
    // TERYT rows and the verbatim identifiers stay. Their count is still 1 after the second fill
    // because inserting "v" again into a set adds nothing.
    swd::reset_export_state(swd::ExportReset::versioned_file, true);
    EXPECT_EQ(state.pg_counter, 0);
    EXPECT_TRUE(state.export_source_defects.empty());
    EXPECT_TRUE(state.export_program_xsd_warnings.empty());
    EXPECT_EQ(state.export_source_verbatim_ids.size(), 1u);
    EXPECT_TRUE(state.export_gesut_legacy_relations);
    EXPECT_TRUE(state.teryt_obreb_rows.has_value());
}

TEST_F(export_state, registered_objects_are_kept_by_class_in_order) {
    auto a = make("EGB_KonturUzytkuGruntowego");
    auto b = make("EGB_KonturKlasyfikacyjny");
    auto c = make("EGB_KonturUzytkuGruntowego");
    auto bare = std::make_shared<rf::GMLObject>();
    // The object b stands between a and c, yet the list for their class is a, c: order is kept
    // within a class. The object without a class is not dropped but filed under the empty name,
    // which makes three keys.
    swd::register_export_objects({a, b, c, bare});
    const auto& by_type = swd::export_state().export_objects_by_type;
    ASSERT_EQ(by_type.size(), 3u);
    EXPECT_EQ(*by_type.find("EGB_KonturUzytkuGruntowego"), (std::vector<swd::GMLObjectPtr>{a, c}));
    EXPECT_EQ(by_type.begin()->first, "EGB_KonturUzytkuGruntowego");
    EXPECT_EQ(by_type.find("")->size(), 1u);
}

TEST_F(export_state, a_snapshot_restores_counters_and_lists_in_place) {
    auto& state = swd::export_state();
    state.geom_counter = 3;
    state.export_used_gml_ids.insert("kept");
    state.export_source_defects.push_back("kept");
    const auto* defects = &state.export_source_defects;
    {
        // The snapshot saves the state when it is created and puts it back when the block ends, so
        // its scope decides which changes are undone.
        swd::ExportStateSnapshot snapshot;
        auto obj = make("OT_Budowle");
        // This raises the counter from 3 to 4 and records a new identifier; both must be gone
        // after the block.
        swd::next_geom_id(*obj);
        state.pg_counter = 9;
        state.export_source_defects.push_back("dropped");
    }
    EXPECT_EQ(state.geom_counter, 3);
    EXPECT_EQ(state.pg_counter, 0);
    EXPECT_EQ(state.export_used_gml_ids, (std::unordered_set<std::string>{"kept"}));
    EXPECT_EQ(state.export_source_defects, std::vector<std::string>{"kept"});
    // The list is restored by content and not exchanged for another object, so a pointer held from
    // before the snapshot stays usable.
    EXPECT_EQ(&state.export_source_defects, defects);
}

TEST_F(export_state, only_one_export_runs_at_a_time) {
    {
        swd::ExportRunGuard running;
        EXPECT_TRUE(swd::ExportRunGuard::active());
        // The second guard throws in its constructor, so its destructor never runs and cannot end
        // the run that the first guard holds.
        EXPECT_THROW(swd::ExportRunGuard second, kal::RuntimeError);
    }
    EXPECT_FALSE(swd::ExportRunGuard::active());
    // The refusal lasts only as long as the first guard lives; after its block a new run can
    // begin.
    swd::ExportRunGuard again;
}

TEST_F(export_state, a_thread_handed_to_the_export_is_joined_when_it_ends) {
    std::atomic<bool> done{false};
    const auto slow = [&done] {
        // The delay makes a missing join visible: if the guard ended without waiting, the flag
        // would most likely still be false at the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    };
    {
        swd::ExportRunGuard running;
        swd::ExportRunGuard::join_at_end(std::thread(slow));
        // An empty thread object is not joinable, and joining one throws in the standard library.
        // It has to be passed over without disturbing the thread handed in before it.
        swd::ExportRunGuard::join_at_end(std::thread());
    }
    EXPECT_TRUE(done);
    // Without an export in progress: joined at once.
    done = false;
    // With no guard alive there is no later moment for the join, so the call itself waits for the
    // thread to finish.
    swd::ExportRunGuard::join_at_end(std::thread(slow));
    EXPECT_TRUE(done);
}

TEST_F(export_state, warning_lists_are_returned_once) {
    swd::export_state().export_source_defects = {"a", "b"};
    EXPECT_EQ(sw::pop_source_defect_warnings(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
    swd::add_program_warning("w");
    // The same program warning added twice is reported once.
    swd::add_program_warning("w");
    EXPECT_EQ(sw::pop_program_xsd_warnings(), std::vector<std::string>{"w"});
    EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());
}

TEST_F(export_state, loading_needs_the_object_model_and_the_precision_policy) {
    kal::plugin::Registry::instance().remove(kal::host::coordinate_rounding::MODULE_NAME);
    // The fixture has already loaded the module, and a loaded module does not look up its hosts
    // again. The reset is what makes the next load() search the registry and find the gap.
    sw::reset_for_tests();
    try {
        sw::load();
        ADD_FAILURE() << "loaded without the precision policy";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'sketchboard.coordinate_rounding'");
    }
    auto api = kal::host::coordinate_rounding::register_standin();
    api->format_pos_list = nullptr;
    // The rounding module is registered again but lacks one function, and that is refused just
    // like a missing module. No further reset is needed between these attempts, because a load
    // that failed leaves the module unloaded.
    EXPECT_THROW(sw::load(), kal::ImportError);
    kal::host::coordinate_rounding::register_standin();
    kal::plugin::Registry::instance().remove(rf::MODULE_NAME);
    EXPECT_THROW(sw::load(), kal::ImportError);
    rf::register_standin();
    // With both host modules back in the registry the same call succeeds, so the earlier failures
    // have left nothing behind that blocks loading.
    sw::load();
    EXPECT_TRUE(sw::LXML_AVAILABLE());
}

TEST_F(export_state, the_module_binds_once_and_a_second_load_looks_nothing_up) {
    // The fixture has loaded the module; a host module that goes afterwards
    // is not asked for again, neither by load() nor by an export's writers.
    kal::plugin::Registry::instance().remove(rf::MODULE_NAME);
    kal::plugin::Registry::instance().remove(kal::host::coordinate_rounding::MODULE_NAME);
    EXPECT_NO_THROW(sw::load());
    EXPECT_TRUE(sw::LXML_AVAILABLE());
    // The call goes through the function bound at the first load, although its module has left the
    // registry. Two places turn 1.5 into "1.50".
    EXPECT_EQ(swd::policy_format_coordinate(1.5, 2), "1.50");
}

TEST_F(export_state, without_the_xml_library_loading_succeeds_and_records_it) {
    // The library counts as absent while this object lives. It has to be created before the reset
    // and the load below, since availability is recorded during loading.
    swd::ScopedXmlLibraryAbsent absent;
    sw::reset_for_tests();
    EXPECT_NO_THROW(sw::load());
    EXPECT_FALSE(sw::LXML_AVAILABLE());
    // Stored XML then cannot be read: a source geometry is never copied.
    EXPECT_FALSE(swd::parse_stored_xml("<a/>").has_value());
}

TEST_F(export_state, the_missing_source_error_names_its_path) {
    // Without a path the message says "bez sciezki" inside the parentheses where the path would
    // otherwise stand. The text also begins with the error code, so the code is visible even where
    // the message alone is shown.
    const auto error = sw::make_source_gml_missing_error(std::nullopt);
    EXPECT_EQ(error.code(), "FULL_EXPORT_SOURCE_MISSING");
    EXPECT_EQ(
        std::string(error.what()),
        "FULL_EXPORT_SOURCE_MISSING: brak pliku zrodlowego GML i migawki w projekcie BG (bez "
        "sciezki); eksport pelny nie bedzie zawieral wersji historycznych, obiektow "
        "zamknietych, dokumentow, operatow, JRG ani klas bez geometrii. Aby wyeksportowac mimo "
        "to, podaj allow_without_source=True.");
    EXPECT_NE(std::string(sw::make_source_gml_missing_error("C:/a.gml").what()).find("(C:/a.gml)"),
              std::string::npos);
}
