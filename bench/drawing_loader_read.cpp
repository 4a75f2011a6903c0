// The reader alone on one file, as `kalviron read` runs it, for the reader
// benchmark: it links only drawing_loader and the host stand-ins it binds, so
// the measurement does not depend on the rest of the tree.
//
//   bench_drawing_loader_read <file> [threads, default 1]

#include <iostream>
#include <string>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "uzycie: bench_drawing_loader_read <plik> [watki]\n";
        return 2;
    }
    std::size_t threads = 1;
    if (argc == 3) {
        const std::string text = argv[2];
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 6 || std::stoul(text) == 0) {
            std::cerr << "bench_drawing_loader_read: niepoprawna liczba watkow '" << text << "'\n";
            return 2;
        }
        threads = std::stoul(text);
    }
    kal::host::register_features::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::graphic_annotations::register_standin();
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    // The stand-ins may be called from several threads at once.
    reader.worker_threads = threads;
    const auto records = reader.import_file(argv[1]);
    std::cout << "obiekty: " << records.size() << ", bledy: " << reader.errors.size() << "\n";
    return reader.errors.empty() ? 0 : 1;
}
