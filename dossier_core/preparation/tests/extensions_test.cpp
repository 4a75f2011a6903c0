#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
using kal::Value;

TEST(DocumentExtensions, Normalisation) {
    EXPECT_EQ(dd::normalize_document_extension(Value()), ".docx");
    EXPECT_EQ(dd::normalize_document_extension(Value(""), Value("")), "");
    EXPECT_EQ(dd::normalize_document_extension(Value(""), Value("XLS")), ".xls");
    EXPECT_EQ(dd::normalize_document_extension(Value(".DocX")), ".docx");
    EXPECT_EQ(dd::normalize_document_extension(Value("tar.gz")), ".tar.gz");
    EXPECT_EQ(dd::normalize_document_extension(Value("..docx")), "..docx");
    EXPECT_EQ(dd::normalize_document_extension(Value("  PDF ")), ".pdf");
    EXPECT_EQ(dd::normalize_document_extension(Value(0), Value("")), "");
    EXPECT_EQ(dd::normalize_document_extension(Value(7), Value("")), ".7");
}

TEST(DocumentExtensions, ExtensionOfADocumentFromItsNameAndType) {
    struct Case {
        Value filename;
        Value typ;
        const char* expected;
    };
    const Case cases[] = {
        {Value("skan.jpg"), Value("szkic_polowy"), ".pdf"},
        {Value("skan.jpg"), Value("wzde_dzialka"), ".docx"},
        {Value("Wykaz.XLSX"), Value("mapa_porownania"), ".xlsx"},
        {Value(), Value("operat_pdf"), ".pdf"},
        {Value(), Value(), ".docx"},
        {Value("dane/.pdf"), Value(), ".docx"},
        {Value("raport.pdf."), Value(), ".docx"},
        {Value("a/b.ods"), Value("szkic_egib"), ".ods"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_str(c.filename));
        EXPECT_EQ(dd::extension_for_document_filename(c.filename, c.typ), c.expected);
    }
}

TEST(DocumentExtensions, PathGivenTheWantedExtension) {
    struct Case {
        const char* path;
        Value ext;
        const char* expected;
    };
    const Case cases[] = {
        {"dane/raport.doc", Value(".docx"), "dane/raport.docx"},
        {"dane/raport.docx", Value("DOCX"), "dane/raport.docx"},
        {"Mapa.PDF", Value(".pdf"), "Mapa.PDF"},
        {"Raport.DOC", Value("docx"), "Raport.docx"},
        {"mapa.skan", Value(".pdf"), "mapa.skan.pdf"},
        {"raport", Value(".docx"), "raport.docx"},
        {"raport.", Value(".docx"), "raport..docx"},
        {".ukryty", Value(".pdf"), ".ukryty.pdf"},
        {"dane/raport.xlsx", Value(""), "dane/raport.xlsx"},
        {"dane/raport.xlsx", Value(), "dane/raport.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dd::dopasuj_rozszerzenie_pliku(Value(c.path), c.ext).string(), c.expected);
    }
    EXPECT_THROW(dd::dopasuj_rozszerzenie_pliku(Value(), Value(".pdf")), kal::TypeError);
    EXPECT_THROW(dd::dopasuj_rozszerzenie_pliku(Value(3), Value(".pdf")), kal::TypeError);
}

} // namespace
