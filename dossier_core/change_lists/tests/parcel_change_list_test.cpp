/*
 * Checks the parcel change list, a Word document that generuj_wzde_dzialki fills from a template,
 * the project's parcels and the stored new state. The fixture prepares a folder, a project
 * database, headless dialogs and a template; a test then seeds a project, generates the document
 * and reads its first table back as cell texts and merge marks. The detail function takes the
 * recalculation of the new state as an argument, so tests can pass one that records its input,
 * returns it unchanged, throws, or reports a failure if it runs at all. Dialog answers are
 * scripted before the call, and what the dialogs were shown is inspected after it. Seeding has to
 * come first, because it sets the project id the calls use.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/change_lists/parcel_change_list.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/tests/console_warnings.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"
#include "host/review_windows/review_windows.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
namespace lew = kal::host::landuse_editor_window;
namespace windows = kal::host::review_windows;
namespace fs = std::filesystem;
using kal::Value;

// The one namespace declaration of the document: docx_package puts it on the root, and the w:
// prefixes written by the helpers below depend on it.
constexpr const char* W =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The properties have to stand before the paragraph in a table cell, and they are left out when
// `tc_pr` is empty. The text goes into the XML unescaped, so it must not hold markup characters
// such as & or <.
std::string cell(const std::string& text, const std::string& tc_pr = "") {
    return "<w:tc>" + (tc_pr.empty() ? std::string() : "<w:tcPr>" + tc_pr + "</w:tcPr>") +
           "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// With a prefix the cells are numbered from zero, "m" giving m0, m1 and so on, so a test can tell
// which template row and column a text came from. Without one the cells are empty, as in a model
// row.
std::string row(int cells, const std::string& prefix = "", const std::string& tc_pr = "") {
    std::string out = "<w:tr>";
    for (int i = 0; i < cells; ++i) {
        out += cell(prefix.empty() ? std::string() : prefix + std::to_string(i), tc_pr);
    }
    return out + "</w:tr>";
}

/// The change-list template: a title with a placeholder, a table of two
/// header rows, the model row and a footer row with "Sporz".
std::string standard_body(const std::string& model_row = row(11, "", "<w:vAlign w:val=\"top\"/>"),
                          const std::string& tbl_pr = "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                                                      "<w:tblInd w:w=\"120\" w:type=\"dxa\"/>"
                                                      "<w:tblLook w:val=\"04A0\"/></w:tblPr>") {
    // Before generation the table has rows 0 and 1 as headings, row 2 as the model and row 3 as
    // the footer. The tests count on this: new rows are expected from index 3 on, between the
    // model and the footer.
    return "<w:p><w:r><w:t>Wykaz zmian {NAZWA_PRACY}</w:t></w:r></w:p><w:tbl>" + tbl_pr +
           row(11, "naglowek") + row(11, "kolumna") + model_row + "<w:tr>" +
           cell("Sporządził: {FIRMA}") + "</w:tr></w:tbl>";
}

// The smallest package a reader can open: the content types, the root relationship that leads to
// word/document.xml, and that part with `body` inside it.
std::string docx_package(const std::string& body) {
    kal::zip::Archive package;
    package.put("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                "Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/"
                "><Default Extension=\"xml\" "
                "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                "ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "</Types>");
    package.put("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                               "relationships\"><Relationship Id=\"rId1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships/officeDocument\" "
                               "Target=\"word/document.xml\"/></Relationships>");
    package.put("word/document.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + W +
                    "><w:body>" + body + "</w:body></w:document>");
    return package.save();
}

/// The text of a cell: its w:t texts, a w:br as a line feed.
std::string text_of(const docx::Cell& c) {
    std::string text;
    c.element().walk([&text](const kal::xml::Element& node) {
        if (node.is(docx::W_NS, "t")) {
            text += node.text_or_empty();
        } else if (node.is(docx::W_NS, "br")) {
            text += "\n";
        }
        return true;
    });
    return text;
}

/// "R" restart, "C" continue, "" none.
std::string merge_of(const docx::Cell& c) {
    const auto tc_pr = docx::w_child(c.element(), "tcPr");
    if (!tc_pr) {
        return "";
    }
    const auto v_merge = docx::w_child(*tc_pr, "vMerge");
    if (!v_merge) {
        return "";
    }
    // In WordprocessingML a vMerge without a value continues the merge above it, so an absent
    // attribute and an explicit "continue" both give "C".
    return v_merge->get(docx::qn("w:val")).value_or("") == "restart" ? "R" : "C";
}

using Texts = std::vector<std::string>;

// `texts` and `merges` run in parallel, indexed by row and then by cell. The raw XML is kept for
// what cell texts cannot show, such as the table's indent and the order of its properties.
struct Written {
    std::vector<Texts> texts;
    std::vector<Texts> merges;
    std::string document_xml;
};

Written read_back(const std::string& bytes) {
    const docx::Document document = docx::Document::open(bytes, "wynik");
    Written out;
    // Only the first table is read, so the document must have at least one. Heading, model and
    // footer rows are included, which is why the expected counts below start with 2 + 1.
    for (const docx::Row& r : document.tables().front().rows()) {
        Texts texts;
        Texts merges;
        for (const docx::Cell& c : r.cells_in_order()) {
            texts.push_back(text_of(c));
            merges.push_back(merge_of(c));
        }
        out.texts.push_back(texts);
        out.merges.push_back(merges);
    }
    out.document_xml = kal::zip::Archive::from_bytes(bytes).read("word/document.xml");
    return out;
}

// The three codes are printed as one text: "R", "R", "IVa" comes out as "R-RIVa", "Br", "R", "V"
// as "Br-RV", and "B", "B" with an empty class as plain "B". The area may be any text, so that
// tests can pass decimal commas and words.
Value land_use(const char* ofu, const char* ozu, const char* ozk, const Value& area) {
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"area", area}});
}

/// The project's fields that pass the location checks.
Value project_fields() {
    return Value::map({{"nazwa_pracy", "Podział działki 811"},
                       {"zgl_jednostka", "Przykładowo"},
                       {"zgl_obreb", "Obręb Drugi"},
                       {"zgl_id_obreb", "061304_5.0012"},
                       {"zgl_wykonawca_nazwa", "Geo-Test"}});
}

// Gives each test its own folder, database and scripted dialogs, with the standard template in
// place. Tests change the defaults through set_template and through m_editor and m_boxes, which
// they keep hold of after registration. Calling seed more than once is allowed: each call adds
// another project to the same database.
class parcel_change_list : public host_fixture::Hosts {
protected:
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_dzialki_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        // Makes the test folder the module's own, so that templates are looked for under its
        // szablony/operat, where set_template writes them.
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        m_editor = lew::register_standin();
        m_boxes = std::make_shared<windows::HeadlessReviewWindows>();
        windows::provide(m_boxes);
        dc::load();
        set_template(standard_body());
        m_source = m_dir / "przed.gml";
        // The stored states are stamped with this file's digest, so it has to exist before
        // before_division or after_division is called.
        kal::fs::write_file_bytes(m_source, "<gml/>");
    }
    void TearDown() override {
        // The registry outlives the test, so what SetUp put into it is taken out again; otherwise
        // the next test could find the dialogs of this one. The folder goes last, after the hosts
        // are torn down, because the project database lies in it.
        auto& registry = kal::plugin::Registry::instance();
        registry.remove(lew::MODULE_NAME);
        registry.remove(windows::MESSAGE_BOXES_MODULE);
        registry.remove(windows::STATUS_WINDOW_MODULE);
        registry.remove(windows::FINDINGS_WINDOW_MODULE);
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    // Writes under the newer template's name unless told otherwise. A second call with the same
    // name replaces the template that SetUp wrote.
    void set_template(const std::string& body, const char* name = "wzde_dzialki_nowy.docx") {
        kal::fs::write_file_bytes(m_dir / "szablony" / "operat" / name, docx_package(body));
    }

    /// Seeds the project with `fields` and its parcels; returns the ids of
    /// the parcels in order.
    std::vector<std::int64_t> seed(const Value& fields, const std::vector<Value>& parcels) {
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        db::DbSession session(api->engine);
        auto projekt = std::make_shared<db::Projekt>();
        for (const std::string& name : fields.keys()) {
            projekt->set(name, fields[name]);
        }
        session.add(projekt);
        // The flush gives the project its id before the parcels, which refer to it, are added.
        session.flush();
        // Points at the project seeded last. A test that seeds twice works on the second project
        // unless it keeps the first id.
        m_projekt_id = *projekt->id();
        std::vector<std::int64_t> ids;
        for (const Value& parcel : parcels) {
            auto dzialka = std::make_shared<db::Dzialka>();
            dzialka->set("projekt_id", Value(m_projekt_id));
            for (const std::string& name : parcel.keys()) {
                dzialka->set(name, parcel[name]);
            }
            session.add(dzialka);
            // Flushing parcel by parcel makes each id available at once, so the returned ids stand
            // in the order of `parcels`.
            session.flush();
            ids.push_back(*dzialka->id());
        }
        // Commits before the session ends, so the rows are there for the generation that follows.
        session.commit();
        return ids;
    }

    /// A before-division project whose stored GML before division holds
    /// `records`, stamped with the digest of the source file.
    Value before_division(const Value& records) const {
        Value fields = project_fields();
        Value stamped = Value::list();
        const std::string digest = kal::hash::sha256_file_hex(m_source);
        for (const Value& record : records) {
            Value copy = record;
            // Each record carries the digest of the source file, while the path and the records go
            // into two separate project fields. The records are stored as JSON text.
            copy.set("_operat_source_sha256", Value(digest));
            stamped.push_back(copy);
        }
        fields.set("gml_przed_podzialem_path", Value(m_source.string()));
        fields.set("gml_przed_podzialem_data", Value(kal::json::dumps(stamped)));
        return fields;
    }

    // Keeps the order of the ids, which is the order in which the parcels are selected.
    static Value ids_value(const std::vector<std::int64_t>& ids) {
        Value out = Value::list();
        for (std::int64_t id : ids) {
            out.push_back(Value(id));
        }
        return out;
    }

    fs::path m_dir;
    fs::path m_source;
    // Zero until seed has run, so it is of no use to a generation before that.
    std::int64_t m_projekt_id = 0;
    // Answers the land-use dialog from its `answers`, one for each relation in turn, and keeps in
    // `shown` what each dialog was opened with.
    std::shared_ptr<lew::HeadlessEditor> m_editor;
    std::shared_ptr<windows::HeadlessReviewWindows> m_boxes;
};

/// A parcel of the project with its land uses as stored JSON text.
Value old_parcel(const char* numer, const Value& pow, const Value& land_uses, double x0 = 0) {
    // x0 moves a 10 by 10 square along the axis: 20 gives the span 20 to 30 and 40 gives 40 to 50,
    // so parcels with such offsets lie apart. Unlike a new-state record, the row holds its land
    // uses as JSON text.
    return Value::map(
        {{"numer_dzialki", numer},
         {"identyfikator_pelny", std::string("061304_5.0012.") + numer},
         {"powierzchnia", pow},
         {"klasouzytki_json", Value(kal::json::dumps(land_uses))},
         {"geometria_json", Value(kal::json::dumps(host_fixture::rect(x0, 0, x0 + 10, 10)))}});
}

// A new-state record uses other keys than a project row and keeps its land uses as a nested list,
// since the list of records is turned into text as a whole.
Value new_parcel(const char* nr, const Value& pow, const Value& land_uses) {
    return Value::map({{"nr", nr},
                       {"id_full", std::string("061304_5.0012.") + nr},
                       {"pow", pow},
                       {"klasouzytki", land_uses}});
}

/// An after-division project: the new state stored and stamped, the mapping given.
Value after_division(const fs::path& source, const Value& records, const Value& mapping) {
    // Does for the new state what before_division does for the old one, in the fields of the new
    // state, and adds the mapping. The mapping leads from an old number or full identifier to a
    // list of new ones; an empty map leaves each parcel to be found by its own number.
    Value fields = project_fields();
    Value stamped = Value::list();
    const std::string digest = kal::hash::sha256_file_hex(source);
    for (const Value& record : records) {
        Value copy = record;
        copy.set("_operat_source_sha256", Value(digest));
        stamped.push_back(copy);
    }
    fields.set("gml_stan_nowy_path", Value(source.string()));
    fields.set("gml_stan_nowy_data", Value(kal::json::dumps(stamped)));
    fields.set("mapowanie_dzialek_json", Value(kal::json::dumps(mapping)));
    return fields;
}

const Texts EMPTY11(11, "");

// Builds an expected row from the filled positions alone. In the list, cells 2 to 5 are the old
// side: numbers, parcel area, land use and its area. Cells 6 to 9 are the same for the new side,
// and 0, 1 and 10 stay empty. An index has to be below `count`, as nothing checks it.
Texts cells(std::map<int, std::string> filled, std::size_t count = 11) {
    Texts out(count, "");
    for (const auto& [i, text] : filled) {
        out[static_cast<std::size_t>(i)] = text;
    }
    return out;
}

TEST_F(parcel_change_list, division_and_merge_give_blocks_merges_and_suma) {
    // Parcel 101 is divided in two, while 201 and 202 are merged into 205. That makes two
    // relations out of three old parcels.
    const Value mapping =
        kal::json::parse(R"({"101": ["101/1", "101/2"], "201": ["205"], "202": ["205"]})");
    const Value records =
        Value::list({new_parcel("101/1", "0.3", Value::list({land_use("R", "R", "IVa", "0.3")})),
                     new_parcel("101/2", "0.2", Value::list({land_use("Ps", "Ps", "III", "0.2")})),
                     new_parcel("205", "0.15", Value::list({land_use("B", "B", "", "0.15")}))});
    // Parcel 202 gives its area with a decimal comma, and it still has to be added to 201's: 0.10
    // + 0.05 = 0.15.
    const auto ids =
        seed(after_division(m_source, records, mapping),
             {old_parcel("101", "0.5",
                         Value::list({land_use("R", "R", "IVa", "0.3"),
                                      land_use("Ps", "Ps", "III", "0.2")})),
              old_parcel("201", "0.10", Value::list({land_use("B", "B", "", "0.1")}), 20),
              old_parcel("202", "0,05", Value::list({land_use("B", "B", "", "0.05")}), 40)});
    int calls = 0;
    // A single answer is scripted although the recalculation below asks about two parcels: the
    // first answer has to hold for the whole generation, which leaves one question in the record.
    m_boxes->question_answers.push_back(windows::ScriptedQuestion{"enter", true});
    const d::StateNewRecalculation spy =
        [&](const std::shared_ptr<const db::Projekt>& projekt, const Value& parcels,
            const std::optional<dc::BasePolygons>& base, const dc::OnAreaConflict& ask,
            const std::optional<dc::AskAreaForNumbers>& numbers, const Value& gml_source_path) {
            // Counted because the expectations in this lambda would go unnoticed if it were not
            // called.
            ++calls;
            EXPECT_TRUE(projekt != nullptr);
            EXPECT_EQ(parcels.size(), 3u);
            // The base polygons the generator built from the project's rows,
            // under the keys the new-state parcels are looked up by: no row
            // of the old numbers is one of them.
            EXPECT_TRUE(base.has_value());
            if (base) {
                EXPECT_TRUE(base->empty());
            }
            // The numbers come relation by relation: the full identifiers of the old parcels
            // first, then the new numbers the mapping gives for them. For the merge that is 201
            // and 202 followed by 205.
            EXPECT_EQ(numbers,
                      (dc::AskAreaForNumbers{"061304_5.0012.101", "101/1", "101/2",
                                             "061304_5.0012.201", "061304_5.0012.202", "205"}));
            EXPECT_EQ(gml_source_path, Value(m_source.string()));
            // The callback is the area question of this generation.
            EXPECT_EQ(ask("101/1", 0.3, 0.31), Value("geometria"));
            EXPECT_EQ(ask("101/2", 0.2, 0.21), Value("geometria"));
            // Returned unchanged, so the areas printed below are the stored ones.
            return parcels;
        };
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), spy));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_boxes->questions.size(), 1u);

    // Two heading rows, the model, three data rows, the sum and the footer. The division needs two
    // data rows, one for each land use; the merge needs one, because the equal land uses of 201
    // and 202 are added up into a single row.
    ASSERT_EQ(out.texts.size(), 2u + 1u + 3u + 1u + 1u);
    EXPECT_EQ(out.texts[2], EMPTY11); // the model row stays
    // One parcel's area keeps two decimals, 0.5 becoming "0,50", while a total over several
    // parcels is printed with four: 0.3 + 0.2 becomes "0,5000".
    EXPECT_EQ(out.texts[3], cells({{2, "101\n061304_5.0012.101"},
                                   {3, "0,50"},
                                   {4, "R-RIVa"},
                                   {5, "0,30"},
                                   {6, "101/1\n101/2\n061304_5.0012.101/1\n061304_5.0012.101/2"},
                                   {7, "0,5000"},
                                   {8, "R-RIVa"},
                                   {9, "0,3000"}}));
    EXPECT_EQ(out.texts[4], cells({{4, "Ps-PsIII"}, {5, "0,20"}, {8, "Ps-PsIII"}, {9, "0,2000"}}));
    EXPECT_EQ(out.texts[5], cells({{2, "201\n202\n061304_5.0012.201\n061304_5.0012.202"},
                                   {3, "0,1500"},
                                   {4, "B"},
                                   {5, "0,1500"},
                                   {6, "205\n061304_5.0012.205"},
                                   {7, "0,1500"},
                                   {8, "B"},
                                   {9, "0,1500"}}));
    // The old side adds 0.30 + 0.20 + 0.15 = 0.65. It is printed with four decimals because the
    // merged relation brought four to that side, although the first two rows show only two.
    EXPECT_EQ(out.texts[6], cells({{4, "SUMA"}, {5, "0,6500"}, {8, "SUMA"}, {9, "0,6500"}}));
    // The {FIRMA} placeholder of the footer is filled with the project's zgl_wykonawca_nazwa.
    EXPECT_EQ(out.texts[7][0], "Sporządził: Geo-Test");
    // The number and parcel area cells are merged over the two rows of the division. The land-use
    // cells are not, since both sides have a row of their own there, and the single-row relation
    // needs no merge at all.
    EXPECT_EQ(out.merges[3], cells({{2, "R"}, {3, "R"}, {6, "R"}, {7, "R"}}));
    EXPECT_EQ(out.merges[4], cells({{2, "C"}, {3, "C"}, {6, "C"}, {7, "C"}}));
    EXPECT_EQ(out.merges[5], EMPTY11);
    EXPECT_EQ(out.merges[6], EMPTY11);
    // The template's indent is replaced in its place, not doubled.
    EXPECT_NE(out.document_xml.find("<w:tblInd w:w=\"-567\" w:type=\"dxa\"/><w:tblLook"),
              std::string::npos);
    // The first and the last occurrence are at the same place, so there is exactly one indent; the
    // expectation above has already ruled out that there is none.
    EXPECT_EQ(out.document_xml.find("<w:tblInd"), out.document_xml.rfind("<w:tblInd"));
    // One dialog is opened for each relation, not for each parcel. Its title joins the old numbers
    // with a line feed and adds a note when the new side comes from mapped parcels.
    ASSERT_EQ(m_editor->shown.size(), 2u);
    EXPECT_EQ(m_editor->shown[0].tytul, "101 (podzial - stan nowy z dzialek wynikowych)");
    EXPECT_EQ(m_editor->shown[1].tytul, "201\n202 (podzial - stan nowy z dzialek wynikowych)");
}

// The new state read through its index, by the texts of the records' numbers
// and full identifiers, gives the list the decoded new state gives; only the
// records the list uses reach the recalculation: those an old parcel's
// number or identifier, its relation group or the area question names (a
// record without a full identifier found by the identifier ending in its
// number), none of the county's others.
TEST_F(parcel_change_list, the_new_state_read_through_its_index_gives_the_list_of_the_whole_one) {
    // Mixes both ways of naming a parcel: one key is a full identifier and the other a number, and
    // the first list also holds one of each.
    const Value mapping = kal::json::parse(
        R"({"061304_5.0012.101": ["101/1", "061304_5.0012.101/2"], "201": ["205"]})");
    Value without_id =
        new_parcel("101/2", "0.2", Value::list({land_use("Ps", "Ps", "III", "0.2")}));
    // Without a full identifier this record can be reached only through its number, which ends the
    // identifier "061304_5.0012.101/2" that the mapping names.
    without_id.erase("id_full");
    // 300 has nothing to do with the selection, while 101/20 and 2050 merely begin like numbers in
    // use: a lookup by prefix would wrongly bring them in.
    const Value records =
        Value::list({new_parcel("300", "0.5", Value::list({land_use("R", "R", "IVa", "0.5")})),
                     new_parcel("101/1", "0.3", Value::list({land_use("R", "R", "IVa", "0.3")})),
                     without_id, new_parcel("101/20", "0.1", Value::list()),
                     new_parcel("205", "0.1", Value::list({land_use("B", "B", "", "0.1")})),
                     new_parcel("2050", "0.1", Value::list())});
    std::vector<std::vector<std::string>> recalculated;
    std::vector<std::vector<Texts>> lists;
    // Each round seeds a project of its own with the same data, so the only difference between the
    // two is whether the index has been written.
    for (const bool indexed : {false, true}) {
        const Value fields = after_division(m_source, records, mapping);
        const auto ids = seed(
            fields, {old_parcel("101", "0.5",
                                Value::list({land_use("R", "R", "IVa", "0.3"),
                                             land_use("Ps", "Ps", "III", "0.2")})),
                     old_parcel("201", "0.10", Value::list({land_use("B", "B", "", "0.1")}), 20)});
        if (indexed) {
            auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
            db::DbSession session(api->engine);
            // The index is written for exactly the text the project stores, so both its length and
            // the records it is built from are taken from that text.
            const std::string text = fields["gml_stan_nowy_data"].as_str();
            // The writes of the index are enclosed in a transaction opened by hand on the
            // session's connection, and they count only after the COMMIT below.
            session.connection().exec("BEGIN");
            dc::zapisz_indeks_listy_dzialek(session.connection(), m_projekt_id,
                                            "gml_stan_nowy_data", text.size(),
                                            kal::json::parse(text));
            session.connection().exec("COMMIT");
        }
        // Declared inside the loop, so each round collects only the numbers that reached its own
        // recalculation, in the order they came.
        std::vector<std::string> numbers;
        const d::StateNewRecalculation spy =
            [&](const std::shared_ptr<const db::Projekt>&, const Value& parcels,
                const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                const std::optional<dc::AskAreaForNumbers>&, const Value&) {
                for (const Value& parcel : parcels.elements()) {
                    numbers.push_back(parcel["nr"].as_str());
                }
                return parcels;
            };
        m_boxes->question_answers.push_back(windows::ScriptedQuestion{"enter", true});
        lists.push_back(
            read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), spy)).texts);
        recalculated.push_back(numbers);
    }
    // The printed lists have to be equal although the recalculation saw six records in the first
    // round and only the three in use in the second.
    EXPECT_EQ(lists[1], lists[0]);
    EXPECT_EQ(recalculated[0],
              (std::vector<std::string>{"300", "101/1", "101/2", "101/20", "205", "2050"}));
    EXPECT_EQ(recalculated[1], (std::vector<std::string>{"101/1", "101/2", "205"}));
}

/// A parcel of one precinct: an old row or a new-state record of 0.1 ha
/// under one land use.
Value precinct_old(const char* precinct, const char* numer, const char* pow) {
    return Value::map({{"numer_dzialki", numer},
                       {"identyfikator_pelny", std::string("061304_5.") + precinct + "." + numer},
                       {"powierzchnia", pow},
                       {"klasouzytki_json",
                        Value(kal::json::dumps(Value::list({land_use("R", "R", "IVa", pow)})))}});
}

Value precinct_new(const char* precinct, const char* nr, const char* pow) {
    return Value::map({{"nr", nr},
                       {"id_full", std::string("061304_5.") + precinct + "." + nr},
                       {"pow", pow},
                       {"klasouzytki", Value::list({land_use("R", "R", "IVa", pow)})}});
}

// Serves tests that need an after-division project but not the recalculation itself: the stored
// records go on as they are and the area question is not asked.
Value unchanged_recalculation(const std::shared_ptr<const db::Projekt>&, const Value& parcels,
                              const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                              const std::optional<dc::AskAreaForNumbers>&, const Value&) {
    return parcels;
}

// Parcel 811 in two precincts: each old row is shown beside its own
// precinct's new state, with a mapping keyed by full identifiers (811
// divided in 0013 only) and with none.
TEST_F(parcel_change_list, one_number_in_two_precincts_keeps_each_precincts_new_state) {
    // In precinct 0013 the divided parcels add up to 0.15 + 0.25 = 0.40, the same as the undivided
    // 811. The area cell therefore cannot tell which was taken; the number cell has to.
    const Value records = Value::list(
        {precinct_new("0012", "811", "0.3000"), precinct_new("0013", "811/1", "0.1500"),
         precinct_new("0013", "811/2", "0.2500"), precinct_new("0013", "811", "0.4000")});
    struct Case {
        const char* mapping;
        const char* second_new;
        const char* second_area;
    };
    // The first mapping gives the new parcels by short number only, and they still have to be
    // found in the precinct of their key. With the empty mapping each old row finds the new 811
    // that shares its full identifier.
    const std::vector<Case> cases = {
        {R"({"061304_5.0012.811": ["061304_5.0012.811"], "061304_5.0013.811": ["811/1", "811/2"]})",
         "811/1\n811/2\n061304_5.0013.811/1\n061304_5.0013.811/2", "0,4000"},
        {R"({})", "811\n061304_5.0013.811", "0,4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        const auto ids =
            seed(after_division(m_source, records, kal::json::parse(c.mapping)),
                 {precinct_old("0012", "811", "0.3000"), precinct_old("0013", "811", "0.4000")});
        kal::console::ConsoleMute mute;
        const Written out = read_back(
            d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), unchanged_recalculation));
        ASSERT_EQ(out.texts.size(), 2u + 1u + 2u + 1u + 1u);
        EXPECT_EQ(out.texts[3][2], "811\n061304_5.0012.811");
        EXPECT_EQ(out.texts[3][6], "811\n061304_5.0012.811");
        EXPECT_EQ(out.texts[3][7], "0,3000");
        EXPECT_EQ(out.texts[4][2], "811\n061304_5.0013.811");
        EXPECT_EQ(out.texts[4][6], c.second_new);
        EXPECT_EQ(out.texts[4][7], c.second_area);
        // The sum covers both precincts, 0.3 + 0.4 = 0.7, so neither row is lost or counted twice.
        EXPECT_EQ(out.texts[5], cells({{4, "SUMA"}, {5, "0,7000"}, {8, "SUMA"}, {9, "0,7000"}}));
    }
}

/// A recalculation that must not run.
Value no_recalculation(const std::shared_ptr<const db::Projekt>&, const Value& parcels,
                       const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                       const std::optional<dc::AskAreaForNumbers>&, const Value&) {
    // ADD_FAILURE marks the test as failed without stopping it, so the parcels are still returned
    // and the run goes on to its end.
    ADD_FAILURE() << "the recalculation ran";
    return parcels;
}

TEST_F(parcel_change_list, before_division_numbers_compare_trimmed_and_rows_read_powierzchnia) {
    // The stored GML before division is used as it is: no recalculation, no
    // question, and the manual mapping plays no part even when present.
    Value fields = before_division(Value::list({Value::map(
        {{"nr", " 811"},
         {"id_full", "061304_5.0012.811"},
         {"pow", "0.3704"},
         {"dokladnosc_reprezentacji_pola", "2"},
         {"klasouzytki",
          Value::list(
              {Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "V"}, {"powierzchnia", "0,2052"}}),
               Value::map({{"ofu", "Br"},
                           {"ozu", "R"},
                           {"ozk", "V"},
                           {"area", ""},
                           {"powierzchnia", "0.1652"}})})}})}));
    // These numbers are not in the stored records, so a run that followed the mapping would lose
    // the new side of parcel 811.
    fields.set("mapowanie_dzialek_json", Value(R"({"811": ["811/1", "811/2"]})"));
    // The number is stored as "811 " here and as " 811" in the record, so the two match only when
    // trimmed on both sides. The identifiers built from it differ as well.
    const auto ids = seed(
        fields,
        {old_parcel(
            "811 ", "0.3704",
            Value::list(
                {Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "V"}, {"powierzchnia", "0.2052"}}),
                 land_use("Br", "R", "V", "0.1652")}))});
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    EXPECT_TRUE(m_boxes->questions.empty());
    ASSERT_EQ(out.texts.size(), 2u + 1u + 2u + 1u + 1u);
    // Register precision code "2" prints the new area with two decimals;
    // land-use areas under "powierzchnia" print and count.
    EXPECT_EQ(out.texts[3], cells({{2, "811\n061304_5.0012.811"},
                                   {3, "0,3704"},
                                   {4, "R-RV"},
                                   {5, "0,2052"},
                                   {6, "811\n061304_5.0012.811"},
                                   {7, "0,37"},
                                   {8, "R-RV"},
                                   {9, "0,2052"}}));
    EXPECT_EQ(out.texts[4], cells({{4, "Br-RV"}, {5, "0,1652"}, {8, "Br-RV"}, {9, "0,1652"}}));
    // The new sum keeps four decimals, 0.2052 + 0.1652 = 0.3704, although the parcel's own area
    // was cut to two: the precision of the land uses counts too.
    EXPECT_EQ(out.texts[5], cells({{4, "SUMA"}, {5, "0,3704"}, {8, "SUMA"}, {9, "0,3704"}}));
    ASSERT_EQ(m_editor->shown.size(), 1u);
    // The dialog's title shows the number as stored, with its trailing space; trimming serves the
    // comparison and the printed cell.
    EXPECT_EQ(m_editor->shown[0].tytul, "811 ");
}

TEST_F(parcel_change_list, before_division_parcel_missing_from_the_file_stops_the_run) {
    // Only 811 is in the stored file. The message has to name both of the other parcels, in the
    // order of the selection and not sorted.
    const auto ids =
        seed(before_division(Value::list({new_parcel("811", "0.37", Value::list())})),
             {old_parcel("811", "0.37", Value::list()), old_parcel("999", "0.1", Value::list()),
              old_parcel("998", "0.1", Value::list())});
    try {
        d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation);
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Brak dzialek w GML przed podzialem: 999, 998");
    }
    // The parcels are checked before the first dialog, so the user is not asked about a list that
    // cannot be made.
    EXPECT_TRUE(m_editor->shown.empty());
}

TEST_F(parcel_change_list, land_use_dialog_edits_cancels_or_is_missing) {
    // Three parcels without a mapping give three relations, and so three dialogs in the order of
    // the selection.
    const Value records = Value::list(
        {new_parcel("1", "0.10", Value::list({land_use("R", "R", "V", "0.10")})),
         new_parcel("2", "0.20", Value::list()), new_parcel("3", "0.30", Value::list())});
    const auto ids = seed(before_division(records), {old_parcel("1", "0.10", Value::list()),
                                                     old_parcel("2", "0.20", Value::list()),
                                                     old_parcel("3", "0.30", Value::list())});
    // The third relation's dialog is cancelled: no document, no fourth dialog.
    m_editor->answers =
        lew::answers_from_value(kal::json::parse(R"([{}, {}, {"akceptuj": false}, {}])"));
    // The inner catch compares the message and throws again, so that EXPECT_THROW can check the
    // type of the same exception.
    EXPECT_THROW(
        {
            try {
                d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation);
            } catch (const kal::ValueError& e) {
                EXPECT_STREQ(e.what(), "Anulowano generowanie WZDE działki");
                throw;
            }
        },
        kal::ValueError);
    EXPECT_EQ(m_editor->shown.size(), 3u);

    // Edited rows replace the new state's rows of their relation alone.
    m_editor->shown.clear();
    // There is one answer for three dialogs: the first relation gets the edited rows and the other
    // two keep theirs.
    m_editor->answers = lew::answers_from_value(kal::json::parse(
        R"([{"klasouzytki_nowe": [{"ofu": "B", "ozu": "B", "ozk": "", "area": "0.06"},
                                  {"ofu": "dr", "ozu": "dr", "ozk": "", "area": "0.04"}]}])"));
    Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    // The first relation now takes two rows, one for each edited land use, and the other two take
    // one each: four data rows.
    ASSERT_EQ(out.texts.size(), 2u + 1u + 4u + 1u + 1u);
    EXPECT_EQ(out.texts[3][8], "B");
    EXPECT_EQ(out.texts[4][8], "dr");
    // The new sum counts the edited rows, 0.06 + 0.04 = 0.10. The old parcels have no land uses,
    // so their sum is "0,00" although they do have areas.
    EXPECT_EQ(out.texts[7], cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,10"}}));
    // The old side, without land uses, is one empty cell over both rows.
    EXPECT_EQ(out.merges[3], cells({{2, "R"}, {3, "R"}, {4, "R"}, {5, "R"}, {6, "R"}, {7, "R"}}));
    EXPECT_EQ(out.merges[4], cells({{2, "C"}, {3, "C"}, {4, "C"}, {5, "C"}, {6, "C"}, {7, "C"}}));
    // The dialog is opened with the stored rows; the edit comes back only as its answer.
    EXPECT_EQ(m_editor->shown[0].ku_nowe, Value::list({land_use("R", "R", "V", "0.10")}));

    // Without the dialog component the new rows stay as stored.
    m_editor->unavailable = true;
    // With the edit gone the first relation is back to one row, which makes three data rows.
    out = read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    ASSERT_EQ(out.texts.size(), 2u + 1u + 3u + 1u + 1u);
    EXPECT_EQ(out.texts[3][8], "R-RV");
    EXPECT_EQ(out.texts[6], cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,10"}}));
    // A dialog that is registered but unavailable and one that is not registered at all have to
    // end in the same list.
    kal::plugin::Registry::instance().remove(lew::MODULE_NAME);
    out = read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    EXPECT_EQ(out.texts[6], cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,10"}}));
}

TEST_F(parcel_change_list, failures_of_the_run) {
    const Value records = Value::list({new_parcel("1", "0.10", Value::list())});
    const auto ids = seed(after_division(m_source, records, Value::map()),
                          {old_parcel("1", "0.10", Value::list())});
    // The error of the recalculation has to come out behind a prefix of the generator's own, so
    // the user learns which step failed as well as why.
    const auto failing = [](const std::shared_ptr<const db::Projekt>&, const Value&,
                            const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                            const std::optional<dc::AskAreaForNumbers>&, const Value&) -> Value {
        throw kal::ValueError("kontury nieczytelne");
    };
    // Returns the error's text, or "(bez bledu)" when nothing was thrown. No expected message
    // equals that text, so a run without an error fails the comparison.
    const auto message = [&](const Value& selection,
                             const d::StateNewRecalculation& recalculation) {
        try {
            d::generuj_wzde_dzialki(Value(m_projekt_id), selection, recalculation);
        } catch (const kal::Error& e) {
            return std::string(e.what());
        }
        return std::string("(bez bledu)");
    };
    EXPECT_EQ(
        message(ids_value(ids), failing),
        "Nie udalo sie przeliczyc stanu nowego dzialek z aktualnego GML: kontury nieczytelne");
    EXPECT_EQ(message(Value::list(), dc::refresh_state_new_klasouzytki_from_project_contours),
              "Nie wybrano żadnych działek");
    // The id is well formed but belongs to no parcel, and it gives the same message as an empty
    // selection.
    EXPECT_EQ(message(Value::list({Value(ids[0] + 100)}),
                      dc::refresh_state_new_klasouzytki_from_project_contours),
              "Nie wybrano żadnych działek");
    // Replaces the standard template, and the steps after this one build on that: their order
    // matters.
    set_template("<w:p><w:r><w:t>bez tabeli</w:t></w:r></w:p>");
    EXPECT_EQ(message(ids_value(ids), dc::refresh_state_new_klasouzytki_from_project_contours),
              "Szablon nie zawiera tabeli");
    // Now neither template exists. The type and the message are checked in two runs, and the
    // message names the older template's path.
    fs::remove(m_dir / "szablony" / "operat" / "wzde_dzialki_nowy.docx");
    EXPECT_THROW(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation),
                 kal::FileNotFoundError);
    EXPECT_EQ(message(ids_value(ids), no_recalculation),
              "Brak szablonu: " + (m_dir / "szablony" / "operat" / "wzde_dzialki.docx").string());
    // The older template's name is used when the new one is missing.
    set_template(standard_body(), "wzde_dzialki.docx");
    // Goes through the public function, which takes no recalculation argument. The six rows are
    // two headings, the model, one data row, the sum and the footer.
    EXPECT_EQ(read_back(dc::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids))).texts.size(),
              2u + 1u + 2u + 1u);
}

TEST_F(parcel_change_list, table_without_footer_and_a_wide_model_row) {
    // No row holds "Sporz": the last row is the model, the rows follow it;
    // cells from the twelfth on keep the model's texts.
    set_template("<w:tbl><w:tblPr/>" + row(11, "naglowek") + row(13, "m") + "</w:tbl>");
    const auto ids = seed(before_division(Value::list({new_parcel("1", "0.10", Value::list())})),
                          {old_parcel("1", "0.10", Value::list())});
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    ASSERT_EQ(out.texts.size(), 4u);
    EXPECT_EQ(out.texts[2], cells({{2, "1\n061304_5.0012.1"},
                                   {3, "0,10"},
                                   {6, "1\n061304_5.0012.1"},
                                   {7, "0,10"},
                                   {11, "m11"},
                                   {12, "m12"}},
                                  13));
    EXPECT_EQ(
        out.texts[3],
        cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,00"}, {11, "m11"}, {12, "m12"}}, 13));
}

TEST_F(parcel_change_list,
       characters_no_document_may_hold_are_dropped_and_told_by_parcel_and_field) {
    // A vertical tab in the old identifier, a U+0001 in an old land use and
    // in the new identifier: each cell keeps the rest of its text and a
    // warning names the parcel and the field the character stood in.
    Value stary = old_parcel("1", "0.10", Value::list({land_use("R\x01", "R", "IVa", "0.1")}));
    // The literal is split because a hexadecimal escape takes in all hex digits that follow:
    // written in one piece, "\x0b1" would be read as a single number and the 1 would be lost.
    stary.set("identyfikator_pelny", Value("061304_5.0012.\x0b"
                                           "1"));
    Value nowy = new_parcel("1", "0.10", Value::list());
    nowy.set("id_full", Value("061304_5.0012.1\x01"));
    const auto ids = seed(before_division(Value::list({nowy})), {stary});
    const kal::console::ConsoleCapture capture;
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    const std::string lines = capture.text();
    // One warning is given for each cell that lost a character, old side before new. The codes are
    // decimal, so the vertical tab 0x0b is told as 11.
    EXPECT_EQ(dossier_core_tests::operat_warnings(lines),
              "[OPERAT] UWAGA: działka 1, pole numer_dzialki / identyfikator_pelny (stan "
              "dotychczasowy): usunięto "
              "znaki niedozwolone w dokumencie (kody 11)\n"
              "[OPERAT] UWAGA: działka 1, pole klasoużytek (stan dotychczasowy): usunięto znaki "
              "niedozwolone w "
              "dokumencie (kody 1)\n"
              "[OPERAT] UWAGA: działka 1, pole nr / id_full (stan nowy): usunięto znaki "
              "niedozwolone w dokumencie "
              "(kody 1)\n");
    ASSERT_GE(out.texts.size(), 4u);
    EXPECT_EQ(out.texts[3], cells({{2, "1\n061304_5.0012.1"},
                                   {3, "0,10"},
                                   {4, "R-RIVa"},
                                   {5, "0,10"},
                                   {6, "1\n061304_5.0012.1"},
                                   {7, "0,10"}}));
    // The raw XML is searched as well, since XML 1.0 does not allow these characters and a
    // document holding them could not be opened.
    EXPECT_EQ(out.document_xml.find('\x0b'), std::string::npos);
    EXPECT_EQ(out.document_xml.find('\x01'), std::string::npos);
}

TEST_F(parcel_change_list, after_division_lookup_is_trimmed_and_sums_skip_what_is_no_number) {
    // Parcel 7 has no mapping entry: its new state is found under its trimmed
    // number; parcel 8 has none and keeps cells 6 to 9 empty.
    const Value records =
        Value::list({new_parcel("7 ", "0.5", Value::list({land_use("R", "R", "V", "0.5")})),
                     new_parcel("9", "0.1", Value::list())});
    const auto ids = seed(
        after_division(m_source, records, Value::map()),
        {old_parcel(" 7", "0.5",
                    Value::list({land_use("R", "R", "V", "0,1234"),
                                 land_use("Ps", "Ps", "III", "abc"), land_use("B", "B", "", "")})),
         old_parcel("8", "0.25", Value::list())});
    const auto passthrough = [](const std::shared_ptr<const db::Projekt>&, const Value& parcels,
                                const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                                const std::optional<dc::AskAreaForNumbers>& numbers, const Value&) {
        // The selected parcels by their full identifiers.
        EXPECT_EQ(numbers, (dc::AskAreaForNumbers{"061304_5.0012. 7", "061304_5.0012.8"}));
        return parcels;
    };
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), passthrough));
    ASSERT_EQ(out.texts.size(), 2u + 1u + 3u + 1u + 1u + 1u);
    // The land-use area 0,1234 is printed as "0,12" because the old side follows the precision of
    // the parcel's area 0.5, which is shown with two decimals.
    EXPECT_EQ(out.texts[3], cells({{2, "7\n061304_5.0012. 7"},
                                   {3, "0,50"},
                                   {4, "R-RV"},
                                   {5, "0,12"},
                                   {6, "7\n061304_5.0012.7"},
                                   {7, "0,50"},
                                   {8, "R-RV"},
                                   {9, "0,50"}}));
    // An area that is no number is printed as it stands and an empty one leaves its cell empty.
    // Neither stops the run nor adds to the sum, which stays at 0,12.
    EXPECT_EQ(out.texts[4], cells({{4, "Ps-PsIII"}, {5, "abc"}}));
    EXPECT_EQ(out.texts[5], cells({{4, "B"}}));
    EXPECT_EQ(out.texts[6], cells({{2, "8\n061304_5.0012.8"}, {3, "0,25"}}));
    EXPECT_EQ(out.texts[7], cells({{4, "SUMA"}, {5, "0,12"}, {8, "SUMA"}, {9, "0,50"}}));
    // The new side has one row: its cell covers the block's three rows.
    EXPECT_EQ(out.merges[3], cells({{2, "R"}, {3, "R"}, {6, "R"}, {7, "R"}, {8, "R"}, {9, "R"}}));
    EXPECT_EQ(out.merges[5], cells({{2, "C"}, {3, "C"}, {6, "C"}, {7, "C"}, {8, "C"}, {9, "C"}}));
    ASSERT_EQ(m_editor->shown.size(), 2u);
    // A parcel without a new state still gets its dialog, opened with an empty list of new land
    // uses.
    EXPECT_EQ(m_editor->shown[1].tytul, "8");
    EXPECT_EQ(m_editor->shown[1].ku_nowe, Value::list());
}

TEST_F(parcel_change_list, footer_in_the_first_row_makes_the_last_row_the_model) {
    // In the standard table the model is the row above the footer. Here nothing stands above it,
    // so the model has to be taken from the end of the table.
    set_template("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tr>" +
                 cell("Sporządził") + "</w:tr>" + row(11, "m") + "</w:tbl>");
    const auto ids = seed(before_division(Value::list({new_parcel("1", "0.10", Value::list())})),
                          {old_parcel("1", "0.10", Value::list())});
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    // The rows go above the footer, which is the first row.
    ASSERT_EQ(out.texts.size(), 4u);
    EXPECT_EQ(out.texts[0][2], "1\n061304_5.0012.1");
    EXPECT_EQ(out.texts[1][4], "SUMA");
    EXPECT_EQ(out.texts[2][0], "Sporządził");
    // The model row is still in its place after the footer, with its own texts: the list is made
    // from copies of it.
    EXPECT_EQ(out.texts[3][0], "m0");
    // The indent is added after the table style, where the schema puts it.
    EXPECT_NE(out.document_xml.find(
                  "<w:tblStyle w:val=\"TableGrid\"/><w:tblInd w:w=\"-567\" w:type=\"dxa\"/>"),
              std::string::npos);
}

TEST_F(parcel_change_list,
       mapped_relation_without_new_state_keeps_its_block_and_prints_no_new_rows) {
    // 5 maps to numbers the new state lacks: the block has the old cells only;
    // the rows the user adds in its dialog lengthen the block and merge the
    // new side but print nothing there and add nothing to the new sum.
    const Value records = Value::list({new_parcel("6", "0.20", Value::list())});
    // The stored new state holds only parcel 6, so neither 5/1 nor 5/2 can be found, and 6 itself
    // belongs to no selected parcel.
    const auto ids =
        seed(after_division(m_source, records, kal::json::parse(R"({"5": ["5/1", "5/2"]})")),
             {old_parcel("5", "0.30", Value::list({land_use("R", "R", "V", "0.30")}))});
    m_editor->answers = lew::answers_from_value(kal::json::parse(
        R"([{"klasouzytki_nowe": [{"ofu": "R", "ozu": "R", "ozk": "V", "area": "0.10"},
                                  {"ofu": "B", "ozu": "B", "ozk": "", "area": "0.20"},
                                  {"ofu": "dr", "ozu": "dr", "ozk": "", "area": "0.05"}]}])"));
    const auto passthrough = [](const std::shared_ptr<const db::Projekt>&, const Value& parcels,
                                const std::optional<dc::BasePolygons>&, const dc::OnAreaConflict&,
                                const std::optional<dc::AskAreaForNumbers>&,
                                const Value&) { return parcels; };
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), passthrough));
    ASSERT_EQ(m_editor->shown.size(), 1u);
    EXPECT_EQ(m_editor->shown[0].ku_nowe, Value::list());
    // The block has three data rows, the larger of one old land use and three rows from the
    // dialog.
    ASSERT_EQ(out.texts.size(), 2u + 1u + 3u + 1u + 1u);
    EXPECT_EQ(out.texts[3],
              cells({{2, "5\n061304_5.0012.5"}, {3, "0,30"}, {4, "R-RV"}, {5, "0,30"}}));
    EXPECT_EQ(out.texts[4], EMPTY11);
    EXPECT_EQ(out.texts[5], EMPTY11);
    EXPECT_EQ(out.texts[6], cells({{4, "SUMA"}, {5, "0,30"}, {8, "SUMA"}, {9, "0,00"}}));
    // The old row covers the three rows; so do the number cells.
    EXPECT_EQ(out.merges[3], cells({{2, "R"}, {3, "R"}, {4, "R"}, {5, "R"}, {6, "R"}, {7, "R"}}));
    EXPECT_EQ(out.merges[5], cells({{2, "C"}, {3, "C"}, {4, "C"}, {5, "C"}, {6, "C"}, {7, "C"}}));
}

TEST_F(parcel_change_list, land_use_area_given_as_null_is_read_from_powierzchnia) {
    // A null "area" counts as absent, as the land-use texts read it: the
    // area under "powierzchnia" prints and counts on both sides.
    const Value row_null_area = kal::json::parse(
        R"({"ofu": "R", "ozu": "R", "ozk": "V", "area": null, "powierzchnia": "0,30"})");
    const auto ids =
        seed(before_division(Value::list({new_parcel("1", "0.30", Value::list({row_null_area}))})),
             {old_parcel("1", "0.30", Value::list({row_null_area}))});
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    ASSERT_EQ(out.texts.size(), 2u + 1u + 1u + 1u + 1u);
    EXPECT_EQ(out.texts[3][5], "0,30");
    EXPECT_EQ(out.texts[3][9], "0,30");
    EXPECT_EQ(out.texts[4], cells({{4, "SUMA"}, {5, "0,30"}, {8, "SUMA"}, {9, "0,30"}}));
}
TEST_F(parcel_change_list, land_use_rows_at_odds_with_the_area_are_told_and_written_as_given) {
    kal::host::landuse_areas::register_standin();
    const Value hectare = Value::list({land_use("R", "R", "IVa", "1.0000")});
    // The sides are checked separately. For 809/1 the old rows give 1.0000 against 0.2420 and the
    // new ones agree. For 811 the new rows give 1.0000 against 0.3704, while the old 0.37045 is
    // only 0.00005 off and is not told. That makes one warning for each parcel.
    const auto ids = seed(
        before_division(Value::list(
            {new_parcel("809/1", "0.2420", Value::list({land_use("R", "R", "IVa", "0.2420")})),
             new_parcel("811", "0.3704", hectare)})),
        {old_parcel("809/1", "0.2420", hectare),
         old_parcel("811", "0.3704", Value::list({land_use("R", "R", "IVa", "0.37045")}), 20)});
    const kal::console::ConsoleCapture capture;
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    EXPECT_EQ(dossier_core_tests::operat_warning_lines(capture.text()),
              (Texts{"[OPERAT] UWAGA: dzialka 809/1 - suma klasouzytkow 1.0000 ha rozni sie od "
                     "pola ewidencyjnego "
                     "0.2420 ha",
                     "[OPERAT] UWAGA: dzialka 811 - suma klasouzytkow 1.0000 ha rozni sie od pola "
                     "ewidencyjnego "
                     "0.3704 ha"}));
    // Both parcels' rows as the register gives them.
    EXPECT_EQ(out.texts[3][5], "1,0000");
    EXPECT_EQ(out.texts[4][9], "1,0000");
}

// The parcel rows carry no area accuracy code: the old side's check takes
// the one the register gives in the project's stored base records, so that
// rows of 0.163 ha against "0.16" of code 1 are told, and not against "0.16"
// without a code, whose written decimals give a step of 0.01 ha.
TEST_F(parcel_change_list, the_old_side_takes_the_accuracy_code_of_the_stored_register_record) {
    kal::host::landuse_areas::register_standin();
    const Value rows = Value::list({land_use("R", "R", "IVa", "0.163")});
    for (const char* kod : {"1", ""}) {
        SCOPED_TRACE(kod);
        Value fields = before_division(Value::list({new_parcel("809/1", "0.1630", rows)}));
        // The base record is tied to the parcel by its number and full identifier, and it adds
        // nothing but the code.
        Value base = Value::map({{"nr", "809/1"}, {"id_full", "061304_5.0012.809/1"}});
        // In the second round the key is left out altogether, not set to an empty text.
        if (*kod != '\0') {
            base.set("dokladnosc_reprezentacji_pola", Value(kod));
        }
        fields.set("gml_cache_json", Value(kal::json::dumps(Value::list({base}))));
        // The rows differ from the area by 0.163 - 0.16 = 0.003. That is more than the step of
        // four decimals that goes with code 1, but less than the 0.01 given by two written
        // decimals. The new side has 0.1630 and agrees in both rounds.
        const auto ids = seed(fields, {old_parcel("809/1", "0.16", rows)});
        const kal::console::ConsoleCapture capture;
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
        EXPECT_EQ(dossier_core_tests::operat_warning_lines(capture.text()),
                  *kod != '\0' ? Texts{"[OPERAT] UWAGA: dzialka 809/1 - suma klasouzytkow 0.1630 "
                                       "ha rozni sie od pola ewidencyjnego 0.1600 ha"}
                               : Texts{});
    }
}

TEST_F(parcel_change_list, each_sum_takes_the_precisions_met_on_its_own_side) {
    // The old side's land uses print and sum with the old parcel's
    // precision; the new side's with the larger of the new parcel's and its
    // land uses'; a side that met only two decimals sums with two.
    struct Case {
        // `code` goes to the new record alone, while `area` is the land-use area on both sides;
        // the other fields are the expected texts.
        const char* old_pow;
        const char* new_pow;
        const char* code;
        const char* area;
        const char* old_cell;
        const char* new_cell;
        const char* old_sum;
        const char* new_sum;
    };
    // In the first row the old area has four decimals, so 0.12 becomes "0,1200", while code 2
    // holds the new side at "0,12". In the third row the old side cuts 0.1234 to "0,12", but the
    // new side keeps "0,1234", as its land use has more decimals than the parcel.
    const Case cases[] = {
        {"0.1234", "0.1234", "2", "0.12", "0,1200", "0,12", "0,1200", "0,12"},
        {"0.12", "0.12", "1", "0.12", "0,12", "0,1200", "0,12", "0,1200"},
        {"0.12", "0.12", "", "0.1234", "0,12", "0,1234", "0,12", "0,1234"},
        {"0.12", "0.12", "", "0.12", "0,12", "0,12", "0,12", "0,12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_pow) + " / " + c.new_pow + " kod " + c.code + " / " +
                     c.area);
        Value record = new_parcel("1", c.new_pow, Value::list({land_use("R", "R", "V", c.area)}));
        // Set even when it is empty: an empty code has to count as none, which leaves the written
        // decimals to decide.
        record.set("dokladnosc_reprezentacji_pola", Value(c.code));
        const auto ids =
            seed(before_division(Value::list({record})),
                 {old_parcel("1", c.old_pow, Value::list({land_use("R", "R", "V", c.area)}))});
        const Written out = read_back(
            d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
        ASSERT_EQ(out.texts.size(), 2u + 1u + 1u + 1u + 1u);
        EXPECT_EQ(out.texts[3][5], c.old_cell);
        EXPECT_EQ(out.texts[3][9], c.new_cell);
        EXPECT_EQ(out.texts[4], cells({{4, "SUMA"}, {5, c.old_sum}, {8, "SUMA"}, {9, c.new_sum}}));
    }
}

TEST_F(parcel_change_list, selection_is_limited_to_the_project_and_the_newer_template_wins) {
    // Both projects lie in one database and hold a parcel of the same number, so only the row ids
    // tell the parcels apart. The second seeding makes its project the current one.
    const auto other_ids =
        seed(before_division(Value::list({new_parcel("1", "0.10", Value::list())})),
             {old_parcel("1", "0.10", Value::list())});
    const auto ids = seed(before_division(Value::list({new_parcel("1", "0.10", Value::list())})),
                          {old_parcel("1", "0.10", Value::list())});
    // Keys of another project's parcels select nothing of this one.
    try {
        d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(other_ids), no_recalculation);
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Nie wybrano żadnych działek");
    }
    // With both templates present the newer one is used.
    set_template("<w:tbl><w:tblPr/>" + row(11, "stary") + "</w:tbl>", "wzde_dzialki.docx");
    const Written out =
        read_back(d::generuj_wzde_dzialki(Value(m_projekt_id), ids_value(ids), no_recalculation));
    // The first heading cell shows which template was used: "naglowek0" comes from the one SetUp
    // wrote, while the older one would begin with "stary0" or a filled row.
    EXPECT_EQ(out.texts[0][0], "naglowek0");
}

} // namespace
