/*
 * Reads a package stored as a header, a directory and a data area, the first two each ending in a
 * colon, and writes the set back in the same layout. parseSheaflet splits off the header, which
 * parseHeader reads, and the directory, then makes one TSheafletMember per usable entry as a view
 * into the data area. It reads the display member, and BuildForm turns each of its lines into a
 * form, finding each page's data, annotation and template members by name. TSheafletMember caches
 * what it learns of its bytes (a whole copy, the separator positions, the barcode check) until
 * CleanTemplate changes them. BuildPieces writes the header, the directory it builds while adding
 * members, and then the members; BuildFile joins the pieces and SaveToFile writes them.
 */
#include "docset/Sheaflet.h"

#include <QHash>
#include <algorithm>

#include "docset/PackageEnvironment.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"

namespace {

const QChar kTemplateEnd = QChar(0x00FC);
const QByteArray kPageSeparator = QByteArrayLiteral("\xfe.P");
constexpr std::string_view kPageSeparatorView = "\xfe.P";
constexpr qint64 kKeptAfterCut = 100000000; // what RemoveBeginning keeps

// Parses trimmed text as an int, falling back on empty or non-numeric text.
int IntOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Parses directory offsets and lengths from the raw bytes, falling back the same way.
qint64 Int64Or(const QByteArray& text, qint64 fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

// The format has no field for a form's kind. A DIVIR Oda is known by its "<?xml"; an HTML form by
// its first tag, an HTML doctype or <html> (after a byte-order mark and white space), which no PCL
// page starts with.
bool StartsAsHtml(const QByteArray& bytes) {
    // A byte-order mark is skipped, then blanks. The match ignores case, so "<!DOCTYPE HTML"
    // counts; "<html" must be followed by the end, '>' or a blank, so "<htmlx" does not.
    qsizetype i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    const auto startsWith = [&](const char* tag) {
        const qsizetype n = qsizetype(qstrlen(tag));
        return i + n <= bytes.size() && qstrnicmp(bytes.constData() + i, tag, n) == 0;
    };
    if (startsWith("<!doctype html"))
        return true;
    if (!startsWith("<html"))
        return false;
    const qsizetype after = i + 5;
    return after == bytes.size() || bytes[after] == '>' || bytes[after] == ' ' || bytes[after] == '\t' ||
           bytes[after] == '\r' || bytes[after] == '\n';
}

// A field past the end of the line reads as empty.
QString Field(const QStringList& fields, int i) { return i < fields.size() ? fields[i] : QString(); }

// The text is split into lines, and only one empty last line, left by a final line break, is
// dropped.
QStringList TextLines(std::string_view bytes) {
    QStringList lines = SplitTextLines(FromAnsi(QByteArray(bytes.data(), qsizetype(bytes.size()))));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The bytes from `start` on, at most as many as the stream's RemoveBeginning keeps.
std::string_view KeepFrom(std::string_view bytes, size_t start) {
    // Needs start ≤ bytes.size(). Both callers pass the index of a colon found in the view plus
    // one.
    return bytes.substr(start, size_t(std::min<qint64>(qint64(bytes.size() - start), kKeptAfterCut)));
}

// For example, "123" padded to 7 gives "0000123"; longer text is not cut.
QString Pad(const QString& text, int width) { return text.rightJustified(width, QChar('0')); }

const char* YN(bool b) { return b ? "Y" : "N"; }

} // namespace

QString TSheaflet::PaddedId() const { return Pad(fworksheetNumber, 7); }

// Entries are key,value pairs separated by ';'. Keys are upper-cased for ASCII letters only, and
// unknown keys are ignored. LENDER sets both the lender number and the lender name.
void TSheaflet::parseHeader(const QByteArray& header) {
    bool sawCanAnnotate = false;
    for (const QByteArray& entry : header.split(';')) {
        const QList<QByteArray> parts = entry.split(',');
        QByteArray key = parts.value(0);
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        const QString value = FromAnsi(parts.value(1));
        if (key == "VERSION")
            fversion = value;
        else if (key == "CREATED.BY")
            fcreatedBy = value;
        else if (key == "FROM")
            ffromName = value;
        else if (key == "PACKAGE.ID" || key == "WS")
            fworksheetNumber = value;
        else if (key == "LENDER")
            flenderNumber = flenderName = value;
        else if (key == "CANANNOTATE") {
            sawCanAnnotate = true;
            fAuthenticated = value != QLatin1String("N");
        }
    }
    // With no CANANNOTATE entry the set counts as authenticated; with one, any value but "N" does
    // too.
    if (!sawCanAnnotate)
        fAuthenticated = true;
}

QByteArray TSheafletMember::Whole() {
    // The copy is made once and handed out until CleanTemplate clears it.
    if (fWhole.isNull())
        fWhole = QByteArray(fBytes.View().data(), qsizetype(fBytes.View().size()));
    return fWhole;
}

const std::vector<qsizetype>& TSheafletMember::Separators() {
    if (!fSeparatorsKnown) {
        const std::string_view bytes = fBytes.View();
        // The scan resumes past each whole separator, so separators never overlap. The positions
        // are found once per member until cleaning changes the bytes.
        for (size_t at = bytes.find(kPageSeparatorView); at != std::string_view::npos;
             at = bytes.find(kPageSeparatorView, at + kPageSeparatorView.size()))
            fSeparators.push_back(qsizetype(at));
        fSeparatorsKnown = true;
    }
    return fSeparators;
}

// Pieces are numbered from 1 and lie between separators. With separators at 10 and 30 in 50 bytes,
// piece 1 is bytes 0..9, piece 2 runs from just past the first separator to 30, and piece 3 runs
// to 50. 0, or any n above the separator count plus one, gives empty.
std::string_view TSheafletMember::Piece(int n) {
    const std::vector<qsizetype>& separators = Separators();
    if (n < 1 || size_t(n - 1) > separators.size())
        return std::string_view();
    const size_t start = n == 1 ? 0 : size_t(separators[size_t(n - 2)]) + kPageSeparatorView.size();
    const size_t end = size_t(n - 1) < separators.size() ? size_t(separators[size_t(n - 1)]) : fBytes.View().size();
    return fBytes.View().substr(start, end - start);
}

bool TSheafletMember::HasBarcodeCommand() {
    // -1 means not yet checked; 0 or 1 is the cached answer. The search ignores case.
    if (fBarcodeCommand < 0)
        fBarcodeCommand = FindCaseFolded(fBytes.View(), "\x1b*c") != std::string_view::npos;
    return fBarcodeCommand == 1;
}

void TSheafletMember::CleanTemplate() {
    // The caches are reset only when cleaning changed the bytes.
    const bool changed = CleanPrinterCommands(fBytes);
    if (!changed)
        return;
    fWhole = QByteArray();
    fSeparators.clear();
    fSeparatorsKnown = false;
    fBarcodeCommand = -1;
}

TSheafletMember* TSheaflet::GetFile(const QString& fName) {
    if (!ffileMap)
        return nullptr;
    // Names are looked up case-folded. There is no member before a read or after FreeReadObjects.
    const auto it = fFileIndex.constFind(fName.toCaseFolded());
    return it == fFileIndex.cend() ? nullptr : ffileMap->Objects(*it);
}

// The lookup sets fKnownBorrowers and fKnownMissing are cleared, while the lists they track keep
// their entries.
void TSheaflet::FreeReadObjects() {
    ffileMap.reset();
    fFileIndex.clear();
    bb = QByteArray();
    ffileList.clear();
    fdspFile.clear();
    fKnownBorrowers.clear();
    fKnownMissing.clear();
}

bool TSheaflet::parseSheaflet(const TQXRMemoryStream& sheafletFileBytes) {
    ffileMap = std::make_unique<TStringObjectList<TSheafletMember>>();
    fdspFile.clear();
    // bb holds the bytes every member views, so it must outlive them; FreeReadObjects releases
    // both.
    bb = sheafletFileBytes.Bytes();
    fReadTime = Now();
    ffileList.clear();
    fReadError.clear();
    fBudget = TExpansionBudget(fLimits);
    bool found = false;

    std::string_view rest = ViewOf(bb);
    // With no colon, the header is empty and the whole file becomes the rest.
    const size_t headerEnd = rest.find(':');
    const QByteArray header = headerEnd == std::string_view::npos ? QByteArray()
                                                                  : QByteArray(rest.data(), qsizetype(headerEnd));
    if (headerEnd != std::string_view::npos)
        rest = KeepFrom(rest, headerEnd + 1);
    parseHeader(header);

    const size_t listEnd = rest.find(':');
    // The directory keeps its closing colon, which is removed entry by entry below.
    ffileList = listEnd == std::string_view::npos ? QByteArray() : QByteArray(rest.data(), qsizetype(listEnd + 1));
    if (listEnd != std::string_view::npos)
        rest = KeepFrom(rest, listEnd + 1);
    const std::string_view data = rest;
    fnumFiles = int(ffileList.count(';'));

    // Members are views of the data area. A sound file's members do not overlap; a damaged
    // directory may point many entries at the same bytes, so members stop at twice the area.
    qint64 copyBudget = 2 * qint64(data.size()) + 64 * 1024;
    fFileIndex.clear();
    for (QByteArray entry : ffileList.split(';')) {
        // Removes the colon that closes the last entry.
        entry.replace(":", "");
        const QList<QByteArray> fields = entry.split(',');
        const QString name = FromAnsi(fields.value(1));
        const qint64 offset = Int64Or(fields.value(2), 0);
        const qint64 length = Int64Or(fields.value(3), 0);
        // Offsets are 1-based, so offset 1 is the first data byte.
        const qint64 start = offset - 1;
        // Entries with no length or a start outside the area are skipped. The rest are trimmed to
        // what remains: in 100 bytes, offset 91 and length 50 gives 10 bytes from byte 90.
        if (length <= 0 || start < 0 || start > qint64(data.size()))
            continue;
        const qint64 size = std::min<qint64>(length, qint64(data.size()) - start);
        if (size > copyBudget)
            continue;
        copyBudget -= size;
        const int index = ffileMap->Add(name,
                                        std::make_unique<TSheafletMember>(data.substr(size_t(start), size_t(size))));
        const QString key = name.toCaseFolded();
        // The first entry of a name wins the index. Later ones stay in the map but GetFile never
        // reaches them.
        if (!fFileIndex.contains(key))
            fFileIndex.insert(key, index);
    }

    try {
        // The whole ".err" member becomes a single error whose message is its text.
        if (TSheafletMember* err = GetFile(QStringLiteral(".err"))) {
            auto error = std::make_unique<TDocSetError>();
            error->fMessage = FromAnsi(QByteArray(err->Bytes().data(), qsizetype(err->Bytes().size())));
            const QString key = error->fMessage;
            ferrorList.Add(key, std::move(error));
        }

        // The worksheet's own name is tried first, then the padded W-name; finding the second
        // marks the names as left-padded.
        TSheafletMember* dsp = GetFile(fworksheetNumber + ".DSP");
        if (!dsp) {
            dsp = GetFile("W" + PaddedId() + ".DSP");
            if (dsp)
                fleftPadWorksheet = true;
        }
        if (dsp) {
            fdspFile = TextLines(dsp->Bytes());
            // When the first line holds PLANCODE, the plan code is its second ';' field.
            if (!fdspFile.isEmpty() && fdspFile.first().contains(QLatin1String("PLANCODE")))
                fPlanCode = fdspFile.first().section(';', 1, 1);
            // A damaged display file cannot make more pages than the members plus 256 plus every
            // separator in the data. The search steps by one byte, so overlapping matches count
            // too.
            fPageBudget = ffileMap->Count() + 256;
            for (size_t at = data.find(kPageSeparatorView); at != std::string_view::npos;
                 at = data.find(kPageSeparatorView, at + 1))
                ++fPageBudget;
            // The sets are seeded from the lists, so names already listed by an earlier read are
            // not added again.
            fKnownBorrowers = QSet<QString>(fBorrowerList.cbegin(), fBorrowerList.cend());
            fKnownMissing.clear();
            for (const auto& item : fMissingList)
                fKnownMissing.insert(item.text);
            for (const QString& line : std::as_const(fdspFile)) {
                // A line with PLANCODE in its first 20 characters, any case, is not a form.
                if (line.left(20).toUpper().contains(QLatin1String("PLANCODE")))
                    continue;
                BuildForm(line.split(kFieldSeparator));
            }
            if (TSheafletMember* order = GetFile(QStringLiteral("PLANCODE.ORD"))) {
                fPlanCodeOrder = TextLines(order->Bytes());
                fUsingEmbeddedPlancodeFile = true;
            }
            found = true;
        }
    } catch (const EPackageTooLarge& e) {
        fReadError = e.Message();
        fForms.Clear();
        found = false;
    } catch (...) {
        FreeReadObjects();
        throw;
    }
    FreeReadObjects();
    return found;
}

void TSheaflet::BuildForm(const QStringList& fields) {
    // Fields 4 and 9 are not read.
    const int ordinal = IntOr(Field(fields, 0), 1);
    const QString name = Field(fields, 1);
    const QString description = Field(fields, 2);
    const int borrower = IntOr(Field(fields, 3), 1);
    const int pageCount = IntOr(Field(fields, 5), 0);
    const QString pageSize = Field(fields, 6);
    const QString borrowerName = Field(fields, 7);
    // Duplexable unless exactly "N"; changed and deleted only when exactly "Y".
    const bool duplexable = Field(fields, 8) != QLatin1String("N");
    const bool changed = Field(fields, 10) == QLatin1String("Y");
    const bool deleted = Field(fields, 11) == QLatin1String("Y");
    // Split once: a form may have many thousands of pages, each naming its template here.
    const QString templateText = Field(fields, 12);
    const QStringList templateNames = templateText.split(kTemplateEnd);
    // Every line adds its borrower name once, even a line that makes no form.
    if (!fKnownBorrowers.contains(borrowerName)) {
        fKnownBorrowers.insert(borrowerName);
        fBorrowerList << borrowerName;
    }
    // A line with no pages makes no form.
    if (pageCount <= 0)
        return;

    auto form = std::make_unique<TDocSetForm>(name, description, borrower, borrowerName, pageSize, duplexable, changed,
                                              deleted, QString());
    // The ordinal padded to two digits, so 3 gives "03".
    const QString nn = Pad(QString::number(ordinal), 2);
    const QString b = QString::number(borrower);
    const QString missing = "Missing fill for " + name + " " + description;
    auto noteMissing = [&] {
        if (!fKnownMissing.contains(missing)) {
            fKnownMissing.insert(missing);
            fMissingList.Add(missing);
        }
    };

    for (int p = 1; p <= pageCount; ++p) {
        // Once the page budget is spent, this form stops short and is listed as missing once.
        if (fPageBudget <= 0) {
            // The file holds no data for more pages than this; the rest count as missing.
            noteMissing();
            break;
        }
        --fPageBudget;
        auto page = std::make_unique<TDocSetPage>(p, QString(), false, QString(), fReadTime, QByteArray());
        const QString pn = QString::number(p);

        // For worksheet 123, ordinal 3, borrower 1 and page 2, the names tried in order are
        // "F123.031", "F123.031.2", "F0000123.031" and "F0000123.031.2". The padding flag is set
        // before the third try, whether or not it finds anything.
        TSheafletMember* pcl = GetFile("F" + fworksheetNumber + "." + nn + b);
        if (!pcl)
            pcl = GetFile("F" + fworksheetNumber + "." + nn + b + "." + pn);
        if (!pcl) {
            fleftPadWorksheet = true;
            pcl = GetFile("F" + PaddedId() + "." + nn + b);
        }
        if (!pcl)
            pcl = GetFile("F" + PaddedId() + "." + nn + b + "." + pn);
        if (pcl) {
            page->fpageNumber = p;
            if (!fEmbeddedBarcodes && pcl->HasBarcodeCommand())
                fEmbeddedBarcodes = true;
            // A member shared by the form's pages gives page p its p-th piece; otherwise the page
            // holds the whole member.
            if (pcl->HasPageSeparator()) {
                const std::string_view piece = pcl->Piece(p);
                page->fpclData->SetBytes(QByteArray(piece.data(), qsizetype(piece.size())));
            } else {
                page->fpclData->SetBytes(pcl->Whole());
            }
            // The first page decides the form's format: "<?xml" anywhere makes it SmartDoc, then
            // an HTML start makes it HTML, and anything else is PCL.
            if (p == 1)
                form->fDataFormat = FindBytes(page->fpclData->Bytes(), QByteArrayLiteral("<?xml")) >= 0 ? fmtSmartDoc
                                    : StartsAsHtml(page->fpclData->Bytes())                             ? fmtHTML
                                                                                                        : fmtDEFAULT;
        } else {
            noteMissing();
        }

        // Each borrower's form keeps its notes under its own borrower number. Files written before
        // that put every borrower's notes under borrower 1's name, where only borrower 1 reads them.
        const QString annotationsSuffix = "." + nn + b;
        // Uses the padding in force at the time of the call, so the retry below picks up the
        // flipped flag.
        const auto annotationsName = [&] {
            return "A" + (fleftPadWorksheet ? PaddedId() : fworksheetNumber) + annotationsSuffix;
        };
        TSheafletMember* annotations = GetFile(annotationsName());
        // When the name is not found, the padding flips and stays flipped, even if the second name
        // is not found either.
        if (!annotations) {
            fleftPadWorksheet = !fleftPadWorksheet;
            annotations = GetFile(annotationsName());
        }
        if (annotations) {
            const std::string_view bytes = annotations->Piece(p);
            const QString piece = FromAnsi(QByteArray(bytes.data(), qsizetype(bytes.size())));
            // Lines end at a carriage return, and whatever follows the last one is ignored.
            const QStringList lines = piece.split('\r');
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QString line = lines[i].trimmed();
                const qsizetype first = line.indexOf(kFieldSeparator);
                const qsizetype second = first < 0 ? -1 : line.indexOf(kFieldSeparator, first + 1);
                auto annotation = std::make_unique<TDocSetAnnotation>();
                // Each line is x, y and text between field separators, so "10<sep>20<sep>note"
                // gives 10, 20 and "note". Missing separators give 0 and empty text.
                annotation->DocSetAnnotation(second < 0 ? QString() : line.mid(second + 1),
                                             IntOr(line.left(first < 0 ? line.size() : first), 0),
                                             IntOr(first < 0 ? QString() : line.mid(first + 1, second - first - 1), 0),
                                             QString(), QString(), QString());
                page->AddDocSetAnnotation(std::move(annotation));
            }
        }

        QString templateName;
        if (!templateText.isEmpty()) {
            // A form with fewer template names than pages leaves the later pages with no name.
            templateName = templateNames.value(p - 1);
        } else {
            // Without names, the template is derived from the form's name. "FORM.TPL-2" gives
            // "FORM.TPL" for a one-page form, and "FORM2.TPL" for page 2 of a longer one.
            QString extension = name.section('.', 1, 1);
            if (extension.contains('-'))
                extension = extension.left(extension.indexOf('-'));
            const QString base = name.section('.', 0, 0);
            templateName = pageCount < 2 ? base + "." + extension : base + pn + "." + extension;
        }
        if (TSheafletMember* templ = GetFile(templateName)) {
            // Cleaned in place, so every page sharing this template sees the cleaned bytes.
            templ->CleanTemplate();
            page->fstamp->fname = templateName;
            page->fpclTemplate->SetBytes(templ->Whole());
        }
        // Rewound so that readers of the page's data start at its first byte.
        page->fpclData->SetPosition(0);
        // Pages that share a member each hold all of it, and a save writes it for each.
        fBudget.Take(page->fpclData->Size() + page->fpclTemplate->Size(), name);
        form->addPage(std::move(page));
    }
    const QString key = form->fName;
    fForms.Add(key, std::move(form));
}

QByteArray TSheaflet::BuildFile(TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations) {
    QByteArray file;
    for (const TFilePiece& piece : BuildPieces(SaveType, includeDeletedForms, aDisableAnnotations))
        file += piece.Bytes();
    return file;
}

std::vector<TFilePiece> TSheaflet::BuildPieces(TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations) {
    ffileMap = std::make_unique<TStringObjectList<TSheafletMember>>();
    fdspFile.clear();
    QByteArray directory;
    // The header and the directory, known last, then the members: the pages' own bytes, shared,
    // and packed pages unpacked one at a time as they are written.
    std::vector<TFilePiece> pieces(2);
    qint64 dataSize = 0;
    QStringList displayLines;

    QByteArray header = "VERSION," + ToAnsi(fversion) + ";CREATED.BY," + ToAnsi(fcreatedBy) + ";FROM," +
                        ToAnsi(ffromName) + ";PACKAGE.ID," + ToAnsi(fworksheetNumber) + ";LENDER," +
                        ToAnsi(flenderName) + ";PARSE ,N;";
    // CANANNOTATE is Y only when the set is authenticated and annotations are not disabled.
    header += fAuthenticated ? QByteArray("CANANNOTATE,") + (aDisableAnnotations ? "N" : "Y")
                             : QByteArray("CANANNOTATE,N");
    header += ":";

    auto addPiece = [&](const char* type, const QString& name, qint64 size, TFilePiece piece) {
        // An entry is type,name,offset,size with a 1-based running offset. The first member sits
        // at 1, and after 500 bytes the next sits at 501.
        directory += QByteArray(type) + "," + ToAnsi(name) + "," + QByteArray::number(dataSize + 1) + "," +
                     QByteArray::number(size) + ";";
        // A member with no bytes gets an entry but no piece.
        if (size > 0)
            pieces.push_back(std::move(piece));
        dataSize += size;
    };
    auto addMember = [&](const char* type, const QString& name, const QByteArray& bytes) {
        addPiece(type, name, bytes.size(), TFilePiece{bytes});
    };
    auto addPageMember = [&](const QString& name, const TDocSetPage& page, bool isTemplate) {
        const qint64 size = isTemplate ? page.TemplateSize() : page.DataSize();
        // A packed page is written through a reference to the page and unpacked only as it is
        // written.
        if (!page.IsPacked())
            addMember("PCL", name, isTemplate ? page.fpclTemplate->Bytes() : page.fpclData->Bytes());
        else
            addPiece("PCL", name, size, TFilePiece{QByteArray(), &page, isTemplate});
    };

    int ordinal = 0;
    const TDocSetForm* previous = nullptr;
    for (const auto& item : fForms) {
        const TDocSetForm& form = *item.object;
        if (form.fDeleted && !includeDeletedForms)
            continue;
        // Attachments and unknown formats are never written.
        if (form.fDataFormat == fmtUnknown || form.fDataFormat == fmtAttachment)
            continue;
        if ((SaveType == stSelected && !form.fSelected) || (SaveType == stChanged && !form.fChanged))
            continue;
        // Consecutive forms of the same name, one per borrower, share an ordinal, so forms A, A, B
        // get 1, 1, 2.
        if (!previous || previous->fName != form.fName)
            ++ordinal;
        previous = &form;

        QString templateNames;
        for (const auto& page : form.fPageList)
            templateNames += page->fstamp->fname + kTemplateEnd;
        // The fields come in the order BuildForm reads them. Field 4 is always "1", and each
        // template name is followed by the end mark.
        displayLines << QStringList{QString::number(ordinal),
                                    form.fName,
                                    form.fDescription,
                                    QString::number(form.fBorrowerNumber),
                                    QStringLiteral("1"),
                                    QString::number(form.NumberofPages()),
                                    form.fPageSize,
                                    form.fBorrowerName,
                                    YN(form.fDuplexable),
                                    YN(form.fBarcodes),
                                    YN(form.fChanged),
                                    YN(form.fDeleted),
                                    templateNames}
                            .join(kFieldSeparator);

        const QString nn = Pad(QString::number(ordinal), 2);
        // Names are always written padded.
        fleftPadWorksheet = true;
        const QString stem = "F" + PaddedId() + "." + nn + QString::number(form.fBorrowerNumber) + ".";
        // Each page is its own member, named by its page number, such as "F0000123.031.1".
        for (int p = 0; p < form.NumberofPages(); ++p)
            addPageMember(stem + QString::number(p + 1), *form.Page(p), false);

        if (form.HasAnnotations()) {
            QByteArray annotations;
            // Each page's notes are one line apiece, and pages are separated so that Piece(p)
            // finds page p's notes.
            for (int p = 0; p < form.NumberofPages(); ++p) {
                if (p > 0)
                    annotations += kPageSeparator;
                for (const auto& annotation : form.Page(p)->fAnnotationList)
                    annotations += ToAnsi(annotation->GetAsUV()) + "\r\n";
            }
            addMember("PCL", "A" + PaddedId() + "." + nn + QString::number(form.fBorrowerNumber), annotations);
        }
        // Every page with a template writes it, so pages sharing a template name each add a copy.
        for (const auto& page : form.fPageList)
            if (page->TemplateSize() > 0)
                addPageMember(page->fstamp->fname, *page, true);
    }

    // The PLANCODE line always comes first, as the reader expects.
    displayLines.prepend("PLANCODE;" + fPlanCode);
    QByteArray display;
    for (const QString& line : std::as_const(displayLines))
        display += ToAnsi(line) + "\r\n";
    addMember("DISPLAY", fworksheetNumber + ".DSP", display);
    // The last entry's ';' becomes the directory's closing colon; the display member is always
    // there to end it.
    directory.chop(1);
    directory += ":";

    pieces[0].bytes = header;
    pieces[1].bytes = directory;
    ffileMap.reset();
    fdspFile.clear();
    return pieces;
}

TSaveResult TSheaflet::SaveToFile(const QString& afName, TSaveType SaveType, bool includeDeletedForms,
                                  bool aDisableAnnotations) {
    std::vector<TFilePiece> file;
    try {
        // A build that raises writes nothing and returns its message.
        file = BuildPieces(SaveType, includeDeletedForms, aDisableAnnotations);
    } catch (const std::exception& e) {
        // Nothing is written: a partial file must not replace a good one.
        ffileMap.reset();
        TSaveResult nothing;
        nothing.messages << ExceptionText(e);
        return nothing;
    }
    return WriteBuiltFile(afName, file);
}
