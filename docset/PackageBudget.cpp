/*
 * Enforces byte limits while a package expands: one per item and one for the whole package, both
 * read from settings in megabytes. TExpansionBudget keeps a running total; Take checks an item
 * against both limits before adding it, and Refuse reports whichever limit is tighter. Refusals
 * throw EPackageTooLarge naming the form and the limit.
 */
#include "docset/PackageBudget.h"

#include <algorithm>

#include "platform/Settings.h"

namespace {

// Whole megabytes print as MB, anything else in bytes: 5242880 gives "5 MB", 5242881 gives
// "5242881 bytes".
QString Amount(qint64 bytes) {
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

TExpansionLimits StoredExpansionLimits() {
    TExpansionLimits limits;
    limits.perItem = qint64(GetPackageItemLimitMB()) << 20;
    limits.perPackage = qint64(GetPackageLimitMB()) << 20;
    return limits;
}

// Example: item limit 10 MB, package limit 50 MB, 45 MB taken: room is 5 MB; once more than 50 MB
// is taken it stays 0.
qint64 TExpansionBudget::ItemRoom() const {
    return std::max<qint64>(0, std::min(fLimits.perItem, fLimits.perPackage - fTaken));
}

// Both refusals throw, so a refused item leaves fTaken unchanged; the item limit is tested first.
void TExpansionBudget::Take(qint64 bytes, const QString& formName) {
    if (bytes > fLimits.perItem)
        RefuseItem(formName);
    if (bytes > fLimits.perPackage - fTaken)
        RefusePackage(formName);
    fTaken += bytes;
}

// When the remaining package room is at least the item limit, the item limit binds and its message
// is used; otherwise the package message.
void TExpansionBudget::Refuse(const QString& formName) const {
    if (fLimits.perItem <= fLimits.perPackage - fTaken)
        RefuseItem(formName);
    RefusePackage(formName);
}

void TExpansionBudget::RefuseItem(const QString& formName) const {
    throw EPackageTooLarge(QStringLiteral("Form \"%1\" expands to more than %2 in one page or attachment, the "
                                          "limit for one item (setting \"Package Item Limit MB\"): the package "
                                          "is not read.")
                               .arg(formName, Amount(fLimits.perItem)));
}

void TExpansionBudget::RefusePackage(const QString& formName) const {
    throw EPackageTooLarge(QStringLiteral("The package expands to more than %1, the limit for one package "
                                          "(setting \"Package Limit MB\"), at form \"%2\": the package is not "
                                          "read.")
                               .arg(Amount(fLimits.perPackage), formName));
}
