#pragma once

// delta_publisher: the versioned differential export.  One call takes the
// drawing entities and the answers of the pre-export choices, works on a
// copy of the entities, builds the versioned register objects of every
// chosen register, writes each register to a hidden pending file, checks it
// and publishes the whole set of files at once.  One run at a time, on the
// caller's thread.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher {

/// The parameters of `eksportuj_gml_roznicowy` after the first five, with
/// their defaults.  A Value that is None counts as absent.
struct DiffExportOptions {
    /// srsName of the written files; empty: found from the entities.
    std::string srs_name;
    /// "wersjonowany", "zurovide" (also "obszarowy") or another text.
    std::string egib_mode = "wersjonowany";
    bool gesut_legacy_relations = false;
    bool skip_non_survey_egib_parcels = true;
    Value force_non_survey_egib_parcel_keys;
    Value force_contour_affected_egib_parcel_keys;
    Value force_egib_building_cluster_keys;
    Value force_egib_parcel_keys;
    Value recalculate_area_egib_parcel_keys;
    Value recalculate_klasouzytki_egib_parcel_keys;
    Value dzialki_przedmiotowe;
    Value egib_address_assignments;
    Value egib_jrg2_assignments;
    Value egib_kw_assignments;
    /// The base GML the register data came from; never overwritten.
    std::string source_gml_path;
    /// (percent 0..100, stage, detail); its failures are ignored.
    std::function<void(int, const std::string&, const std::string&)> progress_callback;
    /// True when the user cancelled; a failing callback counts as not cancelled.
    std::function<Value()> cancel_callback;
    std::string gesut_przestrzen_nazw;
    /// Register key -> IIP namespace for new objects.
    std::map<std::string, std::string> iip_namespaces;
    /// Further files that no target may replace.
    std::vector<std::string> protected_paths;
    bool archive_modified = true;
    Value coordinate_decimals;
    std::string numer_operatu_pracy;
    Value data_pomiaru_pracy;
    /// When set, handed what the run made (the working copy, which holds the
    /// entities given over) instead of freeing it at the end: a caller about to exit keeps it, and
    /// the system takes the memory back whole.
    std::function<void(std::shared_ptr<void>)> keep_state;
};

/// `eksportuj_gml_roznicowy`: the versioned differential export of the
/// registers `bazy` ("EGIB", "BDOT500", "GESUT", "PRPOG", built in this
/// order) into "<base_name>-<suffix>.gml" files of `output_dir`; returns
/// `DiffExportResult`.  Expected failures are Polish sentences in its
/// "bledy" (then no target file changed and no pending file is left).
/// kal::GmlExportCancelled when the user cancels; other faults propagate.
Value eksportuj_gml_roznicowy(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                              const std::string& tryb, const std::vector<std::string>& bazy,
                              const std::string& output_dir, const std::string& base_name,
                              const DiffExportOptions& options = {});

/// As above, but the entities are given over: the export works on them
/// instead of on copies of them (what it writes and returns is the same), and
/// leaves `entities` empty.
Value eksportuj_gml_roznicowy(std::vector<kal::host::sheet_items::EntityPtr>&& entities,
                              const std::string& tryb, const std::vector<std::string>& bazy,
                              const std::string& output_dir, const std::string& base_name,
                              const DiffExportOptions& options = {});

/// `podlicz_zmiany`: the register objects of the drawing counted by export
/// status and register ({nowe, zmodyfikowane, usuniete, zweryfikowane,
/// brak_statusu, bazy: {BDOT500, GESUT, EGIB}}).
Value podlicz_zmiany(const std::vector<kal::host::sheet_items::EntityPtr>& entities);

} // namespace kal::sketchboard::delta_publisher
