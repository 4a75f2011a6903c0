/*
 * Sorts the text written to std::cout line by line between two stream buffers. The characters at a
 * line's start are held in m_pending until they differ from WARNING_PREFIX or complete it;
 * decide() then picks the buffer, and the rest of the line goes straight there. m_target keeps
 * that choice between calls, so a line may arrive in pieces. HostOutput puts the filter in front
 * of std::cout and takes it out again.
 */
#include "tools/host_output.hpp"

#include <cstring>
#include <iostream>
#include <string>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"

namespace kal::tools {

WarningLineFilter::WarningLineFilter(std::streambuf* results, std::streambuf* warnings)
    : m_results(results), m_warnings(warnings) {}

WarningLineFilter::~WarningLineFilter() {
    // A last line without its newline: a result.
    if (!m_pending.empty()) {
        m_results->sputn(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    }
    m_results->pubsync();
}

void WarningLineFilter::decide() {
    m_target = m_pending.size() >= WARNING_PREFIX.size() &&
                       m_pending.compare(0, WARNING_PREFIX.size(), WARNING_PREFIX) == 0
                   ? m_warnings
                   : m_results;
    m_target->sputn(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
}

std::streamsize WarningLineFilter::xsputn(const char* text, std::streamsize count) {
    std::streamsize at = 0;
    while (at < count) {
        if (m_target == nullptr) {
            const char c = text[at++];
            m_pending.push_back(c);
            // With "Ostatni" the fourth character breaks the match: "Osta" goes to the results at
            // once and "tni" follows without being held.
            const bool may_warn = WARNING_PREFIX.substr(0, m_pending.size()) == m_pending;
            if (c == '\n' || !may_warn || m_pending.size() >= WARNING_PREFIX.size()) {
                decide();
                if (c == '\n') {
                    m_target = nullptr;
                }
            }
            continue;
        }
        const char* end = static_cast<const char*>(
            std::memchr(text + at, '\n', static_cast<std::size_t>(count - at)));
        // The + 1 sends the newline with its own line: in "ab\ncd" with at = 1 the newline stands
        // at 2, so the chunk is 2 characters, "b\n".
        const std::streamsize chunk = end == nullptr ? count - at : end - (text + at) + 1;
        m_target->sputn(text + at, chunk);
        at += chunk;
        if (end != nullptr) {
            m_target = nullptr;
        }
    }
    return count;
}

WarningLineFilter::int_type WarningLineFilter::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char c = traits_type::to_char_type(ch);
    xsputn(&c, 1);
    return ch;
}

int WarningLineFilter::sync() {
    m_warnings->pubsync();
    return m_results->pubsync();
}

HostOutput::HostOutput(bool quiet) {
    console::set_stream(console::Stream::standard_error);
    console::set_quiet(quiet);
    m_filter = std::make_unique<WarningLineFilter>(std::cout.rdbuf(), std::cerr.rdbuf());
    m_previous = std::cout.rdbuf(m_filter.get());
}

HostOutput::~HostOutput() {
    std::cout.flush();
    // The old buffer goes back before the filter is destroyed, so std::cout is not left pointing
    // at a dead one; the filter's destructor can still pass on held text.
    std::cout.rdbuf(m_previous);
    m_filter.reset();
    console::set_quiet(false);
    console::set_stream(console::Stream::standard_output);
}

} // namespace kal::tools
