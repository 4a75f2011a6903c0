#pragma once

// Small register files written on the fly, and the host stand-ins the reader binds.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader::testing {

inline void ensure_standins() {
    static const bool done = [] {
        host::shape_builders::register_standin();
        host::ledger_timeline_reader::register_standin();
        return true;
    }();
    (void)done;
}

inline std::string write_file(const std::string& bytes, const std::string& extension = ".gml") {
    static std::atomic<int> counter{0};
    const auto dir = std::filesystem::temp_directory_path() / "kal_register_reader_tests";
    std::filesystem::create_directories(dir);
    const auto path =
        dir / ("file_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + extension);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path.string();
}

/// A feature collection around `members`.
inline std::string gml(const std::string& members) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="FC">)" +
           members + "</gml:FeatureCollection>";
}

/// A square ring of side `side` metres from (x0, y0), as a posList text.
inline std::string square(double x0, double y0, double side) {
    auto t = [](double v) { return std::to_string(v); };
    return t(x0) + " " + t(y0) + " " + t(x0 + side) + " " + t(y0) + " " + t(x0 + side) + " " +
           t(y0 + side) + " " + t(x0) + " " + t(y0 + side) + " " + t(x0) + " " + t(y0);
}

inline std::string polygon(const std::string& pos_list) {
    return "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + pos_list +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>";
}

/// A parcel member.
inline std::string parcel(const std::string& gml_id, const std::string& id_dzialki,
                          const std::string& ring, const std::string& extra = "") {
    return "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"" + gml_id +
           "\"><egb:idDzialki>" + id_dzialki + "</egb:idDzialki>" +
           (ring.empty() ? std::string() : polygon(ring)) + extra +
           "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>";
}

inline std::string member(const std::string& body) {
    return "<gml:featureMember>" + body + "</gml:featureMember>";
}

/// One parse of a file written from `text`, with its console output.
struct Parsed {
    explicit Parsed(const std::string& text, bool use_kontury = true) : engine(write_file(text)) {
        ensure_standins();
        console::ConsoleCapture capture;
        parcels = engine.parse(use_kontury);
        output = capture.text();
    }
    GMLParserEngine engine;
    Value parcels;
    std::string output;
};

/// JSON with the non-ASCII characters as they are.
inline std::string dump(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(value, options);
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// Whether the reader is built with the geometry library (the build switch
/// KAL_REGISTER_READER_GEOMETRY).  Without it the tests of what only the
/// library gives skip, or check the road the reader takes instead.
inline constexpr bool kGeometryBuilt =
#ifdef KAL_REGISTER_READER_NO_GEOMETRY
    false;
#else
    true;
#endif

} // namespace kal::register_reader::testing
