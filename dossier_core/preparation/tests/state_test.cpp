/*
 * Checks the state that document generation keeps between calls: the date printed on documents,
 * and the warnings and parcel lists left for a later reader. The date is set by a scope object,
 * and its destructor brings back the earlier date, so scopes can be nested and also survive
 * errors. Warnings and lists are handed out once and are gone after that. The clock is fixed for
 * the date tests, and the module state is reset around the others.
 */
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/sys/clock.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

class DocumentDate : public ::testing::Test {
protected:
    // A new fixture is built for each test, so the clock stands at 5 January 2026 from before the
    // test body until after it.
    kal::clock::ScopedFixedClock m_clock{kal::DateTime{2026, 1, 5, 10, 30}};
};

TEST_F(DocumentDate, TodayOutsideAScopeTheTrimmedTextInsideAndTheOuterDateAfter) {
    EXPECT_EQ(dc::data_dokumentu(), "05.01.2026");
    {
        dc::ustaw_date_dokumentu outer(Value("  12.03.2025 \n"));
        EXPECT_EQ(dc::data_dokumentu(), "12.03.2025");
        {
            dc::ustaw_date_dokumentu inner(Value("01.04.2025"));
            EXPECT_EQ(dc::data_dokumentu(), "01.04.2025");
        }
        EXPECT_EQ(dc::data_dokumentu(), "12.03.2025");
        // Empty, blank or absent: today's date inside the scope.
        for (const Value& empty : {Value(""), Value("   "), Value()}) {
            // A blank scope hides the outer date as well: the result is today's date, not
            // 12.03.2025.
            dc::ustaw_date_dokumentu blank(empty);
            EXPECT_EQ(dc::data_dokumentu(), "05.01.2026");
        }
        // Zero is a value, not an absence, so it is printed as text and today's date is not used.
        dc::ustaw_date_dokumentu number(Value(0));
        EXPECT_EQ(dc::data_dokumentu(), "0");
    }
    EXPECT_EQ(dc::data_dokumentu(), "05.01.2026");
}

TEST_F(DocumentDate, AScopeEndedByAnErrorRestoresTheEarlierDate) {
    dc::ustaw_date_dokumentu outer(Value("12.03.2025"));
    // The inner scope is destroyed while the error unwinds the block, before EXPECT_THROW catches
    // it.
    EXPECT_THROW(
        {
            dc::ustaw_date_dokumentu inner(Value("01.04.2025"));
            throw std::runtime_error("generation failed");
        },
        std::runtime_error);
    EXPECT_EQ(dc::data_dokumentu(), "12.03.2025");
}

TEST_F(DocumentDate, EachThreadSeesItsOwnDate) {
    dc::ustaw_date_dokumentu here(Value("12.03.2025"));
    std::string there;
    // The new thread has no scope of its own, so it gets today's date even though this thread's
    // scope is still open.
    std::thread other([&] { there = dc::data_dokumentu(); });
    // The join has to come before the read of there, which the other thread writes.
    other.join();
    EXPECT_EQ(there, "05.01.2026");
    EXPECT_EQ(dc::data_dokumentu(), "12.03.2025");
}

class ModuleWarnings : public ::testing::Test {
protected:
    // The state is shared by the whole module, so it is cleared before and after each test to keep
    // leftovers from passing between tests.
    void SetUp() override { dc::detail::module_state().reset_for_tests(); }
    void TearDown() override { dc::detail::module_state().reset_for_tests(); }
};

TEST_F(ModuleWarnings, ReadingReturnsTheWarningsOnceInOrder) {
    auto& state = dc::detail::module_state();
    state.ostrzezenia_sprawozdania = {"pierwsze", "drugie"};
    // Both reads are made before either is compared, because the first one empties the list.
    const auto first = dc::pobierz_ostrzezenia_sprawozdania();
    const auto second = dc::pobierz_ostrzezenia_sprawozdania();
    EXPECT_EQ(first, (std::vector<std::string>{"pierwsze", "drugie"}));
    EXPECT_TRUE(second.empty());

    // Building warnings accumulate over generations until read.
    state.ostrzezenia_wzde_budynku.push_back("budynek 1: wierzchołek bez punktu");
    state.ostrzezenia_wzde_budynku.push_back("budynek 2: brak punktów");
    EXPECT_EQ(
        dc::pobierz_ostrzezenia_wzde_budynku(),
        (std::vector<std::string>{"budynek 1: wierzchołek bez punktu", "budynek 2: brak punktów"}));
    EXPECT_TRUE(dc::pobierz_ostrzezenia_wzde_budynku().empty());
}

TEST_F(ModuleWarnings, EachCachedParcelListIsReadOnce) {
    // A key that was never stored gives an empty list, the same answer as a key whose list has
    // already been taken.
    EXPECT_EQ(dc::detail::take_dzialki_wzde_budynku("bud:1"), Value::list());
    dc::detail::module_state().dzialki_wzde_budynku["bud:1"] =
        Value::list({Value("146501_1.0001.12")});
    EXPECT_EQ(dc::detail::take_dzialki_wzde_budynku("bud:1"),
              Value::list({Value("146501_1.0001.12")}));
    EXPECT_EQ(dc::detail::take_dzialki_wzde_budynku("bud:1"), Value::list());
}

} // namespace
