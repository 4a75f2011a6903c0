/*
 * Routes each console line either to the calling thread's innermost sink or, when it has none, to
 * a standard stream. Sinks form a linked list per thread whose nodes live inside the mute and
 * capture objects, so these must end in reverse order of creation, on the thread that made them.
 * The stream choice and the quiet switch are shared by the whole process and matter only once no
 * sink takes the line.
 */
#include "common/core/console.hpp"

#include <atomic>
#include <cstdio>
#include <string>

#include "common/core/console_quiet.hpp"

namespace kal::console {

namespace {

thread_local detail::Sink* t_top = nullptr;
std::atomic<Stream> g_stream{Stream::standard_output};
std::atomic<bool> g_quiet{false};

/// The line and its newline in one write: standard error is unbuffered, so
/// that a line is one system call, never split by another process's line.
void write_line(std::FILE* out, std::string_view text) {
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text);
    whole.push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), out);
}

} // namespace

void line(Kind kind, std::string_view text) {
    if (t_top != nullptr) {
        // A null buffer ends the search too: an outer capture never sees a line muted inside it.
        // One kind is stored per call, so a text with an inner newline would put replay()'s
        // pairing of lines and kinds out of step.
        if (t_top->buffer != nullptr) {
            t_top->buffer->text.append(text);
            t_top->buffer->text.push_back('\n');
            t_top->buffer->kinds.push_back(kind);
        }
        return;
    }
    // A quiet host drops progress only.
    if (kind == Kind::progress && g_quiet.load(std::memory_order_relaxed)) {
        return;
    }
    std::FILE* out =
        g_stream.load(std::memory_order_relaxed) == Stream::standard_error ? stderr : stdout;
    write_line(out, text);
}

void line(std::string_view text) { line(Kind::progress, text); }

void warning(std::string_view text) { line(Kind::warning, text); }

void note(std::string_view text) { line(Kind::note, text); }

void progress(std::string_view text) { line(Kind::progress, text); }

void replay(const CapturedLines& captured) {
    std::string_view text = captured.text;
    for (std::size_t i = 0; !text.empty(); ++i) {
        const std::size_t end = text.find('\n');
        // For "a\nb\n" the first turn finds end = 1, prints "a" and removes two characters,
        // leaving "b\n".
        line(i < captured.kinds.size() ? captured.kinds[i] : Kind::progress, text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void set_stream(Stream target) noexcept { g_stream.store(target, std::memory_order_relaxed); }

Stream current_stream() noexcept { return g_stream.load(std::memory_order_relaxed); }

void set_quiet(bool quiet) noexcept { g_quiet.store(quiet, std::memory_order_relaxed); }

bool quiet() noexcept { return g_quiet.load(std::memory_order_relaxed); }

void err_line(std::string_view text) {
    // Lines still buffered for standard output go out first, which keeps them ahead of this one.
    std::fflush(stdout);
    write_line(stderr, text);
}

void flush() { std::fflush(stdout); }

ConsoleMute::ConsoleMute() {
    m_sink.previous = t_top;
    t_top = &m_sink;
}

ConsoleMute::~ConsoleMute() { t_top = m_sink.previous; }

ConsoleCapture::ConsoleCapture() {
    m_sink.previous = t_top;
    m_sink.buffer = &m_lines;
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
    // Unlinked before the replay, or line() would append to the very text being read.
    t_top = m_sink.previous;
    replay(m_lines);
}

} // namespace kal::console
