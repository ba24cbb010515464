/*
 * The info command prints a Quirebook or Sheaflet package as one JSON object. The object holds the
 * set's fields, borrowers, missing items and errors, and each form with its pages, their content
 * sizes, their SHA-256 hashes and their annotations. A file that reads as neither package kind,
 * and gives no read error, is treated as a PCL stream and reported only by its page count. TJson
 * writes text in the order of the calls, so SetAsJson opens and closes every object and array
 * itself. THashes lets pages that share the same content buffer be hashed once. With --history,
 * changed forms are marked against that folder before the output is written.
 */
#include "tools/foliotool/Command.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <utility>

#include "docset/PackageFile.h"
#include "platform/Ansi.h"

// In its own file: the PCL engine's and the document set's orientation types cannot yet meet in
// one translation unit.
int CountPclPages(const TQXRMemoryStream& bytes);

namespace {

// A small JSON writer that keeps keys in the order written.
class TJson {
public:
    // The output so far. It is complete only after the outermost Close.
    QByteArray text;

    // Writes a comma first when needed, then clears fNeedComma so that the value after the key
    // gets no comma.
    void Key(const char* key) {
        Separate();
        text += Quote(QString::fromLatin1(key)) + ": ";
        fNeedComma = false;
    }
    void Value(const QString& s) { Put(Quote(s)); }
    void Value(const char* s) { Put(Quote(QString::fromUtf8(s))); }
    void Value(qint64 n) { Put(QByteArray::number(n)); }
    void Value(int n) { Put(QByteArray::number(n)); }
    void Value(bool b) { Put(b ? "true" : "false"); }
    // An opening bracket is placed like a value, with a comma before it when needed. Its first
    // member then gets no comma.
    void Open(char bracket) {
        Separate();
        text += bracket;
        fNeedComma = false;
    }
    // A closing bracket never takes a comma before it, and it makes the next item need one. For
    // example, Open('['), Value(1), Value(2), Close(']') gives "[1, 2]".
    void Close(char bracket) {
        text += bracket;
        fNeedComma = true;
    }
    // T must convert to one of the Value overloads. A string literal decays to const char* and
    // takes that overload.
    template <class T> void Field(const char* key, const T& value) {
        Key(key);
        Value(value);
    }
    void Strings(const char* key, const QStringList& list) {
        Key(key);
        Open('[');
        for (const QString& s : list)
            Value(s);
        Close(']');
    }

private:
    void Separate() {
        if (fNeedComma)
            text += ", ";
    }
    // Every scalar sets fNeedComma, so the next key or value in the same container is separated
    // from it.
    void Put(const QByteArray& token) {
        Separate();
        text += token;
        fNeedComma = true;
    }
    static QByteArray Quote(const QString& s) {
        QByteArray out = "\"";
        for (const QChar c : s) {
            const ushort u = c.unicode();
            if (u == '"' || u == '\\')
                out += '\\' + QByteArray(1, char(u));
            else if (u < 0x20)
                out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
            else
                out += QString(c).toUtf8();
        }
        return out + "\"";
    }
    bool fNeedComma = false;
};

// Pages that share one member (a template named by every page) share its bytes: each is hashed
// once, not once for every page.
class THashes {
public:
    // The key is the buffer's address and size, not its content. Byte arrays sharing one buffer
    // hit one entry, while equal bytes in separate buffers are hashed anew.
    QString Sha256(const QByteArray& bytes) {
        QString& hash = fKnown[{bytes.constData(), bytes.size()}];
        // An empty string marks an entry just created by operator[]. A real hash, 64 hex digits,
        // is never empty.
        if (hash.isEmpty())
            hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        return hash;
    }

private:
    std::map<std::pair<const char*, qsizetype>, QString> fKnown;
};

// Each blob is written as {"bytes": N, "sha256": "..."}, where N is the byte count.
void Blob(TJson& json, THashes& hashes, const char* key, const QByteArray& bytes) {
    json.Key(key);
    json.Open('{');
    json.Field("bytes", qint64(bytes.size()));
    json.Field("sha256", hashes.Sha256(bytes));
    json.Close('}');
}

QByteArray SetAsJson(const TDocSet& set, TPackageKind kind) {
    TJson json;
    THashes hashes;
    json.Open('{');
    // Any kind other than Quirebook is written as "sheaflet"; only a set that was read reaches
    // this function.
    json.Field("kind", kind == TPackageKind::Quirebook ? "quirebook" : "sheaflet");
    json.Field("worksheetNumber", set.fworksheetNumber);
    json.Field("planCode", set.fPlanCode);
    json.Field("packageType", set.fPackageType);
    json.Field("version", set.fversion);
    json.Field("createdBy", set.fcreatedBy);
    json.Field("fromName", set.ffromName);
    json.Field("lenderName", set.flenderName);
    json.Field("lenderNumber", set.flenderNumber);
    json.Field("name", set.fName);
    json.Field("authenticated", set.fAuthenticated);
    json.Field("embeddedBarcodes", set.fEmbeddedBarcodes);
    json.Field("hasFatalErrors", set.fHasFatalErrors);
    json.Strings("borrowers", set.fBorrowerList);
    QStringList missing;
    for (const auto& item : set.MissingList())
        missing << item.text;
    json.Strings("missing", missing);
    json.Strings("planCodeOrder", set.fPlanCodeOrder);

    json.Key("errors");
    json.Open('[');
    for (const auto& item : set.ErrorList()) {
        json.Open('{');
        if (const TDocSetError* error = item.object.get()) {
            json.Field("xpath", error->fxpath);
            json.Field("level", ErrorLevelNames[error->fErrorLevel]);
            json.Field("message", error->fMessage);
            json.Field("data", error->fData);
            json.Field("source", error->fSource);
        } else {
            json.Field("xpath", "");
            json.Field("level", ErrorLevelNames[ERROR_TYPE_UNKNOWN]);
            json.Field("message", item.text);
            json.Field("data", "");
            json.Field("source", "");
        }
        json.Close('}');
    }
    json.Close(']');

    json.Key("forms");
    json.Open('[');
    for (const auto& item : set.fForms) {
        const TDocSetForm& form = *item.object;
        json.Open('{');
        json.Field("name", form.fName);
        json.Field("description", form.fDescription);
        json.Field("borrowerNumber", form.fBorrowerNumber);
        json.Field("borrowerName", form.fBorrowerName);
        json.Field("format", FormatNames[form.fDataFormat]);
        json.Field("pageSize", form.fPageSize);
        json.Field("duplexable", form.fDuplexable);
        json.Field("deleted", form.fDeleted);
        json.Field("changed", form.fChanged);
        json.Field("processed", form.fProcessed);
        json.Field("canAnnotate", form.fCanAnnotate);
        json.Field("docType", form.fDocType);
        json.Field("documentType", form.fDocumentType);
        json.Key("pages");
        json.Open('[');
        for (const auto& page : form.fPageList) {
            json.Open('{');
            json.Field("pageNumber", page->fpageNumber);
            json.Field("forceToFront", page->fforceToFront);
            json.Field("barcode", page->fbarcode);
            json.Field("templateName", page->fstamp->fname);
            {
                // A page kept packed is unpacked for this look only.
                const TPageContent content = page->Content();
                Blob(json, hashes, "data", content.data);
                Blob(json, hashes, "template", content.templ);
            }
            json.Key("annotations");
            json.Open('[');
            for (const auto& annotation : page->fAnnotationList) {
                json.Open('{');
                json.Field("x", annotation->fXPosition);
                json.Field("y", annotation->fYPosition);
                json.Field("content", annotation->fContent);
                json.Field("userId", annotation->fUserId);
                json.Field("date", annotation->fModifiedDate);
                json.Field("time", annotation->fModifiedTime);
                json.Close('}');
            }
            json.Close(']');
            json.Close('}');
        }
        json.Close(']');
        json.Close('}');
    }
    json.Close(']');
    json.Close('}');
    // A final newline ends the output as a complete line.
    return json.text + "\n";
}

int Info(QStringList args) {
    // Presence is checked before TakeOption removes the option, so "--history" given without a
    // value is a usage error rather than being treated as absent.
    const bool historyGiven = args.contains(QStringLiteral("--history"));
    const QString history = TakeOption(args, QStringLiteral("--history"));
    if (args.size() != 1 || (historyGiven && history.isEmpty()))
        return Fail(QStringLiteral("usage: info PACKAGE [--history DIR]"));
    if (!history.isEmpty() && !QFileInfo(history).isDir())
        return Fail(QStringLiteral("--history: no such folder: %1").arg(history));
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(args[0]);
    TLoadedPackage package = ReadPackage(bytes);
    // A recognized kind that failed to read ends with its error. No set with kind None is not an
    // error here; it is the PCL case below.
    if (!package.set && package.kind != TPackageKind::None)
        return Fail(args[0] + QStringLiteral(": ") + package.error);
    QByteArray json;
    if (!package.set) {
        // Neither package kind: a plain PCL stream, counted as the viewer would split it.
        json = "{\"kind\": \"pcl\", \"pages\": " + QByteArray::number(CountPclPages(bytes)) + "}\n";
    } else {
        // Marks the changed forms and records this version in the folder's history file.
        if (!history.isEmpty())
            package.set->CheckFormsThatHaveChanged(QDir::cleanPath(history) + u'/');
        json = SetAsJson(*package.set, package.kind);
    }
    // The JSON bytes are written as they are, without going through the locale's encoding.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(info, "info",
                  "info FILE [--history DIR]  print a package (.qrb, .shf) as JSON, or count a PCL file's pages",
                  [](const QStringList& args) { return Info(args); })
