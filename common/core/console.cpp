#include "common/core/console.hpp"

#include <cstdio>

namespace kal::console {

namespace {

thread_local detail::Sink* t_top = nullptr;

} // namespace

void line(std::string_view text) {
    if (t_top != nullptr) {
        if (t_top->buffer != nullptr) {
            t_top->buffer->append(text);
            t_top->buffer->push_back('\n');
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void err_line(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void flush() { std::fflush(stdout); }

ConsoleMute::ConsoleMute() {
    m_sink.previous = t_top;
    t_top = &m_sink;
}

ConsoleMute::~ConsoleMute() { t_top = m_sink.previous; }

ConsoleCapture::ConsoleCapture() {
    m_sink.previous = t_top;
    m_sink.buffer = &m_text;
    t_top = &m_sink;
}

ConsoleCapture::~ConsoleCapture() { t_top = m_sink.previous; }

} // namespace kal::console
