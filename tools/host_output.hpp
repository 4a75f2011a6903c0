#pragma once

// Where the host's output goes.  Standard output carries the result alone
// (the files written, the line of a save, with --json the JSON document);
// the deliverables' console lines, the echo of the stand-ins' question
// boxes, the stage lines and every warning go to standard error.  main()
// sets this up once for every command, so that no command has to.

#include <array>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace kal::tools {

/// The opening of a warning line, as the commands print the warning lists
/// the deliverables return.
inline constexpr std::string_view WARNING_PREFIX = "Ostrzeżenie: ";

/// The marks of a console line that warns or reports an error, which a
/// quiet console (-q) still prints.  A word mark is looked for in any case,
/// with or without Polish letters ("BŁĄD", "Blad", "błąd"), written here in
/// lower case without them; an exact mark is a warning's fixed text that
/// carries no such word, looked for as it stands.
inline constexpr std::array<std::string_view, 3> WARNING_WORDS = {"uwaga", "ostrzezenie", "blad"};
inline constexpr std::array<std::string_view, 9> WARNING_TEXTS = {
    "[WYKAZ v5] Brak macierzystej ", "[WYKAZ EGIB] Brak kompletu WZDE dla dzialek ",
    "[ODCZYT] Plik nie istnieje: ", "[DOPASOWANIE] BRAK anchor point", "Nie udalo sie",
    "Nie przywrocono", "Kontur niepelny",
    // The export's notices: an interrupted publication put back, and the
    // register files of the base name outside the set written.
    "przerwane publikowanie zestawu", "spoza zapisanego zestawu"};

/// Whether the console line `text` carries a word of WARNING_WORDS or a text
/// of WARNING_TEXTS.
bool marks_warning(std::string_view text);

/// A stream buffer in front of standard output: each line that opens with
/// WARNING_PREFIX goes to `warnings` instead, every other line to `results`
/// unchanged and in order.
class WarningLineFilter final : public std::streambuf {
public:
    WarningLineFilter(std::streambuf* results, std::streambuf* warnings);
    ~WarningLineFilter() override;
    WarningLineFilter(const WarningLineFilter&) = delete;
    WarningLineFilter& operator=(const WarningLineFilter&) = delete;
    WarningLineFilter(WarningLineFilter&&) = delete;
    WarningLineFilter& operator=(WarningLineFilter&&) = delete;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    /// Hands the held opening of a line on once its target is known.
    void decide();

    std::streambuf* m_results;
    std::streambuf* m_warnings;
    /// The opening of the current line while it may still become a warning.
    std::string m_pending;
    /// Where the rest of the current line goes; null at a line's start.
    std::streambuf* m_target = nullptr;
};

/// While alive: the console lines go to standard error (when `quiet` only
/// those marks_warning() keeps, and no stage lines), and std::cout passes through a
/// WarningLineFilter to std::cerr.  Restores everything when it ends.
class HostOutput {
public:
    explicit HostOutput(bool quiet);
    ~HostOutput();
    HostOutput(const HostOutput&) = delete;
    HostOutput& operator=(const HostOutput&) = delete;
    HostOutput(HostOutput&&) = delete;
    HostOutput& operator=(HostOutput&&) = delete;

private:
    std::unique_ptr<WarningLineFilter> m_filter;
    std::streambuf* m_previous = nullptr;
};

} // namespace kal::tools
