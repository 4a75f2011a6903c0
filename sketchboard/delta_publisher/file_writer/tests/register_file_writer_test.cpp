// The register file writer of the versioned export: closing members, href
// forms, the empty document and the schema copy beside a published file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;
namespace rf = kal::host::register_features;

// Gives each test its own scratch folder in `out`, created empty before the body and removed
// afterwards, so tests can write fixed file names such as "pusty.gml" without meeting one another.
class register_file_writer : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::scatter_set_rules::register_standin();
        kal::host::arc_vertices::register_standin();
        // The process id keeps parallel runs apart and the test name keeps the tests of one
        // process apart.
        out = fs::path(::testing::TempDir()) /
              ("diff-writer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run under the same process id would add stray entries,
        // and one test counts directory entries. remove_all accepts a path that does not exist.
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        // remove_all deletes a symbolic link itself and does not follow it, so the link made by
        // the schema test needs no special handling.
        fs::remove_all(out);
        ModuleTest::TearDown();
    }
    fs::path out;
};

// The object carries a start date but no version id and no end date; tests rely on these gaps or
// fill them in. Only the local id enters gml_id, so "abc" gives "PL.X_abc" whatever namespace text
// is passed.
rf::GMLObjectPtr deleted_object(const std::string& local_id, const std::string& przestrzen) {
    auto obj = std::make_shared<rf::GMLObject>();
    obj->object_type = "OT_Ogrodzenia";
    obj->namespace_ = rf::GMLNamespace::BDOT500;
    obj->gml_id = "PL.X_" + local_id;
    obj->lokalny_id = local_id;
    obj->przestrzen_nazw = przestrzen;
    obj->change_type = "deleted";
    obj->start_obiekt = "2020-01-01T00:00:00";
    return obj;
}

// Matches by local name, so the caller need not know the namespace prefix, and returns the text of
// the first match in iteration order.
std::string local_text(const kal::xml::Element& member, const char* name) {
    for (const auto& element : member.iter()) {
        if (element.local_name() == name) {
            return element.text_or_empty();
        }
    }
    // A marker that differs from empty text lets a test tell an element that was left out from one
    // written without content.
    return "<none>";
}

} // namespace

TEST_F(register_file_writer, the_closing_member_of_a_deleted_object) {
    struct Case {
        std::string local_id;
        std::string expected;
    };
    // Only a run of exactly 32 hex digits is regrouped as 8-4-4-4-12, with its letter case kept:
    // "0123456789abcdefABCDEF0123456789" becomes "01234567-89ab-cdef-ABCD-EF0123456789". With 31
    // or 33 digits, or with hyphens already there, the id passes through unchanged.
    const std::vector<Case> cases = {
        {"0123456789abcdefABCDEF0123456789", "01234567-89ab-cdef-ABCD-EF0123456789"},
        {"0123456789abcdefABCDEF012345678", "0123456789abcdefABCDEF012345678"},     // 31
        {"0123456789abcdefABCDEF01234567890", "0123456789abcdefABCDEF01234567890"}, // 33
        {"01234567-89ab-cdef-ABCD-EF0123456789", "01234567-89ab-cdef-ABCD-EF0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local_id);
        // The namespace is padded with two spaces on either side, so the expected "PL.PZGIK.X"
        // below holds only if the text is trimmed.
        const auto member =
            dpd::build_deleted_member(*deleted_object(c.local_id, "  PL.PZGIK.X  "), "ot2021");
        EXPECT_EQ(local_text(member, "lokalnyId"), c.expected);
        EXPECT_EQ(local_text(member, "przestrzenNazw"), "PL.PZGIK.X");
        // The version id was not set on the object, so its element must be absent, not empty.
        EXPECT_EQ(local_text(member, "wersjaId"), "<none>");
        // Compares the two closing dates with each other because the object holds no end date to
        // compare with. Two missing elements would also be equal here; the order check below
        // proves that both are present.
        EXPECT_EQ(local_text(member, "koniecObiekt"), local_text(member, "koniecWersjaObiekt"));
        std::vector<std::string> order;
        // The member wraps one feature, whose direct children are collected in document order. A
        // schema sequence fixes that order, so a swapped pair fails as surely as a missing
        // element.
        for (const auto& child : member.element_children().front().element_children()) {
            order.push_back(child.local_name());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"idIIP", "startObiekt", "startWersjaObiekt",
                                                   "koniecWersjaObiekt", "koniecObiekt"}));
    }
    // Three spaces trim to nothing, and an empty namespace must be refused with an error instead
    // of being written.
    EXPECT_THROW(dpd::build_deleted_member(*deleted_object("abc", "   "), "ot2021"),
                 kal::ValueError);
}

TEST_F(register_file_writer,
       a_minimal_presentation_only_for_closed_objects_with_source_presentations) {
    dp::load();
    auto obj = deleted_object("abc", "PL.X");
    // The object is marked deleted, but it has no source presentations yet, so the answer is no.
    EXPECT_FALSE(dpd::needs_minimal_prezentacja_graficzna(*obj));
    Value attrs = Value::map();
    attrs.set(dpd::bound().SOURCE_PRESENTATION_XMLS_ATTR,
              Value::list({Value("<PrezentacjaGraficzna/>")}));
    obj->attributes = attrs;
    EXPECT_FALSE(dpd::needs_minimal_prezentacja_graficzna(*obj)); // neither end date
    // One end date is enough: the other one stays empty and the answer turns to yes.
    obj->koniec_wersja_obiekt = "2024-01-01T00:00:00";
    EXPECT_TRUE(dpd::needs_minimal_prezentacja_graficzna(*obj));
    // The source presentations and the end date stay in place, so the change type alone turns the
    // answer back to no.
    obj->change_type = "modified";
    EXPECT_FALSE(dpd::needs_minimal_prezentacja_graficzna(*obj));
    // An empty code must drop kodObiektu altogether, not leave an empty element.
    obj->gml_code = "";
    const auto member = dpd::build_minimal_prezentacja_graficzna(*obj, "ot2021");
    EXPECT_EQ(local_text(member, "kodObiektu"), "<none>");
}

TEST_F(register_file_writer, the_source_href_form_and_its_alignment) {
    dp::load();
    // Builds an object whose only content is its source XML, the evidence from which the href form
    // is read.
    const auto object_with = [](const std::string& xml) {
        auto obj = std::make_shared<rf::GMLObject>();
        Value attrs = Value::map();
        attrs.set(dpd::bound().SOURCE_FEATURE_XML_ATTR, Value(xml));
        obj->attributes = attrs;
        return obj;
    };
    // Absolute values, here a urn and an http address, say nothing about how local references are
    // written, so the form is empty.
    EXPECT_EQ(dpd::source_href_form(
                  {object_with("<a xlink:href=\"urn:pzgik:id:X\"/><b href='http://x/y'/>")}),
              "");
    EXPECT_EQ(dpd::source_href_form(
                  {object_with("<a xlink:href = 'B1'/><b xlink:href=\"#A\"/><c href='C'/>")}),
              "hash");
    // A single local reference without "#" is enough to establish the bare form.
    EXPECT_EQ(dpd::source_href_form({object_with("<a xlink:href='B1'/>")}), "bare");

    // Each call builds a fresh tree because the alignment edits the hrefs in place. The three
    // references cover the distinct cases: "#X" has its target in the tree, "#Y" has none, and "#"
    // names no id at all.
    const auto build_root = [] {
        auto document = kal::xml::Document::create(
            "{http://www.opengis.net/gml/3.2}FeatureCollection",
            {{"gml", "http://www.opengis.net/gml/3.2"}, {"xlink", "http://www.w3.org/1999/xlink"}});
        const auto root = document.root();
        const auto own =
            kal::xml::make_child(root, "{http://www.opengis.net/gml/3.2}featureMember");
        own.set("{http://www.opengis.net/gml/3.2}id", "X");
        kal::xml::make_child(root, "{http://www.opengis.net/gml/3.2}a")
            .set("{http://www.w3.org/1999/xlink}href", "#X");
        kal::xml::make_child(root, "{http://www.opengis.net/gml/3.2}b")
            .set("{http://www.w3.org/1999/xlink}href", "#Y");
        kal::xml::make_child(root, "{http://www.opengis.net/gml/3.2}c")
            .set("{http://www.w3.org/1999/xlink}href", "#");
        return root;
    };
    // Without evidence only references to absent ids lose their "#".
    const auto none_root = build_root();
    // The count is the number of changed references. Only "#Y" qualifies: "#X" resolves inside the
    // tree and the lone "#" has no id to look up.
    EXPECT_EQ(dpd::align_egib_href_form(none_root, {}), 1u);
    // The bare form strips every fragment.
    const auto bare_root = build_root();
    // With bare evidence the presence of a target no longer matters, so "#X", "#Y" and even the
    // lone "#" are all counted.
    EXPECT_EQ(dpd::align_egib_href_form(bare_root, {object_with("<a xlink:href='B1'/>")}), 3u);
    // The hash form changes nothing.
    const auto hash_root = build_root();
    EXPECT_EQ(dpd::align_egib_href_form(hash_root, {object_with("<a xlink:href='#B1'/>")}), 0u);
}

TEST_F(register_file_writer, an_empty_object_list_gives_the_bare_document) {
    dp::load();
    std::vector<std::tuple<int, int, std::string>> calls;
    dpd::DiffWriteOptions options;
    // The callback stores into `calls` by reference, which works because the vector is declared
    // before the options and outlives the write.
    options.progress_callback = [&calls](int done, int total, const std::string& detail) {
        calls.emplace_back(done, total, detail);
    };
    const auto path = (out / "pusty.gml").string();
    dpd::write_diff_gml({}, path, rf::GMLNamespace::BDOT500, "urn:ogc:def:crs:EPSG::2178", "MDCP",
                        options);
    // With no objects to report, the write to disk is the only step, hence a single call of 1 out
    // of 1. The assertion stops the test before front() could be called on an empty vector.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front(), std::make_tuple(1, 1, std::string("Zapisywanie pliku na dysku.")));
    const auto document = kal::xml::parse(kal::fs::read_file_bytes(path),
                                          kal::host::guarded_markup::safe_xml_parser());
    const auto root = document.root();
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". A
    // missing attribute becomes an empty string and fails the check. The rest of the id is left
    // open.
    EXPECT_EQ(
        root.get("{http://www.opengis.net/gml/3.2}id").value_or("").rfind("BRENVOLA_ROZNICOWY_", 0),
        0u);
    EXPECT_EQ(root.get("{http://www.w3.org/2001/XMLSchema-instance}schemaLocation")
                  .value_or("")
                  .rfind("bazaDanychObiektowTopograficznych500:1.0 BDOT500_1.3.XSD "
                         "http://www.opengis.net/gml/3.2 ",
                         0),
              0u);
    std::vector<std::string> children;
    for (const auto& child : root.element_children()) {
        children.push_back(child.local_name());
    }
    // The description is the sole child, so an empty export has neither members nor an envelope.
    EXPECT_EQ(children, std::vector<std::string>{"description"});
}

TEST_F(register_file_writer, the_schema_copy_is_staged_for_the_set_and_a_failure_ends_the_export) {
    dp::load();
    const fs::path schemas = out / "schemas";
    fs::create_directories(schemas);
    // The schema lies in the folder as BDOT500.XSD but is published as BDOT500_1.3.XSD, so the
    // checks below also cover the change of name.
    kal::fs::write_file_bytes(schemas / "BDOT500.XSD", "<schema/>");
    kal::host::schema_gate::register_standin(schemas.string());
    const fs::path target_dir = out / "wynik";
    fs::create_directories(target_dir);
    const fs::path elsewhere = out / "cudzy.txt";
    kal::fs::write_file_bytes(elsewhere, "nie ruszac");
    // The target name already exists as a link to a file outside the folder. Writing straight to
    // that name would follow the link and overwrite cudzy.txt.
    fs::create_symlink(elsewhere, target_dir / "BDOT500_1.3.XSD");
    // The copy waits under its pending name for the set's publication; the
    // link at the target and the file it leads to stay as they are.
    const auto staged =
        dpd::stage_xsd_for_namespace(rf::GMLNamespace::BDOT500, target_dir.string());
    // The result is an optional pair, the pending path first and the final path second. It must
    // hold a value before it is dereferenced below.
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->second, (target_dir / "BDOT500_1.3.XSD").string());
    const std::string pending = fs::path(staged->first).filename().string();
    // The pending file lies in the same folder as its target, so a later rename stays within one
    // file system.
    EXPECT_EQ(fs::path(staged->first).parent_path(), target_dir);
    EXPECT_TRUE(pending.starts_with(".BDOT500_1.3.XSD.") && pending.ends_with(".part")) << pending;
    EXPECT_EQ(kal::fs::read_file_bytes(staged->first), "<schema/>");
    EXPECT_TRUE(fs::is_symlink(target_dir / "BDOT500_1.3.XSD"));
    EXPECT_EQ(kal::fs::read_file_bytes(elsewhere), "nie ruszac");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target_dir)) {
        ++files;
    }
    // The two entries are the link and the pending copy; a higher count would mean a leftover
    // temporary file.
    EXPECT_EQ(files, 2U);
    // No schema for the control points, none in the folder for GESUT: nothing.
    EXPECT_EQ(dpd::stage_xsd_for_namespace(rf::GMLNamespace::PRPOG, target_dir.string()),
              std::nullopt);
    EXPECT_EQ(dpd::stage_xsd_for_namespace(rf::GMLNamespace::GESUT, target_dir.string()),
              std::nullopt);
    // A folder that does not exist: an error naming the copy, never a hidden name.
    try {
        // The folder "brak" is not created beforehand, and staging must fail instead of creating
        // it.
        dpd::stage_xsd_for_namespace(rf::GMLNamespace::BDOT500, (out / "brak").string());
        ADD_FAILURE() << "no error";
    } catch (const kal::OsError& error) {
        // The message has to give the published name, which the user knows, and not the temporary
        // ".part" name.
        const std::string text = error.what();
        EXPECT_NE(text.find("BDOT500_1.3.XSD"), std::string::npos) << text;
        EXPECT_EQ(text.find(".part"), std::string::npos) << text;
    }
}

TEST_F(register_file_writer,
       a_presentation_kept_by_a_modified_egib_object_is_not_written_again_for_its_closed_version) {
    dp::load();
    // Every fragment repeats the namespace declarations because each is stored as a separate
    // string and must be parseable on its own.
    const std::string ns =
        "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    const std::string old_id = "PL.PZGiK.1.EGiB_B1_2020-01-01T00-00-00";
    const std::string feature =
        "<egb:EGB_Budynek " + ns + " gml:id=\"" + old_id +
        "\"><egb:idBudynku>B-1</egb:idBudynku><egb:startObiekt>2020-01-01T00:00:00</"
        "egb:startObiekt></egb:EGB_Budynek>";
    // The href is fixed to old_id whatever id is passed, so every source presentation, PG9
    // included, points at the old version of B1.
    const auto presentation = [&](const std::string& id) {
        return "<egb:PrezentacjaGraficzna " + ns + " gml:id=\"" + id +
               "\"><egb:kodObiektu>EGBT</egb:kodObiektu><egb:obiektPrzedstawiany xlink:href=\"#" +
               old_id + "\"/></egb:PrezentacjaGraficzna>";
    };
    // Both versions of B1 come from here with the same source feature and the same PG1 and PG2;
    // this shared pair is what could be written twice.
    const auto object = [&](const std::string& change_type, const std::string& gml_id) {
        auto obj = std::make_shared<rf::GMLObject>();
        obj->object_type = "EGB_Budynek";
        obj->namespace_ = rf::GMLNamespace::EGIB;
        obj->geometry_type = rf::GeometryType::POLYGON;
        // The first point is repeated as the last, which closes the ring.
        obj->coordinates = {{5600000.0, 7500000.0},
                            {5600010.0, 7500000.0},
                            {5600010.0, 7500010.0},
                            {5600000.0, 7500000.0}};
        obj->gml_code = "EGBU";
        obj->gml_id = gml_id;
        obj->lokalny_id = "B1";
        obj->przestrzen_nazw = "PL.PZGiK.1.EGiB";
        obj->change_type = change_type;
        Value attrs = Value::map();
        attrs.set(dpd::bound().SOURCE_FEATURE_XML_ATTR, Value(feature));
        attrs.set(dpd::bound().SOURCE_PRESENTATION_XMLS_ATTR,
                  Value::list({Value(presentation("PG1")), Value(presentation("PG2"))}));
        obj->attributes = attrs;
        return obj;
    };
    const auto current = object("modified", "PL.PZGiK.1.EGiB_B1_2025-01-01T00-00-00");
    current->wersja_id = "2025-01-01T00:00:00";
    const auto closed = object("historical", old_id);
    closed->wersja_id = "2020-01-01T00:00:00";
    closed->koniec_wersja_obiekt = "2025-01-01T00:00:00";
    // Another closed object keeps its own closing presentation.
    const auto other = object("historical", "PL.PZGiK.1.EGiB_B2_2020-01-01T00-00-00");
    // The lambda set the local id to B1; B2 makes this a separate object with no modified version
    // in the set.
    other->lokalny_id = "B2";
    other->wersja_id = "2020-01-01T00:00:00";
    other->koniec_wersja_obiekt = "2025-01-01T00:00:00";
    Value other_attrs = other->attributes;
    other_attrs.set(dpd::bound().SOURCE_FEATURE_XML_ATTR,
                    Value("<egb:EGB_Budynek " + ns + " gml:id=\"" + other->gml_id + "\"/>"));
    // PG9 replaces the pair PG1 and PG2 set by the lambda, so this object shares no presentation
    // with B1.
    other_attrs.set(dpd::bound().SOURCE_PRESENTATION_XMLS_ATTR,
                    Value::list({Value(presentation("PG9"))}));
    other->attributes = other_attrs;

    // The outcome must not depend on whether the writer meets the closed version before or after
    // the new one. The same objects pass through both rounds.
    for (const bool closed_first : {false, true}) {
        SCOPED_TRACE(closed_first ? "the closed version first" : "the new version first");
        const auto path = (out / (closed_first ? "a.gml" : "b.gml")).string();
        const std::vector<dpd::GMLObjectPtr> objects =
            closed_first ? std::vector<dpd::GMLObjectPtr>{closed, current, other}
                         : std::vector<dpd::GMLObjectPtr>{current, closed, other};
        dpd::write_diff_gml(objects, path, rf::GMLNamespace::EGIB, "urn:ogc:def:crs:EPSG::2178",
                            "aktualizacja");
        const auto document = kal::xml::parse(kal::fs::read_file_bytes(path),
                                              kal::host::guarded_markup::safe_xml_parser());
        std::vector<std::pair<std::string, std::string>> presentations; // (gml:id, href)
        for (const auto& member : document.root().element_children()) {
            for (const auto& feature_element : member.element_children()) {
                if (feature_element.local_name() != "PrezentacjaGraficzna") {
                    continue;
                }
                std::string target;
                for (const auto& element : feature_element.iter()) {
                    if (element.local_name() == "obiektPrzedstawiany") {
                        target = element.get("{http://www.w3.org/1999/xlink}href").value_or("");
                    }
                }
                presentations.emplace_back(
                    feature_element.get("{http://www.opengis.net/gml/3.2}id").value_or(""), target);
            }
        }
        // PG1 and PG2 appear once, attached to the new version; if the closed version wrote them
        // too, there would be five entries. All hrefs are expected with the id of the written
        // object and without "#", although the source fragments hold "#" and old_id.
        EXPECT_EQ(presentations,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"PG1", current->gml_id}, {"PG2", current->gml_id}, {"PG9", other->gml_id}}));
    }
}
