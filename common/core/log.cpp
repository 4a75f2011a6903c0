/*
 * Passes each record to one handler shared by all loggers, or prints it through the console when
 * none is set. An installed handler gets records of every level, whatever the quiet switch says.
 */
#include "common/core/log.hpp"

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"

namespace kal::log {

namespace {

Handler& current_handler() {
    // Built on first use, so a logger called during static initialisation still finds it.
    static Handler handler;
    return handler;
}

} // namespace

Handler set_handler(Handler handler) {
    Handler previous = std::move(current_handler());
    current_handler() = std::move(handler);
    return previous;
}

const char* level_name(Level level) {
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARNING";
    case Level::Error:
        return "ERROR";
    }
    // Reached only by a value outside the four enumerators, such as a cast number.
    return "NOTSET";
}

void Logger::emit(Level level, const std::string& message) const {
    const Handler& handler = current_handler();
    if (handler) {
        handler(m_name, level, message);
        return;
    }
    // A quiet console leaves out the records below a warning.
    if (console::quiet() && level < Level::Warning) {
        return;
    }
    console::err_line(std::string(level_name(level)) + ":" + m_name + ":" + message);
}

Logger logger(std::string_view name) { return Logger(std::string(name)); }

} // namespace kal::log
