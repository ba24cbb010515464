#pragma once

#include <QByteArray>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// One page's bytes while a package reader takes them apart: a view of the package's buffer until
// an edit needs bytes of their own, then one buffer edited in place. What the page keeps is
// copied out of the package once, or handed over without a copy.
class TPageBytes {
public:
    TPageBytes() = default;
    explicit TPageBytes(std::string_view view) : fView(view) {}
    explicit TPageBytes(QByteArray&& owned);
    // The view may point into the own buffer: moving keeps it valid, copying would not.
    TPageBytes(TPageBytes&&) = default;
    TPageBytes& operator=(TPageBytes&&) = default;
    TPageBytes(const TPageBytes&) = delete;
    TPageBytes& operator=(const TPageBytes&) = delete;

    std::string_view View() const { return fView; }
    qsizetype Size() const { return qsizetype(fView.size()); }

    // Every occurrence of search, found left to right and never inside a replacement, replaced
    // (ChangeString's rule). The replacement is not longer than the search, so an own buffer is
    // edited where it is. True when something was replaced.
    bool Replace(std::string_view search, std::string_view replacement);
    // Removes the bytes [from, to).
    void Cut(qsizetype from, qsizetype to);
    // Removes each range [from, to); the ranges are in order and apart.
    void CutAll(const std::vector<std::pair<qsizetype, qsizetype>>& ranges);
    // Takes [innerFrom, innerTo) out as bytes of their own and removes [from, to) around them;
    // whichever part is smaller is the one copied.
    QByteArray TakeInner(qsizetype from, qsizetype innerFrom, qsizetype innerTo, qsizetype to);
    // The bytes as the page keeps them; this is left empty.
    QByteArray Take();

private:
    void Own(QByteArray&& bytes);
    QByteArray fOwned;
    bool fIsOwned = false;
    std::string_view fView;
};

// Replace for each (search, replacement) pair in turn. One pass over the bytes finds which
// searches occur at all; those that do not are skipped until a replacement has changed the bytes.
// True when the bytes changed.
bool ReplaceAll(TPageBytes& bytes, std::initializer_list<std::pair<std::string_view, std::string_view>> changes);

// Removes the printer commands a package page and its template must not carry into the set
// (resets, paper sources, duplex), as the readers always have. True when the bytes changed.
bool CleanPrinterCommands(TPageBytes& bytes);

// Position of needle in bytes from `from`, or npos. The needles are printer commands: most ESC
// bytes of a page start other commands, so the second and third bytes are compared in line
// before the rest.
inline size_t FindIn(std::string_view bytes, std::string_view needle, size_t from = 0) {
    const size_t m = needle.size();
    if (from > bytes.size() || bytes.size() - from < m)
        return std::string_view::npos;
    if (m < 3)
        return bytes.find(needle, from);
    const char* const base = bytes.data();
    const char* const last = base + (bytes.size() - m); // the last place a match can start
    for (const char* p = base + from; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, needle[0], size_t(last - p) + 1));
        if (!p)
            break;
        if (p[1] == needle[1] && p[2] == needle[2] && std::memcmp(p + 3, needle.data() + 3, m - 3) == 0)
            return size_t(p - base);
    }
    return std::string_view::npos;
}

// Where ExtractMacroSection cuts next: the empty-macro mark of the id through the first delete
// mark of the id, when that lies after the start mark. Searches begin at the hints, which a
// caller cutting one section after another keeps from the previous cut (see CutMacroSections).
struct TMacroSection {
    qsizetype from;      // the empty-macro mark
    qsizetype innerFrom; // after it
    qsizetype innerTo;   // the delete mark
    qsizetype to;        // after it
};
std::optional<TMacroSection> FindMacroSection(std::string_view bytes, std::string_view startMark,
                                              std::string_view endMark, size_t startHint = 0, size_t endHint = 0);
// Cuts every section of the id out, one after another; the inner bytes of the last one, or
// nothing when there was none.
std::optional<QByteArray> CutMacroSections(TPageBytes& bytes, int id);
