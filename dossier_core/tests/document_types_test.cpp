// The table of document types and what it decides: the catalogue's file
// words and their order, the PDF types, the default categories, the content
// column of a PDF, the singletons, the change lists and the words that keep
// a file from the operat PDF, and the document kinds: each in one row, the
// template and the way of naming the subject of each.  What --save stores of
// a kind and the summary its help prints are the host's tests
// (tools/tests/document_kinds_test.cpp, document_types_command.cmake).

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/store_fixture.hpp"
#include "host/input_links/input_links.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace db = kal::host::database;
using kal::Value;
using Subject = dc::DocumentNameSubject;

/// The kinds of the table's rows, in its order.
std::vector<std::string> table_kinds() {
    // Goes type by type, then kind by kind within the type. Duplicates are kept, since a later
    // test finds them by comparing counts.
    std::vector<std::string> kinds;
    for (const dc::DocumentTypeRow& type : dc::document_types()) {
        for (const dc::DocumentKindRow& row : type.kinds) {
            kinds.emplace_back(row.kind);
        }
    }
    return kinds;
}

// Owned strings, so that the table's views can be compared directly with the vectors the catalogue
// returns.
std::vector<std::string> texts(std::span<const std::string_view> views) {
    return std::vector<std::string>(views.begin(), views.end());
}

TEST(DocumentTypes, FileWordsInTheOrderOfTheFileSearch) {
    // The catalogue's list is compared with one rebuilt from the table below, so the order of the
    // rows is itself under test: moving a row with file words changes the order of the file
    // search.
    std::vector<std::string> order(dd::TYPY_DOKUMENTOW_Z_TOKENAMI.begin(),
                                   dd::TYPY_DOKUMENTOW_Z_TOKENAMI.end());
    std::vector<std::string> expected;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        // A type without file words takes no part in the search and must not appear in the
        // catalogue's list.
        if (row.file_words.empty()) {
            continue;
        }
        const std::string typ(row.typ);
        const std::vector<std::string> words = texts(row.file_words);
        expected.push_back(typ);
        // The catalogue's words of the type, its letter case ignored.
        EXPECT_EQ(dd::tokeny_typu_dokumentu_operatu(Value(typ)), words) << typ;
        // Capitalised by hand for a..z, which leaves the underscore alone and does not depend on
        // the locale.
        std::string upper = typ;
        for (char& c : upper) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        EXPECT_EQ(dd::tokeny_typu_dokumentu_operatu(Value(upper)), words) << upper;
    }
    EXPECT_EQ(order, expected);
    // For these types the lookup gives an empty list and no error.
    for (const char* without : {"spis", "operat_pdf", "mapa_wynikowa", "zewnetrzny", "protokol"}) {
        EXPECT_TRUE(dd::tokeny_typu_dokumentu_operatu(Value(without)).empty()) << without;
    }
}

TEST(DocumentTypes, ThePdfTypesGiveTheirFilesPdfNames) {
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        EXPECT_EQ(dc::is_pdf_document_type(row.typ), row.pdf) << row.typ;
    }
    // Compared exactly: another letter case or a space is no PDF type.
    EXPECT_FALSE(dc::is_pdf_document_type("MAPA_POROWNANIA"));
    EXPECT_FALSE(dc::is_pdf_document_type(" operat_pdf"));
    EXPECT_FALSE(dc::is_pdf_document_type("szkic_graniczny"));
    EXPECT_FALSE(dc::is_pdf_document_type(""));
    // What the store decides from it: the extension of a name without a known one.
    EXPECT_EQ(dd::extension_for_document_filename(Value("mapa"), Value("mapa_wynikowa")), ".pdf");
    EXPECT_EQ(dd::extension_for_document_filename(Value("szkic"), Value("szkic_graniczny")),
              ".docx");
    EXPECT_EQ(dd::extension_for_document_filename(Value("szkic.xlsx"), Value("szkic_egib")),
              ".xlsx");
    EXPECT_EQ(dd::nazwa_pliku_dokumentu_operatu(Value("szkic_polowy"), Value("Szkic"), Value()),
              "Szkic.pdf");
    // One capital letter is enough to lose the match: "Szkic_polowy" is no PDF type, so the name
    // gets .docx.
    EXPECT_EQ(dd::nazwa_pliku_dokumentu_operatu(Value("Szkic_polowy"), Value("Szkic"), Value()),
              "Szkic.docx");
}

TEST(DocumentTypes, TheDefaultCategoryIsTheRowsWhereTheMetadataNameNone) {
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        // The public function and the store's own are both held to the row, so the two cannot
        // drift apart.
        EXPECT_EQ(dc::default_document_category(row.typ), row.default_category) << row.typ;
        EXPECT_EQ(dd::default_kategoria_operatu(row.typ), row.default_category) << row.typ;
    }
    // The type is compared exactly: in capitals it no longer gets its row's category but 0.
    EXPECT_EQ(dc::default_document_category("OKLADKA"), 0);
    EXPECT_EQ(dc::default_document_category("zewnetrzny"), 0);
    // What the store decides from it: the category of metadata that name none.
    EXPECT_EQ(dd::extract_kategoria_operatu(Value("sprawozdanie"), Value::map()), 3);
    // "No category" is an empty optional here, not the number 0. With the same empty metadata
    // `sprawozdanie` gives 3 and this type gives nothing.
    EXPECT_EQ(dd::extract_kategoria_operatu(Value("wzde_dzialka"), Value::map()), std::nullopt);
}

// A record in memory that is not saved: the id 7 is arbitrary, and no project or content is set.
// The tests below vary the type, the extension and the name.
db::OperatDokument document_row(const char* typ, const char* rozszerzenie, const char* nazwa = "") {
    db::OperatDokument dokument;
    dokument.set("id", Value(7));
    dokument.set("typ_dokumentu", Value(typ));
    dokument.set("rozszerzenie", Value(rozszerzenie));
    dokument.set("nazwa", Value(nazwa));
    return dokument;
}

TEST(DocumentTypes, APdfContentGoesToThePdfColumnWhateverItsExtension) {
    // Two cases differ from the test of PDF names. "Szkic_Egib" counts in spite of its capitals,
    // so letter case is ignored here. `mapa_wynikowa` gets a .pdf name, yet its content belongs in
    // the other column.
    const struct {
        const char* typ;
        bool pdf_content;
    } cases[] = {
        {"mapa_porownania", true},  {"szkic_polowy", true},
        {"szkic_egib", true},       {"operat_pdf", true},
        {"Szkic_Egib", true},       {"mapa_wynikowa", false},
        {"szkic_graniczny", false}, {"okladka", false},
        {"wzde_punkt", false},      {"spis", false},
        {"protokol", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typ);
        // The extension is .docx in each case, against the PDF types on purpose: the column must
        // follow from the type alone.
        const db::OperatDokument docx = document_row(c.typ, ".docx");
        const std::vector<dd::ReadCandidate> columns = dd::blob_columns_for_document(docx);
        // Stops the case before front() would be called on an empty list.
        ASSERT_FALSE(columns.empty());
        EXPECT_EQ(columns.front().column, c.pdf_content ? "dokument_pdf" : "dokument_docx");
        db::OperatDokument written;
        dd::zapisz_blob_backup_dokumentu(written, Value(c.typ), Value(".docx"), "bajty");
        // The row starts empty, so for a type without PDF content the PDF column must still be
        // unset after the write.
        EXPECT_EQ(written.get_or("dokument_pdf"), c.pdf_content ? Value("bajty") : Value());
        // The same types that use the PDF column also prefer the file in the project folder.
        EXPECT_EQ(dd::prefer_project_file_for_document(docx), c.pdf_content);
    }
}

TEST(DocumentTypes, AChangeListFileCarriesItsWordBesideTheListWords) {
    // `fits` says that the file may be the document's own, `other` that it belongs to another
    // document. Both can be false: "wzde.docx" carries the word of change lists but not which
    // list, so it neither fits `wzde_dzialka` nor is claimed by another type. "Wykaz zmian
    // działka" fits without "wzde" and with a Polish letter in it.
    const struct {
        const char* typ;
        const char* file;
        bool fits;
        bool other;
    } cases[] = {
        {"wzde_dzialka", "wzde dzialka 3.pdf", true, false},
        {"wzde_dzialka", "Wykaz zmian działka.docx", true, false},
        {"WZDE_DZIALKA", "wzde dzialka.docx", true, false},
        {"wzde_dzialka", "wzde.docx", false, false},
        {"wzde_budynek", "wzde budynek.docx", true, false},
        {"wzde_budynek", "wzde dzialka.docx", false, true},
        {"wzde_punkt", "wzde punkt.docx", true, false},
        {"wzde_punkt", "wzde budynek.docx", false, true},
        // No change list: the words of the type, and "wzde" is no word of it.
        {"wykaz_gruntowy", "wzde grunt.xlsx", false, false},
        {"sprawozdanie", "wzde punkt.docx", false, true},
        {"sprawozdanie", "wzde grunt.docx", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " / " + c.file);
        const db::OperatDokument dokument = document_row(c.typ, "");
        // The directory is made up; these checks go by the file name, and no file is created.
        const std::filesystem::path file = std::filesystem::path("/x") / c.file;
        EXPECT_EQ(dd::plik_pasuje_do_typu_dokumentu_operatu(dokument, file), c.fits);
        EXPECT_EQ(dd::plik_jest_innym_dokumentem_operatu(dokument, file), c.other);
    }
    // The report's change lists are the three types, compared exactly.
    for (const char* typ : {"wzde_dzialka", "wzde_budynek", "wzde_punkt"}) {
        EXPECT_TRUE(dd::typ_wykazu_zmian(typ)) << typ;
    }
    // The prefix is not enough: "wzde" and "wzde_" are refused, as is a change list type in
    // capitals.
    for (const char* typ : {"WZDE_DZIALKA", "wykaz_gruntowy", "wzde", "wzde_", "okladka", ""}) {
        EXPECT_FALSE(dd::typ_wykazu_zmian(typ)) << typ;
    }
}

TEST(DocumentTypes, AFileWithAnotherDocumentsWordIsNeverTheOperatPdf) {
    // A word such as "szkic", "mapa" or "wykaz" rules the file out even though it begins with the
    // document's own name. "spis" and "wzde" do not, nor do "graniczny", "egib", "wynikowa" and
    // "porownania", which are parts of type names but do not exclude on their own.
    const struct {
        const char* file;
        bool fits;
    } cases[] = {
        {"zbior szkic.pdf", false},         {"zbior mapa.pdf", false},
        {"zbior wykaz.pdf", false},         {"zbior sprawozdanie.pdf", false},
        {"zbior okladka.pdf", false},       {"zbior protokol.pdf", false},
        {"zbior zawiadomienie.pdf", false}, {"zbior.pdf", true},
        {"zbior spis.pdf", true},           {"zbior wzde.pdf", true},
        {"zbior graniczny egib.pdf", true}, {"zbior wynikowa porownania.pdf", true},
    };
    const db::OperatDokument dokument = document_row("operat_pdf", ".pdf", "Zbior.pdf");
    for (const auto& c : cases) {
        EXPECT_EQ(dd::plik_pasuje_do_typu_dokumentu_operatu(dokument,
                                                            std::filesystem::path("/x") / c.file),
                  c.fits)
            << c.file;
    }
}

// Adds the revision archive and the input links to the store fixture, because saving a document is
// tested with both modules registered.
class DocumentTypesSaving : public store_fixture::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_archive = kal::host::revision_archive::register_standin();
        m_links = kal::host::input_links::register_standin();
    }
    // The registry is shared by the whole process, so both modules are taken out again, before the
    // base class clears its own part; otherwise they would still be there for the tests that
    // follow.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(kal::host::revision_archive::MODULE_NAME);
        kal::plugin::Registry::instance().remove(kal::host::input_links::MODULE_NAME);
        StoreTest::TearDown();
    }
    std::shared_ptr<kal::host::revision_archive::Api> m_archive;
    std::shared_ptr<kal::host::input_links::Api> m_links;
};

TEST_F(DocumentTypesSaving, ASingletonIsOverwrittenAndAnyOtherTypeGetsANewRow) {
    kal::console::ConsoleMute mute;
    const std::int64_t projekt = add_project_with_folder();
    // All cases save into one project, so a singleton must be found by its type among the
    // documents already stored. "Okladka" with a capital is not the singleton `okladka` and gets a
    // second row.
    const struct {
        const char* typ;
        bool singleton;
    } cases[] = {
        {"okladka", true},          {"spis", true},          {"operat_pdf", true},
        {"Okladka", false},         {"sprawozdanie", false}, {"wzde_dzialka", false},
        {"mapa_porownania", false}, {"protokol", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typ);
        const Value first = dc::zapisz_dokument_operatu(Value(projekt), Value(c.typ),
                                                        Value("Pierwszy"), "pierwszy");
        // Another name and other content, so the equal ids of a singleton come from its type and
        // not from a matching name.
        const Value second =
            dc::zapisz_dokument_operatu(Value(projekt), Value(c.typ), Value("Drugi"), "drugi");
        // Equal ids mean that the second save went into the first row.
        EXPECT_EQ(first.get_or("dokument_id") == second.get_or("dokument_id"), c.singleton);
    }
}

TEST(DocumentTypes, EachKindHasOneRowAndIsFoundInIt) {
    for (const dc::DocumentTypeRow& type : dc::document_types()) {
        for (const dc::DocumentKindRow& row : type.kinds) {
            // Addresses are compared: the lookups return pointers into the table itself, which is
            // why the loops take the rows by reference. A copy would have another address and
            // fail.
            EXPECT_EQ(dc::find_document_kind(row.kind), &row) << row.kind;
            EXPECT_EQ(dc::type_of_document_kind(row.kind), &type) << row.kind;
        }
    }
    const std::vector<std::string> kinds = table_kinds();
    // The set drops repeated names, so equal sizes prove that no kind stands in two rows.
    EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()).size(), kinds.size());
    // A stored type, another letter case or an unknown word is no kind.
    EXPECT_EQ(dc::find_document_kind("wzde_dzialka"), nullptr);
    EXPECT_EQ(dc::find_document_kind("Okladka"), nullptr);
    EXPECT_EQ(dc::find_document_kind(""), nullptr);
    EXPECT_EQ(dc::type_of_document_kind("nieznany"), nullptr);
    // `spis` is a stored type; its kind is spelled `spis-tresci`.
    EXPECT_EQ(dc::type_of_document_kind("spis"), nullptr);
}

TEST(DocumentTypes, RowsAreUniqueAndOnlyGeneratedTypesHaveKinds) {
    std::set<std::string_view> types;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        // insert reports false for a type already seen, so a second row of the same type fails
        // here.
        EXPECT_TRUE(types.insert(row.typ).second) << row.typ;
        EXPECT_EQ(dc::find_document_type(row.typ), &row);
    }
    EXPECT_EQ(dc::find_document_type("Okladka"), nullptr);
    for (const char* without : {"mapa_porownania", "szkic_polowy", "szkic_egib", "szkic_graniczny",
                                "operat_pdf", "mapa_wynikowa"}) {
        // Stops the test before the next line would dereference a null pointer.
        ASSERT_NE(dc::find_document_type(without), nullptr) << without;
        EXPECT_TRUE(dc::find_document_type(without)->kinds.empty()) << without;
    }
    // Several kinds can be stored under one type. A kind added to one of these types has to be
    // counted here too.
    EXPECT_EQ(dc::find_document_type("wzde_dzialka")->kinds.size(), 3U);
    EXPECT_EQ(dc::find_document_type("wzde_budynek")->kinds.size(), 2U);
    EXPECT_EQ(dc::find_document_type("wzde_punkt")->kinds.size(), 2U);
}

TEST(DocumentTypes, HowEachKindNamesItsSubject) {
    // Lists the kinds that name a subject; a kind of the table that is missing from it is expected
    // to have Subject::none. A new kind with a subject therefore fails until it is added.
    const std::map<std::string, Subject> expected = {
        {"wzde-punkty", Subject::parcel_id},
        {"wzde-punkty-multi", Subject::parcel_id},
        {"wzde-budynek", Subject::building_spec},
        {"wzde-dzialka-rysunek", Subject::drawing_parcel},
        {"wzde-podzial-rysunek", Subject::drawing_division},
        {"wzde-budynek-rysunek", Subject::drawing_building},
        {"wykaz-gruntowy", Subject::workbook_number},
    };
    for (const std::string& kind : table_kinds()) {
        const auto it = expected.find(kind);
        EXPECT_EQ(dc::find_document_kind(kind)->subject,
                  it == expected.end() ? Subject::none : it->second)
            << kind;
    }
    // The opposite direction: a misspelt or removed kind in `expected` would never be asked for by
    // the loop above, and would pass unnoticed without this one.
    for (const auto& [kind, subject] : expected) {
        EXPECT_NE(dc::find_document_kind(kind), nullptr) << kind;
    }
}

TEST(DocumentTypes, TemplatesAreTheGeneratorsAndShipped) {
    // Where a generator exposes its template name as a constant, that constant is used, so the
    // table is checked against the generator and not against a second copy of the text.
    // `wykaz-gruntowy` has an empty name: no template.
    const std::map<std::string, std::string> expected = {
        {"okladka", "okladka.docx"},
        {"spis-tresci", "spis_tresci.docx"},
        {"sprawozdanie", dc::SZABLON_SPRAWOZDANIA},
        {"wzde-dzialki", "wzde_dzialki_nowy.docx"},
        {"wzde-dzialka-rysunek", "wzde_dzialki_nowy.docx"},
        {"wzde-podzial-rysunek", "wzde_dzialki_nowy.docx"},
        {"wzde-budynek", dd::SZABLON_WZDE_BUDYNKU},
        {"wzde-budynek-rysunek", dd::SZABLON_WZDE_BUDYNKU},
        {"wzde-punkty", dd::SZABLON_WZDE_PUNKTOW},
        {"wzde-punkty-multi", dd::SZABLON_WZDE_PUNKTOW},
        {"wykaz-szczegolow", dc::SZABLON_WYKAZU_WSPOLRZEDNYCH},
        {"wykaz-egib", dc::SZABLON_WYKAZU_WSPOLRZEDNYCH},
        {"wykaz-gruntowy", ""},
    };
    // Every kind of the table, and no other.
    const std::vector<std::string> kinds = table_kinds();
    std::set<std::string> named;
    for (const auto& [kind, file] : expected) {
        named.insert(kind);
    }
    // Set equality works both ways: a kind new in the table and a kind left over in `expected`
    // both fail.
    EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()), named);
    for (const std::string& kind : kinds) {
        const auto wanted = expected.find(kind);
        ASSERT_NE(wanted, expected.end()) << kind;
        const std::string_view file = dc::find_document_kind(kind)->template_file;
        EXPECT_EQ(file, wanted->second) << kind;
        // An empty name joined to the directory would give the directory itself, which is no
        // regular file, so it is skipped.
        if (!file.empty()) {
            EXPECT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::path(KAL_SZABLONY_DIR) / file))
                << file;
        }
    }
}

} // namespace
