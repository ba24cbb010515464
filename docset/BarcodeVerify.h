#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "docset/DocTreeModel.h"

// Checking a printed stack against the set by its bar codes.
//
// How a run goes, as a person at a scanner meets it:
// - Start expects every page of the chosen forms (the whole set, or the forms of a custom group)
//   as a print run makes them: the PCL pages of forms not deleted that print bar codes, in tree
//   order, or with the legal pages before the letter ones (or after) when the paper order of the
//   print said so. HTML, DIVIR Oda and attached files carry no bar code and are not expected.
// - Each scanned code is read as the stamp builds it: worksheet number (7 characters), form
//   name, borrower number, page number. Scanners type it upper-cased, so codes are compared
//   with the letters a-z upper-cased. A code is matched to the first page of that value not yet
//   scanned, so two pages that happen to print the same value are both counted.
// - The read-out shows form, borrower and page of the last code read.
// - A code of another worksheet, or of no page of the set, is "Unknown BarCode: " + the code.
//   A page of the set that the check does not expect (another group's form, a deleted form) is
//   reported as not part of the check. A page scanned again is reported and counted once.
// - When order is important, each page is expected to follow the page scanned before it in
//   printed order (the first page first). A page that does not is reported with the page that
//   was expected; it is still counted as present, and the check goes on from it, so one page
//   dropped from the stack gives one report, not one per page after it.
// - Stop lists the pages not scanned, grouped by form, in printed order. Those pages (their
//   tree leaves) can be printed again with their bar codes; with nothing missing, a
//   confirmation page is printed instead.

// Letters a-z upper-cased, surrounding blanks removed: how a scanned code is read.
QString NormalizeScannedCode(const QString& code);

// The value the stamp prints for one page (pageNumber is 1-based), as a scanner reads it.
QString PrintedPageCode(const TDocSet& set, const TDocSetForm& form, int pageNumber);

// One page the check expects.
struct TVerifyPage {
    const TTreeNode* node = nullptr; // the tree leaf that prints it
    TDocSetForm* form = nullptr;
    int pageNumber = 1; // 1-based
    QString code;       // as scanned
    bool scanned = false;
};

// What the read-out shows for a page.
struct TReadOut {
    QString form;     // the form's description (its name when it has none)
    QString borrower; // borrower number, and the name when there is one
    QString page;     // "2 of 3"
};
TReadOut ReadOutOf(const TVerifyPage& page);
// "Form (NAME), borrower 1, page 2 of 3": a page named in a message.
QString DescribePage(const TVerifyPage& page);

enum class TScanVerdict {
    Found,      // a page expected, in order (or order does not matter)
    OutOfOrder, // a page expected, but another one was due
    Duplicate,  // scanned before; not counted again
    NotChosen,  // a page of the set that this check does not expect
    Unknown,    // another worksheet's code, or no page's
    Empty,      // nothing was read
};

struct TScanOutcome {
    TScanVerdict verdict = TScanVerdict::Empty;
    QString code;                          // as read (normalized)
    const TVerifyPage* page = nullptr;     // the page the code names, when it names one
    const TVerifyPage* expected = nullptr; // the page that was due (OutOfOrder)
    QString message;                       // what to tell the user; empty for Found
};

// The pages of one form not scanned.
struct TMissingForm {
    TDocSetForm* form = nullptr;
    QList<const TVerifyPage*> pages;
    // "Description (NAME), borrower 1: page 2 of 3, page 3 of 3"
    QString Text() const;
};

// The paper order of the print that made the stack: tree order, or one paper size first, each
// group in tree order.
enum class TStackPaperOrder { AsDisplayed, LegalFirst, LetterFirst };

class TBarcodeVerification {
public:
    // Expects the pages of forms (every form of the tree's set when empty). The tree and its set
    // must outlive the check.
    TBarcodeVerification(const TDocTreeModel& tree, const QList<const TDocSetForm*>& forms, bool orderMatters,
                         TStackPaperOrder paperOrder = TStackPaperOrder::AsDisplayed);

    TScanOutcome Scan(const QString& code);

    const std::vector<TVerifyPage>& Pages() const { return fPages; }
    int ScannedCount() const;
    bool NothingMissing() const { return ScannedCount() == int(fPages.size()); }
    std::vector<TMissingForm> Missing() const;
    // The tree leaves of the missing pages, for a print run of exactly those pages.
    QList<const TTreeNode*> MissingNodes() const;
    bool OrderMatters() const { return fOrderMatters; }
    const TDocSet* DocSet() const { return fSet; }

private:
    const TDocSet* fSet = nullptr;
    bool fOrderMatters = false;
    std::vector<TVerifyPage> fPages;
    // Pages of the set outside the check, so their codes are told apart from foreign ones.
    std::vector<TVerifyPage> fOthers;
    int fLastScanned = -1; // index in fPages of the page read last
};

// The page printed when a check found nothing missing: a reset, a line of 68 "*", the
// worksheet line, the date and time in the locale's formats, and another line of stars.
QByteArray VerificationConfirmationText(const QString& worksheetNumber, const QDateTime& when);

// Custom groups: "name" U+00FD "document" U+00FD "document" ...; a document is a form name.
QString GroupEntryName(const QString& entry);
QStringList GroupEntryDocuments(const QString& entry);
QString MakeGroupEntry(const QString& name, const QStringList& documents);
// The entry without its document at list index k (field k + 2); unchanged when k is out of range.
QString RemoveGroupDocument(const QString& entry, int k);
// The forms of the set whose names are among documents (without regard to case), in set order.
QList<const TDocSetForm*> FormsOfDocuments(const TDocSet& set, const QStringList& documents);
