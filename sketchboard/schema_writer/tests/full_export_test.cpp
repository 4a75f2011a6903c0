// The full export of one register and the combined full export into one file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

class full_export : public DriverTest {};

// Each stored fragment is parsed on its own and so needs its own declarations. The first two
// pieces end in a space and the last does not, so users of the constant add the space before
// gml:id.
constexpr const char* kGesNs = R"(xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" )"
                               R"(xmlns:gml="http://www.opengis.net/gml/3.2" )"
                               R"(xmlns:xlink="http://www.w3.org/1999/xlink")";

// The body goes in as ready markup without escaping. With the default empty body the feature has a
// start and an end tag and nothing between them.
std::string ges_feature(const std::string& gml_id, const std::string& body = "") {
    return "<ges:GES_Rzedna " + std::string(kGesNs) + " gml:id=\"" + gml_id + "\">" + body +
           "</ges:GES_Rzedna>";
}

// Only the gml:id varies; the unit identifier inside is J1 for each record, so tests tell these
// features apart by gml:id.
std::string egb_feature(const std::string& gml_id) {
    return R"(<egb:EGB_JednostkaRejestrowaGruntow xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
           R"(xmlns:gml="http://www.opengis.net/gml/3.2" gml:id=")" +
           gml_id +
           R"("><egb:idJednostkiRejestrowej>J1</egb:idJednostkiRejestrowej>)"
           R"(</egb:EGB_JednostkaRejestrowaGruntow>)";
}

// The class name given to raw has to agree with the root element in egb_feature, since the record
// and its text describe the same feature.
GMLObjectPtr egib_raw(const std::string& gml_id) {
    return raw(rf::GMLNamespace::EGIB, "EGB_JednostkaRejestrowaGruntow", gml_id,
               egb_feature(gml_id));
}

GMLObjectPtr gesut_raw(const std::string& gml_id) {
    return raw(rf::GMLNamespace::GESUT, "GES_Rzedna", gml_id, ges_feature(gml_id));
}

/// A new elevation point built by the feature builder.
GMLObjectPtr new_elevation_point() {
    // No id is passed to record, so tests read fresh->gml_id instead of expecting a fixed one.
    // Identity, dates and zrodlo are filled because the object is "new" and goes through the
    // feature builder, not through a stored text.
    auto obj = record("GES_Rzedna", "new");
    obj->przestrzen_nazw = "PL.PZGIK.0000.GESUT";
    obj->lokalny_id = "4c4f4b41-1111-2222-3333-444444444444";
    obj->wersja_id = "2024-01-01T10:00:00";
    obj->start_obiekt = "2024-01-01T10:00:00";
    obj->start_wersja_obiekt = "2024-01-01T10:00:00";
    obj->coordinates = coords({{5800010.125, 7500020.5}});
    obj->set_field("rzedna", kal::Value(118.2));
    obj->set_field("zrodlo", kal::Value("O"));
    return obj;
}

/// The gml:ids of the features of a written file, in order.
std::vector<std::string> written_features(const std::string& file) {
    // Reads the finished file back from disk, so the tests judge what was written and not what the
    // exporter holds in memory.
    const auto document =
        kal::xml::parse(read_text(file), kal::host::guarded_markup::safe_xml_parser());
    std::vector<std::string> found;
    for (const auto& member : document.root().element_children()) {
        // Other children of the root are passed over, so the list holds features and presentations
        // only.
        if (member.local_name() == "featureMember") {
            const auto feature = member.element_children().at(0);
            // Attributes are looked up as {namespace}name. A feature without gml:id gives "Name:"
            // with nothing after the colon, which no expected list contains.
            found.push_back(feature.local_name() + ":" +
                            feature.get(std::string("{") + GML + "}id").value_or(""));
        }
    }
    return found;
}

// Mixes the three ways an object reaches the file: raw text, a stored snapshot and a newly built
// feature. It then checks both the file and the lists left in the export state.
TEST_F(full_export, members_follow_the_objects_and_the_success_line_counts_them) {
    // An empty list means that the schema check found no errors, which keeps this test independent
    // of the real schema.
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    auto snapshot = record("GES_Rzedna", "unchanged", "SNAP-1");
    snapshot->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, ges_feature("SNAP-1"));
    // The presentation points at #SNAP-1 and is expected directly after that feature, not at the
    // end of the file.
    snapshot->attributes.set(
        rf::SOURCE_PRESENTATION_XMLS_ATTR,
        "<ges:PrezentacjaGraficzna " + std::string(kGesNs) +
            R"( gml:id="PG-SNAP"><ges:obiektPrzedstawiany xlink:href="#SNAP-1"/></ges:PrezentacjaGraficzna>)");
    const auto fresh = new_elevation_point();
    const auto target = path("GESUT.gml");

    kal::console::ConsoleCapture console;
    // Four objects go in and three are counted, because OTHER belongs to EGiB. The file still has
    // five members: the count in the message covers objects, not the two presentations.
    ASSERT_TRUE(sw::export_full_gml({gesut_raw("RAW-1"), egib_raw("OTHER"), snapshot, fresh},
                                    target, rf::GMLNamespace::GESUT));
    EXPECT_EQ(console.text(), "[EXPORT GML] Wyeksportowano 3 obiektow do " + target + "\n");
    const auto features = written_features(target);
    ASSERT_EQ(features.size(), 5u) << read_text(target);
    EXPECT_EQ(features[0], "GES_Rzedna:RAW-1");
    EXPECT_EQ(features[1], "GES_Rzedna:SNAP-1");
    EXPECT_EQ(features[2], "PrezentacjaGraficzna:PG-SNAP");
    EXPECT_EQ(features[3], "GES_Rzedna:" + fresh->gml_id);
    // A new utility object is always presented.
    EXPECT_EQ(features[4].rfind("PrezentacjaGraficzna:", 0), 0u);

    const auto& state = swd::export_state();
    EXPECT_TRUE(state.export_source_verbatim_ids.count("SNAP-1"));
    EXPECT_TRUE(state.export_object_by_gml_id.contains("RAW-1"));
    // Raw passthrough records are not among the per-class lists.
    const auto* listed = state.export_gml_ids_by_type.find("GES_Rzedna");
    // ASSERT, because the next line dereferences the pointer and a missing list would otherwise
    // crash the test program.
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(*listed, (std::vector<std::string>{"SNAP-1", fresh->gml_id}));
}

// Neither object qualifies: one is deleted and the other belongs to another register. The call
// reports that with false, not with an exception.
TEST_F(full_export, nothing_to_export_writes_nothing_and_still_resets_the_state) {
    // Leftovers of an earlier export are planted so that the reset can be seen even on the path
    // that returns early.
    swd::export_state().geom_counter = 41;
    swd::export_state().export_used_gml_ids.insert("stale");
    kal::console::ConsoleCapture console;
    EXPECT_FALSE(sw::export_full_gml({record("GES_Rzedna", "deleted", "D-1"), egib_raw("E-1")},
                                     path("GESUT.gml"), rf::GMLNamespace::GESUT));
    EXPECT_EQ(console.text(), "[EXPORT GML] Brak obiektow GESUT do eksportu\n");
    EXPECT_EQ(swd::export_state().geom_counter, 0);
    EXPECT_TRUE(swd::export_state().export_used_gml_ids.empty());
    EXPECT_TRUE(listing().empty());
}

// A refusal must leave the directory empty, so neither the target nor a partly written file may
// remain.
TEST_F(full_export, a_modified_bdot500_object_stops_the_export_without_a_file) {
    auto modified = record("OT_Budowle", "modified", "OT-1");
    EXPECT_THROW(sw::export_full_gml({modified}, path("BDOT500.gml"), rf::GMLNamespace::BDOT500),
                 kal::ValueError);
    EXPECT_TRUE(listing().empty());
}

// A failed check must cost the user nothing: the earlier file keeps its content "poprzedni", and
// the listing shows that no working file was left beside it.
TEST_F(full_export, the_target_is_replaced_only_by_a_file_that_passed_the_check) {
    const auto target = write("GESUT.gml", "poprzedni");
    fake_schema_check(
        [](const std::string&) { return kal::ValueList{kal::Value("[Linia 12] zly")}; });
    EXPECT_THROW(sw::export_full_gml({new_elevation_point()}, target, rf::GMLNamespace::GESUT),
                 kal::ValueError);
    EXPECT_EQ(read_text(target), "poprzedni");
    EXPECT_EQ(listing(), std::vector<std::string>{"GESUT.gml"});
}

// Unlike the counter and the used ids, this flag outlives an export. The first call sets it to
// true, the second omits the argument and must still see true, and the third sets it to false.
TEST_F(full_export, the_legacy_flag_keeps_its_value_when_not_given) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    ASSERT_TRUE(
        sw::export_full_gml({gesut_raw("R-1")}, path("a.gml"), rf::GMLNamespace::GESUT, SRS, true));
    ASSERT_TRUE(sw::export_full_gml({gesut_raw("R-1")}, path("b.gml"), rf::GMLNamespace::GESUT));
    EXPECT_TRUE(swd::export_state().export_gesut_legacy_relations);
    ASSERT_TRUE(sw::export_full_gml({gesut_raw("R-1")}, path("c.gml"), rf::GMLNamespace::GESUT, SRS,
                                    false));
    EXPECT_FALSE(swd::export_state().export_gesut_legacy_relations);
}

TEST_F(full_export, the_combined_export_holds_one_register_per_file) {
    const auto calls = fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    const std::vector<GMLObjectPtr> mixed = {egib_raw("E-1"), gesut_raw("G-1")};
    // The message is checked in the inner catch and the exception is thrown again, because
    // EXPECT_THROW sees only the type and needs the exception to leave the block.
    EXPECT_THROW(
        {
            try {
                sw::export_full_gml_combined(mixed, path("jeden.gml"));
            } catch (const kal::ValueError& error) {
                EXPECT_STREQ(error.what(), "Jeden plik GML moze zawierac tylko jedna baze. Wybierz "
                                           "zapis do osobnych plikow.");
                throw;
            }
        },
        kal::ValueError);
    EXPECT_TRUE(listing().empty());

    // Asking for GESUT alone makes the same mixed list acceptable: E-1 is filtered out before
    // registers are counted, and one object is written.
    sw::CombinedExportOptions only_gesut;
    only_gesut.namespaces = std::vector<rf::GMLNamespace>{rf::GMLNamespace::GESUT};
    kal::console::ConsoleCapture console;
    ASSERT_TRUE(sw::export_full_gml_combined(mixed, path("jeden.gml"), only_gesut));
    EXPECT_EQ(console.text(), "[EXPORT GML] Wyeksportowano 1 obiektow do jednego pliku " +
                                  path("jeden.gml") + "\n");
    EXPECT_EQ(written_features(path("jeden.gml")), std::vector<std::string>{"GES_Rzedna:G-1"});

    // A deleted EGiB object is no second register; only deleted objects give false.
    auto deleted = record("EGB_Budynek", "deleted", "B-1");
    // Set explicitly so that the object would be a second register beside GESUT if deleted objects
    // were counted.
    deleted->namespace_ = rf::GMLNamespace::EGIB;
    EXPECT_TRUE(sw::export_full_gml_combined({deleted, gesut_raw("G-2")}, path("dwa.gml")));
    EXPECT_FALSE(sw::export_full_gml_combined({deleted}, path("trzy.gml")));
    EXPECT_FALSE(std::filesystem::exists(path("trzy.gml")));
}

// The fake check records its calls, so the test can see which schema was asked for and not only
// whether the export succeeded.
TEST_F(full_export, the_combined_check_asks_only_for_the_register_the_file_holds) {
    const auto calls = fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    // Every register requested (namespaces absent), an EGiB-only file: no
    // foreign schema is applied to it.
    ASSERT_TRUE(sw::export_full_gml_combined({egib_raw("E-1")}, path("egib.gml")));
    // Success with no recorded call: for a file holding only EGiB the combined export asks for no
    // schema check here.
    EXPECT_TRUE(calls->empty());

    ASSERT_TRUE(sw::export_full_gml_combined({gesut_raw("G-1")}, path("gesut.gml")));
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ(calls->front().type, "GESUT");

    // A requested register that the file holds nothing of is not asked for.
    sw::CombinedExportOptions requested;
    requested.namespaces =
        std::vector<rf::GMLNamespace>{rf::GMLNamespace::BDOT500, rf::GMLNamespace::EGIB};
    // Drops the GESUT call recorded above; without this the final check for an empty list would
    // fail for the wrong reason.
    calls->clear();
    ASSERT_TRUE(sw::export_full_gml_combined({egib_raw("E-2")}, path("egib2.gml"), requested));
    EXPECT_TRUE(calls->empty());
}

// The order matters: refusal of the target has to come before the reset that an export does at its
// start. Otherwise a rejected call would wipe the state of the previous export.
TEST_F(full_export, a_protected_target_is_refused_before_the_state_is_touched) {
    const auto source = write("zrodlo.gml", "zasob");
    // An arbitrary non-zero value. An export that got as far as the reset would bring it to 0, as
    // the test with nothing to export shows.
    swd::export_state().geom_counter = 17;
    sw::CombinedExportOptions options;
    options.protected_paths = {source};
    EXPECT_THROW(sw::export_full_gml_combined({gesut_raw("G-1")}, source, options),
                 kal::ValueError);
    EXPECT_EQ(swd::export_state().geom_counter, 17);
    EXPECT_EQ(read_text(source), "zasob");
}

// No fake check is installed, so the export runs against the real schema. The file is then
// validated once more through m_gate, which ties the result to the file on disk.
TEST_F(full_export, a_real_schema_check_passes_a_built_feature_of_the_register) {
    const auto target = path("GESUT.gml");
    ASSERT_TRUE(sw::export_full_gml({new_elevation_point()}, target, rf::GMLNamespace::GESUT));
    EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());
    const auto result = sg::validate_xsd(*m_gate, target, "GESUT");
    // The condition guards the index: with an invalid result and an empty error list, errors[0]
    // would not exist.
    EXPECT_TRUE(result.valid) << (result.errors.empty() ? "" : result.errors[0].as_str());
}

} // namespace

namespace {

// Source ids must be kept as they are, even where they break the XML rules for an ID, because
// other objects refer to them. The price is a warning, not a new id.
TEST_F(full_export,
       unchanged_objects_with_source_ids_of_any_form_are_written_from_their_snapshots) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    std::vector<GMLObjectPtr> objects;
    // An XML ID may neither start with a digit nor contain a colon, so the first two break the
    // rule. The third has a non-ASCII letter, which is allowed, and so it gives no warning.
    const std::vector<std::string> source_ids = {"1abc", "PL.X:2", "Rz\u0119dna_3"};
    // The index ties the parts of an object together: for i = 1 the local id is R1, the height is
    // 11.00 and the presentation is PG-1, all under the source id PL.X:2.
    for (std::size_t i = 0; i < source_ids.size(); ++i) {
        const std::string& id = source_ids[i];
        auto obj = record("GES_Rzedna", "unchanged", id);
        obj->przestrzen_nazw = "PL.PZGIK.0000.GESUT";
        obj->lokalny_id = "R" + std::to_string(i);
        obj->wersja_id = "2024-01-01T10:00:00";
        obj->attributes.set(
            rf::SOURCE_FEATURE_XML_ATTR,
            ges_feature(id, "<ges:rzedna>1" + std::to_string(i) + ".00</ges:rzedna>"));
        obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR,
                            "<ges:PrezentacjaGraficzna " + std::string(kGesNs) + " gml:id=\"PG-" +
                                std::to_string(i) + "\"><ges:obiektPrzedstawiany xlink:href=\"#" +
                                id + "\"/></ges:PrezentacjaGraficzna>");
        objects.push_back(obj);
    }
    const auto target = path("GESUT.gml");
    ASSERT_TRUE(sw::export_full_gml(objects, target, rf::GMLNamespace::GESUT));

    // Each from its snapshot, under its source id, followed by its presentation.
    EXPECT_EQ(written_features(target),
              (std::vector<std::string>{"GES_Rzedna:1abc", "PrezentacjaGraficzna:PG-0",
                                        "GES_Rzedna:PL.X:2", "PrezentacjaGraficzna:PG-1",
                                        "GES_Rzedna:Rz\u0119dna_3", "PrezentacjaGraficzna:PG-2"}));
    const std::string written = read_text(target);
    // The stored text used the prefix ges and the file uses ges2021: the prefix is adapted to the
    // document while the value 11.00 stays as stored.
    EXPECT_NE(written.find("<ges2021:rzedna>11.00</ges2021:rzedna>"), std::string::npos) << written;
    // Relations to them point at the identifiers they are written under.
    const auto& by_local_id = swd::export_state().export_gml_id_by_local_id;
    EXPECT_EQ(*by_local_id.find("R0"), "1abc");
    EXPECT_EQ(*by_local_id.find("R1"), "PL.X:2");

    // The two that no XML file can carry are named, each on its own.
    const auto defects = sw::pop_source_defect_warnings();
    // The size is an ASSERT because both entries are indexed next. The warnings come in the order
    // of the objects, one for each id that breaks the rule.
    ASSERT_EQ(defects.size(), 2u);
    EXPECT_EQ(defects[0].rfind("Obiekt GES_Rzedna z gml:id 1abc nie byl edytowany", 0), 0u);
    EXPECT_EQ(defects[1].rfind("Obiekt GES_Rzedna z gml:id PL.X:2 nie byl edytowany", 0), 0u);
}

} // namespace
