#pragma once

// The answers of the differential export step that the cadastral update
// planner checks through this module: the check of the subset and text
// answers, and the base GML files named per register in the answer to the
// source question ("EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>").
//
// File paths follow the Windows rules of the surveyors' machines: "\" and
// "/" are one separator and letter case does not count when two paths are
// compared.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::operat::ledger_schema_outline {

/// `SOURCE_DECISION`: id of the decision that chooses the base GML file.
inline constexpr const char* SOURCE_DECISION = "gml_zrodlo";

/// `BASE_ORDER`: the registers the export writes, in their canonical order.
const std::vector<std::string>& BASE_ORDER();
/// `BASE_ALIASES`: register names accepted in answers (upper case) to the
/// canonical register, in table order.
const std::vector<std::pair<std::string, std::string>>& BASE_ALIASES();

/// `sprawdz_odpowiedz_gml`: the value to store for an answer to a "subset"
/// or "text" decision of the export step.  The answer's text form, trimmed:
/// a subset answer must not be empty ("Podaj zadne/domyslne/wszystkie albo
/// liste numerow dzialek."); a namespace question ("gml_przestrzen_nazw:"
/// and the register) returns what sketchboard.identifier_realms'
/// `validate_iip_namespace` returns for the register and the text (bound at
/// the call; kal::ImportError when missing; its errors pass through); another
/// text answer must not be empty ("Odpowiedz nie moze byc pusta.").  Any
/// other kind: kal::ValueError "Nieobslugiwany typ decyzji: <kind>".
/// kal::KeyError when the decision lacks `kind` (or, for a text, `id`).
Value sprawdz_odpowiedz_gml(const Value& decision, const Value& answer);

/// `bazy_w_gml`: the registers whose prefixed elements ("<p:EGB_X", "<p:OT_X",
/// "<p:GES_X") the file holds, in canonical order.  A file that cannot be
/// read (missing, a folder, no access) holds none and is not remembered;
/// otherwise the result is remembered per file version (path key, size,
/// modification time) for the life of the loaded module.
std::vector<std::string> bazy_w_gml(const std::string& path);

/// `zrodla_z_odpowiedzi`: the map register -> file of an answer naming files
/// per register, in the order met; an empty map for a plain answer (one that
/// does not begin with register names and "=").  kal::ValueError for an
/// entry without "=", an empty file, an unknown register name, or one
/// register given two files that differ other than in letter case.
Value zrodla_z_odpowiedzi(const Value& answer);

/// `odpowiedz_per_baza`: the answer text of a register -> file map: the one
/// file when every register names the same file, else "REGISTER=file"
/// entries in canonical register order joined by "; ".
std::string odpowiedz_per_baza(const Value& zrodla);

/// `czy_per_baza`: whether the answer names files per register (false also
/// when it cannot be read).
bool czy_per_baza(const Value& answer);

/// `sprawdz_zrodlo_per_baza`: the per-register answer to the source question,
/// checked against the decision's candidate files (`pliki`, else its option
/// values that are no per-register answers) and their registers, rewritten
/// with each file as its candidate is written (odpowiedz_per_baza).
/// kal::ValueError for an answer that names no file per register, a file
/// that is no candidate, or a file without objects of its register.
Value sprawdz_zrodlo_per_baza(const Value& decision, const Value& answer);

namespace detail {

/// `path_key`: the text form of the path with "/" written "\" and lower-cased.
std::string path_key(const Value& path);

/// The key under which bazy_w_gml remembers a file version.
struct BazyCacheKey {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    auto operator<=>(const BazyCacheKey&) const = default;
};

/// The number of file versions bazy_w_gml remembers (tests).
std::size_t bazy_cache_size();
/// Empties the register cache: the loaded module starts with none.
void reset_bazy_cache();

} // namespace detail

} // namespace kal::operat::ledger_schema_outline
