// The label collision index under alternating tests and registrations, the
// pattern of every placement pass: each step asks whether a label would
// collide and then registers it.  Labels are spread at a constant density
// (about one label per 100 square metres), so a longer run only means a
// larger sheet.  Runs 5,000 steps five times and 50,000 steps three times
// in the same process and compares the best times.
//
//   bench_window_cutter_label_index [short steps] [long steps]
//
// Prints both times and their ratio; exits 1 when the long run takes more
// than 15 times the short one (a tree rebuilt on every step would make it
// about 100).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace {

namespace wc = kal::sketchboard::window_cutter;

struct Run {
    double seconds = 0.0;
    long long collisions = 0;
};

Run alternate(long long steps) {
    const double side = std::sqrt(static_cast<double>(steps) * 100.0);
    std::uint64_t state = 20260101;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const std::vector<std::string> texts{"123/4", "B", "SUEP 0.40", "ŁZ", "12\n3"};
    std::vector<wc::EntityPtr> owners;
    owners.reserve(static_cast<std::size_t>(steps));
    for (long long i = 0; i < steps; ++i) {
        owners.push_back(kal::host::sheet_items::make_entity());
    }
    wc::LabelCollisionIndex index;
    Run run;
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < steps; ++i) {
        const double x = next() * side;
        const double y = next() * side;
        const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
        const double rotation = (i % 3 == 0) ? next() * 180.0 - 90.0 : 0.0;
        if (index.has_collision(x, y, text, 1.0, {rotation, {}})) {
            ++run.collisions;
        }
        index.register_label(x, y, text, 1.0, {rotation, owners[static_cast<std::size_t>(i)]});
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const long long short_steps = argc > 1 ? std::atoll(argv[1]) : 5000;
    const long long long_steps = argc > 2 ? std::atoll(argv[2]) : 50000;
    if (short_steps <= 0 || long_steps <= 0) {
        std::fprintf(stderr,
                     "uzycie: bench_window_cutter_label_index [kroki krotkie] [kroki dlugie]\n");
        return 2;
    }
    // The best of several runs of each length, so that a busy machine does
    // not decide the ratio; the first short run also warms the allocator.
    const auto best_of = [](long long steps, int runs) {
        Run best = alternate(steps);
        for (int i = 1; i < runs; ++i) {
            const Run again = alternate(steps);
            if (again.seconds < best.seconds) {
                best = again;
            }
        }
        return best;
    };
    const Run small = best_of(short_steps, 5);
    const Run large = best_of(long_steps, 3);
    const double ratio = small.seconds > 0 ? large.seconds / small.seconds : 0.0;
    std::printf("kroki: %lld, czas: %.3f s, kolizje: %lld\n", short_steps, small.seconds,
                small.collisions);
    std::printf("kroki: %lld, czas: %.3f s, kolizje: %lld\n", long_steps, large.seconds,
                large.collisions);
    std::printf("stosunek: %.2f (limit 15, liniowo %.0f)\n", ratio,
                static_cast<double>(long_steps) / static_cast<double>(short_steps));
    return ratio <= 15.0 ? 0 : 1;
}
