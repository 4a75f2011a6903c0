#pragma once

// The console facade.  Modules print their diagnostics as whole lines
// (each opening with the component's bracketed tag), each of a kind
// (warning(), note(), progress()); the host decides where they go.
// ConsoleMute silences cooperating code for a scope, ConsoleCapture collects
// the lines, kind and all, into a string (tests, planners).

#include <string>
#include <string_view>
#include <vector>

namespace kal::console {

/// What a line tells the user.  A quiet host drops progress and chatter
/// only; a note and a warning are always printed.  A warning reports what
/// changes the result the user gets: a fallback, a skipped input, a failed
/// clean-up, an answer the host gave in the user's place.
enum class Kind { progress, note, warning };

/// Writes one UTF-8 line (a newline is appended) of the kind given to the
/// current sink.
void line(Kind kind, std::string_view text);
/// A line of no stated kind: progress.
void line(std::string_view text);
/// line(Kind::warning, text).
void warning(std::string_view text);
/// line(Kind::note, text).
void note(std::string_view text);
/// line(Kind::progress, text).
void progress(std::string_view text);

/// Lines a capture collected, each with its kind.
struct CapturedLines {
    /// Each line ending with "\n".
    std::string text;
    /// The kind of each line, in order.
    std::vector<Kind> kinds;
};

/// Writes each captured line again through line(), with its kind.
void replay(const CapturedLines& captured);

/// Where line() prints when no mute or capture is active.
enum class Stream { standard_output, standard_error };
/// Chooses it for the whole process; the host decides (a host that prints
/// a document on standard output sends the lines to standard error).
/// Default: standard output.
void set_stream(Stream target) noexcept;
/// The stream chosen by set_stream().
Stream current_stream() noexcept;

/// Writes one line to standard error; never muted.
void err_line(std::string_view text);

/// Flushes buffered console output.
void flush();

/// While alive, line() output is dropped.  Nests; restores on exceptions.
namespace detail {
struct Sink {
    Sink* previous = nullptr;
    CapturedLines* buffer = nullptr; // null: drop the line
};
} // namespace detail

class ConsoleMute {
public:
    ConsoleMute();
    ~ConsoleMute();
    ConsoleMute(const ConsoleMute&) = delete;
    ConsoleMute& operator=(const ConsoleMute&) = delete;
    ConsoleMute(ConsoleMute&&) = delete;
    ConsoleMute& operator=(ConsoleMute&&) = delete;

private:
    detail::Sink m_sink;
};

/// While alive, line() output is collected into text() instead of printed.
/// Mutes and captures nest; the innermost one decides where a line goes.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ConsoleCapture(ConsoleCapture&&) = delete;
    ConsoleCapture& operator=(ConsoleCapture&&) = delete;

    /// Everything captured so far, each line ending with "\n".
    const std::string& text() const noexcept { return m_lines.text; }
    /// The lines captured so far with their kinds.
    const CapturedLines& lines() const noexcept { return m_lines; }

    /// Ends the capture (it must be the innermost one) and hands what it
    /// collected on through replay(), to where the lines would have gone.
    void release();

private:
    CapturedLines m_lines;
    detail::Sink m_sink;
    bool m_released = false;
};

} // namespace kal::console
