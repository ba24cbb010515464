/*
 * Tests the macro table that holds PCL macros by id, the decoding of macro operation numbers, and
 * the guard that limits how deep and how costly macro playback may go. Tables are built from and
 * printed to a compact "id+flag=body" text, so each case can state a whole table before and after
 * in one string. ApplyTableOp changes only the table. It hands each removed or replaced body to a
 * caller-supplied release callback, and the tests record those bodies to check which ones were
 * released and in what order.
 */
#include <gtest/gtest.h>

#include "codec/PclMacros.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using pclmacro::TAdmission;
using pclmacro::TMacroOp;
using Table = pclmacro::TMacroTable<std::string>;

// A table written as "id+flag=body ..." in definition order: "t" temporary, "p" permanent.
Table Build(const std::string& text) {
    // Builds the table from the compact text. For "2p=b", the id is the digits before the first
    // "t" or "p" (2), and the body starts two characters after that flag ("b"), skipping the "=".
    Table table;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto flag = item.find_first_of("tp");
        const long id = std::stol(item.substr(0, flag));
        // Define comes first because redefining leaves an entry temporary, so setting the flag
        // before Define would be lost.
        table.Define(id, item.substr(flag + 2));
        table.SetPermanent(id, item[flag] == 'p');
    }
    return table;
}

// Prints entries in the table's iteration order, which is definition order, in the same format
// Build reads, so an unchanged table prints back as its input.
std::string Show(const Table& table) {
    std::string out;
    for (const auto& entry : table) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(entry.id) + (entry.permanent ? "p=" : "t=") + entry.body;
    }
    return out;
}

// Only 0 through 10 decode. Negative numbers and numbers past 10, including 32768, give no
// operation.
TEST(PclMacros, DecodesTheElevenOperationsAndNothingElse) {
    EXPECT_EQ(pclmacro::DecodeOp(0), TMacroOp::StartDefinition);
    EXPECT_EQ(pclmacro::DecodeOp(3), TMacroOp::Call);
    EXPECT_EQ(pclmacro::DecodeOp(10), TMacroOp::MakePermanent);
    EXPECT_EQ(pclmacro::DecodeOp(-1), std::nullopt);
    EXPECT_EQ(pclmacro::DecodeOp(11), std::nullopt);
    EXPECT_EQ(pclmacro::DecodeOp(32768), std::nullopt);
}

// Each case starts from a fresh table. The case records whether ApplyTableOp treats the operation
// as a table operation, and which bodies it releases, concatenated in release order.
TEST(PclMacros, OperationsOnTheTable) {
    const std::string three = "1t=a 2p=b 3t=c";
    struct Case {
        TMacroOp op;
        long id;
        std::string before;
        bool tableOp;
        std::string after;
        std::string released; // bodies handed to the release, in order
    };
    const Case cases[] = {
        {TMacroOp::DeleteAll, 0, three, true, "", "abc"},
        {TMacroOp::DeleteAll, 0, "", true, "", ""},
        {TMacroOp::DeleteTemporary, 0, three, true, "2p=b", "ac"},
        {TMacroOp::DeleteTemporary, 0, "4p=d 5p=e", true, "4p=d 5p=e", ""},
        {TMacroOp::Delete, 2, three, true, "1t=a 3t=c", "b"},
        {TMacroOp::Delete, 9, three, true, three, ""},
        {TMacroOp::MakePermanent, 3, three, true, "1t=a 2p=b 3p=c", ""},
        {TMacroOp::MakeTemporary, 2, three, true, "1t=a 2t=b 3t=c", ""},
        {TMacroOp::MakePermanent, 9, three, true, three, ""},
        // Recording, playing and the overlay are each engine's own.
        {TMacroOp::StartDefinition, 1, three, false, three, ""},
        {TMacroOp::StopDefinition, 1, three, false, three, ""},
        {TMacroOp::Execute, 1, three, false, three, ""},
        {TMacroOp::Call, 1, three, false, three, ""},
        {TMacroOp::EnableOverlay, 1, three, false, three, ""},
        {TMacroOp::DisableOverlay, 1, three, false, three, ""},
    };
    // Deleting or flagging an absent id (9) still counts as a table operation, but it changes and
    // releases nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        SCOPED_TRACE(c.before);
        Table table = Build(c.before);
        std::string released;
        EXPECT_EQ(pclmacro::ApplyTableOp(table, c.op, c.id, [&](std::string& body) { released += body; }),
                  c.tableOp);
        EXPECT_EQ(Show(table), c.after);
        EXPECT_EQ(released, c.released);
        // After each operation, lookup by id must return the very entry that iteration yields, so
        // removals keep the index and the entries consistent.
        for (const auto& entry : table)
            EXPECT_EQ(table.Find(entry.id), &entry);
    }
}

// Define returns a reference to the stored entry. Redefining id 2 releases "b" before the later
// Delete releases "a", which is why the expected release order is "b" then "a".
TEST(PclMacros, RedefiningKeepsThePlaceReleasesTheOldBodyAndMakesItTemporary) {
    Table table = Build("1t=a 2p=b 3t=c");
    const auto* third = table.Find(3);
    std::vector<std::string> released;
    const auto release = [&](std::string& body) { released.push_back(body); };

    EXPECT_EQ(&table.Define(2, "B", release), table.Find(2));
    EXPECT_EQ(Show(table), "1t=a 2t=B 3t=c");
    // A new id is appended at the end, after the entries already present.
    table.Define(7, "g", release);
    table.Delete(1, release);
    EXPECT_EQ(Show(table), "2t=B 3t=c 7t=g");
    EXPECT_EQ(released, (std::vector<std::string>{"b", "a"}));
    // Entries stay put while others come and go: a body being recorded is written through one.
    EXPECT_EQ(table.Find(3), third);
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_TRUE(table.Contains(7));
    EXPECT_FALSE(table.Contains(1));
    EXPECT_EQ(table.Find(1), nullptr);
}

// Enter returns why an entry was refused. A refused entry neither deepens nor spends budget, and
// Leave at depth 0 keeps the depth at 0.
TEST(PclMacros, NestingGuardBoundsDepthAndBudget) {
    // Two plays deep, ten units; "+n" enters at cost n, "-" leaves.
    pclmacro::TNestingGuard guard(2);
    guard.SetBudget(10);
    struct Step {
        const char* what;
        int cost; // -1: leave
        TAdmission expected;
        int depthAfter;
    };
    // The budget is not sticky. After the +3 refusal, +2 still fits the 2 units left. A refusal
    // that follows an earlier refusal reports StillOverBudget rather than OverBudget. A cost of 0
    // is admitted even with nothing left.
    const Step steps[] = {
        {"+4 admitted, 6 left", 4, TAdmission::Admitted, 1},
        {"+4 admitted inside it, 2 left", 4, TAdmission::Admitted, 2},
        {"+1 a third level is too deep, costs nothing", 1, TAdmission::TooDeep, 2},
        {"-", -1, TAdmission::Admitted, 1},
        {"+3 over the 2 left", 3, TAdmission::OverBudget, 1},
        {"+5 over again", 5, TAdmission::StillOverBudget, 1},
        {"+2 still fits exactly, 0 left", 2, TAdmission::Admitted, 2},
        {"-", -1, TAdmission::Admitted, 1},
        {"-", -1, TAdmission::Admitted, 0},
        {"- at the top stays at the top", -1, TAdmission::Admitted, 0},
        {"+0 costs nothing", 0, TAdmission::Admitted, 1},
        {"+1 nothing left", 1, TAdmission::StillOverBudget, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.cost < 0)
            guard.Leave();
        else
            EXPECT_EQ(guard.Enter(std::uint64_t(s.cost)), s.expected);
        EXPECT_EQ(guard.Depth(), s.depthAfter);
    }
    // A new budget forgets the refusals.
    guard.SetBudget(1);
    EXPECT_EQ(guard.Enter(2), TAdmission::OverBudget);
    EXPECT_EQ(guard.Enter(1), TAdmission::Admitted);
}

} // namespace
