#include "docset/BarcodeVerify.h"

#include <QLocale>
#include <algorithm>
#include <functional>

#include "docset/Stamps.h"
#include "platform/Ansi.h"

namespace {

constexpr QChar kGroupField(0x00FD);

QString UpperAsciiLetters(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

// The pages a print run with bar codes makes for the forms taken, in tree order.
void CollectPages(const TDocTreeModel& tree, const std::function<bool(const TDocSetForm*)>& take,
                  std::vector<TVerifyPage>& pages) {
    const TDocSet* set = tree.DocSet();
    for (const TTreeNode* node = tree.Root(); node; node = tree.Next(node)) {
        TDocSetForm* form = node->info.fForm;
        if (!node->children.empty() || !form || !take(form))
            continue;
        TVerifyPage page;
        page.node = node;
        page.form = form;
        page.pageNumber = std::max(1, node->info.fPageIndex);
        page.code = PrintedPageCode(*set, *form, page.pageNumber);
        pages.push_back(page);
    }
}

// The print run's rule: letter is "LTR" or "LETTER", anything else prints on legal.
bool IsLetterPaper(const QString& pageSize) {
    const QString upper = pageSize.toUpper();
    return upper == QLatin1String("LTR") || upper == QLatin1String("LETTER");
}

bool PrintsBarcode(const TDocSetForm* form) {
    return !form->fDeleted && form->fDataFormat == fmtDEFAULT && form->fBarcodes;
}

} // namespace

QString NormalizeScannedCode(const QString& code) { return UpperAsciiLetters(code.trimmed()); }

QString PrintedPageCode(const TDocSet& set, const TDocSetForm& form, int pageNumber) {
    return UpperAsciiLetters(
        FromAnsi(MakeBarcodeValue(set.fworksheetNumber, form.fName, form.fBorrowerNumber, pageNumber - 1, true)));
}

TReadOut ReadOutOf(const TVerifyPage& page) {
    TReadOut out;
    const TDocSetForm& form = *page.form;
    out.form = form.fDescription.trimmed().isEmpty() ? form.fName : TitleCase(form.fDescription);
    out.borrower = QString::number(form.fBorrowerNumber);
    if (!form.fBorrowerName.trimmed().isEmpty())
        out.borrower += QStringLiteral(" ") + TitleCase(form.fBorrowerName.trimmed());
    out.page = QStringLiteral("%1 of %2").arg(page.pageNumber).arg(std::max(1, form.NumberofPages()));
    return out;
}

QString DescribePage(const TVerifyPage& page) {
    const TReadOut out = ReadOutOf(page);
    return QStringLiteral("%1 (%2), borrower %3, page %4").arg(out.form, page.form->fName, out.borrower, out.page);
}

QString TMissingForm::Text() const {
    QStringList parts;
    for (const TVerifyPage* page : pages)
        parts << QStringLiteral("page ") + ReadOutOf(*page).page;
    const TReadOut out = ReadOutOf(*pages.first());
    return QStringLiteral("%1 (%2), borrower %3: %4").arg(out.form, form->fName, out.borrower, parts.join(", "));
}

TBarcodeVerification::TBarcodeVerification(const TDocTreeModel& tree, const QList<const TDocSetForm*>& forms,
                                           bool orderMatters, TStackPaperOrder paperOrder)
    : fSet(tree.DocSet()), fOrderMatters(orderMatters) {
    if (!fSet)
        return;
    auto chosen = [&](const TDocSetForm* form) { return forms.isEmpty() || forms.contains(form); };
    CollectPages(
        tree, [&](const TDocSetForm* f) { return PrintsBarcode(f) && chosen(f); }, fPages);
    if (paperOrder != TStackPaperOrder::AsDisplayed) {
        const bool letterFirst = paperOrder == TStackPaperOrder::LetterFirst;
        std::stable_partition(fPages.begin(), fPages.end(), [&](const TVerifyPage& page) {
            return IsLetterPaper(page.form->fPageSize) == letterFirst;
        });
    }
    // Every other page of the set that a print could have carried a bar code for.
    CollectPages(
        tree,
        [&](const TDocSetForm* f) {
            return f->fDataFormat == fmtDEFAULT && f->fBarcodes && !(PrintsBarcode(f) && chosen(f));
        },
        fOthers);
}

TScanOutcome TBarcodeVerification::Scan(const QString& code) {
    TScanOutcome outcome;
    outcome.code = NormalizeScannedCode(code);
    if (outcome.code.isEmpty())
        return outcome;

    int match = -1;
    int seen = -1;
    for (int i = 0; i < int(fPages.size()); ++i) {
        if (fPages[size_t(i)].code != outcome.code)
            continue;
        if (!fPages[size_t(i)].scanned) {
            match = i;
            break;
        }
        if (seen < 0)
            seen = i;
    }
    if (match < 0 && seen >= 0) {
        outcome.verdict = TScanVerdict::Duplicate;
        outcome.page = &fPages[size_t(seen)];
        outcome.message = QStringLiteral("Already scanned: ") + DescribePage(*outcome.page);
        return outcome;
    }
    if (match < 0) {
        for (const TVerifyPage& other : fOthers)
            if (other.code == outcome.code) {
                outcome.verdict = TScanVerdict::NotChosen;
                outcome.page = &other;
                outcome.message = QStringLiteral("Not part of this check: ") + DescribePage(other);
                return outcome;
            }
        outcome.verdict = TScanVerdict::Unknown;
        outcome.message = QStringLiteral("Unknown BarCode: ") + outcome.code;
        return outcome;
    }

    TVerifyPage& page = fPages[size_t(match)];
    outcome.page = &page;
    outcome.verdict = TScanVerdict::Found;
    if (fOrderMatters) {
        // The page after the one read last; after the last page, the first one still missing.
        int due = fLastScanned + 1;
        if (due >= int(fPages.size()) || fPages[size_t(due)].scanned) {
            due = -1;
            for (int i = 0; i < int(fPages.size()); ++i)
                if (!fPages[size_t(i)].scanned) {
                    due = i;
                    break;
                }
        }
        if (due >= 0 && due != match) {
            outcome.verdict = TScanVerdict::OutOfOrder;
            outcome.expected = &fPages[size_t(due)];
            outcome.message = QStringLiteral("Out of order: ") + DescribePage(page) + QStringLiteral("; expected ") +
                              DescribePage(*outcome.expected);
        }
    }
    page.scanned = true;
    fLastScanned = match;
    return outcome;
}

int TBarcodeVerification::ScannedCount() const {
    return int(std::count_if(fPages.begin(), fPages.end(), [](const TVerifyPage& p) { return p.scanned; }));
}

std::vector<TMissingForm> TBarcodeVerification::Missing() const {
    std::vector<TMissingForm> missing;
    for (const TVerifyPage& page : fPages) {
        if (page.scanned)
            continue;
        auto it = std::find_if(missing.begin(), missing.end(),
                               [&](const TMissingForm& m) { return m.form == page.form; });
        if (it == missing.end()) {
            missing.push_back(TMissingForm{page.form, {}});
            it = missing.end() - 1;
        }
        it->pages << &page;
    }
    return missing;
}

QList<const TTreeNode*> TBarcodeVerification::MissingNodes() const {
    QList<const TTreeNode*> nodes;
    for (const TVerifyPage& page : fPages)
        if (!page.scanned)
            nodes << page.node;
    return nodes;
}

QByteArray VerificationConfirmationText(const QString& worksheetNumber, const QDateTime& when) {
    const QByteArray stars(68, '*');
    const QLocale locale;
    QByteArray text = "\x1b"
                      "E";
    text += stars + "\n\r";
    text += ToAnsi(QStringLiteral("All forms exist for worksheet : ") + worksheetNumber) + "\n\r";
    QString dateLine = QStringLiteral("Date: ") + locale.toString(when.date(), QLocale::ShortFormat) +
                       QStringLiteral(" Time: ") + locale.toString(when.time(), QLocale::ShortFormat);
    // Some locales put a narrow no-break space before "AM"; the printer's code page has none.
    dateLine.replace(QChar(0x202F), QLatin1Char(' '));
    text += ToAnsi(dateLine) + "\n\r";
    text += stars;
    return text;
}

QString GroupEntryName(const QString& entry) { return entry.section(kGroupField, 0, 0); }

QStringList GroupEntryDocuments(const QString& entry) {
    QStringList fields = entry.split(kGroupField);
    fields.removeFirst();
    return fields;
}

QString MakeGroupEntry(const QString& name, const QStringList& documents) {
    QStringList fields{name};
    fields << documents;
    return fields.join(kGroupField);
}

QString RemoveGroupDocument(const QString& entry, int k) {
    QStringList documents = GroupEntryDocuments(entry);
    if (k < 0 || k >= documents.size())
        return entry;
    documents.removeAt(k);
    return MakeGroupEntry(GroupEntryName(entry), documents);
}

QList<const TDocSetForm*> FormsOfDocuments(const TDocSet& set, const QStringList& documents) {
    QList<const TDocSetForm*> forms;
    for (int i = 0; i < set.fForms.Count(); ++i) {
        const TDocSetForm* form = set.Form(i);
        for (const QString& document : documents)
            if (form->fName.compare(document, Qt::CaseInsensitive) == 0) {
                forms << form;
                break;
            }
    }
    return forms;
}
