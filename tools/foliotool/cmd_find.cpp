/*
 * The find command reads a package file and lists each place where a text occurs, either as lines
 * of text or as a JSON array. Exit codes follow grep: 0 with hits, 1 with none, and 2 for usage,
 * read or output errors. Every error therefore goes through Error, which turns Fail's 1 into 2.
 * TPackageFind does the searching; this file checks the arguments, loads the package and formats
 * the hits.
 */
#include "tools/foliotool/Command.h"

#include "docset/PackageFile.h"
#include "find/PackageFind.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

const char kUsage[] = "find PACKAGE TEXT [--exact] [--json]\n"
                      "                          list where TEXT stands in the package: page text, notes and form\n"
                      "                          data; case and accents count only with --exact. Exit 0 when\n"
                      "                          found, 1 when not, 2 on an error, as grep";

// Errors end with 2: 1 is "nothing found".
int Error(const QString& message) {
    Fail(message);
    return 2;
}

// Names used by both outputs. Any source other than a note or form data is reported as "page".
const char* SourceName(TFindSource source) {
    switch (source) {
    case TFindSource::Note:
        return "note";
    case TFindSource::FormData:
        return "form";
    default:
        return "page";
    }
}

void PrintText(const std::vector<TFindHit>& hits) {
    for (const TFindHit& h : hits) {
        // For example, a note hit on page 3 of form "W2" for borrower 1, Ann, prints "W2 (borrower
        // 1 Ann) page 3 note: ...". Page text adds no source word, and a deleted form's hit ends
        // with " deleted".
        const QString where = QStringLiteral("%1 (borrower %2 %3) page %4%5%6")
                                  .arg(h.formName)
                                  .arg(h.borrowerNumber)
                                  .arg(h.borrowerName)
                                  .arg(h.page)
                                  .arg(h.source == TFindSource::PageText ? QString()
                                                                         : QStringLiteral(" ") + SourceName(h.source),
                                       h.deleted ? QStringLiteral(" deleted") : QString());
        // The matched line is always printed as UTF-8. The location part goes through qPrintable.
        std::printf("%s: %s\n", qPrintable(where), h.line.toUtf8().constData());
    }
}

void PrintJson(const std::vector<TFindHit>& hits) {
    QJsonArray list;
    for (const TFindHit& h : hits) {
        QJsonObject hit{{"form", h.formName},
                        {"borrower", h.borrowerNumber},
                        {"borrowerName", h.borrowerName},
                        {"page", h.page},
                        {"source", SourceName(h.source)},
                        {"deleted", h.deleted},
                        {"line", h.line},
                        {"from", h.lineFrom},
                        {"length", h.lineLength}};
        // A hit with an empty rectangle gets no "rect" key at all, so readers must treat the key
        // as optional.
        if (!h.rect.isEmpty())
            hit.insert("rect", QJsonObject{{"x", h.rect.x()},
                                           {"y", h.rect.y()},
                                           {"width", h.rect.width()},
                                           {"height", h.rect.height()}});
        list.append(hit);
    }
    std::fputs(QJsonDocument(list).toJson(QJsonDocument::Indented).constData(), stdout);
}

int Find(QStringList args) {
    const bool exact = TakeFlag(args, QStringLiteral("--exact"));
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    // Exactly a package and a text must remain once the flags are taken. A first argument starting
    // with "--" is taken as an unknown option, not as a file.
    if (args.size() != 2 || args.first().startsWith(QLatin1String("--")))
        return Error(QStringLiteral("usage: foliotool %1").arg(QString::fromLatin1(kUsage)));
    const QString file = args[0];
    // The query is folded the same way the search will fold it. A text that folds to nothing is
    // refused before the file is read.
    if (FoldedQuery({args[1], exact}).isEmpty())
        return Error(QStringLiteral("nothing to find: the text is blank"));
    QFile in(file);
    // Existence is checked apart from opening, so a missing file and an unreadable one get
    // different messages.
    if (!in.exists())
        return Error(QStringLiteral("no such file: %1").arg(file));
    if (!in.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
    TQXRMemoryStream stream(in.readAll());
    TLoadedPackage package = ReadPackage(stream);
    if (!package.set)
        return Error(QStringLiteral("%1 is not a Quirebook or Sheaflet package: %2").arg(file, package.error));

    TPackageFind find(*package.set);
    const std::vector<TFindHit> hits = find.Search({args[1], exact});
    json ? PrintJson(hits) : PrintText(hits);
    // A failed write to standard output, such as a closed pipe, counts as an error with exit 2,
    // not as a search result.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Error(QStringLiteral("the hits could not be written to standard output"));
    return hits.empty() ? 1 : 0;
}

} // namespace

FOLIOTOOL_COMMAND(find, "find", kUsage, [](const QStringList& args) { return Find(args); })
