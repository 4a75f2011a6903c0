// What the commands over a project database share in reading their arguments.

#include "tools/project_args.hpp"

namespace kal::tools {

namespace db = host::database;

std::optional<std::int64_t> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return std::stoll(text);
}

std::optional<std::int64_t> project_id_or_first(const std::shared_ptr<db::Engine>& engine,
                                                const std::optional<std::int64_t>& id) {
    if (id) {
        return id;
    }
    db::DbSession session(engine);
    const auto first = session.query<db::Projekt>().order_by(db::asc(db::col("id"))).first();
    if (!first) {
        return std::nullopt;
    }
    return first->id();
}

} // namespace kal::tools
