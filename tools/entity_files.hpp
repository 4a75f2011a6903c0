#pragma once

// Reading an entity file (the JSON form of the drawing entities) for the
// subcommands that take one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

namespace kal::tools {

/// The entities of the file at `path`, or nothing after a Polish message on
/// standard error, prefixed with "kalviron <command>: ", naming what is wrong
/// (a file that cannot be opened, text that is no JSON, NaN, Infinity or a
/// number beyond the double range with its place and member, an entity or
/// field that is not in the entity form).
std::optional<sketchboard::delta_publisher::EntityList> read_entity_file(std::string_view command,
                                                                         const std::string& path);

/// An entity file read entity by entity: what could be read, and a message
/// for each entity that could not.
struct EntityFileParts {
    /// The entities in the entity form, in file order.
    sketchboard::delta_publisher::EntityList entities;
    /// The position in the file's list of each of `entities`.
    std::vector<std::size_t> positions;
    /// One message per entity left out ("Plik encji: encja [3]: pole ...
    /// (plik PATH)"),
    /// in file order: an entity not in the entity form, or one whose
    /// decoration link is broken or leads to an entity left out.
    std::vector<std::string> refused;
};

/// As read_entity_file, but an entity that is not in the entity form leaves
/// only itself out, named in `refused`; the file as a whole (not JSON, its
/// own fields) is refused as read_entity_file refuses it.
std::optional<EntityFileParts> read_entity_file_parts(std::string_view command,
                                                      const std::string& path);

/// Writes the entities to the file at `path` in the entity form, through
/// write_output_file: the target is replaced only after the whole file was
/// written; false after the message "kalviron <command>: nie mozna zapisac
/// pliku <path>" when the file cannot be made or the writing fails (a full
/// disk, for one).
bool write_entity_file(std::string_view command, const std::string& path,
                       const sketchboard::delta_publisher::EntityList& entities);

} // namespace kal::tools
