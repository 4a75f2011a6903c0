// The non-versioned differential export.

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

class diff_export : public DriverTest {};

// Makes a complete height point that the export accepts, so a test can spoil one field and know
// what caused the refusal. The gml_id stays empty here.
GMLObjectPtr elevation_point(const std::string& change_type, const std::string& local_id) {
    auto obj = record("GES_Rzedna", change_type);
    obj->przestrzen_nazw = "PL.PZGIK.0000.GESUT";
    obj->lokalny_id = local_id;
    obj->wersja_id = "2024-01-01T10:00:00";
    obj->start_obiekt = "2024-01-01T10:00:00";
    obj->start_wersja_obiekt = "2024-01-01T10:00:00";
    obj->coordinates = coords({{5800010.125, 7500020.5}});
    obj->set_field("rzedna", kal::Value(118.2));
    obj->set_field("zrodlo", kal::Value("O"));
    return obj;
}

// Lists the root's children in document order. A featureMember is replaced by the name of the
// feature inside it, and other children, such as description, keep their own name. An empty
// featureMember makes at(0) throw.
std::vector<std::string> member_kinds(const std::string& file) {
    const auto document =
        kal::xml::parse(read_text(file), kal::host::guarded_markup::safe_xml_parser());
    std::vector<std::string> kinds;
    for (const auto& child : document.root().element_children()) {
        kinds.push_back(child.local_name() == "featureMember"
                            ? child.element_children().at(0).local_name()
                            : child.local_name());
    }
    return kinds;
}

// Three objects go in and two count as changes, since the unchanged one is not written. The new
// object gives a feature and a PrezentacjaGraficzna, the deleted one gives its feature alone,
// hence four entries with the description.
TEST_F(diff_export, changed_objects_become_features_and_deleted_ones_get_no_presentation) {
    auto fresh = elevation_point("new", "4c4f4b41-1111-2222-3333-444444444444");
    auto gone = elevation_point("deleted", "4c4f4b41-1111-2222-3333-555555555555");
    gone->koniec_obiekt = "2024-02-01T10:00:00";
    gone->koniec_wersja_obiekt = "2024-02-01T10:00:00";
    auto kept = elevation_point("unchanged", "4c4f4b41-1111-2222-3333-666666666666");
    const auto target = path("zmiany.gml");

    // Has to exist before the export runs, or the message would not be captured.
    kal::console::ConsoleCapture console;
    ASSERT_TRUE(sw::export_differential_gml({fresh, gone, kept}, target, rf::GMLNamespace::GESUT));
    EXPECT_EQ(console.text(), "[EXPORT GML] Roznicowy eksport: 2 zmian do " + target + "\n");
    EXPECT_EQ(member_kinds(target),
              (std::vector<std::string>{"description", "GES_Rzedna", "PrezentacjaGraficzna",
                                        "GES_Rzedna"}));
    const std::string text = read_text(target);
    EXPECT_NE(text.find("gml:id=\"DIFF-EXPORT-1\""), std::string::npos);
    EXPECT_NE(text.find("<ges2021:koniecObiekt>2024-02-01T10:00:00</ges2021:koniecObiekt>"),
              std::string::npos);

    // The deleted object is listed by class but is no target of references.
    const auto& state = swd::export_state();
    EXPECT_EQ(state.export_gml_ids_by_type.find("GES_Rzedna")->size(), 2u);
    EXPECT_FALSE(state.export_object_by_gml_id.contains(gone->gml_id));
    // The unchanged object is absent from the file but can still be looked up by id. Both ids
    // started empty, so this check and the one above can hold together only if the export filled
    // them in.
    EXPECT_TRUE(state.export_object_by_gml_id.contains(kept->gml_id));
}

// The result is false and no file is created, not even an empty one; the console message is the
// remaining trace.
TEST_F(diff_export, nothing_changed_writes_nothing) {
    kal::console::ConsoleCapture console;
    EXPECT_FALSE(sw::export_differential_gml(
        {elevation_point("unchanged", "4c4f4b41-1111-2222-3333-666666666666")}, path("zmiany.gml"),
        rf::GMLNamespace::GESUT));
    EXPECT_EQ(console.text(), "[EXPORT GML] Brak zmian w GESUT\n");
    EXPECT_TRUE(listing().empty());
}

TEST_F(diff_export, the_file_goes_through_a_hidden_temporary_file_and_keeps_the_target_on_failure) {
    const auto target = write("zmiany.gml", "poprzednie zmiany");
    // A mode that differs from the usual 0644 shows later that replacing the file carries over the
    // old permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A new object without przestrzenNazw is refused by the builder: the
    // target keeps its content and no temporary file is left.
    auto refused = elevation_point("new", "4c4f4b41-1111-2222-3333-777777777777");
    refused->przestrzen_nazw.clear();
    refused->gml_id = "G-REFUSED";
    EXPECT_THROW(sw::export_differential_gml({refused}, target, rf::GMLNamespace::GESUT),
                 kal::ValueError);
    EXPECT_EQ(read_text(target), "poprzednie zmiany");
    // The directory iterator also returns names that start with a dot, so a leftover hidden
    // temporary file would show up here.
    EXPECT_EQ(listing(), std::vector<std::string>{"zmiany.gml"});

    // The same target is exported again after the refusal, now with a valid object, so the failed
    // attempt must not block a later one.
    ASSERT_TRUE(sw::export_differential_gml(
        {elevation_point("new", "4c4f4b41-1111-2222-3333-444444444444")}, target,
        rf::GMLNamespace::GESUT));
    EXPECT_NE(read_text(target).find("DIFF-EXPORT-1"), std::string::npos);
    EXPECT_EQ(file_mode(target), 0640u);
    EXPECT_EQ(listing(), std::vector<std::string>{"zmiany.gml"});
}

// The same path is passed as target and as protected path. The refusal has to come before anything
// is written, which the unchanged content at the end confirms.
TEST_F(diff_export, a_protected_source_is_never_the_target) {
    const auto source = write("zrodlo.gml", "zasob");
    sw::DifferentialExportOptions options;
    options.protected_paths = {source};
    EXPECT_THROW(
        {
            try {
                sw::export_differential_gml(
                    {elevation_point("new", "4c4f4b41-1111-2222-3333-444444444444")}, source,
                    rf::GMLNamespace::GESUT, options);
            } catch (const kal::ValueError& error) {
                // Finding the text at position 0 makes this a check of the beginning, so the
                // message may go on after the path. The exception is then thrown again for the
                // outer EXPECT_THROW, which would otherwise report that nothing was thrown.
                EXPECT_EQ(
                    std::string(error.what())
                        .rfind("Eksport zapisalby wynik w miejscu zrodlowego pliku GML: " + source,
                               0),
                    0u);
                throw;
            }
        },
        kal::ValueError);
    EXPECT_EQ(read_text(source), "zasob");
}

} // namespace
