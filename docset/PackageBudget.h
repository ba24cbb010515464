#pragma once

#include <QString>

#include "platform/Errors.h"

// What one package may expand to once read: no page or attachment beyond the item limit, the
// whole set beyond the package limit. Inflated pages and attachments count, and so do bytes a
// package hands to several pages: each page holds them, and every save writes them again.
struct TExpansionLimits {
    qint64 perItem = qint64(64) << 20;
    qint64 perPackage = qint64(256) << 20;
};

// The limits as the settings store holds them ("Package Item Limit MB", "Package Limit MB").
TExpansionLimits StoredExpansionLimits();

// A package refused for what it expands to. Raised and caught inside the readers, which report
// its message (it names the form) as the reason the package is not read.
class EPackageTooLarge : public EFolioError {
public:
    using EFolioError::EFolioError;
};

// What the readers have put into a set so far.
class TExpansionBudget {
public:
    explicit TExpansionBudget(const TExpansionLimits& limits = TExpansionLimits()) : fLimits(limits) {}
    // The most the next item may expand to: an inflation that would pass it is stopped there.
    qint64 ItemRoom() const;
    // Counts an item of the form; raises EPackageTooLarge when it passes a limit.
    void Take(qint64 bytes, const QString& formName);
    // Raises EPackageTooLarge for an item of the form stopped at ItemRoom().
    [[noreturn]] void Refuse(const QString& formName) const;
    const TExpansionLimits& Limits() const { return fLimits; }

private:
    [[noreturn]] void RefuseItem(const QString& formName) const;
    [[noreturn]] void RefusePackage(const QString& formName) const;
    TExpansionLimits fLimits;
    qint64 fTaken = 0;
};
