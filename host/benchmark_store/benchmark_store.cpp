// The control-network list read from "nr x y [h]" lines, and the points near a work.

#include "host/benchmark_store/benchmark_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/decoding.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::benchmark_store {

namespace {

// Strict UTF-8 must be tried first: Windows-1250 has a character for nearly every byte, so it
// would accept UTF-8 text and turn its Polish letters into wrong ones. Bytes it cannot map are
// replaced, so they do not stop the reading.
std::string decoded(const std::string& bytes) {
    const std::string_view body = kal::text::skip_utf8_bom(bytes);
    if (std::optional<std::string> text = kal::text::decode_utf8_strict(body)) {
        return *std::move(text);
    }
    return kal::text::decode_cp1250(body, kal::text::DecodeErrors::Replace);
}

/// A coordinate or height of the list: a decimal point or comma, finite.
std::optional<double> list_number(const std::string& field) {
    kal::py::FloatOptions options;
    options.comma_as_point = true;
    options.reject_nonfinite = true;
    try {
        return kal::py::py_float(field, options);
    } catch (const kal::ValueError&) {
        // Only a failed number becomes an empty result, which lets the caller name the line and
        // read on; other exceptions pass through.
        return std::nullopt;
    }
}

// The form in which point numbers are compared: " Ab1 " and "ab1" give the same key. Both sides of
// a comparison must go through it.
std::string number_key(const Value& nr) { return kal::text::casefold(kal::py::trimmed_text(nr)); }

/// The folder's list file: PLIK_WSP itself, else the first (by name) regular
/// file whose name is PLIK_WSP in other letter case.
std::optional<kal::fs::Path> list_file_of(const kal::fs::Path& folder) {
    std::error_code error;
    const kal::fs::Path exact = folder / PLIK_WSP;
    if (std::filesystem::is_regular_file(exact, error)) {
        return exact;
    }
    const std::string wanted = kal::text::lower(PLIK_WSP);
    std::vector<kal::fs::Path> found;
    // With an error code the iterator does not throw: a folder that is missing or cannot be opened
    // sets the error, the loop does not run, and the result is that of a folder without a list.
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A separate error code, so that one entry whose kind cannot be read is passed over
        // without ending the loop.
        std::error_code kind_error;
        if (it->is_regular_file(kind_error) &&
            kal::text::lower(it->path().filename().string()) == wanted) {
            found.push_back(it->path());
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    // Directory order is unspecified, so sorting makes the choice repeatable. Where "WSP.TXT" and
    // "wsp.txt" both exist, capitals sort first and "WSP.TXT" is taken.
    std::sort(found.begin(), found.end());
    return found.front();
}

} // namespace

Value wczytaj_wsp(const std::string& path) {
    const std::string text = decoded(kal::fs::read_file_bytes(kal::fs::Path(path)));
    Value points = Value::list();
    Value skipped = Value::list();
    std::size_t number = 0;
    for (const std::string& line : kal::text::py_splitlines(text)) {
        // Counted before blank lines and comments are skipped, so the number in a message is the
        // line's place in the file, starting at 1.
        ++number;
        const std::string stripped = kal::text::py_strip(line);
        if (stripped.empty() || stripped.front() == '#') {
            continue;
        }
        const std::vector<std::string> fields = kal::text::py_split(stripped);
        const std::string where = "Wiersz " + std::to_string(number) + ": ";
        // Fields are split at blanks, so a point number that itself contains a blank shifts the
        // others; with a height present it makes five fields and the line is reported.
        if (fields.size() < 3 || fields.size() > 4) {
            skipped.push_back(Value(where + "oczekiwano 'nr x y [h]', jest " +
                                    std::to_string(fields.size()) + " pol."));
            continue;
        }
        const std::optional<double> x = list_number(fields[1]);
        const std::optional<double> y = list_number(fields[2]);
        std::optional<double> h;
        if (fields.size() == 4) {
            h = list_number(fields[3]);
        }
        // A height that is given but does not read rejects the whole line: "7 100 200 abc" is
        // reported, while "7 100 200" is a point with a null height.
        if (!x || !y || (fields.size() == 4 && !h)) {
            skipped.push_back(Value(where + "wspolrzedne i wysokosc musza byc liczbami."));
            continue;
        }
        // The number stays text, so "007" keeps its zeros.
        points.push_back(Value::map({{"nr", Value(fields[0])},
                                     {"x", Value(*x)},
                                     {"y", Value(*y)},
                                     {"h", h ? Value(*h) : Value()}}));
    }
    return Value::tuple({std::move(points), std::move(skipped)});
}

Value wczytaj(const std::string& folder) {
    const std::optional<kal::fs::Path> file = list_file_of(kal::fs::Path(folder));
    if (!file) {
        return Value::map({{"punkty", Value::list()}, {"plik", Value("")}});
    }
    Value read = wczytaj_wsp(file->string());
    // Only the points are passed on; a caller that needs the messages about skipped lines has to
    // call wczytaj_wsp.
    return Value::map({{"punkty", read[0]}, {"plik", Value(file->string())}});
}

Value znajdz(const Value& points, const Value& nr) {
    if (!points.is_sequence()) {
        return Value();
    }
    // The key of the wanted number is worked out once, before the loop.
    const std::string wanted = number_key(nr);
    for (const Value& point : points) {
        if (!point.is_map()) {
            continue;
        }
        const Value* own = point.find("nr");
        // The first match in list order wins when a number occurs twice; a map without "nr" is
        // passed over.
        if (own != nullptr && number_key(*own) == wanted) {
            return point;
        }
    }
    return Value();
}

Value kandydaci(const Value& points, const Value& center, double max_km) {
    Value result = Value::list();
    // An absent centre has to be dealt with before the pair check, which would otherwise throw for
    // it.
    if (!kal::py::truthy(center)) {
        return result;
    }
    // Both stay empty for anything that is not a two-item sequence, so one test below covers a
    // wrong shape as well as items that are no numbers.
    std::optional<double> cx;
    std::optional<double> cy;
    if (center.is_sequence() && center.size() == 2) {
        cx = kal::py::float_or_none(center[0]);
        cy = kal::py::float_or_none(center[1]);
    }
    if (!cx || !cy) {
        throw kal::ValueError("Srodek pracy musi byc para liczb (x, y).");
    }
    // Tested after the centre, so a malformed centre throws even when there are no points to
    // search.
    if (!points.is_sequence()) {
        return result;
    }
    std::vector<std::pair<double, Value>> near;
    for (const Value& point : points) {
        if (!point.is_map()) {
            continue;
        }
        const std::optional<double> h = kal::py::float_or_none(point.get_or("h"));
        const std::optional<double> x = kal::py::float_or_none(point.get_or("x"));
        const std::optional<double> y = kal::py::float_or_none(point.get_or("y"));
        if (!h || !x || !y) {
            continue;
        }
        // Coordinates are in metres and the limit in kilometres. A point 300 m and 400 m away
        // along the axes is at 0.5 km: a limit of 0.5 leaves it out, 0.6 keeps it.
        const double km = std::hypot(*x - *cx, *y - *cy) / 1000.0;
        if (km < max_km) {
            Value copy = point;
            copy.set("odleglosc_km", Value(km));
            near.emplace_back(km, std::move(copy));
        }
    }
    // The comparison reads the distance alone, so points at equal distances keep their list order
    // and the maps are not compared.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [km, point] : near) {
        result.push_back(std::move(point));
    }
    return result;
}

// Each call provides a newly made Api with its default members, so changes made to an earlier
// instance are not carried over.
void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::benchmark_store
