// The decoration calls of the drawing import against the register read of
// the same file, in one invocation: drawing_loader's read (one thread), then
// the import of the file with historical objects kept, every decoration
// operation that the conversion calls timed (area fills, ticks, inner
// outlines and symbols, linear marks and bands, overhead axes, the marks of
// single codes).  Prints the read, the import and the decoration calls by
// operation; exits non-zero when the decoration calls take more than 0.5
// times the read.
//
//   bench_feature_bridge_decorate <file>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "bench/feature_bridge_drawing.hpp"
#include "bench/timed_read.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;

namespace {

using clock_type = std::chrono::steady_clock;

// Running totals of one label in the report. Overrides that pass the same label add to the same
// Tally: three calls of convert_skarpa_ticks and two of convert_wody_ticks leave "ticks" with
// calls equal to 5.
struct Tally {
    std::size_t calls = 0;
    // Sum of the sizes of the returned lists. A call that returns an empty list still adds to
    // calls and seconds, so a row can show many calls and few entities.
    std::size_t entities = 0;
    double seconds = 0.0;
};

/// The conversion's decoration operations, each call timed.
class TimedDecorations : public d::DecorationServices {
public:
    // Mutable because the overrides are const and still have to record their time. An entry
    // appears at the first finished call of its label, so a label that was never reached has no
    // row. Nothing here locks the map, so the overrides must not run on several threads at once.
    mutable std::map<std::string, Tally> tallies;

    // Adds up the labels, not the clock time between first and last call. Should one override be
    // reached from inside another, its time stands in both tallies and therefore twice in this
    // sum.
    double total_seconds() const {
        double total = 0.0;
        for (const auto& [name, tally] : tallies) {
            total += tally.seconds;
        }
        return total;
    }

// Forms the whole body of an override, its return included, which is why the uses carry no
// semicolon. The call is made first and the tally touched afterwards, so a call that throws
// records nothing. The lookup in the map falls inside the measured time, the counting after it
// does not. Parameters of an override must not be named start, made or tally, and a comma in the
// call must stand inside parentheses or the preprocessor takes it for another macro argument.
#define KAL_TIMED(name, call)                                                                      \
    const auto start = clock_type::now();                                                          \
    fb::EntityList made = call;                                                                    \
    Tally& tally = tallies[name];                                                                  \
    tally.seconds += std::chrono::duration<double>(clock_type::now() - start).count();             \
    ++tally.calls;                                                                                 \
    tally.entities += made.size();                                                                 \
    return made;

    // Mind the layout of these overrides: the brace that closes a body and the return type of the
    // next override share a line, so moving or removing one means cutting in the middle of lines.
    // An operation of DecorationServices without an override here would run untimed and be absent
    // from the total.
    fb::EntityList convert_skarpa_ticks(fb::GmlFileImporter& i, const d::GMLObject& o,
                                        const std::string& layer) const override{
        // The qualified name calls the base implementation directly. An unqualified call would
        // dispatch back to this override and recurse without end.
        KAL_TIMED("ticks", DecorationServices::convert_skarpa_ticks(i, o, layer))} fb::EntityList
        convert_wody_ticks(fb::GmlFileImporter& i, const d::GMLObject& o, const std::string& layer,
                           int color) const override{
            // Shares its label with the override above, so the report cannot tell the two kinds of
            // ticks apart; a separate row needs only a different label.
            KAL_TIMED("ticks",
                      DecorationServices::convert_wody_ticks(i, o, layer, color))} fb::EntityList
        generate_inner_lines(fb::GmlFileImporter& i, const std::string& code, const d::Points& p,
                             const std::string& layer, int color) const override{
            KAL_TIMED("inner_lines",
                      DecorationServices::generate_inner_lines(i, code, p, layer,
                                                               color))} fb::EntityList
        generate_stair_fill_directed(fb::GmlFileImporter& i, const d::Points& p,
                                     const d::Points& direction, const std::string& layer,
                                     int color) const override{
            // Here direction comes before layer and color, while generate_otdn_polygon_hatches
            // takes it last; the forwarded arguments have to follow the order of each signature.
            KAL_TIMED("stair_fill",
                      DecorationServices::generate_stair_fill_directed(i, p, direction, layer,
                                                                       color))} fb::EntityList
        generate_line_fill(fb::GmlFileImporter& i, const std::string& code, const d::Points& p,
                           const std::string& layer, int color) const override{
            KAL_TIMED("line_fill", DecorationServices::generate_line_fill(i, code, p, layer,
                                                                          color))} fb::EntityList
        generate_fill_symbols(fb::GmlFileImporter& i, const d::GMLObject& o, const d::Points& p,
                              const std::string& layer, int color) const override{
            KAL_TIMED("fill_symbols",
                      DecorationServices::generate_fill_symbols(i, o, p, layer,
                                                                color))} fb::EntityList
        bdot_linear_decorations(fb::GmlFileImporter& i, const std::string& code, const d::Points& p,
                                const std::string& layer, int color, const d::Bulges& bulges,
                                bool closed) const override{
            KAL_TIMED("linear_marks",
                      DecorationServices::bdot_linear_decorations(i, code, p, layer, color, bulges,
                                                                  closed))} fb::EntityList
        prepare_overhead_axis(fb::GmlFileImporter& i, fb::DxfEntity& axis,
                              const d::GMLObject& o) const override{
            // The axis is passed on by non-const reference, so whatever the base does to it
            // reaches the caller's entity. Only the returned list is counted under entities, never
            // the axis itself.
            KAL_TIMED("overhead_axis",
                      DecorationServices::prepare_overhead_axis(i, axis, o))} fb::EntityList
        generate_sukl_decoration(fb::GmlFileImporter& i, const d::Points& p,
                                 const std::string& layer, int color, bool open_ends,
                                 const d::Bulges& bulges) const override{
            KAL_TIMED("cable_duct",
                      DecorationServices::generate_sukl_decoration(i, p, layer, color, open_ends,
                                                                   bulges))} fb::EntityList
        generate_band_decorations(fb::GmlFileImporter& i, const std::string& code,
                                  const d::Points& p, const std::string& layer, int color,
                                  bool is_closed, bool open_ends,
                                  const d::Bulges& bulges) const override{
            KAL_TIMED("bands",
                      DecorationServices::generate_band_decorations(i, code, p, layer, color,
                                                                    is_closed, open_ends,
                                                                    bulges))} fb::EntityList
        generate_otda_squares(fb::GmlFileImporter& i, const d::Points& p, const std::string& layer,
                              int color) const override{
            // First of the six overrides that add to "code_marks"; the row gives their sum.
            KAL_TIMED("code_marks",
                      DecorationServices::generate_otda_squares(i, p, layer, color))} fb::EntityList
        generate_otdk_inner(fb::GmlFileImporter& i, const d::Points& p, const std::string& layer,
                            int color) const override{
            KAL_TIMED("code_marks",
                      DecorationServices::generate_otdk_inner(i, p, layer, color))} fb::EntityList
        generate_otdn_polygon_hatches(fb::GmlFileImporter& i, const d::Points& p,
                                      const std::string& layer, int color,
                                      const d::Points& direction) const override{
            KAL_TIMED("code_marks",
                      DecorationServices::generate_otdn_polygon_hatches(i, p, layer, color,
                                                                        direction))} fb::EntityList
        generate_otdp_polygon_deco(fb::GmlFileImporter& i, const d::Points& p,
                                   const std::string& layer, int color) const override{
            KAL_TIMED("code_marks",
                      DecorationServices::generate_otdp_polygon_deco(i, p, layer,
                                                                     color))} fb::EntityList
        generate_otdt_polygon_deco(fb::GmlFileImporter& i, const d::Points& p,
                                   const std::string& layer, int color) const override{
            KAL_TIMED("code_marks",
                      DecorationServices::generate_otdt_polygon_deco(i, p, layer,
                                                                     color))} fb::EntityList
        generate_sport_fill_circles(fb::GmlFileImporter& i, const std::string& code,
                                    const d::Points& p, const std::string& layer,
                                    int color) const override {
        KAL_TIMED("code_marks",
                  DecorationServices::generate_sport_fill_circles(i, code, p, layer, color))
    }
#undef KAL_TIMED
};

// Adds the modules that the full import_gml run needs here on top of the shared set, which
// bench_feature_bridge_convert uses alone.
void register_import_standins() {
    namespace h = kal::host;
    kal::bench::register_feature_bridge_standins();
    h::zoning_plan_reader::register_standin();
    h::height_caption_sharing::register_standin();
    h::older_schema_preview::register_standin();
    h::utility_height_merge::register_standin();
    h::landuse_areas::register_standin();
    h::lot_ledger::register_standin();
    h::multipart_marks::register_standin();
    h::utility_caption_text::register_standin();
    h::caption_metrics::register_standin();
}

} // namespace

// Reads the file twice: once through timed_register_read for the reference time, then again inside
// import_gml, which gets the path and not the records already read. Exit code 2 means wrong
// arguments, 1 an import error or a ratio over the limit.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_feature_bridge_decorate <plik>\n";
        return 2;
    }
    register_import_standins();
    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);

    // Kept in a local shared pointer as well as handed to the services, because the tallies are
    // read after the import is over.
    auto timed = std::make_shared<TimedDecorations>();
    // Has to be in place before import_gml runs; decoration calls made earlier would not reach the
    // tallies.
    d::set_decoration_services(timed);
    fb::GmlFileImporter importer(fb::ImporterOptions{.include_historical = true});
    const auto start = clock_type::now();
    fb::EntityList entities;
    {
        // The inner block ends the mute before the report is printed; entities is declared outside
        // it so that the list outlives the block.
        const kal::console::ConsoleMute mute;
        entities = importer.import_gml(argv[1]);
    }
    // Covers the whole import, decoration calls and their bookkeeping included. It is printed for
    // comparison only and plays no part in the limit.
    const double import_s = std::chrono::duration<double>(clock_type::now() - start).count();
    // Takes the timing object out of the services before any of the exits below; timed still owns
    // the tallies.
    d::set_decoration_services(nullptr);
    // An import that reported errors may have skipped decorations, and its short time would say
    // nothing, so the run stops before computing a ratio. Only the first error is printed.
    if (!importer.last_import_errors.empty()) {
        std::cerr << "import: " << importer.last_import_errors.front() << "\n";
        return 1;
    }
    const double decorate_s = timed->total_seconds();
    // With a read of 4.00 s, decorations of 1.80 s give 0.45 and exit code 0, while 2.20 s give
    // 0.55 and exit code 1. A read time of zero skips the division and yields 0.
    const double ratio = read.seconds > 0 ? decorate_s / read.seconds : 0.0;
    std::cout << "obiekty: " << read.records.size() << ", encje: " << entities.size() << "\n";
    // The map is ordered by label, so the rows come out alphabetically, from "bands" to "ticks",
    // whatever the order of the calls. The column of 14 characters fits the longest label,
    // "overhead_axis" with 13.
    for (const auto& [name, tally] : timed->tallies) {
        std::printf("  %-14s %9zu wywolan, %9zu encji, %6.2f s\n", name.c_str(), tally.calls,
                    tally.entities, tally.seconds);
    }
    // Mixing printf with std::cout keeps the order of the lines because the two are synchronised
    // by default; switching that off would need a flush between them.
    std::printf("odczyt drawing_loader: %6.2f s\nimport (z historia):   %6.2f s\n"
                "dekoracje:             %6.2f s: %.2f x odczyt (limit 0.5)\n",
                read.seconds, import_s, decorate_s, ratio);
    return ratio <= 0.5 ? 0 : 1;
}
