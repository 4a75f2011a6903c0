#include "common/core/console.hpp"

#include <atomic>
#include <cstdio>

#include "common/core/console_quiet.hpp"

namespace kal::console {

namespace {

thread_local detail::Sink* t_top = nullptr;
std::atomic<Stream> g_stream{Stream::standard_output};
std::atomic<bool> g_quiet{false};

} // namespace

void line(std::string_view text) {
    if (t_top != nullptr) {
        if (t_top->buffer != nullptr) {
            t_top->buffer->append(text);
            t_top->buffer->push_back('\n');
        }
        return;
    }
    if (g_quiet.load(std::memory_order_relaxed)) {
        return;
    }
    std::FILE* out =
        g_stream.load(std::memory_order_relaxed) == Stream::standard_error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
}

void set_stream(Stream target) noexcept { g_stream.store(target, std::memory_order_relaxed); }

Stream current_stream() noexcept { return g_stream.load(std::memory_order_relaxed); }

void set_quiet(bool quiet) noexcept { g_quiet.store(quiet, std::memory_order_relaxed); }

bool quiet() noexcept { return g_quiet.load(std::memory_order_relaxed); }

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
