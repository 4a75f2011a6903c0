// Document categories, metadata texts, file names and content columns.

#include <string>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "dossier_core/store/store.hpp"
#include "host/database/database.hpp"

namespace {

namespace detail = kal::dossier_core::detail;
namespace db = kal::host::database;
using kal::Value;

// Checks the store's helpers that derive a category, a target folder, a file name and a content
// column from a document's type, name, extension and metadata. The helpers are called directly on
// values and on rows built in memory, so no project folder or session is needed. Several tests run
// a table of cases through one helper, with a trace that tells which case failed. The later tests
// share row(), and cover first which columns are read, then which are written, then which content
// is picked for a move into the folder.
Value meta(const char* text) { return kal::json::parse(text); }

// A usable category in the metadata wins over the type: numbers are cut toward zero (2.7 gives 2,
// -2.7 gives -2), true and false count as 1 and 0, and text must be a whole number after trimming,
// so " 5 " gives 5 but "5.0" gives nothing. A null "kategoria_operatu" passes on to "kategoria".
// Unusable values such as "x" or [1] fall back to the type, whose match is case-sensitive:
// "okladka" gives 1, "OKLADKA" nothing.
TEST(DocumentCategory, MetadataFirstThenTheTypeTable) {
    const struct {
        const char* typ;
        // Must already be an object: the last case passes the metadata as JSON text, which is not
        // parsed here, so the type's 5 comes out instead of 2.
        Value metadane;
        // nullopt means that neither the metadata nor the type gives a category, which differs
        // from a stored 0.
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"okladka", meta(R"({"kategoria_operatu": "4"})"), 4},
        {"okladka", meta(R"({"kategoria_operatu": null, "kategoria": 2.7})"), 2},
        {"okladka", meta(R"({"kategoria": -2.7})"), -2},
        {"okladka", meta(R"({"kategoria": "x"})"), 1},
        {"okladka", Value(), 1},
        {"OKLADKA", Value(), std::nullopt},
        {"inny", meta(R"({"kategoria_operatu": true})"), 1},
        {"inny", meta(R"({"kategoria_operatu": false})"), 0},
        {"inny", meta(R"({"kategoria_operatu": " 5 "})"), 5},
        {"inny", meta(R"({"kategoria_operatu": "+6"})"), 6},
        {"inny", meta(R"({"kategoria_operatu": "5.0"})"), std::nullopt},
        {"inny", meta(R"({"kategoria_operatu": 0})"), 0},
        // The empty text is no value, and it does not pass on to "kategoria".
        {"sprawozdanie", meta(R"({"kategoria_operatu": "", "kategoria": 9})"), 3},
        {"szkic_egib", meta(R"({"kategoria_operatu": [1]})"), 7},
        {"mapa_porownania", Value("{\"kategoria_operatu\": 2}"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + kal::json::dumps(c.metadane));
        EXPECT_EQ(detail::extract_kategoria_operatu(Value(c.typ), c.metadane), c.expected);
    }
}

// Text that is broken, empty or holds an array, a missing value and a plain number all end as an
// empty map instead of an error, so callers can look up keys without checking first.
TEST(DocumentMetadata, OnlyAnObjectCounts) {
    EXPECT_EQ(detail::metadata_dict(Value("[1, 2]")), Value::map());
    EXPECT_EQ(detail::metadata_dict(Value("{")), Value::map());
    EXPECT_EQ(detail::metadata_dict(Value()), Value::map());
    EXPECT_EQ(detail::metadata_dict(Value("")), Value::map());
    EXPECT_EQ(detail::metadata_dict(Value(5)), Value::map());
    EXPECT_EQ(detail::metadata_dict(Value(R"({"b": 1, "a": "ł"})")), meta(R"({"b": 1, "a": "ł"})"));
}

TEST(DocumentMetadata, NestingPastTheLimitIsUnreadable) {
    // The object itself is one level, so depth - 1 arrays go inside it: nested(3) is {"a": [[1]]}.
    // The depth must be at least 1, or the cast to size_t would wrap to a huge length.
    auto nested = [](int depth) {
        return "{\"a\": " + std::string(static_cast<std::size_t>(depth - 1), '[') + "1" +
               std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
    };
    // 512 levels are the deepest accepted text and 513 the first refused one, so the pair pins the
    // limit exactly.
    EXPECT_TRUE(detail::parse_metadata_object(Value(nested(512))));
    EXPECT_FALSE(detail::parse_metadata_object(Value(nested(513))));
    // Brackets inside strings do not nest.
    EXPECT_TRUE(
        detail::parse_metadata_object(Value("{\"a\": \"" + std::string(600, '[') + "\\\"\"}")));
}

TEST(DocumentMetadata, WrittenInKeyOrderWithRawNonAscii) {
    Value m = meta(R"({"z": 1, "pdf_path": "stary", "nazwa": "Działka"})");
    // Replacing a key keeps its place, so "pdf_path" stays between "z" and "nazwa"; the new key
    // set next goes to the end.
    m.set("pdf_path", Value("PROTOKOLY/nowy.pdf"));
    m.set("data_modyfikacji", Value("2024-05-06T07:08:09"));
    EXPECT_EQ(detail::dump_metadata(m),
              R"({"z": 1, "pdf_path": "PROTOKOLY/nowy.pdf", "nazwa": "Działka", )"
              R"("data_modyfikacji": "2024-05-06T07:08:09"})");
}

// Capitals in the type make no difference here, as "Zawiadomienie" shows; an outside document and
// a missing type share the general folder.
TEST(DocumentNaming, SubfolderByType) {
    EXPECT_EQ(detail::subfolder_dokumentu_operatu(Value("Zawiadomienie")), "ZAWIADOMIENIA");
    EXPECT_EQ(detail::subfolder_dokumentu_operatu(Value("protokol")), "PROTOKOLY");
    EXPECT_EQ(detail::subfolder_dokumentu_operatu(Value("zewnetrzny")), "OPERAT/wygenerowane");
    EXPECT_EQ(detail::subfolder_dokumentu_operatu(Value()), "OPERAT/wygenerowane");
}

// An extension that the name already has and the type accepts stays as written ("Protokol.DOCX");
// otherwise one is appended, so "a.dwg" of a notice becomes "a.dwg.docx". The appended one comes
// from the row if it is allowed for the type, in lower case and with a dot added if needed, or
// else from the type's default. A blank name becomes "dokument". For "x/.." the separator turns
// into "_" and ".pdf" follows the two dots, giving "x_...pdf".
TEST(DocumentNaming, FileNames) {
    const struct {
        const char* typ;
        // Need not be text: a missing name gives "dokument" and the number 5 gives "5.docx".
        Value nazwa;
        Value rozszerzenie;
        const char* expected;
    } cases[] = {
        {"szkic_polowy", Value("Szkic 1/2"), Value(), "Szkic 1_2.pdf"},
        {"protokol", Value("Protokol.DOCX"), Value(), "Protokol.DOCX"},
        {"zewnetrzny", Value("skan"), Value(".JPG"), "skan.jpg"},
        {"zewnetrzny", Value("plan.dwg"), Value(), "plan.dwg"},
        {"zawiadomienie", Value("a.dwg"), Value(), "a.dwg.docx"},
        {"okladka", Value(""), Value(), "dokument.docx"},
        {"okladka", Value("  "), Value(), "dokument.docx"},
        {"mapa_wynikowa", Value(), Value(), "dokument.pdf"},
        {"okladka", Value(" Okladka "), Value("pdf"), "Okladka.pdf"},
        {"okladka", Value("skan"), Value(".jpg"), "skan.docx"},
        // Outside files: a dot and 1 to 12 lower-case letters or digits.
        {"zewnetrzny", Value("a"), Value(".abcdefghijkl"), "a.abcdefghijkl"},
        {"zewnetrzny", Value("a"), Value(".abcdefghijklm"), "a.docx"},
        {"zewnetrzny", Value("a"), Value(".x-y"), "a.docx"},
        {"zewnetrzny", Value("a"), Value(".ą"), "a.docx"},
        {"Zewnetrzny", Value("a"), Value(".jpg"), "a.docx"},
        {"zewnetrzny", Value("a.JPG"), Value(), "a.JPG"},
        // The forbidden characters, and nothing else, become "_".
        {"okladka", Value("a\\b/c:d*e?f\"g<h>i|j ł-k.docx"), Value(),
         "a_b_c_d_e_f_g_h_i_j ł-k.docx"},
        {"okladka", Value(5), Value(), "5.docx"},
        // The last part of a name ending in a separator or "." is the one before it.
        {"okladka", Value("Protokol.pdf/"), Value(), "Protokol.pdf_"},
        {"okladka", Value("a.docx/."), Value(".pdf"), "a.docx_."},
        {"okladka", Value("x/.."), Value(".pdf"), "x_...pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(detail::nazwa_pliku_dokumentu_operatu(Value(c.typ), c.nazwa, c.rozszerzenie),
                  c.expected);
    }
}

// Builds an unsaved row with the three fields that the column helpers go by; the content columns
// stay unset until a test fills one.
db::OperatDokument row(const char* typ, Value rozszerzenie, Value nazwa = Value()) {
    db::OperatDokument dokument;
    dokument.set("typ_dokumentu", Value(typ));
    dokument.set("rozszerzenie", std::move(rozszerzenie));
    dokument.set("nazwa", std::move(nazwa));
    return dokument;
}

// The order of the candidates is part of the result, since the vectors are compared element by
// element. Each holds the column, the extension for its content and the type in lower case.
TEST(DocumentContentColumns, ReadCandidates) {
    using C = detail::ReadCandidate;
    using V = std::vector<C>;
    EXPECT_EQ(detail::blob_columns_for_document(row("zewnetrzny", Value(".png"))),
              (V{C{"dokument_zewnetrzny", ".png", "zewnetrzny"}}));
    // Neither the row nor the name "skan" gives an extension, so ".bin" stands in for it.
    EXPECT_EQ(detail::blob_columns_for_document(row("ZEWNETRZNY", Value(), Value("skan"))),
              (V{C{"dokument_zewnetrzny", ".bin", "zewnetrzny"}}));
    // With no extension to go by, all three columns are candidates, the PDF one first.
    EXPECT_EQ(detail::blob_columns_for_document(row("okladka", Value(), Value("Okladka"))),
              (V{C{"dokument_pdf", ".pdf", "okladka"}, C{"dokument_docx", ".docx", "okladka"},
                 C{"dokument_zewnetrzny", ".bin", "okladka"}}));
    // ".dwg" settles on neither the PDF nor the DOCX column, so all three stay; it is passed on to
    // the outside column, whose candidate takes the outside type because the row has none.
    EXPECT_EQ(detail::blob_columns_for_document(row("", Value(".dwg"))),
              (V{C{"dokument_pdf", ".pdf", ""}, C{"dokument_docx", ".docx", ""},
                 C{"dokument_zewnetrzny", ".dwg", "zewnetrzny"}}));
    // For the PDF types the type outranks the extension: ".docx" is ignored here and for the
    // sketch below.
    EXPECT_EQ(detail::blob_columns_for_document(row("import_protokol_zestaw", Value(".docx"))),
              (V{C{"dokument_pdf", ".pdf", "import_protokol_zestaw"}}));
    EXPECT_EQ(detail::blob_columns_for_document(row("Szkic_Polowy", Value(".docx"))),
              (V{C{"dokument_pdf", ".pdf", "szkic_polowy"}}));
    // The extension comes from the name, in lower case; office formats other than DOCX share the
    // DOCX column but keep their own extension.
    EXPECT_EQ(detail::blob_columns_for_document(row("okladka", Value(), Value("a.XLSM"))),
              (V{C{"dokument_docx", ".xlsm", "okladka"}}));
    EXPECT_EQ(detail::blob_columns_for_document(row("zewnetrzny", Value(), Value("plan.DWG//"))),
              (V{C{"dokument_zewnetrzny", ".dwg", "zewnetrzny"}}));
    // mapa_wynikowa is a PDF type for file names only.
    EXPECT_EQ(detail::blob_columns_for_document(row("mapa_wynikowa", Value(".ods"))),
              (V{C{"dokument_docx", ".ods", "mapa_wynikowa"}}));
}

// The type decides before the extension: "operat_pdf" with ".docx" still fills the PDF column. For
// other types "PDF" without a dot and in capitals is recognised, and an empty extension ends in
// the DOCX column.
TEST(DocumentContentColumns, WritingFillsOneColumnAndEmptiesTheOthers) {
    const struct {
        const char* typ;
        const char* rozszerzenie;
        const char* column;
    } cases[] = {
        {"Zewnetrzny", ".pdf", "dokument_zewnetrzny"},
        {"okladka", "PDF", "dokument_pdf"},
        {"operat_pdf", ".docx", "dokument_pdf"},
        {"import_protokol_zestaw", "", "dokument_pdf"},
        {"okladka", ".docx", "dokument_docx"},
        {"mapa_wynikowa", "", "dokument_docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " " + c.rozszerzenie);
        db::OperatDokument dokument;
        // Old content in all three columns makes a column that was not emptied show up as "stare".
        for (const char* column : {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"}) {
            dokument.set(column, Value("stare"));
        }
        detail::zapisz_blob_backup_dokumentu(dokument, Value(c.typ), Value(c.rozszerzenie), "nowe");
        for (const char* column : {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"}) {
            EXPECT_EQ(dokument.get_or(column),
                      std::string(column) == c.column ? Value("nowe") : Value())
                << column;
        }
    }
    db::OperatDokument dokument;
    dokument.set("dokument_pdf", Value("x"));
    detail::wyczysc_wszystkie_bloby_dokumentu(dokument);
    EXPECT_EQ(dokument.get_or("dokument_pdf"), Value());
}

TEST(DocumentContentColumns, ContentForMovingIntoTheFolder) {
    // The content spells out its own column, so the bytes that come back prove which column was
    // read.
    auto with = [](const char* typ, Value rozszerzenie, Value nazwa, const char* column) {
        db::OperatDokument dokument = row(typ, std::move(rozszerzenie), std::move(nazwa));
        dokument.set(column, Value(std::string("bajty:") + column));
        return dokument;
    };
    auto blob = detail::blob_dokumentu_operatu(
        with("zewnetrzny", Value(), Value("plan.DWG"), "dokument_zewnetrzny"));
    EXPECT_EQ(blob.bytes, "bajty:dokument_zewnetrzny");
    EXPECT_EQ(blob.extension, ".dwg");
    blob = detail::blob_dokumentu_operatu(
        with("zewnetrzny", Value(), Value("plan"), "dokument_zewnetrzny"));
    EXPECT_EQ(blob.extension, ".bin");
    blob = detail::blob_dokumentu_operatu(
        with("zewnetrzny", Value(), Value("plan.dwg/"), "dokument_zewnetrzny"));
    EXPECT_EQ(blob.extension, ".dwg");
    blob = detail::blob_dokumentu_operatu(with("okladka", Value(), Value(), "dokument_pdf"));
    EXPECT_EQ(blob.extension, ".pdf");
    blob = detail::blob_dokumentu_operatu(with("okladka", Value(".DOC"), Value(), "dokument_docx"));
    EXPECT_EQ(blob.bytes, "bajty:dokument_docx");
    EXPECT_EQ(blob.extension, ".doc");
    // Outside content of a row of another type is not found, nor empty content.
    blob = detail::blob_dokumentu_operatu(with("okladka", Value(), Value(), "dokument_zewnetrzny"));
    // Bytes and extension are missing together, so no extension is reported without content.
    EXPECT_FALSE(blob.bytes);
    EXPECT_FALSE(blob.extension);
    db::OperatDokument empty = row("okladka", Value());
    empty.set("dokument_pdf", Value(""));
    EXPECT_FALSE(detail::blob_dokumentu_operatu(empty).bytes);
}

} // namespace
