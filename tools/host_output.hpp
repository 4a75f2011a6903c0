#pragma once

// Where the host's output goes.  Standard output carries the result alone
// (the files written, the line of a save, with --json the JSON document);
// the deliverables' console lines, the echo of the stand-ins' question
// boxes, the stage lines and every warning go to standard error.  main()
// sets this up once for every command, so that no command has to.

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace kal::tools {

/// The opening of a warning line, as the commands print the warning lists
/// the deliverables return.
inline constexpr std::string_view WARNING_PREFIX = "Ostrzeżenie: ";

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

/// While alive: the console lines go to standard error (when `quiet` the
/// warnings and notes alone, no progress and no stage lines), and std::cout
/// passes through a WarningLineFilter to std::cerr.  Restores everything
/// when it ends.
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
