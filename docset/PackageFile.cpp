/*
 * Reads package bytes into a set of the matching class, with the reader picked by the first byte.
 * Failure comes back as user-facing error text, and a kind with no set marks a package refused for
 * what it expands to. Writing to the other format builds an empty set of the wanted class.
 * TLentSet copies the header into it and moves the forms and errors over, and its destructor
 * returns them after the save.
 */
#include "docset/PackageFile.h"

#include <QFileInfo>

#include "docset/PackageBudget.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Errors.h"

TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes) { return ReadPackage(bytes, StoredExpansionLimits()); }

TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes, const TExpansionLimits& limits) {
    TLoadedPackage result;
    // Empty bytes give kind None, no set, and an error.
    if (bytes.Bytes().isEmpty()) {
        result.error = QStringLiteral("The file is empty.");
        return result;
    }
    if (bytes.Bytes().at(0) == '\x1b') {
        auto quirebook = std::make_unique<TQuirebook>();
        // LoadFromStream needs a stream it can read from, and the caller's is const, so the reader
        // gets a stream of its own over the same bytes.
        TQXRMemoryStream copy(bytes.Bytes());
        try {
            quirebook->LoadFromStream(copy);
        } catch (const EFolioError& e) {
            // "Missing XML FormList data": plain PCL, or a Quirebook cut short.
            result.error = QStringLiteral("It holds no Quirebook form list (%1): it is plain PCL, or a "
                                          "Quirebook that was cut short or damaged.")
                               .arg(e.Message());
            return result;
        }
        // The limits go in before ProcessFormList, since that is the step that expands the forms
        // and counts them against the budget.
        quirebook->SetExpansionLimits(limits);
        quirebook->ProcessFormList();
        if (!quirebook->ReadError().isEmpty()) {
            result.error = quirebook->ReadError();
            // Only a refusal for size keeps the kind. Any other read error leaves kind None, like
            // bytes that are no package.
            if (quirebook->TooLarge())
                result.kind = TPackageKind::Quirebook;
            return result;
        }
        result.problems = quirebook->ReadProblems();
        result.kind = TPackageKind::Quirebook;
        result.set = std::move(quirebook);
        return result;
    }
    auto sheaflet = std::make_unique<TSheaflet>();
    sheaflet->SetExpansionLimits(limits);
    // A false return with a ReadError means a Sheaflet that was recognised but refused. A false
    // return with none means the bytes are not a Sheaflet at all.
    if (!sheaflet->parseSheaflet(bytes)) {
        if (!sheaflet->ReadError().isEmpty()) {
            result.kind = TPackageKind::Sheaflet;
            result.error = sheaflet->ReadError();
            return result;
        }
        // Whatever the file is named: a Quirebook that lost its first bytes ends up here too.
        result.error = QStringLiteral("It is neither a Quirebook nor a Sheaflet package, or its list of forms is "
                                      "missing or damaged.");
        return result;
    }
    result.kind = TPackageKind::Sheaflet;
    result.set = std::move(sheaflet);
    return result;
}

bool IsPackageFileName(const QString& fileName) {
    static const QStringList kinds = {QStringLiteral("qrb"), QStringLiteral("shf"), QStringLiteral("shz"),
                                      QStringLiteral("dsp")};
    // The three characters after the last ".", as every extension rule of the program reads them.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // At most three characters are compared, so "a.shflet" counts through "shf" while "a.sh" and a
    // name with no dot do not.
    return dot >= 0 && kinds.contains(fileName.mid(dot + 1, 3).toLower());
}

std::optional<TPackageKind> PackageKindFor(const QString& fileName) {
    // Unlike IsPackageFileName, this uses the whole suffix: "a.shflet" gives nothing, and so do
    // .shz and .dsp, which have no format to write.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("qrb"))
        return TPackageKind::Quirebook;
    if (extension == QLatin1String("shf"))
        return TPackageKind::Sheaflet;
    return std::nullopt;
}

TPackageKind PackageKindOf(const TDocSet& set) {
    // Any other class of set gives None.
    if (dynamic_cast<const TQuirebook*>(&set))
        return TPackageKind::Quirebook;
    if (dynamic_cast<const TSheaflet*>(&set))
        return TPackageKind::Sheaflet;
    return TPackageKind::None;
}

// Anything that is not a Sheaflet, a set of kind None included, counts as having room for
// attachments.
bool CarriesAttachments(const TDocSet& set) { return PackageKindOf(set) != TPackageKind::Sheaflet; }

namespace {

// Everything of a set but its forms and reports: what the formats write, and the session a save
// of the server's packages needs (authentication, the user, the locks).
void CopyHeader(const TDocSet& from, TDocSet& to) {
    // The destructor of TLentSet moves back only forms and errors, so a save through the borrower
    // never writes these fields, fIsDirty included, back to the owner.
    to.fcreatedBy = from.fcreatedBy;
    to.fversion = from.fversion;
    to.fworksheetNumber = from.fworksheetNumber;
    to.fnetparcelscode = from.fnetparcelscode;
    to.ffromName = from.ffromName;
    to.flenderName = from.flenderName;
    to.flenderNumber = from.flenderNumber;
    to.fPlanCode = from.fPlanCode;
    to.fPackageType = from.fPackageType;
    to.fName = from.fName;
    to.fPackageBarcodeType = from.fPackageBarcodeType;
    to.fPackageBarcodeFormula = from.fPackageBarcodeFormula;
    to.fPackageBarcodePages = from.fPackageBarcodePages;
    to.fIncludeTemplates = from.fIncludeTemplates;
    to.fPlanCodeOrder = from.fPlanCodeOrder;
    to.fBorrowerList = from.fBorrowerList;
    to.fAuthenticated = from.fAuthenticated;
    to.fIsSuperUser = from.fIsSuperUser;
    to.fLocked = from.fLocked;
    to.fEmbeddedBarcodes = from.fEmbeddedBarcodes;
    to.fCanAnnotateSome = from.fCanAnnotateSome;
    to.fuserName = from.fuserName;
    to.fuseremail = from.fuseremail;
    to.fuserPassword = from.fuserPassword;
    to.fAnnotationsModified = from.fAnnotationsModified;
    to.fIsDirty = from.fIsDirty;
}

template <class T> void MoveAll(TStringObjectList<T>& from, TStringObjectList<T>& to) {
    // Each Extract(0) takes the first entry, so the loop leaves from empty and appends to `to` in
    // the old order after what it already held.
    while (from.Count() > 0) {
        const QString key = from.Strings(0);
        to.Add(key, from.Extract(0));
    }
}

// Lends a set's forms and errors to a set of another format for as long as it lives.
class TLentSet {
public:
    TLentSet(TDocSet& owner, std::unique_ptr<TDocSet> borrower) : fOwner(owner), fBorrower(std::move(borrower)) {
        // The header is copied before the forms move. The owner holds no forms or errors while the
        // lent set lives.
        CopyHeader(owner, *fBorrower);
        MoveAll(owner.fForms, fBorrower->fForms);
        MoveAll(owner.ErrorList(), fBorrower->ErrorList());
    }
    // This also runs during unwinding when the save throws, so the owner gets its forms and errors
    // back either way.
    ~TLentSet() {
        MoveAll(fBorrower->fForms, fOwner.fForms);
        MoveAll(fBorrower->ErrorList(), fOwner.ErrorList());
    }
    TLentSet(const TLentSet&) = delete;
    TLentSet& operator=(const TLentSet&) = delete;
    TDocSet& Set() { return *fBorrower; }

private:
    TDocSet& fOwner;
    std::unique_ptr<TDocSet> fBorrower;
};

TSaveResult SaveInOwnFormat(TDocSet& set, const QString& fileName, TSaveType type) {
    // SavePackage only passes a TQuirebook or a TSheaflet here, which is what makes the
    // static_cast below hold.
    if (auto* quirebook = dynamic_cast<TQuirebook*>(&set))
        return quirebook->SaveToFile(fileName, type, true, false);
    return static_cast<TSheaflet&>(set).SaveToFile(fileName, type, true, false);
}

} // namespace

TSaveResult SavePackage(TDocSet& set, const QString& fileName, TPackageKind format, TSaveType type) {
    // A None format is refused with an EFolioError naming the file, before anything is moved.
    if (format == TPackageKind::None)
        throw EFolioError(QStringLiteral("Unknown package format for %1: use .qrb or .shf").arg(fileName));
    if (PackageKindOf(set) == format)
        return SaveInOwnFormat(set, fileName, type);
    std::unique_ptr<TDocSet> other;
    if (format == TPackageKind::Quirebook)
        other = std::make_unique<TQuirebook>();
    else
        other = std::make_unique<TSheaflet>();
    // The result is built before `lent` is destroyed, so the forms go back only after the write.
    // For example, a Sheaflet saved as .qrb is written by a temporary TQuirebook holding its
    // forms.
    TLentSet lent(set, std::move(other));
    return SaveInOwnFormat(lent.Set(), fileName, type);
}
