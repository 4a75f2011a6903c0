#pragma once

// Boundary-point matching: the one coordinate key of boundary points, the
// events of a point mapping, the automatic matching (identifier first,
// coordinates second, then the order along the boundary), the events of
// pairs chosen by hand, the small comparisons the host calls, and the
// events of one mapping split into the event lists of its parcels, each in
// its section below.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

// === point keys ==============================================================
//
// The one coordinate key of boundary points: every matcher, the mapping input,
// the mapping record's boundary orders and the parcel split key points through
// these functions, so that keys built on either side meet.

namespace kal::dossier_core {

/// A coordinate value as a number: a number (bools count as 0 and 1) or a text
/// in decimal-point notation (sign, exponent and surrounding blanks allowed).
/// Nothing for an absent value, an empty text, letters, a decimal comma, any
/// other kind, and for a value that is not finite.
std::optional<double> coordinate_number(const Value& value);

/// The pair (x, y), each rounded to 2 decimals.  Compared by value; -0.0 and
/// 0.0 are the same key.
struct CoordinateKey {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const CoordinateKey& a, const CoordinateKey& b) noexcept {
        return a.x == b.x && a.y == b.y;
    }
};

struct CoordinateKeyHash {
    std::size_t operator()(const CoordinateKey& key) const noexcept;
};

/// `value` rounded to `decimals` the way Python's round() does it: to the
/// nearest multiple of 10^-decimals of the exact stored double, halfway cases
/// to the even digit (0.125 -> 0.12, 0.375 -> 0.38, 100.005 -> 100.0, whose
/// double lies below the half).
double round_coordinate(double value, int decimals);

/// The key of two numbers already read.
CoordinateKey coordinate_key(double x, double y);

/// The key of two coordinate values; nothing when either does not convert
/// (coordinate_number), so a point without `x` or `y` has no key.
std::optional<CoordinateKey> coordinate_key(const Value& x, const Value& y);

/// The key of a point record from its `x` and `y`; a missing key gives no key.
std::optional<CoordinateKey> coordinate_key_of_point(const Value& pkt);

/// The key as the pair value (x, y), a tuple of two floats.
Value coordinate_key_value(const CoordinateKey& key);

} // namespace kal::dossier_core

// === point events ============================================================
//
// PointMappingEvent: what happened to one boundary point between the base
// state and the new state, as a record over a base point list and a new
// point list.  Writers insert the keys in the order `typ`, `idx_baz`,
// `idx_now`, `zmienione_atrybuty`; a key that does not belong to the kind is
// absent, never present with an absent value.  "match" never carries
// `zmienione_atrybuty`, "modified" always does.

namespace kal::dossier_core {

inline constexpr const char* ZDARZENIE_MATCH = "match";
inline constexpr const char* ZDARZENIE_MODIFIED = "modified";
inline constexpr const char* ZDARZENIE_DELETED = "deleted";
inline constexpr const char* ZDARZENIE_NEW = "new";
inline constexpr const char* ZDARZENIE_NEW_PODZIALOWY = "new_podzialowy";

/// The event of a paired point: "match" with `idx_baz` and `idx_now` when
/// `zmienione_atrybuty` is empty, else "modified" carrying the list.
Value pair_event(std::size_t idx_baz, std::size_t idx_now,
                 const std::vector<std::string>& zmienione_atrybuty);

/// A "deleted" event: `typ` and `idx_baz` only.
Value deleted_event(std::size_t idx_baz);

/// A "new" event: `typ` and `idx_now` only.
Value new_event(std::size_t idx_now);

/// The `idx_baz` or `idx_now` of an event as a position, or -1 when the
/// event lacks the key or holds no whole number (a bool does not count).
std::ptrdiff_t event_index(const Value& event, const char* key);

} // namespace kal::dossier_core

// === point matching ==========================================================
//
// The automatic core of a point mapping: the distinct boundary points of the
// chosen GML parcels, the matching of base points to new points (identifier
// first, coordinates second) and the marking of points a division created.
// Pure functions: no console, no database, inputs unchanged.

namespace kal::dossier_core {

/// Coordinate tolerance of the automatic matching (metres, inclusive).
inline constexpr double AUTO_MATCH_TOLERANCE = 0.01;

/// What the collection of GML parcel points gives.
struct GmlParcelPoints {
    /// MappingPoints in the GML form, one per distinct coordinate key, in the
    /// order the keys were first met (the first record at a key supplies it).
    Value punkty = Value::list();
    /// For each point (by index): the set of parcel numbers whose boundary
    /// holds it.
    std::vector<Value> parcele_punktow;
    /// Parcel number -> coordinate keys of its boundary in ring order without
    /// the closing repeat, in the order the numbers were first stored (a
    /// number met again replaces its order in place).
    std::vector<std::pair<std::string, std::vector<CoordinateKey>>> kolejnosc_granic;
};

namespace detail {

/// `zbierz_punkty_z_dzialek_gml`: the points of the parcels whose trimmed
/// `nr` is in `dozwolone_numery` (a set or list of texts), or that a text of
/// it names as a parcel-mapping key does (a full identifier), merged by
/// coordinate key.  A point whose `x` or `y` is missing or does not convert
/// is left out (never put at 0); records that are no records are skipped.
/// `numer_operatu` goes unchanged to `punkt_do_mapowania`.
GmlParcelPoints zbierz_punkty_z_dzialek_gml(const Value& parcels, const Value& dozwolone_numery,
                                            const Value& numer_operatu = Value("-"));

/// `tozsamosc_punktu_mapowania`: the text "name:value" of the first of
/// `id_punktu`, `id`, `full_id` with a non-empty trimmed value; else the
/// tuple ("xy", x, y) rounded to 3 decimals (an absent coordinate is 0); else
/// ("raw", text of x, text of y) as stored.  Keys of different forms never
/// compare equal.
Value tozsamosc_punktu_mapowania(const Value& pkt);

/// Points by their `full_id` reduced by stabilny_id_obiektu_gml() (the
/// trailing version date-time removed), so that a point kept under a new
/// version of its register object is found by its identity: each reduced
/// identifier with its points in the order they were added.  As with the
/// whole identifier, the first point of a `full_id` keeps it: a later point
/// of the same `full_id` is not held, nor is one whose reduced identifier
/// is empty.
class StableIdIndex {
public:
    /// Adds `pkt` (a record) at `position` of its list.
    void add(const Value& pkt, std::size_t position);
    /// The first position held under the reduced `full_id` of `pkt` that
    /// `used` does not mark; nothing without one.
    std::optional<std::size_t> first_unused(const Value& pkt, const std::vector<bool>& used) const;

private:
    std::unordered_map<std::string, std::vector<std::size_t>> positions_;
    std::unordered_set<std::string> full_ids_;
};

/// `dopasuj_punkty_automatycznie`: events over `unique_base_points` and
/// `all_new_points`: identifier matches (`full_id`; then the first unused
/// base point of the same `full_id` without its trailing version
/// date-time, as stabilny_id_obiektu_gml() reduces it; then `id_punktu`;
/// the first base point of an identifier keeps it) in new-point order, then
/// coordinate matches within AUTO_MATCH_TOLERANCE in new-point order (nine
/// buckets probed dx, then dy, in -0.01, 0, 0.01; ties to the first met),
/// then "deleted" base points, then "new" points.  Failures of the point
/// comparison reach the caller.
Value dopasuj_punkty_automatycznie(const Value& unique_base_points, const Value& all_new_points);

/// `oznacz_punkty_podzialowe`: copies of the events in which a "new" event
/// whose point's identity key no point before the division has becomes
/// "new_podzialowy"; `wydarzenia` itself when there are no points before the
/// division.
Value oznacz_punkty_podzialowe(const Value& wydarzenia, const Value& all_new_points,
                               const Value& punkty_przed_podzialem);

} // namespace detail

} // namespace kal::dossier_core

// === point sequence ==========================================================
//
// Matching the boundary points of one parcel in two states by their order
// along the boundary (a host entry point).

namespace kal::dossier_core {

/// `dopasuj_punkty_po_sekwencji`: events ("match", "modified", "deleted",
/// "new") pairing `punkty_bazowe` with `punkty_nowe`, both read as closed
/// rings.  The anchor is the first coordinate-equal pair (lowest base, then
/// lowest new position; within `tolerance_coords`, inclusive); a second
/// common pair decides whether the new ring runs the other way (strictly
/// nearer backwards); the rings are then walked from the anchor, where a
/// disagreement looks up to `lookahead` points ahead on both sides (an
/// insertion wins a tie), else counts as one deleted and one new point.
/// Positions refer to the caller's lists; events stand in walk order.  With
/// `check_attrs` a coordinate-equal pair is "modified" when the point
/// comparison reports changed attributes.  Console lines "[DOPASOWANIE] ...".
/// kal::TypeError when a list is no list; a failure of the point comparison
/// reaches the caller.
Value dopasuj_punkty_po_sekwencji(const Value& punkty_bazowe, const Value& punkty_nowe,
                                  const DopasujPunktyPoSekwencjiOptions& options = {});

namespace detail {

/// `punkty_rowne_coords`: both points have `x` and `y` converting to numbers
/// and lie at most `tolerance` apart.  Never raises.
bool punkty_rowne_coords(const Value& p1, const Value& p2, double tolerance);

} // namespace detail

} // namespace kal::dossier_core

// === point pairs =============================================================
//
// Event lists of a point mapping from pairs chosen by hand: the events of a
// list of (base index, new index) pairs, and the carrying of the pairs of an
// older manual mapping into a freshly computed mapping record.

namespace kal::dossier_core::detail {

/// `wydarzenia_z_par_punktow`: one "match" or "modified" event per pair (in
/// pair order, compared by the point comparison), then "deleted" for every
/// unpaired base index and "new" for every unpaired new index, ascending.
/// ValueError "Niepoprawne pary mapowania punktow" when an index is no whole
/// number (1.0, a text or a bool), lies outside its list, or repeats an
/// index of an earlier pair; kal::TypeError for a pair that is not a
/// sequence of exactly two elements.  Nothing is returned then.
Value wydarzenia_z_par_punktow(const Value& punkty_baz, const Value& punkty_now, const Value& pary);

/// `przenies_reczne_pary_mapowania`: carries the pairs of the older record
/// `stare` into `nowe`, list by list (`wydarzenia`, then
/// `wydarzenia_wzde_punktow`), when both records hold the same base points and
/// the same new points at the same places; the "new_podzialowy" marks of
/// `nowe` are kept.  True at once for an older automatic record (nothing
/// changes); false, with `nowe` unchanged, when the point lists differ or a
/// rebuild meets a bad pair or a value of the wrong kind; true after both
/// lists passed, with both event lists of `nowe` replaced and its
/// `tryb_automatyczny` false.  kal::TypeError for a point that is no record.
bool przenies_reczne_pary_mapowania(const Value& stare, Value& nowe);

} // namespace kal::dossier_core::detail

// === point comparison ========================================================
//
// Small stateless operations over boundary-point records that the host and
// the single-parcel change list call: the coordinate text of a document, the
// same-point test, the anchor pair of two lists, and the filter of points in
// a parcel's area.

namespace kal::dossier_core {

/// `formatuj_wspolrzedna`: the coordinate as the documents print it, by the
/// host's `format_coordinate` with `wartosc` exactly as given (blanks and a
/// decimal comma included) and `precision`, once its text (trimmed, commas
/// read as points) reads as a number.  A value that is no number, and a
/// TypeError or ValueError of the formatter, give the plain text of
/// `wartosc`; other errors of the formatter reach the caller.
std::string formatuj_wspolrzedna(const Value& wartosc,
                                 const FormatujWspolrzednaOptions& options = {});

/// `punkty_sa_takie_same`: the same non-empty `id` (plain value equality: a
/// text never equals a number), else a distance of at most `tolerance`
/// between (`x`, `y`) of the two points, an absent coordinate read as 0.
/// False when a coordinate does not convert.  kal::TypeError for a point that
/// is no record.
bool punkty_sa_takie_same(const Value& pkt1, const Value& pkt2,
                          const PunktySaTakieSameOptions& options = {});

/// `znajdz_anchor`: the first pair (base position, new position) of the same
/// point, lowest base position first, then lowest new position; nothing
/// when there is none.  kal::TypeError when a list is no list.
std::optional<std::pair<std::size_t, std::size_t>>
znajdz_anchor(const Value& punkty_bazowe, const Value& punkty_nowe,
              const ZnajdzAnchorOptions& options = {});

/// `filtruj_punkty_po_obszarze`: the points of `punkty` inside the bounding
/// box of `punkty_referencyjne` widened by `margines` (bounds inclusive;
/// absent coordinates read as 0), in order, and the console line
/// "[FILTROWANIE] ...".  `punkty` itself, without a line, when the reference
/// list is empty or absent and when anything but one point's coordinates
/// fails.  Never raises.
Value filtruj_punkty_po_obszarze(const Value& punkty, const Value& punkty_referencyjne,
                                 const FiltrujPunktyPoObszarzeOptions& options = {});

} // namespace kal::dossier_core

// === point events split ======================================================
//
// The events of one point mapping, made over the mapping's common base and
// new point lists, turned into the event list of one parcel over that
// parcel's own stored base points.  The events are indexed once per call by
// the coordinate keys of their points; each parcel then costs one pass over
// its base list and one over its new boundary.

namespace kal::dossier_core::detail {

/// The base points of one parcel as its `punkty_graniczne_json` stores them
/// (already parsed): one base-form point per element, in stored order, the
/// ring's closing point still in.  kal::TypeError for a value that is no
/// list or an element that is no record.
std::vector<Value> parcel_base_points(const Value& stored, const Value& numer_dzialki);

/// `points` without the ring's closing point: when there are two or more and
/// the first and last have the same `x` text and the same `y` text, the last
/// is dropped.
std::vector<Value> without_closing_point(std::vector<Value> points);

/// The two look-up tables of the events of one call.  A later event with the
/// same key replaces an earlier one; an event with both indexes stands in
/// both tables.
struct MappingEventIndex {
    /// Key of the event's base point (`unique_base_points[idx_baz]`).
    std::unordered_map<CoordinateKey, Value, CoordinateKeyHash> decision_map;
    /// Key of the event's new point (`new points[idx_now]`).
    std::unordered_map<CoordinateKey, Value, CoordinateKeyHash> new_coord_to_event;
};

/// The look-up tables of `events`, with their two console lines.
/// kal::IndexError for an index outside its list, kal::TypeError for an
/// index that is no whole number, kal::KeyError for a point without `x` or
/// `y`; a coordinate that is no number only leaves the event out.
MappingEventIndex index_mapping_events(const Value& events, const Value& base_points,
                                       const Value& new_points);

/// What the derivation of every parcel shares: the mapping's lists and maps
/// in their read form.
struct ParcelSplitContext {
    const MappingEventIndex* index = nullptr;
    const Value* base_points = nullptr;
    const Value* new_points = nullptr;
    /// Position of a new point to its parcel numbers (a set).
    std::unordered_map<std::int64_t, Value> point_parcels;
    /// Parcel number to the keys of its new boundary in ring order; a vertex
    /// whose values are no numbers keeps its place and meets nothing.
    std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>> boundary_orders;
    bool tryb_podzialu = false;
    /// Old parcel number to the numbers it became (a map; may be empty).
    Value relacje = Value::map();
};

/// The point-to-parcel map of the record read for the split: every key a
/// whole number, every value the set of its members (an empty set for a
/// null list when `null_is_no_parcel`).  kal::ValueError for a key that is
/// no whole number, kal::TypeError for a value that is no list or set.
std::unordered_map<std::int64_t, Value> read_point_parcels(const Value& stored,
                                                           bool null_is_no_parcel = false);

/// The boundary orders of the record read for the split.  kal::ValueError
/// for a vertex that does not hold exactly two values.
std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>>
read_boundary_orders(const Value& stored);

/// The event list of the parcel `numer_dzialki` whose stored base points are
/// `stored_points` (as parcel_base_points() gives them): events of the kinds
/// "match", "modified" (with `zmienione_atrybuty`), "deleted" and "new",
/// `idx_baz` a position in the parcel's list without its closing point,
/// `idx_now` as the mapping has it.  kal::KeyError for an event without
/// `typ` or a "modified" one without `idx_now`.
Value parcel_events(const Value& numer_dzialki, const std::vector<Value>& stored_points,
                    const ParcelSplitContext& context);

} // namespace kal::dossier_core::detail
