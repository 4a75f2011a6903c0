#pragma once

// The list of changes of building data beyond the base buildings: the
// buildings that exist only in the new state, those the work removes and
// those the caller describes by hand; the choice among the kinds; and the
// document made from the building data.  Shared among dossier_core's own
// sources.

#include <filesystem>
#include <string>

#include "common/value/value.hpp"
#include "dossier_core/building_change_data.hpp"
#include "dossier_core/building_change_internal.hpp"
#include "dossier_core/docx.hpp"

namespace kal::dossier_core::detail {

/// Kind "nowy": the new-state record at the request's "idx" of the list stored
/// in the project, or, without "idx", the active new-state record of the
/// request's "id"; an empty old state; the new-state parcels of the record.
/// ValueError "Indeks budynku ... poza zakresem (max: ...)", "Niepoprawny
/// indeks budynku nowego: ..." for an "idx" that is no integer, and "Nie
/// znaleziono budynku ... (idx=...) w stanie nowym".
BuildingChangeData building_data_nowy(BuildingGeneration& generation, const BuildingChangeSpec& spec);

/// Kinds "usuniety" and "deleted" (`kind` keeps the request's "typ"): the
/// new-state record at "idx", or the first one of the request's "id"; its data
/// as the old state, an empty new state; the parcels of the record as the
/// old ones.  ValueError "Niepoprawny indeks budynku usunietego: ...",
/// "Indeks budynku usunietego ... poza zakresem (max: ...)" and "Nie
/// znaleziono budynku usunietego ... w stanie nowym".
BuildingChangeData building_data_usuniety(BuildingGeneration& generation, const BuildingChangeSpec& spec);

/// Kind "reczny": the request's "dane" as the new state, an empty old state,
/// no parcels; neither the database nor the new-state list is read.
/// ValueError when "dane" is given but is not a map.
BuildingChangeData building_data_reczny(const BuildingChangeSpec& spec);

/// The data half of the building change list: the kind of the request's "typ"
/// (exact text: "baza", "nowy", "usuniety", "deleted", "reczny").
/// ValueError "Nieznany typ budynku: " + the value for any other.
BuildingChangeData building_change_data(BuildingGeneration& generation, const BuildingChangeSpec& spec);

/// The first table of a building template: ValueError "Szablon nie zawiera
/// tabeli" for a template without a table, "Pierwsza tabela szablonu <file
/// name> ma mniej niż cztery kolumny" for a first table of fewer columns.
docx::Table building_template_table(const docx::Document& document, const std::filesystem::path& template_path);

/// The document half: the template at `template_path` with the project's
/// placeholders (location from the project's parcels) and twelve rows
/// appended to its first table; the bytes of the document.  ValueError
/// "Szablon nie zawiera tabeli" for a template without a table; a first
/// table of fewer than four columns fails.
std::string building_change_document(BuildingGeneration& generation, BuildingChangeData data,
                                     const std::filesystem::path& template_path);

/// The premises text of row 11.
inline constexpr const char* TEKST_LOKALI =
    "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -";

} // namespace kal::dossier_core::detail
