#include "app/NodeProperties.h"

#include "docset/DocTreeModel.h"

namespace {

QString YesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

} // namespace

QStringList NodePropertiesLines(const TTreeNode* node, const TDocSet& set) {
    if (!node || !node->HasData())
        return {QStringLiteral("No document has been selected. Please left click on document and then right "
                               "click to view properties.")};
    const TInfo& info = node->info;
    const TDocSetForm& form = *info.fForm;
    QStringList lines;
    lines << "Format: " + form.fName;
    if (IsAttachmentForm(&form) && form.NumberofPages() > 0)
        lines << "Loaded from: " + form.Page(0)->fstamp->fname;
    lines << "Desc: " + form.fDescription;
    lines << "Borrower#:" + QString::number(form.fBorrowerNumber);
    lines << "Borrower: " + form.fBorrowerName;
    lines << "PageSize: " + form.fPageSize;
    lines << "Duplex: " + YesNo(form.fDuplexable);
    lines << "Barcodes: " + YesNo(form.fBarcodes);
    lines << "Changed: " + YesNo(form.fChanged);
    lines << "Deleted: " + YesNo(form.fDeleted);
    // A borrower node of a group stands for its whole form, as a form node does.
    if (node->IsFormNode() || info.fPageIndex < 1)
        lines << "Form Node: True";
    else
        lines << QString("Page %1 of %2").arg(info.fPageIndex).arg(form.NumberofPages());
    // A form the package lets anyone annotate takes notes without a log-in; only reordering waits
    // for one. Where the two differ, each is said on its own.
    const bool annotate = set.fAuthenticated || form.fCanAnnotate;
    if (annotate == set.fAuthenticated)
        lines << "Can Annotate/Reorder: " + YesNo(annotate);
    else
        lines << "Can Annotate: Yes"
              << "Can Reorder: No";
    lines << "Form has multiple borrowers : " + YesNo(info.fMultipleBorrower);
    return lines;
}
