/*
 * Checks how objects whose source XML is written back verbatim reserve their gml:ids, and how
 * repeats and XSD errors that stem from the source are kept apart from the export's own. The tests
 * pass such objects to reserve_source_snapshot_ids, then read the shared export state or the pop
 * functions that drain it. That state outlives a call, so the fixture resets it before each test.
 * Order matters between reservation and prepare_objects_for_export: if the objects are prepared
 * first, a clashing built identifier is renamed, while if the source is reserved first,
 * preparation throws.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

// Keeps one file path per test. That is enough because write_file gives the same path each time it
// is called within one test.
class source_defects : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        // Runs after the base set-up, so identifiers and warnings left by an earlier test cannot
        // count as repeats here. The versioned mode is the one in which reservation comes before
        // preparation.
        swd::reset_export_state(swd::ExportReset::versioned_file);
    }
    void TearDown() override {
        // The path stays empty in tests that never call write_file, and then there is nothing to
        // remove.
        if (!m_path.empty()) {
            std::filesystem::remove(m_path);
        }
        SourceTest::TearDown();
    }
    /// Writes a file of the test's own and returns its path.
    std::string write_file(const std::string& text) {
        // The running test's name is part of the file name, so tests of this fixture run at the
        // same time do not overwrite each other's file. A second call in the same test replaces
        // the first text.
        m_path = (std::filesystem::temp_directory_path() /
                  (std::string("kal_source_defects_") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".gml"))
                     .string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path reaches a reader.
        std::ofstream(m_path) << text;
        return m_path;
    }

private:
    std::string m_path;
};

// Builds a building that carries its own source text. The presentations may be one text or a list
// of texts, and None leaves the attribute absent.
std::shared_ptr<rf::GMLObject> verbatim(const char* change_type, const std::string& feature,
                                        const kal::Value& presentations = kal::Value()) {
    auto obj = make("EGB_Budynek");
    obj->change_type = change_type;
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, feature);
    if (!presentations.is_none()) {
        obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, presentations);
    }
    return obj;
}

// An empty id leaves the gml:id attribute out instead of writing an empty one. The inner point has
// an identifier of its own, so two buildings made with the default geometry_id repeat "G" even
// when their roots differ.
std::string building(const std::string& id, const std::string& geometry_id = "G") {
    const std::string id_attr = id.empty() ? "" : " gml:id=\"" + id + "\"";
    return with_ns("<egb:EGB_Budynek NS" + id_attr + "><egb:geometria><gml:Point gml:id=\"" +
                   geometry_id + "\"/></egb:geometria></egb:EGB_Budynek>");
}

// The tail of the summary warning. The number of repeats stands directly before it, hence the
// leading space.
const std::string kRepeatedCount = " identyfikatorow gml:id geometrii lub etykiet powtarza sie w "
                                   "pliku. Wyeksportowano je bez zmian, "
                                   "razem z tym bledem z zasobu - zglos go do PODGiK.";

// The warning expected for a repeated root identifier. It names class and identifier, whereas
// inner repeats are only counted.
std::string repeated_object(const std::string& cls, const std::string& id) {
    return "Obiekt " + cls + " z gml:id " + id +
           " nie byl edytowany, ale w pliku z zasobu ma powtorzony gml:id (np. pusty lokalnyId). "
           "Wyeksportowano go bez zmian, razem z tym bledem z zasobu - zglos go do PODGiK.";
}

} // namespace

// Each object stands for one way a text can enter the reservation. Root identifiers of texts
// written verbatim go into both sets, while inner ones such as G1 go only into the used set. A
// feature without a root identifier therefore adds just its G3.
TEST_F(source_defects, reservation_records_verbatim_and_inner_identifiers) {
    auto unchanged =
        verbatim("unchanged", building("B1", "G1"),
                 kal::Value(with_ns(R"(<egb:PrezentacjaGraficzna NS gml:id="PG1"/>)")));
    auto historical =
        verbatim("historical", building("B2", "G2"),
                 kal::Value::list({with_ns(R"(<egb:PrezentacjaGraficzna NS gml:id="PG2"/>)")}));
    auto raw = make("EGB_Budynek");
    raw->attributes.set("_raw_passthrough", true);
    raw->attributes.set("_raw_feature_xml", building("R1", "GR"));
    auto rootless = verbatim("supporting", building("", "G3"));
    auto modified = verbatim("modified", building("M1", "GM"));
    auto broken = verbatim("unchanged", "<broken");
    // A leftover entry. The exact comparison below holds only if the reservation rebuilds this set
    // instead of adding to it.
    swd::export_state().export_source_verbatim_ids.insert("stale");

    swd::reserve_source_snapshot_ids({unchanged, historical, raw, rootless, modified, broken});
    const auto& state = swd::export_state();
    EXPECT_EQ(state.export_source_verbatim_ids,
              (std::unordered_set<std::string>{"B1", "PG1", "B2", "R1"}));
    for (const char* id : {"B1", "G1", "PG1", "B2", "G2", "R1", "GR", "G3"}) {
        EXPECT_EQ(state.export_used_gml_ids.count(id), 1u) << id;
    }
    // Presentations of historical objects are not written, and a modified object is not written
    // from its source text, so their identifiers must stay free. The broken text adds nothing and
    // raises nothing.
    for (const char* id : {"PG2", "M1", "GM"}) {
        EXPECT_EQ(state.export_used_gml_ids.count(id), 0u) << id;
    }
    EXPECT_TRUE(state.export_source_defects.empty());
}

TEST_F(source_defects, repeated_source_identifiers_are_reported_not_refused) {
    auto first = verbatim("unchanged", building("B1", "G"));
    auto second = verbatim("unchanged", building("B1", "G"));
    auto third = verbatim("supporting", building("B1", "B1"));
    // This identifier is in use but no built object carries it, so there is nothing to rename and
    // the clash counts as a repeat.
    swd::export_state().export_used_gml_ids.insert("EARLIER");
    auto fourth = verbatim("unchanged", building("B4", "EARLIER"));
    // Traced through: the first object takes B1 and G, the second repeats G (1), the third holds
    // B1 inside itself (2), and the fourth meets EARLIER (3). Root B1 comes up again in the second
    // and third but gives a single message.
    swd::reserve_source_snapshot_ids({first, second, third, fourth});
    // The repeated root is reported once however often it repeats; the inner
    // repeats (G of the second, B1 inside the third, EARLIER) are counted.
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              (std::vector<std::string>{repeated_object("EGB_Budynek", "B1"),
                                        "W niezmienionych obiektach z zasobu 3" + kRepeatedCount}));
    // The first pop emptied the list, so the same defects are not reported twice.
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
}

TEST_F(source_defects, a_clash_with_an_identifier_the_export_built_is_not_blamed_on_the_register) {
    // Full export order: preparation first, then the reservation.
    auto built = make("EGB_Budynek");
    built->gml_id = "B1";
    auto inner_clash = make("EGB_Budynek");
    inner_clash->gml_id = "G9";
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    // Preparation claims B1 and G9 for the built objects before the source text is looked at.
    swd::prepare_objects_for_export({built, inner_clash});
    auto source = verbatim("unchanged", building("B1", "G9"));
    source->gml_id = "B1";
    // The verbatim text cannot change, so the built objects give way and get a suffix, whether the
    // clash is with a root identifier (B1) or an inner one (G9).
    swd::reserve_source_snapshot_ids({built, inner_clash, source});

    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
    EXPECT_EQ(built->gml_id, "B1_2");
    EXPECT_EQ(inner_clash->gml_id, "G9_2");
    const auto& used = swd::export_state().export_used_gml_ids;
    // Each count is 0 or 1, so a sum of 3 means that the source's identifier and both new ones are
    // all held.
    EXPECT_EQ(used.count("B1") + used.count("B1_2") + used.count("G9_2"), 3u);
    // The map and the identifier check must both follow the rename, otherwise references would
    // still lead to B1, which now belongs to the source feature.
    const auto map = swd::build_local_id_export_map({built});
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, "B1_2");
    EXPECT_EQ(swd::ensure_valid_feature_gml_id(*built, "egb"), "B1_2");

    // In the versioned order the reservation comes first and preparation refuses.
    swd::reset_export_state(swd::ExportReset::versioned_file);
    auto again = make("EGB_Budynek");
    again->gml_id = "B1";
    // Only the source object is reserved here, so B1 is already taken when a new object asks for
    // it.
    swd::reserve_source_snapshot_ids({source});
    EXPECT_THROW(swd::prepare_objects_for_export({again}), kal::ValueError);
}

TEST_F(source_defects, split_without_verbatim_members_returns_every_error_as_own) {
    // With no verbatim identifiers reserved, every error is the export's own and the missing file
    // does no harm.
    const auto [own, source] =
        swd::split_source_xsd_errors("/nonexistent.gml", kal::Value::list({"[Linia 3] a", "b"}));
    EXPECT_EQ(own, (std::vector<std::string>{"[Linia 3] a", "b"}));
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(swd::split_source_xsd_errors("/x", kal::Value()).first.empty());
}

TEST_F(source_defects, split_places_errors_by_the_member_starting_at_or_before_their_line) {
    // Makes SRC a verbatim identifier, which is what marks a member of the file below as coming
    // from the source.
    swd::reserve_source_snapshot_ids({verbatim("unchanged", building("SRC", "G"))});
    const std::string path =
        write_file("<?xml version=\"1.0\"?>\n"                                              // 1
                   "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n" // 2
                   "<gml:featureMember><a gml:id=\"OWN\"/></gml:featureMember>\n"           // 3
                   "<gml:featureMember>\n<b gml:id=\"SRC\"/>\n</gml:featureMember>\n"       // 4-6
                   "<gml:featureMember><c/></gml:featureMember><gml:featureMember><d "
                   "gml:id=\"SRC\"/></gml:featureMember>\n" // 7
                   "</gml:FeatureCollection>\n");
    const kal::Value errors = kal::Value::list({
        "[Linia 2] envelope",
        "[Linia 3] own",
        "[Linia 5] inside",
        "[Linia 7] same line",
        "[Linia 99] last",
        "no line",
        "x [Linia 5] later",
    });
    const auto [own, source] = swd::split_source_xsd_errors(path, errors);
    EXPECT_EQ(own, (std::vector<std::string>{"[Linia 2] envelope", "[Linia 3] own", "no line",
                                             "x [Linia 5] later"}));
    EXPECT_EQ(source, (std::vector<std::string>{"[Linia 5] inside", "[Linia 7] same line",
                                                "[Linia 99] last"}));
    // A malformed file: everything is the export's own.
    const std::string broken = write_file("<gml:FeatureCollection");
    // All seven errors come back as own, because without a parsed file no line can be tied to a
    // source member.
    EXPECT_EQ(swd::split_source_xsd_errors(broken, errors).first.size(), 7u);
}

// A pop hands the list over and clears it, so a caller has to keep the result; the second call
// finds nothing.
TEST_F(source_defects, pops_return_the_lists_once) {
    swd::export_state().export_program_xsd_warnings = {"w1", "w2"};
    EXPECT_EQ(sw::pop_program_xsd_warnings(), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());
}
