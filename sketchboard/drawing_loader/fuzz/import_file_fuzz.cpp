// libFuzzer target: arbitrary bytes as a register file for
// RORIZUImporter::import_file.  No input may crash, hang or leak, and every
// failure must end as one of the reader's "Blad importu" entries.  Each
// input is read twice, whole and in stretches of one part (the way large
// files are read on several threads); both readings must agree.
//
// Built and run by scripts/fuzz-drawing-loader (clang, -fsanitize=fuzzer,address,undefined).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/core/console.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/document_parts.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace {

std::string input_path() {
    const auto dir = std::filesystem::temp_directory_path();
    return (dir / ("kal-fuzz-drawing-loader-" + std::to_string(::getpid()) + ".gml")).string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kal::host::register_features::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::graphic_annotations::register_standin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = input_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    namespace dl = kal::sketchboard::drawing_loader;
    const kal::console::ConsoleMute mute;
    const auto read = [](bool in_stretches) {
        dl::detail::DocumentParts::parallel_threshold() =
            in_stretches ? 0 : static_cast<std::size_t>(-1);
        dl::detail::DocumentParts::min_stretch_bytes() = 1;
        dl::RORIZUImporter reader;
        reader.worker_threads = in_stretches ? 4 : 1;
        const dl::ObjectList records = reader.import_file(path);
        std::string outcome;
        for (const auto& obj : records) {
            outcome += obj->class_name() + "|" + obj->gml_id + "|" +
                       std::to_string(obj->coordinates.size()) + "\n";
        }
        for (const auto& error : reader.errors) {
            if (error.rfind("Blad importu", 0) != 0) {
                std::fprintf(stderr, "unexpected error entry: %s\n", error.c_str());
                std::abort();
            }
            outcome += error + "\n";
        }
        outcome += std::to_string(reader.epsg_code) + " " +
                   std::to_string(reader.orphan_presentations.size()) + " " +
                   std::to_string(reader.unmodeled_source_features.size());
        return outcome;
    };
    const std::string whole = read(false);
    const std::string stretched = read(true);
    if (whole != stretched) {
        std::fprintf(stderr, "the readings differ:\n%s\n---\n%s\n", whole.c_str(),
                     stretched.c_str());
        std::abort();
    }
    return 0;
}
