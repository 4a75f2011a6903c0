#pragma once

// Named loggers.  A few modules write through a logger instead of the console;
// the host installs the handler.  Without one, records go to standard error as
// "LEVEL:name:message".

#include <functional>
#include <string>
#include <string_view>

namespace kal::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40 };

/// Receives every record of every logger.
using Handler =
    std::function<void(const std::string& logger, Level level, const std::string& message)>;

/// Installs the handler (an empty function restores the default); returns the previous one.
Handler set_handler(Handler handler);

class Logger {
public:
    explicit Logger(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const noexcept { return m_name; }
    void debug(const std::string& message) const { emit(Level::Debug, message); }
    void info(const std::string& message) const { emit(Level::Info, message); }
    void warning(const std::string& message) const { emit(Level::Warning, message); }
    void error(const std::string& message) const { emit(Level::Error, message); }
    void emit(Level level, const std::string& message) const;

private:
    std::string m_name;
};

/// The logger of that name (cheap; loggers hold only their name).
Logger logger(std::string_view name);

/// The level's name as Python's logging prints it ("INFO", "WARNING", ...).
const char* level_name(Level level);

} // namespace kal::log
