#include "tools/foliotool/Command.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "docset/BarcodeVerify.h"
#include "docset/PackageFile.h"

namespace {

const char* VerdictName(TScanVerdict verdict) {
    switch (verdict) {
    case TScanVerdict::Found:
        return "found";
    case TScanVerdict::OutOfOrder:
        return "out-of-order";
    case TScanVerdict::Duplicate:
        return "duplicate";
    case TScanVerdict::NotChosen:
        return "not-in-check";
    case TScanVerdict::Unknown:
        return "unknown";
    case TScanVerdict::Empty:
        break;
    }
    return "empty";
}

QJsonObject PageJson(const TVerifyPage& page) {
    const TReadOut out = ReadOutOf(page);
    return QJsonObject{{"code", page.code},
                       {"form", page.form->fName},
                       {"description", out.form},
                       {"borrower", out.borrower},
                       {"page", out.page}};
}

int UsageError(const QString& message) {
    std::fprintf(stderr, "foliotool: %s\n", qPrintable(message));
    return 2;
}

int Verify(QStringList args) {
    const QString codesFile = TakeOption(args, QStringLiteral("--codes"));
    const QString formsOption = TakeOption(args, QStringLiteral("--forms"));
    const bool ordered = TakeFlag(args, QStringLiteral("--ordered"));
    const bool legalFirst = TakeFlag(args, QStringLiteral("--legal-first"));
    const bool letterFirst = TakeFlag(args, QStringLiteral("--letter-first"));
    if (args.size() != 1 || codesFile.isEmpty() || (legalFirst && letterFirst))
        return UsageError(QStringLiteral("usage: foliotool verify PACKAGE --codes FILE [--ordered] "
                                         "[--legal-first|--letter-first] [--forms NAME,...]"));

    const QString packageFile = args.first();
    if (!QFile::exists(packageFile))
        return UsageError(QStringLiteral("no such file: %1").arg(packageFile));
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(packageFile);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set)
        return UsageError(QStringLiteral("%1 is not a Quirebook or Sheaflet package").arg(packageFile));
    TDocTreeModel tree;
    tree.Build(package.set.get());

    QList<const TDocSetForm*> forms;
    if (!formsOption.isEmpty()) {
        for (const QString& name : formsOption.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QList<const TDocSetForm*> named = FormsOfDocuments(*package.set, {name.trimmed()});
            if (named.isEmpty())
                return UsageError(QStringLiteral("no form named \"%1\" in %2").arg(name.trimmed(), packageFile));
            forms << named;
        }
    }

    QFile codes(codesFile);
    if (!codes.open(QIODevice::ReadOnly))
        return UsageError(QStringLiteral("cannot read %1").arg(codesFile));
    const QStringList lines = QString::fromUtf8(codes.readAll()).split(QLatin1Char('\n'));

    TBarcodeVerification check(tree, forms, ordered,
                               legalFirst    ? TStackPaperOrder::LegalFirst
                               : letterFirst ? TStackPaperOrder::LetterFirst
                                             : TStackPaperOrder::AsDisplayed);
    QJsonArray reads;
    QJsonArray unknown;
    QJsonArray outOfOrder;
    for (const QString& line : lines) {
        const TScanOutcome outcome = check.Scan(line);
        if (outcome.verdict == TScanVerdict::Empty)
            continue;
        QJsonObject read{{"code", outcome.code}, {"result", VerdictName(outcome.verdict)}};
        if (outcome.page) {
            const TReadOut out = ReadOutOf(*outcome.page);
            read.insert("form", out.form);
            read.insert("borrower", out.borrower);
            read.insert("page", out.page);
        }
        if (!outcome.message.isEmpty())
            read.insert("message", outcome.message);
        reads.append(read);
        if (outcome.verdict == TScanVerdict::Unknown)
            unknown.append(outcome.code);
        if (outcome.verdict == TScanVerdict::OutOfOrder)
            outOfOrder.append(QJsonObject{{"code", outcome.code}, {"expected", PageJson(*outcome.expected)}});
    }

    QJsonArray missing;
    for (const TMissingForm& form : check.Missing()) {
        QJsonArray pages;
        for (const TVerifyPage* page : form.pages)
            pages.append(PageJson(*page));
        missing.append(QJsonObject{{"form", form.form->fName},
                                   {"borrowerNumber", form.form->fBorrowerNumber},
                                   {"text", form.Text()},
                                   {"pages", pages}});
    }

    const QJsonObject report{{"worksheetNumber", package.set->fworksheetNumber},
                             {"ordered", ordered},
                             {"expectedPages", int(check.Pages().size())},
                             {"scannedPages", check.ScannedCount()},
                             {"reads", reads},
                             {"unknown", unknown},
                             {"outOfOrder", outOfOrder},
                             {"missing", missing}};
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return check.NothingMissing() ? 0 : 1;
}

} // namespace

FOLIOTOOL_COMMAND(verify, "verify",
                  "verify PACKAGE --codes FILE [--ordered] [--legal-first|--letter-first] [--forms NAME,...]\n"
                  "                          check scanned bar codes (one a line, as a scanner types them)\n"
                  "                          against the pages a print with bar codes makes of the package's\n"
                  "                          forms (or of the named forms). Codes are read upper-cased and\n"
                  "                          matched to the first page of that value not yet scanned; another\n"
                  "                          worksheet's code is unknown, a page read twice counts once. With\n"
                  "                          --ordered each page must follow the one read before it in\n"
                  "                          printed order (with the legal or letter pages first when the\n"
                  "                          print was made so), else the page expected is named. Prints each\n"
                  "                          read, the unknown and out-of-order codes and the missing pages,\n"
                  "                          grouped by form, as JSON. Exit status: 0 nothing missing,\n"
                  "                          1 pages missing, 2 bad arguments or input",
                  [](const QStringList& args) { return Verify(args); })
