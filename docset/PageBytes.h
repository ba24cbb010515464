#pragma once

#include <QByteArray>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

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

// Position of needle in bytes from `from`, or npos.
inline size_t FindIn(std::string_view bytes, std::string_view needle, size_t from = 0) {
    return bytes.find(needle, from);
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
