// Writes the boundary-point change list template of the tests, laid out and
// with three rows of points, to the path given: the document that the
// read-back check opens with python-docx and converts with LibreOffice.

#include <fstream>
#include <iostream>
#include <string>

#include "common/core/errors.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/points_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "użycie: " << argv[0] << " WYNIK.docx\n";
        return 2;
    }
    try {
        namespace detail = kal::dossier_core::detail;
        const auto doc = kal::dossier_core::docx::Document::open(points_fixture::template_docx(10),
                                                                 "wzde_punkty.docx");
        const auto table = doc.tables().back();
        detail::configure_wzde_points_document(doc, table);
        for (int number = 1; number <= 3; ++number) {
            const auto row = points_fixture::append_row(
                table, points_fixture::data_row_xml(number, number == 2 ? 9 : -1));
            detail::configure_wzde_points_data_row(row);
        }
        // A second set-up changes nothing.
        detail::configure_wzde_points_document(doc, table);
        const std::string bytes = doc.save();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "Nie można zapisać pliku " << argv[1] << "\n";
            return 1;
        }
    } catch (const kal::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
