#pragma once

// The JSON boundary.  Reading goes through nlohmann-json and yields kal::Value
// (int and float kept apart, object keys in document order); writing is our
// own, byte-compatible with Python's json.dumps, because stored fingerprints
// and signatures are computed over these texts.

#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "common/value/value.hpp"

namespace kal::json {

/// Python json.loads: objects become maps in document order (a repeated key
/// keeps its first position and takes the later value), integers Int of any
/// size, other numbers Float; the bare words NaN, Infinity and -Infinity are
/// accepted as Python writes them.  JsonDecodeError otherwise, also for an
/// integer beyond the double range (over 308 digits), which the parser
/// refuses.
Value parse(std::string_view text);

/// Takes the items of one list of a document while parse() reads it.
class ListItemSink {
public:
    virtual ~ListItemSink() = default;
    ListItemSink() = default;
    ListItemSink(const ListItemSink&) = delete;
    ListItemSink& operator=(const ListItemSink&) = delete;
    ListItemSink(ListItemSink&&) = delete;
    ListItemSink& operator=(ListItemSink&&) = delete;

    /// The list begins; it begins anew when its key comes again (the later
    /// list is the one the document keeps).
    virtual void begin() = 0;
    /// The next item of the list, complete.
    virtual void item(Value item) = 0;
};

/// As parse() of the rest of `in`, but the items of the list under
/// `list_key` of the top-level object go to `sink` one by one as soon as each
/// is read and are not kept: the document returned holds that list empty.  A
/// document of one long list thus never stands in memory whole, nor, from a
/// stream that can be rewound (a file), its text: that is read piece by piece
/// (and once more to find the place of a fault, or whole when it holds the
/// bare words NaN or Infinity).  Throws as parse() does, also after items
/// were handed over (the caller discards what it made of them); what the sink
/// throws stops the parse and is thrown from here.
Value parse(std::istream& in, std::string_view list_key, ListItemSink& sink);

/// As parse(), but only JSON as the standard has it: the bare words NaN,
/// Infinity and -Infinity are refused, and so is a number beyond the double
/// range (1e400), which no finite value can hold.  The message of such a
/// refusal names the word, its place (line, column, character) and the path
/// of the member that holds it ("entities[3].text_height"); other faults
/// give the message of parse().  For input from outside (files the user
/// hands over, answers of services), not for texts this system stored.
Value parse_strict(std::string_view text);

/// As parse(in, list_key, sink), but by the rule of parse_strict(), in one
/// reading of the text: what check_strict() and then parse() of the same
/// stream give (the value, the items handed over, the refusal and its
/// message), without the reading of the whole text that check_strict() adds.
/// A refusal comes after the items before its place were handed over (the
/// caller discards what it made of them).  A stream that cannot be rewound is
/// refused with kal::ValueError, as check_strict() refuses it.
Value parse_strict(std::istream& in, std::string_view list_key, ListItemSink& sink);

/// Reads the rest of `in` and throws JsonDecodeError as parse_strict() would
/// for it; the stream is then rewound to where it stood, so that a reader
/// of parse()'s rule can take the same text (a file is read piece by piece,
/// never held whole).  A stream that cannot be rewound is refused with
/// kal::ValueError.
void check_strict(std::istream& in);

struct DumpOptions {
    bool sort_keys = false;
    /// Between items; unset means ", " without indent and "," with it.
    std::optional<std::string> item_separator = std::nullopt;
    std::string key_separator = ": ";
    /// Escape every non-ASCII character as lower-case \uXXXX (surrogate pairs
    /// beyond the BMP); otherwise write it raw.
    bool ensure_ascii = true;
    /// Pretty-print with this many spaces per level (0: new lines only).
    std::optional<int> indent = std::nullopt;
    /// Python default=str: write values JSON has no form for (sets, dates,
    /// opaque objects) as the JSON string of py_str; otherwise they raise
    /// TypeError "Object of type set is not JSON serializable".
    bool default_str = false;
};

/// Python json.dumps: floats as py_repr_float, NaN as NaN, infinities as
/// Infinity/-Infinity, tuples as arrays.
std::string dumps(const Value& value, const DumpOptions& options = {});

// The pieces of dumps() for a writer that lays a document out itself and
// hands only some values to dumps: each appends to `out` what dumps writes.

/// dumps(value, options) as written `depth` levels down in a document of the
/// same options: each line it breaks is indented for that depth.
void append_dump(std::string& out, const Value& value, const DumpOptions& options, int depth);
/// The JSON string of `text`.
void append_quoted(std::string& out, std::string_view text, bool ensure_ascii);
/// The float as `py_repr_float` writes it (the shortest digits that read back), "0.0" or "-0.0"
/// for the zeros, "NaN", "Infinity" and "-Infinity".
void append_float(std::string& out, double value);
/// A line break and `indent` spaces, after a comma when `after_comma`; the
/// indents of the common depths are copied from prepared spaces.
void append_line_break(std::string& out, std::size_t indent, bool after_comma);

} // namespace kal::json
