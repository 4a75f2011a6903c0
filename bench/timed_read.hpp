#pragma once

// The reference the drawing benchmarks compare with: drawing_loader's read of
// a register file, timed, with the console muted.

#include <chrono>

#include "common/core/console.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::bench {

struct TimedRead {
    kal::sketchboard::drawing_loader::ObjectList records;
    double seconds = 0.0;
};

inline TimedRead timed_register_read(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    TimedRead read;
    {
        kal::console::ConsoleMute mute;
        read.records = reader.import_file(path);
    }
    read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return read;
}

} // namespace kal::bench
