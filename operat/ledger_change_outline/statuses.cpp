// The status refresh of a plan and the always-ask rule.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

// A missing key counts as false. It uses find() because operator[] raises a KeyError for a key
// that is not there.
bool truthy_key(const Value& record, const char* key) {
    const Value* value = record.find(key);
    return value != nullptr && kal::py::truthy(*value);
}

// A value that is missing or is no text is unequal rather than an error.
bool key_equals(const Value& record, const char* key, const char* text) {
    const Value* value = record.find(key);
    return value != nullptr && value->is_str() && value->as_str() == text;
}

} // namespace

// Rewrites "status" and "open_decisions" of every step from the plan's decisions and outputs, so
// it has to run again after either changes, as dodaj_sasiada() does at its end.
void odswiez_statusy(Value& plan) {
    // Open decisions are counted by the text of their step, whether or not
    // a step of that id exists.
    std::vector<std::pair<Value, std::int64_t>> counts;
    auto count_of = [&counts](const Value& step) -> std::int64_t {
        for (const auto& [key, count] : counts) {
            if (key == step) {
                return count;
            }
        }
        return 0;
    };
    for (const auto& [id, record] : plan["decisions"].as_map()) {
        (void)id;
        if (record["status"] == Value("open")) {
            const Value& step = record["step"];
            bool found = false;
            for (auto& [key, count] : counts) {
                if (key == step) {
                    ++count;
                    found = true;
                    break;
                }
            }
            if (!found) {
                counts.emplace_back(step, 1);
            }
        }
    }
    std::vector<Value> done;
    if (const Value* outputs = plan.find("outputs")) {
        for (const Value& output : outputs->elements()) {
            // An output completes its step only when it went to the project and is not marked
            // "bez_pdf"; other outputs leave the step's status to the tests below.
            if (key_equals(output, "target", "project") && !truthy_key(output, "bez_pdf")) {
                done.push_back(output["step"]);
            }
        }
    }
    auto is_done = [&done](const Value& id) {
        for (const Value& step : done) {
            if (step == id) {
                return true;
            }
        }
        return false;
    };
    (void)plan["steps"]; // KeyError when the plan has no steps
    // The first matching test wins, so their order is the rule. A step with a project output and
    // one open decision is "done", yet its open_decisions is still 1.
    for (Value& step : plan.find_mutable("steps")->mutable_elements()) {
        std::string status;
        const Value id = step["id"];
        if (truthy_key(step, "pominiety_profilem")) {
            status = "skipped";
        } else if (is_done(id)) {
            status = "done";
        } else if (!kal::py::truthy(step["items"]) && !truthy_key(step, "always")) {
            // Having no items skips a step even when decisions are open for it, unless it is
            // marked "always".
            status = "skipped";
        } else if (step["stage"].as_float() > 1.0) {
            // Tested before the decisions: a step of stage 2 with open questions is
            // "not_implemented", not "needs_decision".
            status = "not_implemented";
        } else if (count_of(id) > 0) {
            status = "needs_decision";
        } else if (key_equals(step, "stan", "problem") ||
                   key_equals(step, "stan", "do_uzupelnienia")) {
            status = "attention";
        } else if (key_equals(step, "stan", "ok")) {
            status = "done";
        } else {
            // Reached when nothing is open and "stan" is missing or holds some other value.
            status = "ready";
        }
        step.set("status", Value(status));
        step.set("open_decisions", Value(count_of(id)));
    }
}

// True for an id listed whole or beginning with a listed prefix: "spr_bip" by the first table,
// "pole:D1" by the second. "bud_pole:B1" is in neither.
bool zawsze_pytaj(std::string_view decision_id) {
    return detail::in_list(ZAWSZE_PYTAJ(), decision_id) ||
           detail::has_prefix(ZAWSZE_PYTAJ_PREFIKSY(), decision_id);
}

} // namespace kal::operat::ledger_change_outline
