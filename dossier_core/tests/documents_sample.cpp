// Writes the documents that the read-back check opens with python-docx and
// converts with LibreOffice, into the folder given:
//   zastap.docx   placeholders replaced in a hand-written template (split
//                 runs, a picture, spanned, merged and nested cells, a key
//                 inside a value);
//   komorki.docx  a change-list table filled cell by cell, with vertical
//                 merges, the table indent and an emptied row copy;
//   okladka.docx, okladka_data.docx, spis_tresci.docx
//                 the shipped templates filled for a seeded project, the
//                 cover without and with a completion date.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/change_cells.hpp"
#include "dossier_core/docx/cover.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;

// A 1 x 1 PNG picture.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80, 0xeb, 0x47,
    0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The relationship id rId9 must match the r:embed that docx_fixture::drawing() writes, or the
// picture in the body points at nothing. The picture bytes contain zeros, so the string is built
// with an explicit length; built from the pointer alone it would stop at the first zero.
std::string package_with_picture(const std::string& body) {
    return docx_fixture::package(
        body,
        {{"word/_rels/document.xml.rels",
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
          R"(relationships/image" Target="media/image1.png"/></Relationships>)"},
         {"word/media/image1.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)}});
}

// The default width of 2000 is one column of the grid in kTblPr. Cells that span, merge or sit in
// the nested table pass their own properties, which replace the default whole, so the width has to
// be repeated there.
std::string tc(const std::string& content,
               const std::string& properties = "<w:tcW w:w=\"2000\" w:type=\"dxa\"/>") {
    return "<w:tc><w:tcPr>" + properties + "</w:tcPr>" + content + "</w:tc>";
}

// The text goes into the XML as it stands, so a caller must escape & and < itself.
std::string p(const std::string& text, const std::string& rpr = {}) {
    return "<w:p>" + docx_fixture::run(text, rpr) + "</w:p>";
}

// Holds the table properties and the grid together, so rows can follow it directly. Four columns
// of 2000 make the table width of 8000; each row must fill four grid columns, counting a gridSpan
// as that many.
const char* kTblPr =
    "<w:tblPr><w:tblW w:w=\"8000\" w:type=\"dxa\"/><w:tblBorders><w:top w:val=\"single\" "
    "w:sz=\"4\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/><w:right "
    "w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV "
    "w:val=\"single\" w:sz=\"4\"/></w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr>"
    "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
    "<w:gridCol w:w=\"2000\"/></w:tblGrid>";

std::string replacement_document() {
    const std::string sect =
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" "
        "w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"709\" w:footer=\"709\" "
        "w:gutter=\"0\"/></w:sectPr>";
    // The key {DATA_DZIS} is cut as "{DA", "TA_D" and "ZIS}.", so no single run holds it and a
    // search run by run would miss it. Each piece has different formatting, which shows in the
    // result whose formatting the value took.
    const std::string split = "<w:p>" + docx_fixture::run("Data: {DA", "<w:i/>") +
                              docx_fixture::run("TA_D", "<w:b/>") + docx_fixture::run("ZIS}.") +
                              "</w:p>";
    // The picture and the key share one run, so a replacement that rebuilt the run from its text
    // alone would lose the drawing.
    const std::string picture = "<w:p><w:r><w:rPr><w:b/></w:rPr>" + docx_fixture::drawing() +
                                "<w:t>Logo {FIRMA}</w:t></w:r>" +
                                docx_fixture::run(" (wykonawca)") + "</w:p>";
    // In main the value of {A} is "a={B}", and {B} has a value of its own. The filled paragraph
    // therefore shows whether inserted text is searched for keys again.
    const std::string value_key = p("{A} / {B}");
    const std::string nested =
        "<w:tbl><w:tblPr><w:tblW w:w=\"1800\" w:type=\"dxa\"/></w:tblPr><w:tblGrid>"
        "<w:gridCol w:w=\"1800\"/></w:tblGrid><w:tr>" +
        tc(p("{FIRMA}"), "<w:tcW w:w=\"1800\" w:type=\"dxa\"/>") + "</w:tr></w:tbl>";
    // The first row spans 3 columns and adds 1, making four. In the next two rows the first cells
    // form a vertical merge, and the continuing cell still carries its own {FIRMA}, text that Word
    // does not display. The cell with the nested table ends in an empty paragraph, because a cell
    // must not end with a table.
    const std::string rows =
        "<w:tr>" +
        tc(p("{FIRMA}"), "<w:tcW w:w=\"6000\" w:type=\"dxa\"/><w:gridSpan w:val=\"3\"/>") +
        tc(p("x")) + "</w:tr>" + "<w:tr>" +
        tc(p("{A}"), "<w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:vMerge w:val=\"restart\"/>") +
        tc(p("a")) + tc(nested + "<w:p/>") + tc(p("c")) + "</w:tr>" + "<w:tr>" +
        tc(p("{FIRMA}"), "<w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:vMerge/>") + tc(p("a2")) +
        tc(p("b2")) + tc(p("c2")) + "</w:tr>";
    // The section properties have to be the last child of the body, so they come after the table
    // and the paragraph that closes it.
    return package_with_picture(split + picture + value_key + "<w:tbl>" + kTblPr + rows +
                                "</w:tbl><w:p/>" + sect);
}

// Builds a table of header, model row and footer, then puts one filled copy of the model before
// the footer for each entry of the texts, and finally drops the model.
std::string cells_document() {
    const std::string header = "<w:tr>" + tc(p("Nr", "<w:b/>")) + tc(p("Pow. [ha]", "<w:b/>")) +
                               tc(p("OFU", "<w:b/>")) + tc(p("Pow. użytku", "<w:b/>")) + "</w:tr>";
    // The model row: properties the filling must keep and place its own among.
    const std::string model_props =
        "<w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:fill=\"FFFFFF\"/>"
        "<w:vAlign w:val=\"top\"/>";
    // The first cell differs from the others in alignment and bold type, so the output shows
    // whether a filled cell keeps the formatting of its model.
    const std::string model = "<w:tr>" +
                              tc("<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" +
                                     docx_fixture::run("{NR}", "<w:b/>") + "</w:p>",
                                 model_props) +
                              tc(p("x"), model_props) + tc(p("x"), model_props) +
                              tc(p("x"), model_props) + "</w:tr>";
    const std::string footer = "<w:tr>" +
                               tc(p("Sporządził: {FIRMA}"), "<w:tcW w:w=\"8000\" w:type=\"dxa\"/>"
                                                            "<w:gridSpan w:val=\"4\"/>") +
                               "</w:tr>";
    const auto doc = docx::Document::open(
        docx_fixture::package("<w:tbl>" + std::string(kTblPr) + header + model + footer +
                              "</w:tbl><w:p/>"
                              "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>"),
        "komorki.docx");
    // The map has a value only for {FIRMA}, which stands in the footer; the {NR} of the model row
    // has no entry here and its cell is filled later, copy by copy.
    dc::zastap_zmienne_w_docx(doc, Value::map({{"{FIRMA}", Value("GEO")}}));
    const docx::Table table = doc.tables().at(0);
    dc::detail::ustaw_wciecie_tabeli(table.element(), -567);
    // Both rows are fetched before anything is inserted. Once the first copy stands before the
    // footer, index 2 means that copy and no longer the footer.
    const kal::xml::Element model_tr = table.rows().at(1).element();
    const kal::xml::Element footer_tr = table.rows().at(2).element();
    // The first two rows are one parcel with two land uses: 0,1000 + 0,0234 = 0,1234. With the
    // 0,0500 of the second parcel the sum is 0,1734. Each row needs as many texts as the model has
    // cells, because the inner loop below runs over the cells.
    const std::vector<std::vector<std::string>> texts = {
        {dc::detail::wzde_tekst_numer_i_id(Value("12/3"), Value("146501_1.0005.12/3")), "0,1234",
         "R", "0,1000"},
        {"", "", "Ł", "0,0234"},
        {dc::detail::wzde_tekst_numer_i_id(Value("12/4"), Value()), "0,0500", "B", "0,0500"},
        {"SUMA", "0,1734", "", ""},
    };
    // The range starts at row 0 and lists columns 0 and 1, the same two columns that row 1 of the
    // texts leaves empty under the first parcel.
    const Value ranges =
        Value::list({Value::list({Value(0), Value(2), Value::list({Value(0), Value(1)})})});
    const dc::detail::MapaScalania plan = dc::detail::wzde_mapa_scalania_pionowego(ranges);
    // Inserting each copy directly before the footer keeps the rows in the order of the texts. The
    // model itself is never filled, so each copy starts from the same content.
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const kal::xml::Element copy =
            kal::xml::insert_before(footer_tr, kal::xml::deep_copy(model_tr));
        const auto cells = docx::w_children(copy, "tc");
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // Rows are counted from the first data row, without the header, and the plan is looked
            // up by row and column. A cell missing from the plan gets no merge state, which is
            // passed as nullopt.
            const auto state =
                plan.find({static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)});
            dc::detail::wzde_wypelnij_komorke_xml(
                cells[c], Value(texts[r][c]),
                state == plan.end() ? std::nullopt : std::optional<std::string>(state->second),
                true);
        }
    }
    // The model row goes, as in a change list; an emptied copy of the header leads.
    kal::xml::remove(model_tr);
    dc::detail::insert_row_before(table, 0);
    return doc.save();
}

// Binary mode keeps the bytes of the package unchanged on systems that translate line ends.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches a write that fails only then.
    // A file that could not be opened ends in the same check.
    out.close();
    if (!out) {
        throw kal::OsError("Nie można zapisać pliku " + path.string());
    }
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when a kal::Error was caught and 0 when all
// documents are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "użycie: " << argv[0] << " KATALOG\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        {
            const auto doc = docx::Document::open(replacement_document(), "zastap.docx");
            dc::zastap_zmienne_w_docx(doc, Value::map({{"{DATA_DZIS}", Value("05.01.2026")},
                                                       {"{FIRMA}", Value("GEO")},
                                                       {"{A}", Value("a={B}")},
                                                       {"{B}", Value("b")}}));
            write(dir / "zastap.docx", doc.save());
        }
        write(dir / "komorki.docx", cells_document());

        const std::filesystem::path database = dir / "projekt.sqlite";
        // A database left by an interrupted run would otherwise be in the way; removing a file
        // that does not exist is no error.
        std::filesystem::remove(database);
        host_fixture::register_standard_hosts();
        kal::host::database::create_project_database(database.string());
        kal::host::database::register_standin(database.string());
        dc::unload_for_tests();
        dc::load();
        namespace db = kal::host::database;
        // Declared outside the block because the generators need it after the session is gone.
        std::int64_t id = 0;
        {
            db::DbSession session(dc::detail::bound().database->engine);
            auto projekt = std::make_shared<db::Projekt>();
            const Value fields = Value::map({{"numer_zgloszenia", "GK.6640.12.2025"},
                                             {"nazwa_pracy", "Podział działki 12/3"},
                                             {"zgl_cel", "podział nieruchomości"},
                                             {"zgl_wykonawca_nazwa", "Geo-Pomiar"},
                                             {"zgl_wykonawca_adres", "ul. Polna 1, Wzorcowo"},
                                             {"zgl_kierownik", "Jan Nowak"},
                                             {"kierownik_nr_upr", "12345"},
                                             {"zgl_wojewodztwo", "mazowieckie"},
                                             {"zgl_powiat", "wzorcowski"},
                                             {"zgl_jednostka", "Wzorcowo"},
                                             {"zgl_obreb", "Zarzecze"},
                                             {"zgl_id_obreb", "146501_1.0005"},
                                             {"epsg_kod", "2178"}});
            for (const std::string& key : fields.keys()) {
                projekt->set(key, fields[key]);
            }
            session.add(projekt);
            // The id is read right after this, and a new row has one only once it has been
            // inserted. The commit then makes the row visible outside this session; the generators
            // get nothing but the id.
            session.flush();
            id = *projekt->id();
            session.commit();
        }
        {
            // The named object lives to the end of the block and so covers all three documents; an
            // unnamed temporary would be gone before the first call.
            const dc::ustaw_date_dokumentu scope(Value("31.12.2025"));
            write(dir / "okladka.docx", dc::generuj_okladke(Value(id)));
            // The same project and the same scope as the cover above, so the two files differ only
            // through the date passed here.
            write(dir / "okladka_data.docx", dc::generuj_okladke(Value(id), Value("2026-03-15")));
            write(dir / "spis_tresci.docx", dc::generuj_spis_tresci(Value(id)));
        }
        // The module is unloaded before its database file is deleted. An exception skips both
        // steps, and the file is then removed at the start of the next run.
        dc::unload_for_tests();
        std::filesystem::remove(database);
    } catch (const kal::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
