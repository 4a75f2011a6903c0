// Freshness of the GML data cached in a project.

#include "dossier_core/sources/source_checks.hpp"

#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core {

namespace {

struct CachedSource {
    std::string_view data_column;
    std::string_view path_column;
    std::string_view label;
};

constexpr CachedSource STAN_NOWY = {"gml_stan_nowy_data", "gml_stan_nowy_path", "GML stanu nowego"};
constexpr CachedSource PRZED_PODZIALEM = {"gml_przed_podzialem_data", "gml_przed_podzialem_path",
                                          "GML przed podzialem"};

} // namespace

namespace {

const CachedSource& source_of(const WymagajAktualnegoZrodlaGmlOptions& options) {
    return options.przed_podzialem ? PRZED_PODZIALEM : STAN_NOWY;
}

/// The first two checks: data present, a source path given; the path.
std::string checked_source_path(const RecordRef& projekt, const CachedSource& source,
                                bool data_present) {
    const std::string label(source.label);
    if (!data_present) {
        throw ValueError("Brak danych " + label + ". Wczytaj ponownie plik GML do projektu.");
    }
    std::string path = py::trimmed_text(projekt.get_or(source.path_column));
    if (path.empty()) {
        throw ValueError("Brak pliku zrodlowego dla " + label +
                         ". Usun zapisane dane i wczytaj GML ponownie.");
    }
    return path;
}

/// The digest of the existing source file.
std::string source_digest(const CachedSource& source, const std::string& path) {
    const Value file = detail::odcisk_pliku_gml(Value(path));
    if (!file["exists"].as_bool()) {
        throw ValueError("Plik zrodlowy " + std::string(source.label) + " nie istnieje: " + path +
                         ". Wczytaj aktualny GML ponownie.");
    }
    return file["sha256"].as_str();
}

void require_same_stamp(const CachedSource& source, const std::string& sha256,
                        const std::string& stamp) {
    if (sha256 != stamp) {
        throw ValueError("Plik zrodlowy " + std::string(source.label) +
                         " zmienil sie od ostatniego wczytania. Wczytaj GML ponownie i wykonaj "
                         "mapowanie od nowa.");
    }
}

} // namespace

Value wymagaj_aktualnego_zrodla_gml(const RecordRef& projekt,
                                    const WymagajAktualnegoZrodlaGmlOptions& options) {
    const CachedSource& source = source_of(options);
    const std::string label(source.label);
    const Value data = projekt.get_or(source.data_column);
    const std::string path = checked_source_path(projekt, source, py::truthy(data));
    // The data are read before the file is looked at.
    auto [items, stamp] = [&]() {
        try {
            return detail::odcisk_z_cache_gml(data);
        } catch (const ValueError& error) {
            // The stored list names its column and project; the parser's
            // text follows the sentence.
            std::string message = opis_kolumny(projekt, source.data_column) + ": " + error.what();
            try {
                if (error.cause()) {
                    std::rethrow_exception(error.cause());
                }
            } catch (const std::exception& cause) {
                message += std::string(" (") + cause.what() + ")";
            }
            throw ValueError(message, std::current_exception());
        }
    }();
    const std::string sha256 = source_digest(source, path);
    if (stamp.empty()) {
        // A list stored before stamps existed: confirmed once against the
        // file it came from, then stamped.
        // The new-state file's extract serves the index of its contours too.
        Value extract;
        if (!detail::potwierdz_legacy_cache_gml(items, path, options.przed_podzialem,
                                                options.przed_podzialem ? nullptr : &extract)) {
            throw ValueError(opis_kolumny(projekt, source.data_column) + ": Zapisane dane " +
                             label +
                             " nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie "
                             "mozna potwierdzic. "
                             "Wczytaj aktualny GML ponownie.");
        }
        items = detail::uzupelnij_odcisk_legacy_gml(projekt, source.data_column, items, sha256,
                                                    options.przed_podzialem ? nullptr : &extract);
        stamp = sha256;
        console::progress("[OPERAT GML] Uzupelniono odcisk legacy dla " + label + ": " +
                          sha256.substr(0, 12) + "...");
    }
    require_same_stamp(source, sha256, stamp);
    return std::move(items);
}

namespace detail {

CheckedParcelList checked_parcel_list(const RecordRef& projekt,
                                      const WymagajAktualnegoZrodlaGmlOptions& options) {
    const CachedSource& source = source_of(options);
    CheckedParcelList out;
    out.indexed = IndexedParcelList::open(projekt, source.data_column);
    if (!out.indexed || out.indexed->stamp().empty()) {
        // No index, or a list without a stamp to be confirmed: read whole.
        out.indexed.reset();
        out.decoded = wymagaj_aktualnego_zrodla_gml(projekt, options);
        return out;
    }
    // An index is written only for a text that reads as a list of records,
    // so the reading of the data has nothing to refuse.
    const std::string path = checked_source_path(projekt, source, !out.indexed->text_empty());
    require_same_stamp(source, source_digest(source, path), out.indexed->stamp());
    return out;
}

} // namespace detail

namespace {

/// Whether the parcel change list takes the list before division; an error
/// when the project holds neither list.
bool wzde_list_before_division(const RecordRef& projekt) {
    if (detail::cached_list_present(projekt, "gml_przed_podzialem_data")) {
        return true;
    }
    if (detail::cached_list_present(projekt, "gml_stan_nowy_data")) {
        return false;
    }
    throw ValueError("Brak danych GML dla WZDE dzialek. Wczytaj GML przed podzialem lub GML po "
                     "podziale do projektu.");
}

} // namespace

std::pair<Value, bool> wymagaj_aktualnego_zrodla_wzde_dzialek(const RecordRef& projekt) {
    WymagajAktualnegoZrodlaGmlOptions options;
    options.przed_podzialem = wzde_list_before_division(projekt);
    return {wymagaj_aktualnego_zrodla_gml(projekt, options), options.przed_podzialem};
}

namespace detail {

std::pair<CheckedParcelList, bool> checked_wzde_parcel_list(const RecordRef& projekt) {
    WymagajAktualnegoZrodlaGmlOptions options;
    options.przed_podzialem = wzde_list_before_division(projekt);
    return {checked_parcel_list(projekt, options), options.przed_podzialem};
}

} // namespace detail

} // namespace kal::dossier_core
