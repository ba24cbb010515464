#include "docset/PackageFile.h"

#include <QFileInfo>

#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Errors.h"

TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes) {
    TLoadedPackage result;
    if (!bytes.Bytes().isEmpty() && bytes.Bytes().at(0) == '\x1b') {
        auto quirebook = std::make_unique<TQuirebook>();
        TQXRMemoryStream copy(bytes.Bytes());
        try {
            quirebook->LoadFromStream(copy);
        } catch (const EFolioError&) {
            return result; // "Missing XML FormList data": plain PCL
        }
        quirebook->ProcessFormList();
        result.kind = TPackageKind::Quirebook;
        result.set = std::move(quirebook);
        return result;
    }
    auto sheaflet = std::make_unique<TSheaflet>();
    if (sheaflet->parseSheaflet(bytes)) {
        result.kind = TPackageKind::Sheaflet;
        result.set = std::move(sheaflet);
    }
    return result;
}

namespace {

// Copies everything the formats carry from one set into a fresh set of the other class.
template <class Target>
std::unique_ptr<Target> CopyInto(TDocSet& source) {
    auto target = std::make_unique<Target>();
    TDocSet& t = *target;
    t.fcreatedBy = source.fcreatedBy;
    t.fversion = source.fversion;
    t.fworksheetNumber = source.fworksheetNumber;
    t.fnetparcelscode = source.fnetparcelscode;
    t.ffromName = source.ffromName;
    t.flenderName = source.flenderName;
    t.flenderNumber = source.flenderNumber;
    t.fPlanCode = source.fPlanCode;
    t.fPackageType = source.fPackageType;
    t.fName = source.fName;
    t.fPackageBarcodeType = source.fPackageBarcodeType;
    t.fPackageBarcodeFormula = source.fPackageBarcodeFormula;
    t.fPackageBarcodePages = source.fPackageBarcodePages;
    t.fIncludeTemplates = source.fIncludeTemplates;
    t.fPlanCodeOrder = source.fPlanCodeOrder;
    t.fBorrowerList = source.fBorrowerList;
    t.fAuthenticated = source.fAuthenticated;
    t.fEmbeddedBarcodes = source.fEmbeddedBarcodes;
    // The forms move over; the source set is spent afterwards.
    while (source.fForms.Count() > 0) {
        const QString key = source.fForms.Strings(0);
        t.fForms.Add(key, source.fForms.Extract(0));
    }
    while (source.ErrorList().Count() > 0) {
        const QString key = source.ErrorList().Strings(0);
        t.ErrorList().Add(key, source.ErrorList().Extract(0));
    }
    return target;
}

template <class Format>
QString SaveAs(TDocSet& set, const QString& fileName) {
    Format* target = dynamic_cast<Format*>(&set);
    std::unique_ptr<Format> converted;
    if (!target) {
        converted = CopyInto<Format>(set);
        target = converted.get();
    }
    target->fFileName.clear();
    target->SaveToFile(fileName, stALL, true, false);
    return target->fFileName;
}

} // namespace

QString WritePackage(TDocSet& set, const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("qrb"))
        return SaveAs<TQuirebook>(set, fileName);
    if (extension == QLatin1String("shf"))
        return SaveAs<TSheaflet>(set, fileName);
    throw EFolioError(QStringLiteral("Unknown package extension \"%1\": use .qrb or .shf").arg(extension));
}
