// Writes the canonical text of a fixed mapping-signature payload (Polish
// letters, control characters, parcel ids 512 and 512.0) to the file named
// by its argument and prints the signature, so that CTest can check the
// digest with sha256sum.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "common/value/value.hpp"
#include "dossier_core/sources/mapping_signature.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: kal_dossier_core_signature_sample PLIK\n";
        return 2;
    }
    try {
        using kal::Value;
        const Value projekt = Value::map({
            {"zgl_cel", Value("Mapa z projektem podziału")},
            {"gml_stan_nowy_data",
             Value(std::string("[{\"nr\": \"Łąka\"}]\t\n\r\b\f\x01\x1f\x7f \"\\/ Żółć€𝄞"))},
            {"gml_stan_nowy_path", Value()},
            {"txt_wspolrzedne_json", Value("[]")},
            {"mapowanie_dzialek_json", Value("{\"12\": [\"12/1\"]}")},
        });
        const Value ids =
            Value::list({Value(512), Value(512.0), Value("7"), Value(3.9), Value(" 40 ")});
        const kal::dossier_core::RecordRef record(projekt);
        const std::string text = kal::dossier_core::detail::kanoniczny_json(
            kal::dossier_core::detail::mapowanie_punktow_payload(record, ids, Value("GML"),
                                                                 Value(false)));
        std::ofstream out(argv[1], std::ios::binary);
        out << text;
        out.close();
        if (!out) {
            std::cerr << "nie mozna zapisac pliku " << argv[1] << "\n";
            return 1;
        }
        std::cout << kal::dossier_core::detail::mapowanie_punktow_signature(
                         record, ids, Value("GML"), Value(false))
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
