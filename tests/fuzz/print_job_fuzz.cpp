// Arbitrary page and template bytes through a print job with arbitrary options: the job must
// take any page a package brings, and a run over the set must end.
#include "docset/DocSet.h"
#include "tests/fuzz/FuzzSupport.h"
#include "print/PrintJobStream.h"
#include "print/PrintRun.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartHeadlessDrawing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t shape = data[1];
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype cut = rest.indexOf('\xff');
    const QByteArray page = cut < 0 ? rest : rest.left(cut);
    const QByteArray templ = cut < 0 ? QByteArray() : rest.mid(cut + 1);

    TDocSet set;
    set.fworksheetNumber = QString::fromLatin1(templ.left(9).toHex());
    const int forms = 1 + (shape & 3);
    for (int f = 0; f < forms; ++f) {
        const QString name = QStringLiteral("F%1").arg(f % 2); // neighbours may share a name
        auto form = std::make_unique<TDocSetForm>(name, name, f + 1, "B", (shape >> (2 + f)) & 1 ? "LTR" : "LGL",
                                                  (flags >> 6) & 1, false, false, QString());
        form->fOrientation = TpclOrientation((shape >> 4) % 5);
        const int pages = (shape >> 6) & 3;
        for (int p = 1; p <= pages; ++p) {
            auto pg = std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), page);
            pg->fpclTemplate->SetBytes(templ);
            form->addPage(std::move(pg));
        }
        form->fChanged = f & 1;
        set.fForms.Add(name, std::move(form));
    }
    TDocTreeModel tree;
    tree.Build(&set);
    // Selected and Remaining runs start from the first form.
    TTreeSelection selected;
    if (const TTreeNode* first = tree.Next(tree.Root()))
        selected << first;
    TPrintRunOptions options;
    options.formNames = flags & 1;
    options.barCodes = flags & 2;
    options.allOnLegal = flags & 4;
    options.duplex = flags & 8;
    options.order = TPrintOrder((flags >> 4) % 3);
    options.additionalCopies = (flags >> 7) & 1;
    options.whatToPrint = TWhatToPrint((shape >> 2) % 4);
    options.outputAsPdf = true; // built, never sent
    const TPrintRunResult run = RunPrint(tree, options, selected);
    if (run.pagesAdded > 0 && run.job.isEmpty())
        __builtin_trap();
    return 0;
}
