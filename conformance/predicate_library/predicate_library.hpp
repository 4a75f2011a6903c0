#pragma once

// The named rule functions that validation templates invoke: a control of
// kind "pythonFunction" names its rule in its parameter text, and
// run_python_function() looks the name up in FUNCTION_REGISTRY(), runs the
// rule on the parsed document and returns its findings.  A finding is one
// text: a gml:id, a gml:id with "| " and details, or a whole sentence.  The
// rules only read the tree they are given and keep nothing between calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::conformance::predicate_library {

/// The name under which the geometry library's availability is asked for.
inline constexpr const char* MODULE_NAME = "conformance.predicate_library";

inline constexpr const char* NS_GML = "http://www.opengis.net/gml/3.2";
inline constexpr const char* NS_OT =
    "urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:1.0";
inline constexpr const char* NS_GES =
    "urn:gugik:specyfikacje:gmlas:geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
inline constexpr const char* NS_EGB = "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0";
inline constexpr const char* NS_OT_SHORT = "bazaDanychObiektowTopograficznych500:1.0";
inline constexpr const char* NS_GES_SHORT = "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
inline constexpr const char* NS_EGB_SHORT = "ewidencjaGruntowIBudynkow:1.0";
/// Overlap area of two cadastral units (square metres) above which they are reported.
inline constexpr double EGIB_UNIT_OVERLAP_TOLERANCE = 0.0001;

/// The findings of one rule, in the order the rule visits the objects.
using RuleResult = std::vector<std::string>;

/// A registered rule: the root element and the control's class (only the
/// arc rule reads the class).
using RuleFunction =
    std::function<RuleResult(const kal::xml::Element& root, const std::string& klasa)>;

/// The 13 registered rules in registration order, each under its own name.
const std::vector<std::pair<std::string, RuleFunction>>& FUNCTION_REGISTRY();

/// The registered rule of that exact name, or null.
const RuleFunction* find_rule(std::string_view name);

/// The dispatcher: the rule name is the trimmed part of `func_sql` before the
/// first "(" (arguments written after it are ignored).  Throws
/// kal::NotImplementedError "Nieobslugiwana funkcja: <name>" for a name that
/// is not registered; a failure inside the rule reaches the caller.
RuleResult run_python_function(const std::string& func_sql, const kal::xml::Element& root,
                               const std::string& klasa);

/// The elements of a tree by local name, each list in document order.
using ElementsByName = std::unordered_map<std::string_view, std::vector<kal::xml::Element>>;

/// While alive, the rules run on `root` on this thread share one index of the
/// tree's elements by local name, built once here, instead of each walking
/// the whole tree: for a caller that runs several rules on one parsed file.
/// The tree's structure must not change while the scope lives (texts and
/// attributes may).  Results are the same with and without a scope.  Scopes
/// nest; each restores the one before it.
class SharedIndexScope {
public:
    explicit SharedIndexScope(const kal::xml::Element& root);
    /// The same scope over the index its caller gathered in a walk of its
    /// own: every element of `root`'s tree, `root` first, under its local
    /// name (a view into the tree), each list in document order.
    SharedIndexScope(const kal::xml::Element& root, ElementsByName by_name);
    ~SharedIndexScope();
    SharedIndexScope(const SharedIndexScope&) = delete;
    SharedIndexScope& operator=(const SharedIndexScope&) = delete;
    SharedIndexScope(SharedIndexScope&&) = delete;
    SharedIndexScope& operator=(SharedIndexScope&&) = delete;

    struct Index;

private:
    std::unique_ptr<Index> m_index;
    const Index* m_previous;
};

// --- geometry kinds --------------------------------------------------------

/// Active features of class `klasa` that have an arc segment inside a curve.
RuleResult kontrolaGeometriiGML_luki(const kal::xml::Element& root, const std::string& klasa);
/// OT_Wody of kind p, s, j, l, z, t or o without an areal geometry.
RuleResult kontrolaGeometriaOtWody(const kal::xml::Element& root);
/// OT_Wody of kind w or g without an areal geometry (multi-surfaces count).
RuleResult kontrolaGeometriaOtWody2(const kal::xml::Element& root);
/// Objects attached to buildings of kind t, w, i, s, r, j or d without an areal geometry.
RuleResult KontrolaAtrybutuGeometriaBudynek(const kal::xml::Element& root);
/// Stairs (kind s) without a direction polyline that holds coordinates.
RuleResult KontrolaGeometriaSchody(const kal::xml::Element& root);

// --- land-use rows -----------------------------------------------------------

// Each gives the gml:id of every active parcel (once) with a land-use row of
// the OFU, OZU and OZK named.

/// OFU Ls or W, OZU Ls, OZK IIIa, IIIb, IVa or IVb.
RuleResult KontrolaAtrybutuKlasouzytek(const kal::xml::Element& root);
/// OFU R, S, Br, Wsr, W or Lzr, OZU R, OZK none or other than I, II, IIIa,
/// IIIb, IVa, IVb, V, VI and VIz.
RuleResult KontrolaAtrybutuKlasouzytek2(const kal::xml::Element& root);
/// OFU Ł, S, Br, Wsr, W or Lzr, OZU Ł, OZK none or other than I, II, III, IV,
/// V and VI.
RuleResult KontrolaAtrybutuKlasouzytek3(const kal::xml::Element& root);
/// OFU Ps, S, Br, Wsr, W or Lzr, OZU Ps, OZK none or other than I, II, III,
/// IV, V and VI.
RuleResult KontrolaAtrybutuKlasouzytek4(const kal::xml::Element& root);
/// OFU Lz or W, OZU Lz, OZK IIIa, IIIb, IVa or IVb.
RuleResult KontrolaAtrybutuKlasouzytek6(const kal::xml::Element& root);

// --- relations ---------------------------------------------------------------

/// Active parcels with fewer than three boundary-point references, or with
/// references to points that are not active points of the file:
/// "<gml:id>| <details joined by '; '>".
RuleResult kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(const kal::xml::Element& root);
/// The source gml:id of every faulty elevation relation ("rzednaObiektu") that
/// the relation-integrity check of linkage_audit finds.
RuleResult kontrolaRelacjiGESRzedna(const kal::xml::Element& root);

// --- cadastral-unit coverage ---------------------------------------------------

/// Overlaps of active cadastral units above EGIB_UNIT_OVERLAP_TOLERANCE; with
/// `base_root`, only overlaps new or grown by more than the tolerance after
/// the changes of `root` are applied to the base.  Without the geometry
/// library: the single skip text.  Throws kal::ValueError "Nie mozna
/// odczytac powierzchni jednostki <gml:id>" for an active unit whose surface
/// cannot be read.
RuleResult
jednostkaEwidencyjnaFullCoverage(const kal::xml::Element& root,
                                 const std::optional<kal::xml::Element>& base_root = std::nullopt);

} // namespace kal::conformance::predicate_library
