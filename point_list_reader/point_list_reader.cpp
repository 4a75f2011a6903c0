// The text point-list reader: format detection and point records.

#include "point_list_reader/point_list_reader.hpp"

#include <array>
#include <exception>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/decoding.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/fields.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::point_list_reader {

// oczysc_kod_punktu upper-cases a code before looking it up here, so entries have to be in upper
// case or they will never match.
const std::set<std::string> POMIJANE_KODY_PUNKTOW = {"GES_RZEDNA", "GES_RZEDNA_OPIS"};

namespace {

// These limits keep detection to the top of the file. A header below the first 30 lines is not
// found, and the list is then read as one without a header.
constexpr std::size_t kSeparatorLines = 20;
constexpr std::size_t kHeaderLines = 30;
constexpr std::size_t kSampleLines = 10;

bool is_tab(std::string_view separator) { return separator == "\t"; }

/// Cuts `text` at every whitespace run of at least `min_run` code points.
/// Empty pieces at the ends are kept (as a regular-expression split keeps them).
std::vector<std::string> split_at_runs(std::string_view text, std::size_t min_run) {
    // With min_run 2 the text "nr  kod pkt" gives "nr" and "kod pkt": the double space cuts, the
    // single one stays inside its piece.
    std::vector<std::string> pieces;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t cp = utf8::next(text, pos);
        if (!utf8::py_isspace(cp)) {
            current.append(text.substr(start, pos - start));
            continue;
        }
        std::size_t run = 1;
        std::size_t end = pos;
        while (end < text.size()) {
            // Reads ahead on a copy of the position, so the first character after the run is not
            // consumed and the outer loop reads it again as the start of the next piece.
            std::size_t probe = end;
            cp = utf8::next(text, probe);
            if (!utf8::py_isspace(cp)) {
                break;
            }
            ++run;
            end = probe;
        }
        if (run >= min_run) {
            pieces.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // piece is collected.
            current.clear();
        } else {
            // A run that is too short is copied back as it was written, with its original
            // whitespace characters.
            current.append(text.substr(start, end - start));
        }
        pos = end;
    }
    // The last piece is added even when empty, so the result has at least one element, also for an
    // empty text.
    pieces.push_back(std::move(current));
    return pieces;
}

/// Number of whitespace runs of two or more code points.
std::size_t count_long_runs(std::string_view text) {
    std::size_t count = 0;
    std::size_t run = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = utf8::next(text, pos);
        if (utf8::py_isspace(cp)) {
            ++run;
            continue;
        }
        // A run is counted when the character after it is met. A run that reaches the end of the
        // text has no such character and is counted after the loop.
        if (run >= 2) {
            ++count;
        }
        run = 0;
    }
    if (run >= 2) {
        ++count;
    }
    return count;
}

std::string header_list_text(const std::vector<std::string>& headers) {
    std::string out = "[";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        // Quotes each header, so empty cells and stray blanks stay visible in the progress
        // message.
        out += py::py_repr_text(headers[i]);
    }
    out += "]";
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool starts_with(std::string_view text, std::string_view part) {
    return text.substr(0, part.size()) == part;
}

/// The role a lower-cased, trimmed header names, or "".
std::string header_role(const std::string& c) {
    // Has to come before the plain "numer" test: "numer w operacie" contains "numer" too and would
    // otherwise be taken for the point number.
    if (contains(c, "numer-w-operacie") || contains(c, "numer w operacie") ||
        contains(c, "nr-w-operacie")) {
        return "ozn";
    }
    if (contains(c, "numer") || c == "nr" || c == "id" || c == "pkt") {
        return "numer";
    }
    // The axis letter must stand alone or be followed by a space or a bracket, as in "x", "x[m]"
    // or "x 2000". Searching for the bare letter anywhere would catch unrelated words.
    for (const char* axis : {"x", "y"}) {
        const std::string a(axis);
        if (c == a || c == a + "[m]" || c == a + " [m]" || starts_with(c, a + " ") ||
            starts_with(c, a + "[")) {
            return a;
        }
    }
    if (c == "h" || c == "h[m]" || c == "z") {
        return "h";
    }
    // These are found anywhere in the header, and the order settles headers that contain two of
    // them: "kod operatu" gives "kod".
    for (const char* role : {"spd", "isd", "stb", "kod", "ozn", "operat"}) {
        if (contains(c, role)) {
            return role;
        }
    }
    return "";
}

/// "1 pole", "2 pola", "5 pól": a count of fields as a sentence says it.
std::string count_of_fields(std::size_t count) {
    // Polish takes "pola" after numbers ending in 2 to 4, except 12 to 14. So 3 and 22 give
    // "pola", while 12, 112 and 5 give "pól", and 1 alone gives "pole".
    const std::size_t last = count % 10;
    const std::size_t tens = count % 100;
    const char* word = count == 1                                           ? " pole"
                       : last >= 2 && last <= 4 && (tens < 12 || tens > 14) ? " pola"
                                                                            : " pól";
    return std::to_string(count) + word;
}

} // namespace

// Only keeps the path. The file is first opened in load_file, so a missing file shows up during
// parse and not here.
PointListReader::PointListReader(std::string path) : filepath(std::move(path)) {}

void PointListReader::load_file() {
    const std::string bytes = fs::read_file_bytes(filepath);
    // A leading byte order mark goes before anything looks at the first
    // line.  Then as the register GML reader reads its files: UTF-8 when the
    // bytes are valid UTF-8, else Windows-1250, which survey software on
    // Windows writes.
    const std::string_view content = text::skip_utf8_bom(bytes);
    const std::string decoded = utf8::is_valid(content)
                                    ? std::string(content)
                                    : text::decode_cp1250(content, text::DecodeErrors::Replace);
    // Line ends are unified before the cut, so the loop below has to look for '\n' alone.
    const std::string text = text::normalize_newlines(decoded);
    std::vector<std::string> read;
    std::size_t start = 0;
    // Each line keeps its '\n'. The text "a\nb" gives "a\n" and "b", a final line end adds no
    // empty line, and an empty file gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            read.push_back(text.substr(start));
            break;
        }
        read.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    // Assigned last, so a failure while reading or decoding leaves the earlier lines as they were.
    lines = std::move(read);
}

// The result depends on the separator member, so detect_separator has to run before any caller
// relies on the fields.
std::vector<std::string> PointListReader::split_fields(std::string_view line) const {
    if (is_tab(separator)) {
        // Only spaces and line ends go before the cut: an empty first or
        // last column keeps its place.
        return text::py_split(text::py_strip(line, " \r\n"), "\t");
    }
    const std::string trimmed = text::py_strip(line);
    // A blank line yields one empty field instead of none.
    if (trimmed.empty()) {
        return {std::string()};
    }
    return text::py_split(trimmed);
}

std::string PointListReader::detect_separator() const {
    std::size_t tabs = 0;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < lines.size() && i < kSeparatorLines; ++i) {
        const std::string& line = lines[i];
        std::size_t line_tabs = 0;
        for (const char c : line) {
            line_tabs += c == '\t' ? 1 : 0;
        }
        tabs += line_tabs;
        // The test for two plain spaces keeps tab-only lines out of the run count: in "1\t\t2" the
        // two tabs are a whitespace run as well, but count only as tabs.
        if (contains(line, "  ")) {
            runs += count_long_runs(line);
        }
    }
    // Tabs must outnumber the long runs. A tie, including a file with neither, goes to whitespace.
    return tabs > runs ? std::string("\t") : std::string(kWhitespaceSeparator);
}

std::optional<std::size_t> PointListReader::detect_header_row() const {
    static const std::array<std::string_view, 9> keywords = {"numer", "nr",  "x",   "y",  "spd",
                                                             "isd",   "stb", "kod", "ozn"};
    for (std::size_t i = 0; i < lines.size() && i < kHeaderLines; ++i) {
        const std::string low = text::lower(lines[i]);
        std::size_t score = 0;
        // A keyword counts once per line and is searched in the whole line, not per field, so
        // "Numer X Y" scores 3 and is taken. The first line to reach 3 wins, even if a later one
        // scores higher.
        for (const auto keyword : keywords) {
            score += contains(low, keyword) ? 1 : 0;
        }
        if (score >= 3) {
            return i;
        }
    }
    return std::nullopt;
}

// The parse result is thrown away; whether the number reader throws is the answer. A decimal comma
// is allowed, so "12,5" is a number.
bool PointListReader::_is_number(std::string_view s) {
    try {
        py::FloatOptions options;
        options.comma_as_point = true;
        (void)py::py_float(s, options);
        return true;
    } catch (const std::exception&) {
        // A text the number reader refuses is no number.
        return false;
    }
}

// Judges texts only: a value that already holds a number gives false.
bool PointListReader::_is_number(const Value& s) {
    return s.is_str() && _is_number(std::string_view(s.as_str()));
}

std::size_t PointListReader::detect_data_start_row(std::optional<std::size_t> given_header) const {
    // If the header is the last line, this index equals the number of lines. The loops in parse
    // then do not run and no point is read.
    if (given_header) {
        return *given_header + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            std::size_t numbers = 0;
            for (const auto& field : split_fields(lines[i])) {
                numbers += _is_number(std::string_view(field)) ? 1 : 0;
            }
            // Two numeric fields are required, because a title line may well contain one number,
            // such as a year.
            if (numbers >= 2) {
                return i;
            }
        } catch (const std::exception&) {
            // A line that cannot be read is no data line: the next one is tried.
            continue;
        }
    }
    // With no line that looks like data, reading starts at the top, and parse then judges the
    // lines one by one.
    return 0;
}

Value PointListReader::detect_columns(const std::vector<std::string>& sample_lines) const {
    Value roles = Value::map();
    if (header_row) {
        const std::string header_line =
            *header_row < lines.size() ? lines[*header_row] : std::string();
        std::vector<std::string> headers = split_fields(header_line);
        // In a tab-separated list the header itself may be laid out with spaces and come back as a
        // single field. It is then cut at runs of two or more blanks, and that cut is used only if
        // it yields more cells.
        if (headers.size() < 4) {
            auto cells = split_at_runs(text::py_strip(header_line), 2);
            if (cells.size() > headers.size()) {
                headers = std::move(cells);
                console::progress("[INFO] Naglowek podzielony spacjami: " +
                                  header_list_text(headers));
            }
        }
        for (std::size_t idx = 0; idx < headers.size(); ++idx) {
            const std::string role = header_role(text::py_strip(text::lower(headers[idx])));
            // Unknown headers get no role but still advance the index, so the roles after them
            // keep their true column positions.
            if (!role.empty()) {
                roles.set(role, static_cast<std::int64_t>(idx));
            }
        }
        return roles;
    }
    if (sample_lines.empty()) {
        return roles;
    }
    // Without a header the first three columns are taken as number, x and y by position alone.
    // Only as many roles are set as the first sample line has fields.
    const auto first = split_fields(sample_lines.front());
    const std::array<const char*, 3> leading = {"numer", "x", "y"};
    for (std::size_t idx = 0; idx < leading.size(); ++idx) {
        if (idx < first.size()) {
            roles.set(leading[idx], static_cast<std::int64_t>(idx));
        }
    }
    // Collects the non-empty fourth fields of the whole sample. If all are numbers the column is
    // the height, and a single text such as "A1" makes it the code column. If none is filled, the
    // column gets no role.
    std::vector<std::string> fourth;
    for (const auto& line : sample_lines) {
        const auto fields = split_fields(line);
        if (fields.size() > 3) {
            std::string value = text::py_strip(fields[3]);
            if (!value.empty()) {
                fourth.push_back(std::move(value));
            }
        }
    }
    if (!fourth.empty()) {
        bool all_numbers = true;
        for (const auto& value : fourth) {
            all_numbers = all_numbers && _is_number(std::string_view(value));
        }
        roles.set(all_numbers ? "h" : "kod", std::int64_t{3});
    }
    return roles;
}

// Called only after parse found no record. It tells a list with an unsupported separator from one
// that simply holds no points.
void PointListReader::refuse_unknown_separator(std::size_t start) const {
    for (std::size_t i = start; i < lines.size(); ++i) {
        // A comma alone proves nothing, since it may be a decimal sign: "1 10,5 20,5" splits into
        // three fields and passes. The line "1;10;20" stays one field and is refused.
        if (lines[i].find_first_of(",;") == std::string::npos ||
            split_fields(lines[i]).size() > 1) {
            continue;
        }
        throw ValueError(
            "Nie rozpoznano separatora pól w wykazie punktów " + filepath + ": wiersz " +
            std::to_string(i + 1) +
            " ma pola rozdzielone przecinkami lub średnikami, a wykaz czyta się tylko z polami "
            "rozdzielonymi tabulatorami lub spacjami; nie odczytano żadnego punktu");
    }
}

std::pair<Value, Value> PointListReader::parse() {
    // The order of these steps matters: the separator is needed to split fields, the header
    // decides where the data starts, and detect_columns uses the separator, the header and a
    // sample of the data.
    load_file();
    separator = detect_separator();
    header_row = detect_header_row();
    data_start_row = detect_data_start_row(header_row);
    const std::size_t start = *data_start_row;
    std::vector<std::string> sample;
    for (std::size_t i = start; i < lines.size() && sample.size() < kSampleLines; ++i) {
        sample.push_back(lines[i]);
    }
    columns_map = detect_columns(sample);

    // Gives an empty result for a role that has no column, so the code below can tell an absent
    // column from column 0.
    auto column = [this](const char* role) -> std::optional<std::size_t> {
        const Value* found = columns_map.find(role);
        if (found == nullptr) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found->as_int());
    };
    const auto numer = column("numer");
    const auto x = column("x");
    const auto y = column("y");
    const auto h = column("h");
    const auto kod = column("kod");
    const auto ozn = column("ozn");
    const auto operat = column("operat");

    Value records = Value::list();
    for (std::size_t i = start; i < lines.size(); ++i) {
        if (text::py_strip(lines[i]).empty()) {
            continue;
        }
        const auto fields = split_fields(lines[i]);
        // The exception is caught by the handler of the current line, where it turns into a
        // warning. Columns count from one in the message, from zero in the code.
        auto required = [&fields](std::size_t index) -> const std::string& {
            if (index >= fields.size()) {
                throw std::out_of_range("brak pola w kolumnie " + std::to_string(index + 1) +
                                        " (wiersz ma " + count_of_fields(fields.size()) + ")");
            }
            return fields[index];
        };
        // The coordinate stays a text and only its comma becomes a point, so the digits are kept
        // as written in the file and nothing is rounded.
        auto coordinate = [](const std::string& field) {
            return text::replace_all(text::py_strip(field), ",", ".");
        };
        // A position is a finite number within the reach of positions.
        auto position = [&](const char* role, std::size_t index) {
            const std::string& field = required(index);
            if (auto problem = fields::number_problem(Value(text::py_strip(field)), role,
                                                      fields::COORDINATE)) {
                throw ValueError(*problem);
            }
            return coordinate(field);
        };
        // One try per line: a bad line is reported and left out, and reading goes on with the
        // next.
        try {
            Value record = Value::map();
            if (numer) {
                record.set("id", text::py_strip(required(*numer)));
            } else {
                // The number follows the position in the file, counted from the first data line.
                // With start 2 and i 4 the id is P3, and blank or rejected lines leave gaps in the
                // numbering.
                record.set("id", "P" + std::to_string(i - start + 1));
            }
            if (x) {
                record.set("x", position("x", *x));
            }
            if (y) {
                record.set("y", position("y", *y));
            }
            // A height, where the line has one, is checked as a position is.
            if (h && *h < fields.size() && !text::py_strip(fields[*h]).empty()) {
                record.set("h", position("h", *h));
            }
            for (const char* role : {"spd", "isd", "stb"}) {
                const auto index = column(role);
                // "-" marks a missing column or a line too short to reach it. A field that exists
                // but is empty stays an empty text.
                record.set(role, index && *index < fields.size()
                                     ? Value(text::py_strip(fields[*index]))
                                     : Value("-"));
            }
            if (kod && *kod < fields.size()) {
                record.set("kod", oczysc_kod_punktu(Value(fields[*kod])));
            }
            if (ozn && *ozn < fields.size()) {
                record.set("nr_w_operacie", text::py_strip(fields[*ozn]));
            }
            if (operat && *operat < fields.size()) {
                record.set("operat", text::py_strip(fields[*operat]));
            }
            // Without an x or y column no line can give a point, and such lines are dropped here
            // without a warning.
            if (record.contains("x") && record.contains("y")) {
                records.push_back(std::move(record));
            }
        } catch (const std::exception& error) {
            console::warning("[OSTRZEŻENIE] Pominięto wiersz " + std::to_string(i + 1) + " pliku " +
                             filepath + ": " + error.what());
        }
    }

    // If the check finds no unsupported separator, it returns and the caller gets an empty list
    // together with the metadata.
    if (records.empty()) {
        refuse_unknown_separator(start);
    }

    Value metadata = Value::map();
    metadata.set("separator", is_tab(separator) ? "TAB" : "SPACJE");
    // Row indexes in the metadata count from zero and a missing header is null, while the warnings
    // above print row numbers from one.
    metadata.set("header_row",
                 header_row ? Value(static_cast<std::int64_t>(*header_row)) : Value());
    metadata.set("data_start_row", static_cast<std::int64_t>(start));
    metadata.set("columns_map", columns_map);
    // Counts all lines of the file, including header, blank and rejected ones, so it can exceed
    // parsed_points.
    metadata.set("total_rows", static_cast<std::int64_t>(lines.size()));
    metadata.set("parsed_points", static_cast<std::int64_t>(records.size()));
    return {records, metadata};
}

std::pair<Value, Value> parse_txt_punkty(const std::string& filepath) {
    PointListReader reader(filepath);
    return reader.parse();
}

std::string oczysc_kod_punktu(const Value& kod) {
    // Null and falsy values, such as an empty text or the number 0, give an empty code. Other
    // non-text values are turned into text below.
    if (kod.is_none() || !py::truthy(kod)) {
        return "";
    }
    const std::string text = text::py_strip(kod.is_str() ? kod.as_str() : py::py_str(kod));
    if (text.empty()) {
        return "";
    }
    std::vector<std::string> kept;
    for (const auto& raw : text::py_split(text, ",")) {
        std::string piece = text::py_strip(raw);
        // The lookup ignores letter case, but the piece is kept in its original spelling.
        if (piece.empty() || POMIJANE_KODY_PUNKTOW.count(text::upper(piece)) > 0) {
            continue;
        }
        bool seen = false;
        // Duplicates are compared exactly, so "a" and "A" both stay. The text "A, ges_rzedna,A,b"
        // becomes "A,b": the skipped code and the repeat go, and the first appearance sets the
        // order.
        for (const auto& existing : kept) {
            seen = seen || existing == piece;
        }
        if (!seen) {
            kept.push_back(std::move(piece));
        }
    }
    return text::join(kept, ",");
}

} // namespace kal::point_list_reader
