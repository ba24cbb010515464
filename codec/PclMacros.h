// PCL macros, standard library only: what ESC&f#X asks for, the table of defined macros and the
// bounds on playing them. Laserfold, the page splitter and the definitions kept for later pages
// all hold their macros here; how a body is recorded and played stays with each of them.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pclmacro {

// ESC&f#X, by value.
enum class TMacroOp : std::uint8_t {
    StartDefinition = 0,
    StopDefinition = 1,
    Execute = 2,
    Call = 3,
    EnableOverlay = 4,
    DisableOverlay = 5,
    DeleteAll = 6,
    DeleteTemporary = 7,
    Delete = 8,
    MakeTemporary = 9,
    MakePermanent = 10,
};

// The operation a value asks for; none for a value the printer does not know.
constexpr std::optional<TMacroOp> DecodeOp(long value) {
    if (value < 0 || value > 10)
        return std::nullopt;
    return TMacroOp(value);
}

// Macros by id, in the order they were first defined. `Body` is whatever a macro's bytes are
// held in (a file, a stream, a view of the input). Entries stay where they are in memory until
// they are deleted. Deleting calls `release` on each body that goes, in definition order, for
// bodies that need more than their destructor to go (a file on disk, a message).
template <class Body> class TMacroTable {
public:
    struct TEntry {
        long id = 0;
        bool permanent = false;
        Body body{};
    };

    TEntry* Find(long id) {
        const auto at = index_.find(id);
        return at == index_.end() ? nullptr : &*at->second;
    }
    const TEntry* Find(long id) const {
        const auto at = index_.find(id);
        return at == index_.end() ? nullptr : &*at->second;
    }
    bool Contains(long id) const { return index_.count(id) != 0; }
    std::size_t Size() const { return entries_.size(); }

    // Defines `id` with `body`: a macro already defined under it keeps its place, its old body
    // is released first; a new one is appended. Either way it becomes temporary.
    template <class Release> TEntry& Define(long id, Body body, Release&& release) {
        TEntry* entry = Find(id);
        if (entry) {
            release(entry->body);
        } else {
            entries_.push_back(TEntry{id, false, Body{}});
            index_.emplace(id, std::prev(entries_.end()));
            entry = &entries_.back();
        }
        entry->permanent = false;
        entry->body = std::move(body);
        return *entry;
    }
    TEntry& Define(long id, Body body) {
        return Define(id, std::move(body), [](Body&) {});
    }

    // False when no macro has the id.
    template <class Release> bool Delete(long id, Release&& release) {
        const auto at = index_.find(id);
        if (at == index_.end())
            return false;
        release(at->second->body);
        entries_.erase(at->second);
        index_.erase(at);
        return true;
    }
    bool Delete(long id) {
        return Delete(id, [](Body&) {});
    }

    template <class Release> void DeleteAll(Release&& release) { DeleteWhere(false, release); }
    void DeleteAll() {
        DeleteAll([](Body&) {});
    }
    // What a printer reset does: the permanent macros stay.
    template <class Release> void DeleteTemporary(Release&& release) { DeleteWhere(true, release); }
    void DeleteTemporary() {
        DeleteTemporary([](Body&) {});
    }

    // False when no macro has the id.
    bool SetPermanent(long id, bool permanent) {
        TEntry* entry = Find(id);
        if (entry)
            entry->permanent = permanent;
        return entry != nullptr;
    }

    // Definition order.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    template <class Release> void DeleteWhere(bool temporaryOnly, Release& release) {
        for (auto at = entries_.begin(); at != entries_.end();) {
            if (temporaryOnly && at->permanent) {
                ++at;
                continue;
            }
            release(at->body);
            index_.erase(at->id);
            at = entries_.erase(at);
        }
    }

    std::list<TEntry> entries_;
    std::unordered_map<long, typename std::list<TEntry>::iterator> index_;
};

// The operations that only change the table: delete all, delete the temporary ones, delete
// one, make one temporary or permanent. Returns false for any other operation, which the
// caller carries out itself.
template <class Body, class Release>
bool ApplyTableOp(TMacroTable<Body>& table, TMacroOp op, long id, Release&& release) {
    switch (op) {
    case TMacroOp::DeleteAll:
        table.DeleteAll(release);
        return true;
    case TMacroOp::DeleteTemporary:
        table.DeleteTemporary(release);
        return true;
    case TMacroOp::Delete:
        table.Delete(id, release);
        return true;
    case TMacroOp::MakeTemporary:
    case TMacroOp::MakePermanent:
        table.SetPermanent(id, op == TMacroOp::MakePermanent);
        return true;
    default:
        return false;
    }
}
template <class Body> bool ApplyTableOp(TMacroTable<Body>& table, TMacroOp op, long id) {
    return ApplyTableOp(table, op, id, [](Body&) {});
}

enum class TAdmission : std::uint8_t {
    Admitted,
    TooDeep,         // as many plays are running, one inside the other, as the guard allows
    OverBudget,      // the budget does not cover this play; the first such refusal since SetBudget
    StillOverBudget, // a later one
};

// Macros execute, call and overlay each other, themselves included. The guard bounds how deep
// plays nest and what they may cost in all (bytes scanned, or plays), so that such streams end.
// Enter before a play and, when admitted, Leave after it.
class TNestingGuard {
public:
    explicit TNestingGuard(int maxDepth) : maxDepth_(maxDepth) {}

    // What the plays from here on may cost together; usually set where an outermost run starts.
    void SetBudget(std::uint64_t budget);
    // Depth is checked first; a refused play costs nothing.
    TAdmission Enter(std::uint64_t cost);
    void Leave();

    int Depth() const { return depth_; }
    int MaxDepth() const { return maxDepth_; }

private:
    int maxDepth_;
    int depth_ = 0;
    std::uint64_t budget_ = 0;
    bool refused_ = false;
};

} // namespace pclmacro
