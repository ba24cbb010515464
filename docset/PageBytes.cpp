#include "docset/PageBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "docset/DocSet.h"
#include "platform/MemoryStream.h"

TPageBytes::TPageBytes(QByteArray&& owned) { Own(std::move(owned)); }

void TPageBytes::Own(QByteArray&& bytes) {
    fOwned = std::move(bytes);
    fIsOwned = true;
    fView = ViewOf(fOwned);
}

bool TPageBytes::Replace(std::string_view search, std::string_view replacement) {
    if (search.empty())
        return false;
    size_t at = FindIn(fView, search);
    if (at == std::string_view::npos)
        return false;
    const size_t n = fView.size();
    if (!fIsOwned) {
        QByteArray out;
        out.reserve(qsizetype(n));
        size_t from = 0;
        while (at != std::string_view::npos) {
            out.append(fView.data() + from, qsizetype(at - from));
            out.append(replacement.data(), qsizetype(replacement.size()));
            from = at + search.size();
            at = FindIn(fView, search, from);
        }
        out.append(fView.data() + from, qsizetype(n - from));
        Own(std::move(out));
        return true;
    }
    // In place: the write position never passes the read position, so every search reads bytes
    // as they were.
    char* d = fOwned.data();
    const std::string_view original(d, n);
    size_t write = at;
    while (at != std::string_view::npos) {
        std::memcpy(d + write, replacement.data(), replacement.size());
        write += replacement.size();
        const size_t from = at + search.size();
        at = FindIn(original, search, from);
        const size_t stop = at == std::string_view::npos ? n : at;
        std::memmove(d + write, d + from, stop - from);
        write += stop - from;
    }
    fOwned.truncate(qsizetype(write));
    fView = ViewOf(fOwned);
    return true;
}

void TPageBytes::Cut(qsizetype from, qsizetype to) {
    const qsizetype n = Size();
    from = std::clamp<qsizetype>(from, 0, n);
    to = std::clamp<qsizetype>(to, from, n);
    if (from == to)
        return;
    if (fIsOwned) {
        fOwned.remove(from, to - from);
        fView = ViewOf(fOwned);
    } else if (from == 0) {
        fView.remove_prefix(size_t(to));
    } else if (to == n) {
        fView.remove_suffix(size_t(n - from));
    } else {
        QByteArray joined;
        joined.reserve(from + n - to);
        joined.append(fView.data(), from);
        joined.append(fView.data() + to, n - to);
        Own(std::move(joined));
    }
}

void TPageBytes::CutAll(const std::vector<std::pair<qsizetype, qsizetype>>& ranges) {
    if (ranges.empty())
        return;
    if (ranges.size() == 1) {
        Cut(ranges.front().first, ranges.front().second);
        return;
    }
    qsizetype removed = 0;
    for (const auto& [from, to] : ranges)
        removed += to - from;
    const char* source = fView.data();
    const qsizetype n = Size();
    QByteArray out;
    char* d;
    if (fIsOwned) {
        // The write position never passes the read position.
        d = fOwned.data();
        source = d;
    } else {
        out.resize(n - removed);
        d = out.data();
    }
    qsizetype write = 0;
    qsizetype read = 0;
    for (const auto& [from, to] : ranges) {
        std::memmove(d + write, source + read, size_t(from - read));
        write += from - read;
        read = to;
    }
    std::memmove(d + write, source + read, size_t(n - read));
    write += n - read;
    if (fIsOwned) {
        fOwned.truncate(write);
        fView = ViewOf(fOwned);
    } else {
        Own(std::move(out));
    }
}

QByteArray TPageBytes::TakeInner(qsizetype from, qsizetype innerFrom, qsizetype innerTo, qsizetype to) {
    const qsizetype innerSize = innerTo - innerFrom;
    const qsizetype restSize = from + (Size() - to);
    if (fIsOwned && innerSize > restSize) {
        // The inner part keeps the buffer; the rest around it is what gets copied.
        QByteArray rest;
        rest.reserve(restSize);
        rest.append(fView.data(), from);
        rest.append(fView.data() + to, Size() - to);
        QByteArray inner = std::move(fOwned);
        inner.truncate(innerTo);
        inner.remove(0, innerFrom);
        Own(std::move(rest));
        return inner;
    }
    QByteArray inner(fView.data() + innerFrom, innerSize);
    Cut(from, to);
    return inner;
}

QByteArray TPageBytes::Take() {
    QByteArray out = fIsOwned ? std::move(fOwned) : QByteArray(fView.data(), Size());
    fOwned = QByteArray();
    fIsOwned = false;
    fView = std::string_view();
    return out;
}

bool ReplaceAll(TPageBytes& bytes, std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
    const std::string_view view = bytes.View();
    std::vector<char> present(changes.size(), 0);
    const char first = changes.size() > 0 && !changes.begin()->first.empty() ? changes.begin()->first[0] : 0;
    const bool sameFirstByte = std::all_of(changes.begin(), changes.end(), [&](const auto& change) {
        return !change.first.empty() && change.first[0] == first;
    });
    if (sameFirstByte) {
        // The package's commands all start with ESC: one walk over the ESC bytes finds them all.
        size_t missing = changes.size();
        for (size_t at = view.find(first); at != std::string_view::npos && missing > 0; at = view.find(first, at + 1)) {
            const std::string_view here = view.substr(at);
            size_t k = 0;
            for (const auto& change : changes) {
                if (!present[k] && here.substr(0, change.first.size()) == change.first) {
                    present[k] = 1;
                    --missing;
                }
                ++k;
            }
        }
    } else {
        size_t k = 0;
        for (const auto& change : changes)
            present[k++] = FindIn(view, change.first) != std::string_view::npos;
    }
    // A replacement can make a later search match where it did not before, so once the bytes
    // changed every later search runs.
    bool changed = false;
    size_t k = 0;
    for (const auto& [search, replacement] : changes)
        if (present[k++] || changed)
            changed = bytes.Replace(search, replacement) || changed;
    return changed;
}

namespace {

// The command of the clean-up that starts at p (an ESC): its length and how much of it stays,
// or a length of 0.
struct TCleanCommand {
    qsizetype length = 0;
    qsizetype kept = 0;
};

TCleanCommand CleanCommandAt(const char* p, const char* end) {
    const qsizetype left = end - p;
    if (left >= 2 && p[1] == 'E')
        return {2, 0};
    if (left < 5 || p[1] != '&' || p[2] != 'l')
        return {};
    const char a = p[3];
    const char b = p[4];
    if (((a == '2' || a == '3') && b == 'A') || ((a == '1' || a == '0') && b == 'S'))
        return {5, 0};
    if (a == '1' && b == 'l' && left >= 7 && p[5] == '1' && p[6] == 'h')
        return {7, 5};
    return {};
}

// Whether the bytes (an ESC and what follows it) are the start of a command of the clean-up.
bool BeginsCleanCommand(std::string_view bytes) {
    static constexpr std::string_view kCommands[] = {"\x1b"
                                                     "E",
                                                     "\x1b&l1l1h",
                                                     "\x1b&l2A",
                                                     "\x1b&l3A",
                                                     "\x1b&l1S",
                                                     "\x1b&l0S"};
    for (const std::string_view command : kCommands)
        if (command.size() > bytes.size() && command.substr(0, bytes.size()) == bytes)
            return true;
    return false;
}

// The cuts of the clean-up in one walk over the ESC bytes, or nothing when a cut joins bytes
// that may form a further command (the replacements one after another may then differ).
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> CleanCuts(std::string_view view) {
    constexpr qsizetype kLongest = 7;
    const char* const begin = view.data();
    const char* const end = begin + view.size();
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    if (view.empty())
        return cuts; // an empty view may have no buffer at all
    for (const char* p = static_cast<const char*>(std::memchr(begin, '\x1b', view.size())); p;
         p = p + 1 < end ? static_cast<const char*>(std::memchr(p + 1, '\x1b', size_t(end - p - 1))) : nullptr) {
        const TCleanCommand command = CleanCommandAt(p, end);
        if (command.length == 0)
            continue;
        const qsizetype at = p - begin;
        const qsizetype from = at + command.kept;
        // Every command starts with the only ESC it holds, so a new one can only start at an ESC
        // kept within the few bytes before the cut, and only when what follows it up to the cut
        // begins a command (the kept start of ESC&l1l starts no other).
        char before[kLongest];
        qsizetype kept = 0;
        size_t earlier = cuts.size();
        for (qsizetype i = from - 1; i >= 0 && kept < kLongest - 1; --i) {
            if (earlier > 0 && i < cuts[earlier - 1].second) {
                i = cuts[--earlier].first;
                continue;
            }
            ++kept;
            char* const first = before + (kLongest - 1 - kept);
            *first = begin[i];
            if (*first == '\x1b' && i != at && BeginsCleanCommand(std::string_view(first, size_t(kept))))
                return std::nullopt;
        }
        cuts.emplace_back(from, at + command.length);
        p += command.length - 1;
    }
    return cuts;
}

} // namespace

bool CleanPrinterCommands(TPageBytes& bytes) {
    if (const auto cuts = CleanCuts(bytes.View())) {
        bytes.CutAll(*cuts);
        return !cuts->empty();
    }
    return ReplaceAll(bytes, {{"\x1b"
                               "E",
                               ""},
                              {"\x1b&l1l1h", "\x1b&l1l"},
                              {"\x1b&l2A", ""},
                              {"\x1b&l3A", ""},
                              {"\x1b&l1S", ""},
                              {"\x1b&l0S", ""}});
}

std::optional<TMacroSection> FindMacroSection(std::string_view bytes, std::string_view startMark,
                                              std::string_view endMark, size_t startHint, size_t endHint) {
    const size_t start = FindIn(bytes, startMark, startHint);
    if (start == std::string_view::npos)
        return std::nullopt;
    // The first delete mark of all; one before or inside the start mark ends the cutting.
    const size_t end = FindIn(bytes, endMark, endHint);
    if (end == std::string_view::npos || end < start + startMark.size())
        return std::nullopt;
    return TMacroSection{qsizetype(start), qsizetype(start + startMark.size()), qsizetype(end),
                         qsizetype(end + endMark.size())};
}

std::optional<QByteArray> CutMacroSections(TPageBytes& bytes, int id) {
    const QByteArray startMark = EmptyMacroMark(id);
    const QByteArray endMark = DeleteMacroMark(id);
    std::optional<QByteArray> result;
    size_t startHint = 0;
    size_t endHint = 0;
    while (
        const auto section = FindMacroSection(bytes.View(), ViewOf(startMark), ViewOf(endMark), startHint, endHint)) {
        result = bytes.TakeInner(section->from, section->innerFrom, section->innerTo, section->to);
        // Before the cut no mark started ahead of the section; after it a mark can only start
        // where it reaches across the join.
        startHint = size_t(std::max<qsizetype>(0, section->from - (startMark.size() - 1)));
        endHint = size_t(std::max<qsizetype>(0, section->from - (endMark.size() - 1)));
    }
    return result;
}
