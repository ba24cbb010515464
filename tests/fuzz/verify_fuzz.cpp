// Arbitrary bytes as a stacking-order file, applied to a small set, and as scanned bar codes
// checked against that set.
#include "docset/BarcodeVerify.h"
#include "docset/StackingOrder.h"

#include <QByteArray>
#include <memory>

namespace {

void AddForm(TDocSet& set, const QString& name, int borrower, int pages) {
    auto form = std::make_unique<TDocSetForm>(name, name, borrower, "B", "LTR", true, false, false, QString());
    for (int p = 1; p <= pages; ++p)
        form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), "x"));
    set.fForms.Add(name, std::move(form));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QStringList entries = ParsePlanCodeOrders(bytes);
    if (ParsePlanCodeOrders(PlanCodeOrdersBytes(entries)) != entries)
        __builtin_trap(); // what we write reads back the same

    TDocSet set;
    set.fworksheetNumber = "12345";
    set.fPlanCode = entries.isEmpty() ? QString("P") : PlanCodeOfEntry(entries.first());
    AddForm(set, "A", 1, 2);
    AddForm(set, "B", 1, 1);
    AddForm(set, "B", 2, 1);
    AddForm(set, "X1", 1, 1);
    AddForm(set, "X", 11, 1);
    set.fPlanCodeOrder = entries;
    set.ReorderForms();
    if (set.fForms.Count() != 5)
        __builtin_trap();

    TDocTreeModel tree;
    tree.Build(&set);
    for (bool ordered : {false, true}) {
        TBarcodeVerification check(tree, {}, ordered);
        for (const QByteArray& line : bytes.split('\n'))
            check.Scan(QString::fromLatin1(line));
        int missing = 0;
        for (const TMissingForm& form : check.Missing())
            missing += int(form.pages.size());
        if (missing + check.ScannedCount() != int(check.Pages().size()))
            __builtin_trap();
    }
    return 0;
}
