#include "common/core/console.hpp"

#include <atomic>
#include <cstdio>

#include "common/core/console_quiet.hpp"

namespace kal::console {

namespace {

thread_local detail::Sink* t_top = nullptr;
std::atomic<Stream> g_stream{Stream::standard_output};
std::atomic<bool> g_quiet{false};
std::atomic<KeptWhenQuiet> g_kept_when_quiet{nullptr};

// How a quiet host decides on a line: by the host's test of its text (a
// line printed without a kind), always or never.
enum class QuietRule { test_text, keep, drop };

void emit(std::string_view text, QuietRule rule) {
    if (t_top != nullptr) {
        if (t_top->buffer != nullptr) {
            t_top->buffer->append(text);
            t_top->buffer->push_back('\n');
        }
        return;
    }
    if (g_quiet.load(std::memory_order_relaxed)) {
        if (rule == QuietRule::drop) {
            return;
        }
        if (rule == QuietRule::test_text) {
            const KeptWhenQuiet keep = g_kept_when_quiet.load(std::memory_order_relaxed);
            if (keep == nullptr || !keep(text)) {
                return;
            }
        }
    }
    std::FILE* out =
        g_stream.load(std::memory_order_relaxed) == Stream::standard_error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
}

} // namespace

void line(std::string_view text) { emit(text, QuietRule::test_text); }

void line(Kind kind, std::string_view text) {
    emit(text, kind == Kind::progress ? QuietRule::drop : QuietRule::keep);
}

void warning(std::string_view text) { line(Kind::warning, text); }

void note(std::string_view text) { line(Kind::note, text); }

void progress(std::string_view text) { line(Kind::progress, text); }

void lines(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void set_stream(Stream target) noexcept { g_stream.store(target, std::memory_order_relaxed); }

Stream current_stream() noexcept { return g_stream.load(std::memory_order_relaxed); }

void set_quiet(bool quiet) noexcept { g_quiet.store(quiet, std::memory_order_relaxed); }

bool quiet() noexcept { return g_quiet.load(std::memory_order_relaxed); }

void set_kept_when_quiet(KeptWhenQuiet keep) noexcept {
    g_kept_when_quiet.store(keep, std::memory_order_relaxed);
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

ConsoleCapture::~ConsoleCapture() {
    if (!m_released) {
        t_top = m_sink.previous;
    }
}

void ConsoleCapture::release() {
    if (m_released) {
        return;
    }
    m_released = true;
    t_top = m_sink.previous;
    lines(m_text);
}

} // namespace kal::console
