#pragma once

// Reading an entity file (the JSON form of the drawing entities) for the
// subcommands that take one.

#include <optional>
#include <string>
#include <string_view>

#include "sketchboard/delta_publisher/register_entities.hpp"

namespace kal::tools {

/// The entities of the file at `path`, or nothing after a Polish message on
/// standard error, prefixed with "kalviron <command>: ", naming what is wrong
/// (a file that cannot be opened, text that is no JSON, an entity or field
/// that is not in the entity form).
std::optional<sketchboard::delta_publisher::EntityList> read_entity_file(std::string_view command,
                                                                         const std::string& path);

/// Writes the entities to the file at `path` in the entity form, through
/// write_output_file: the target is replaced only after the whole file was
/// written; false after the message "kalviron <command>: nie mozna zapisac
/// pliku <path>" when the file cannot be made or the writing fails (a full
/// disk, for one).
bool write_entity_file(std::string_view command, const std::string& path,
                       const sketchboard::delta_publisher::EntityList& entities);

} // namespace kal::tools
