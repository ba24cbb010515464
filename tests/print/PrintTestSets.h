#pragma once

#include "docset/DocSet.h"
#include "docset/Stamps.h"
#include "print/PrintJobStream.h"
#include "print/PrintRun.h"

#include <QRegularExpression>
#include <memory>

// Small sets for print tests. Each page's PCL holds the text "<form>:<page>" so the order of the
// pages in a job can be read back.
inline TDocSetForm* AddTestForm(TDocSet& set, const QString& name, const QString& pageSize, int pages,
                                bool duplexable = true, int borrower = 1) {
    auto form = std::make_unique<TDocSetForm>(name, name + " description", borrower, "BORROWER", pageSize, duplexable,
                                              false, false, QString());
    for (int p = 1; p <= pages; ++p) {
        const QByteArray pcl = "\x1b&l0O\x1b*p300x400Y " + name.toLatin1() + ":" + QByteArray::number(p);
        form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), pcl));
    }
    TDocSetForm* raw = form.get();
    set.fForms.Add(name, std::move(form));
    return raw;
}

inline TInfo PageOf(TDocSetForm* form, int pageIndex) {
    TInfo info;
    info.fForm = form;
    info.fPageIndex = pageIndex;
    info.fNodeType = ntPage;
    return info;
}

// The "<form>:<page>" marks in the order the job holds them.
inline QStringList PageMarks(const QByteArray& job) {
    QStringList marks;
    static const QRegularExpression mark(QStringLiteral("([A-Z][A-Z0-9.]*:[0-9]+)"));
    auto it = mark.globalMatch(QString::fromLatin1(job));
    while (it.hasNext())
        marks << it.next().captured(1);
    return marks;
}

// What each page of a job is, in order: the first "<form>:<page>" mark of a PCL page, or "sheet"
// for a page drawn as raster (a sheet the browser printed).
inline QStringList PageKinds(const QByteArray& job) {
    QStringList kinds;
    const QByteArray preamble = TQXRPrintJobStream::PagePreamble();
    for (const QByteArray& page : job.split('\x0c')) {
        if (page.contains(preamble))
            kinds << (page.contains("\x1b*b2M") ? QStringLiteral("sheet") : PageMarks(page).value(0));
    }
    return kinds;
}

// The bar code each printed page must carry: its own form and page, in tree order.
inline QStringList ExpectedBarcodes(const TDocSet& set, const TDocTreeModel& tree) {
    QStringList expected;
    for (const TTreeNode* node = tree.Root(); node; node = tree.Next(node)) {
        const TInfo& info = node->info;
        if (node->children.empty() && info.fForm && !info.fForm->fDeleted && info.fForm->fDataFormat == fmtDEFAULT &&
            info.fPageIndex >= 1)
            expected << QString::fromLatin1(MakeBarcodeValue(set.fworksheetNumber, info.fForm->fName,
                                                             info.fForm->fBorrowerNumber, info.fPageIndex - 1, true));
    }
    return expected;
}
