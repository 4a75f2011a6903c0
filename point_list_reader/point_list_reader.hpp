#pragma once

// Text lists of surveyed points: one point per line, fields separated by tabs
// or by runs of whitespace, an optional header among the first lines.  The
// reader decides the separator, the header, the first data line and the
// column roles, and turns every data line into a point record whose values
// are all texts.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::point_list_reader {

/// Codes of utility-network elevation points and their labels: never kept
/// in a point's code list.
extern const std::set<std::string> POMIJANE_KODY_PUNKTOW;

/// The whitespace-run separator.
inline constexpr std::string_view kWhitespaceSeparator = "\\s+";

class PointListReader {
public:
    explicit PointListReader(std::string filepath);

    std::string filepath;
    /// The file's lines, each with its "\n" (the last one may lack it).
    std::vector<std::string> lines;
    /// "\t" or the three characters "\s+".
    std::string separator = "\t";
    /// The 0-based line of the header, when there is one.
    std::optional<std::size_t> header_row;
    /// The 0-based first data line.
    std::optional<std::size_t> data_start_row;
    /// Role ("numer", "x", "y", "h", "kod", "ozn", "spd", "isd", "stb",
    /// "operat") to 0-based column index, in the order roles were first
    /// assigned.
    Value columns_map = Value::map();

    /// Reads the file (UTF-8 without a leading byte order mark when the bytes
    /// are valid UTF-8, else Windows-1250; universal newlines).  Throws the
    /// file-system error when it cannot be read; `lines` is unchanged then.
    void load_file();
    /// "\t" when the first 20 lines hold more tabs than runs of two or more
    /// blanks, else kWhitespaceSeparator.
    std::string detect_separator() const;
    /// The first of the first 30 lines that holds three or more of the header
    /// words ("numer", "nr", "x", "y", "spd", "isd", "stb", "kod", "ozn",
    /// letter case folded), or none.
    std::optional<std::size_t> detect_header_row() const;
    /// The line after `header_row` when given, else the first line with two
    /// or more number fields; 0 when there is none.
    std::size_t detect_data_start_row(std::optional<std::size_t> header_row = std::nullopt) const;
    /// Whether the text reads as a number (a decimal comma allowed); a Value
    /// that is no text never does.
    static bool _is_number(std::string_view s);
    static bool _is_number(const Value& s);
    /// The column roles (a map of role -> 0-based index, as `columns_map`):
    /// from the header's cells when there is a header, else "numer", "x",
    /// "y" for the first three fields of `sample_lines` and "h" (all numbers)
    /// or "kod" for a fourth field.
    Value detect_columns(const std::vector<std::string>& sample_lines) const;

    /// The fields of one line with the reader's separator.
    std::vector<std::string> split_fields(std::string_view line) const;

    /// The point records (a list of maps of "id", "x", "y", "spd", "isd",
    /// "stb" ("-" without the column), with "h", "kod", "nr_w_operacie",
    /// "operat" where the list has them) and the metadata map ("separator"
    /// "TAB" or "SPACJE", "header_row", "data_start_row", "columns_map",
    /// "total_rows", "parsed_points").  A line
    /// without the field of its number or a coordinate, or whose "x" or "y"
    /// is no finite number within the reach of positions (a decimal point
    /// or comma, an exponent; at most 10^9 m), gives no record: a warning
    /// names the file, the line and what is wrong with it.  Throws
    /// ValueError, naming the file and the line, when no point was read and
    /// a data line is a single field holding commas or semicolons: the
    /// list's separator was not recognised.
    std::pair<Value, Value> parse();

private:
    /// Throws the ValueError of parse() when a line from `start` on is a
    /// single field holding "," or ";".
    void refuse_unknown_separator(std::size_t start) const;
};

/// Reads one text point list: the records and their metadata.
std::pair<Value, Value> parse_txt_punkty(const std::string& filepath);

/// A point's code list without blanks, repeats and the skipped codes,
/// joined with ",".
std::string oczysc_kod_punktu(const Value& kod);

} // namespace kal::point_list_reader
