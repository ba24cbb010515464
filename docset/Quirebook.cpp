/*
 * Reads a package written as one PCL print stream into the set's forms and pages, and writes the
 * set back in the same shape. LoadFromStream must run first: it finds the form-list macro, keeps
 * the XML inside it in fFormListdata, and keeps the rest of the file as fEntire. ProcessFormList
 * then parses that XML with pugixml and runs ReadHeader, ReadErrors and ReadForms. ReadForms turns
 * each Form element into a TDocSetForm whose pages are cut out of fEntire by byte offset and
 * length; pages of deleted forms and zipped attachments may stay packed until UnpackDeletedPage or
 * UnpackAttachment opens them. BuildFile builds a fresh DOM from the set, frames it in the same
 * macro between the reset bytes, and appends the PCL the forms write. The working objects exist
 * only for the length of one read or one build.
 */
#include "docset/Quirebook.h"

#include <pugixml.hpp>
#include <sstream>

#include "docset/PackageEnvironment.h"
#include "docset/PageBytes.h"
#include "docset/XmlText.h"
#include "platform/Ansi.h"
#include "platform/Errors.h"

namespace {

const QByteArray kReset = QByteArrayLiteral("\x1b"
                                            "E");
// Counts of bytes cut from the front and the back of the form-list macro in LoadFromStream. The
// front is removed by count alone; the back is removed only after the frame end text is matched.
constexpr int kXmlFrameStartLength = 14;
constexpr int kXmlFrameEndLength = 19;

// Parses trimmed text as an int and falls back when it is empty or not a number. For example, " 3
// " gives 3 and "x" gives the fallback.
int IntOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The 64-bit form of IntOr, used for byte offsets and lengths so that positions past the int range
// still parse.
qint64 Int64Or(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

// Drops trailing characters with codes up to 0x20, which covers tabs and line breaks as well as
// spaces; leading ones stay. For example, "ab \r\n" gives "ab".
QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).unicode() <= 0x20)
        --n;
    return s.left(n);
}

// All elements reached by a path of element names from the document, every match at each step.
std::vector<pugi::xml_node> ElementsAt(const pugi::xml_document& dom, const QList<QByteArray>& names) {
    // The walk starts at the document node so the first name matches the root element. Each step
    // replaces the level with every same-named element child of every node in it, so two Form
    // elements holding three Error elements between them give all three. Case is ignored.
    std::vector<pugi::xml_node> level{dom};
    for (const QByteArray& name : names) {
        std::vector<pugi::xml_node> next;
        for (const pugi::xml_node& node : level)
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                if (child.type() == pugi::node_element && qstricmp(child.name(), name.constData()) == 0)
                    next.push_back(child);
        level = std::move(next);
    }
    return level;
}

// Collects element children only, in document order, comparing names without regard to case.
std::vector<pugi::xml_node> ChildrenNoCase(const pugi::xml_node& parent, const char* name) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && qstricmp(child.name(), name) == 0)
            found.push_back(child);
    return found;
}

// The comparison is exact, case included. Any other text, the empty one among them, gives
// fmtDEFAULT, which ReadForms reads as a PCL form page by page.
TDataFormat FormatFromText(const QString& text) {
    if (text == QLatin1String("SMARTDOC"))
        return fmtSmartDoc;
    if (text == QLatin1String("HTML"))
        return fmtHTML;
    if (text == QLatin1String("ATTACHMENT"))
        return fmtAttachment;
    if (text == QLatin1String("UNKNOWN"))
        return fmtUnknown;
    if (text == QLatin1String("CPCL"))
        return fmtColorPCL;
    if (text == QLatin1String("FO"))
        return fmtFO;
    return fmtDEFAULT;
}

// True only when the text after the last dot is "zip" in any case. "a.ZIP" and "a.tar.zip" are
// true; "zip" with no dot is false.
bool EndsInZip(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 && name.mid(dot + 1).compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

// Removes the whole first macro with this id when there is one, and does nothing otherwise.
void CutPCLMacro(TPageBytes& bytes, int id) {
    if (const auto macro = FindPCLMacro(bytes.View(), id))
        bytes.Cut(macro->first, macro->second);
}

// Data, annotations and template of a page written as PCL (the parts after the page range and
// the clean-up): returns the data when the 10003 section was there.
std::optional<QByteArray> SplitPcl(TPageBytes& bytes, QByteArray& templ) {
    // Built once on first use and shared by every call.
    static const QByteArray templateStart = EmptyMacroMark(MacroId::Template);
    static const QByteArray templateEnd = DeleteMacroMark(MacroId::Template);
    static const QByteArray pageHeader = kPackagePageHeader;
    // The order matters. The form list, the annotation sections and the data sections come out
    // first, so that once the leftover markers are stripped, the remaining bytes are the template.
    CutPCLMacro(bytes, MacroId::PackageXml);
    CutMacroSections(bytes, MacroId::Annotation);
    std::optional<QByteArray> data = CutMacroSections(bytes, MacroId::PagePcl);
    CutPCLMacro(bytes, MacroId::NonPclData);
    // Each template mark and page header is removed wherever it occurs, not only at the ends.
    ReplaceAll(bytes, {{ViewOf(templateStart), ""}, {ViewOf(templateEnd), ""}, {ViewOf(pageHeader), ""}});
    // Whatever remains becomes the template, even when no data section was found.
    templ = bytes.Take();
    return data;
}

// A PCL page of the package as the set keeps it: cleaned of printer commands, without the form
// feed that ends it, split into its data (when the 10003 section is there) and its template.
void TakePclPageApart(TPageBytes& bytes, QByteArray& data, QByteArray& templ) {
    // Cleaning runs before the form-feed check, so the trailing form feed that gets cut is the one
    // still last after cleaning. Only one is cut, so a page ending in two form feeds keeps one.
    CleanPrinterCommands(bytes);
    if (bytes.View().ends_with('\x0c'))
        bytes.Cut(bytes.Size() - 1, bytes.Size());
    // When no data section is found, data is left as the caller passed it.
    if (std::optional<QByteArray> found = SplitPcl(bytes, templ))
        data = std::move(*found);
}

// A deleted form's page as the package stores it, deflated; read once already, so it inflates.
void UnpackDeletedPage(std::string_view stored, QByteArray& data, QByteArray& templ) {
    QByteArray inflated;
    // This free function has no set at hand, so the cap is the stream's fixed maximum rather than
    // the set's budget. Any result other than Done raises an EFolioError.
    if (InflateZlib(stored, TQXRMemoryStream::kMaxExpandedSize, inflated) != TExpandResult::Done)
        throw EFolioError(QStringLiteral("A deleted page no longer inflates."));
    TPageBytes bytes(std::move(inflated));
    TakePclPageApart(bytes, data, templ);
}

// An attachment as the package stores it, zipped; read once already, so it unzips.
void UnpackAttachment(std::string_view stored, QByteArray& data, QByteArray& templ) {
    // Only the archive's first file is taken. The template comes back empty because an attachment
    // has none.
    TZipEntry entry;
    if (UnzipFirstFile(stored, TQXRMemoryStream::kMaxExpandedSize, entry) != TExpandResult::Done)
        throw EFolioError(QStringLiteral("An attachment no longer unzips."));
    data = std::move(entry.bytes);
    templ = QByteArray();
}

} // namespace

// The stamp that CreatedByStamp places last in the CreatedBy text on each save.
QString TQuirebook::ProgramStamp() { return QStringLiteral("Folioview " FOLIO_VERSION); }

TQuirebook::TQuirebook(const QString& aSID) : fCurrentUserSID(aSID) {}

// Read lazily, with a null string meaning not yet read. If ShfletHistoryDir itself gives a null
// string, it is asked again on the next call.
const QString& TQuirebook::HistoryDir() {
    if (fHistoryDir.isNull())
        fHistoryDir = ShfletHistoryDir();
    return fHistoryDir;
}

TQuirebook::~TQuirebook() = default;

// Gives BuildFile and LoadFromStream a fresh stream and an empty DOM, and drops any file bytes and
// view left from before.
void TQuirebook::CreateWorkingObjects() {
    fFileBytes = QByteArray();
    fEntire = std::string_view();
    fFormListdata = std::make_unique<TQXRMemoryStream>();
    fDom = std::make_unique<pugi::xml_document>();
}

// The view is cleared before the bytes it points into. fFormListdata and fDom become null, which
// ProcessFormList checks for.
void TQuirebook::FreeWorkingObjects() {
    fEntire = std::string_view();
    fFileBytes = QByteArray();
    fStampDates.clear();
    fFormListdata.reset();
    fDom.reset();
}

// Asks the environment's hook when one is set; with no hook there are never failed requests.
bool TQuirebook::HasFailedRequests() {
    const auto& hook = PackageEnvironment().hasFailedRequests;
    return hook ? hook(*this) : false;
}

void TQuirebook::UploadFailedRequests() {
    if (const auto& hook = PackageEnvironment().uploadFailedRequests)
        hook(*this);
}

// The stream's bytes are replaced and rewound only when a section was found. Otherwise the stream
// is left as it was, position included.
std::optional<QByteArray> TQuirebook::ExtractMacroSection(int id, TQXRMemoryStream& stream) {
    TPageBytes bytes(ViewOf(stream.Bytes()));
    std::optional<QByteArray> result = CutMacroSections(bytes, id);
    if (result) {
        stream.SetBytes(bytes.Take());
        stream.SetPosition(0);
    }
    return result;
}

void TQuirebook::LoadFromStream(TQXRMemoryStream& aStream) {
    CreateWorkingObjects();
    aStream.SetPosition(0);
    const QByteArray& file = aStream.Bytes();
    const auto macro = FindPCLMacro(ViewOf(file), MacroId::PackageXml);
    // Without the form-list macro nothing is kept. The working objects are freed before the raise,
    // so a later ProcessFormList returns at once.
    if (!macro) {
        FreeWorkingObjects();
        throw EFolioError(QStringLiteral("Missing XML FormList data"));
    }
    // The PCL part is the file without the form list and without its first two bytes (the reset
    // that precedes the form list in every file written).
    const auto [from, to] = *macro;
    // When the macro starts past byte 2, the PCL part is the bytes from 2 up to the macro, joined
    // to the bytes after it. For a macro at 10..500 in a 900-byte file, that is bytes 2..9 plus
    // 500..899, 398 bytes in all.
    if (from > 2) {
        fFileBytes = file.mid(2, from - 2) + file.mid(to);
        fEntire = ViewOf(fFileBytes);
    } else {
        fFileBytes = file;
        // Otherwise the whole file is kept, and the view starts to + 2 − from bytes in, capped at
        // the file's size. For a macro at 2..500, the view starts at byte 500.
        fEntire = ViewOf(fFileBytes).substr(std::min<size_t>(size_t(to + 2 - from), size_t(file.size())));
    }
    // The macro's bytes include its frame, which the next steps strip.
    QByteArray xml = file.mid(from, to - from);
    xml.remove(0, kXmlFrameStartLength);
    if (xml.endsWith(MacroFrameEnd(MacroId::PackageXml)))
        xml.chop(kXmlFrameEndLength);
    fFormListdata->SetBytes(std::move(xml));
}

void TQuirebook::ProcessFormList() {
    // Reset first, so a form list that fails to read does not keep an earlier verdict.
    fHasFatalErrors = false;
    // Without a successful LoadFromStream there is nothing to read.
    if (!fFormListdata)
        return;
    QByteArray xml = fFormListdata->Bytes();
    // The text lines are taken before the bytes are altered below, so fXMLFormlist holds the form
    // list as it was stored.
    fXMLFormlist = SplitTextLines(FromAnsi(xml));
    if (xml.isEmpty()) {
        FreeWorkingObjects();
        return;
    }
    // The parse below is forced to UTF-8 whatever the declaration says. Every byte from 0x80 up is
    // turned into a space first, so characters outside ASCII in names and text come out as spaces.
    for (char& c : xml)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = ' ';
    fDom->reset();
    const pugi::xml_parse_result parsed = fDom->load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default,
                                                            pugi::encoding_utf8);
    if (!parsed) {
        fReadError = QStringLiteral("Invalid Quirebook\nQuirebook XML parsing errors: %1 at offset %2")
                         .arg(QString::fromLatin1(parsed.description()))
                         .arg(parsed.offset);
        FreeWorkingObjects();
        return;
    }
    // All page ranges together may copy out at most twice the PCL part plus 1 MiB. For a 10 MiB
    // part that is 21 MiB.
    fCopyBudget = 2 * qint64(fEntire.size()) + 1024 * 1024;
    // A fresh budget for each read, built from the limits given to SetExpansionLimits.
    fBudget = TExpansionBudget(fLimits);
    try {
        ReadHeader();
        ReadErrors();
        ReadForms();
    } catch (const EPackageTooLarge& e) {
        fReadError = e.Message();
        fTooLarge = true;
        fForms.Clear();
        ferrorList.Clear();
    } catch (const std::exception& e) {
        ReadProblem(ExceptionText(e));
    }
    // Runs on every path out of the try and releases the file bytes and the DOM.
    FreeWorkingObjects();
}

void TQuirebook::ReadProblem(const QString& text) {
    // Each problem text is kept once, in the order first seen.
    if (!fReadProblems.contains(text))
        fReadProblems << text;
}

void TQuirebook::ReadHeader() {
    // Every header field is read from the DocSet root and trimmed.
    const pugi::xml_node root = ChildNoCase(*fDom, "DocSet");
    auto text = [&](const char* path) { return ChildText(root, path).trimmed(); };
    auto attribute = [&](const char* name) { return AttributeText(root, name).trimmed(); };
    // Only an exact "Y" turns the option on.
    fIncludeTemplates = attribute("includeTemplates") == QLatin1String("Y");
    // Both are reset here; ReadForms sets fCanAnnotateSome again when any form allows annotations.
    fAuthenticated = false;
    fCanAnnotateSome = false;
    fversion = attribute("version");
    fPackageType = attribute("packageType");
    fworksheetNumber = text("WorksheetNumber");
    fPlanCode = text("PlanCode");
    fcreatedBy = text("CreatedBy");
    ffromName = text("FromName");
    flenderName = text("LenderName");
    fName = text("Name");
    flenderNumber = text("LenderNumber");
    fPackageBarcodeType = text("PackageBarcodeType");
    fPackageBarcodeFormula = text("PackageBarcodeFormula");
    fPackageBarcodePages = text("PackageBarcodePages");
    // With no lender number, it is taken from the worksheet number up to its first underscore, so
    // "123_456" gives "123".
    if (flenderNumber.isEmpty() && fworksheetNumber.contains('_'))
        flenderNumber = fworksheetNumber.left(fworksheetNumber.indexOf('_'));
    // Any non-empty Barcode/Formula text marks the package as having embedded barcodes.
    fEmbeddedBarcodes = !text("Barcode/Formula").isEmpty();
}

void TQuirebook::ReadErrors() {
    // Errors are gathered at these three depths only; an Error element anywhere else is ignored.
    // The leading slash is skipped before the split, so "/DocSet/Error" becomes DocSet, Error.
    static const char* const kPaths[] = {"/DocSet/Error", "/DocSet/Form/Error", "/DocSet/Form/Page/Error"};
    for (const char* path : kPaths) {
        const QList<QByteArray> names = QByteArray(path + 1).split('/');
        for (const pugi::xml_node& element : ElementsAt(*fDom, names)) {
            auto error = std::make_unique<TDocSetError>();
            error->fxpath = QString::fromLatin1(path);
            const QString type = AttributeText(element, "type");
            // A type other than these four letters stays unknown. Only "F" marks the set as having
            // fatal errors.
            TErrorLevel level = ERROR_TYPE_UNKNOWN;
            if (type == QLatin1String("F")) {
                level = ERROR_TYPE_FATAL;
                fHasFatalErrors = true;
            } else if (type == QLatin1String("W")) {
                level = ERROR_TYPE_WARNING;
            } else if (type == QLatin1String("D")) {
                level = ERROR_TYPE_DEBUG;
            } else if (type == QLatin1String("N")) {
                level = ERROR_TYPE_INFO;
            }
            error->DocSetError(level, ChildText(element, "Message"), ChildText(element, "Data"),
                               ChildText(element, "Source"));
            // Each error is keyed by its message text.
            const QString key = error->fMessage;
            ferrorList.Add(key, std::move(error));
        }
    }
}

std::string_view TQuirebook::PageBytes(const pugi::xml_node& page, const TDocSetForm& form, const QString& formatText) {
    // A missing or unreadable offset or length counts as 0.
    const qint64 offset = Int64Or(AttributeText(page, "byteOffset"), 0);
    qint64 length = Int64Or(AttributeText(page, "expectedByteLength"), 0);
    const qint64 available = qint64(fEntire.size()) - offset;
    // For example, "problem in qrb: FORM1 PCL (borrower 2)". The trim removes the trailing space
    // left when the format text is empty.
    const QString problem = QString("problem in qrb: " + form.fName + " " + formatText).trimmed() + " (borrower " +
                            QString::number(form.fBorrowerNumber) + ")";
    // A negative offset, an offset past the end, or a trimmed range larger than the copy budget
    // that is left yields no bytes.
    if (offset < 0 || available < 0 || std::clamp<qint64>(length, 0, available) > fCopyBudget) {
        ReadProblem(problem);
        return std::string_view();
    }
    // A range running past the end is reported and then trimmed. With 1000 bytes in the PCL part,
    // offset 900 and length 300 is reported and serves 100 bytes.
    if (length > available)
        ReadProblem(problem);
    length = std::clamp<qint64>(length, 0, available);
    // Each range served is taken from the copy budget, so once the budget runs out, overlapping
    // ranges in a damaged file stop being served.
    fCopyBudget -= length;
    return fEntire.substr(size_t(offset), size_t(length));
}

bool TQuirebook::Inflate(TPageBytes& bytes, const QString& formName) {
    QByteArray inflated;
    // The inflated size is capped by the budget's room for one item. NotPacked leaves the bytes
    // untouched.
    switch (InflateZlib(bytes.View(), fBudget.ItemRoom(), inflated)) {
    case TExpandResult::NotPacked:
        return false; // stored as it stands
    case TExpandResult::TooLarge:
        // The form's name goes to the budget so a refusal can say which form it was.
        fBudget.Refuse(formName);
    case TExpandResult::Done:
        break;
    }
    // On success the page's bytes become the inflated stream, replacing the stored ones.
    bytes = TPageBytes(std::move(inflated));
    return true;
}

QDateTime TQuirebook::StampDate(const pugi::xml_node& page) {
    // Date and time are parsed as month/day/year and 24-hour time, and a missing time counts as
    // midnight. No date gives a null QDateTime; text that fails the format gives an invalid one,
    // which is cached like any other.
    const QString date = ChildText(page, "Template/Date").trimmed();
    if (date.isEmpty())
        return QDateTime();
    const QString time = ChildText(page, "Template/Time").trimmed();
    const QString text = date + ' ' + (time.isEmpty() ? QStringLiteral("00:00:00") : time);
    // The cache is keyed by the joined text and is cleared by FreeWorkingObjects.
    auto known = fStampDates.constFind(text);
    if (known == fStampDates.cend())
        known = fStampDates.insert(text, QDateTime::fromString(text, QStringLiteral("MM/dd/yyyy hh:mm:ss")));
    return *known;
}

std::unique_ptr<TDocSetPage> TQuirebook::NewPage(const pugi::xml_node& page) {
    // The page number defaults to 1, and the data starts empty.
    auto result = std::make_unique<TDocSetPage>(IntOr(AttributeText(page, "pageNumber"), 1),
                                                ChildText(page, "Template/Name"),
                                                AttributeText(page, "forceToFront") == QLatin1String("Y"),
                                                ChildText(page, "BarcodeValue"), StampDate(page), QByteArray());
    // Taken from the Template child's Size attribute; 0 when it is absent or not a number.
    result->fstamp->fsize = IntOr(AttributeText(ChildNoCase(page, "Template"), "Size"), 0);
    result->fbyteOffset = Int64Or(AttributeText(page, "byteOffset"), 0);
    result->fexpectedByteLength = Int64Or(AttributeText(page, "expectedByteLength"), 0);
    return result;
}

void TQuirebook::ReadForms() {
    const pugi::xml_node root = ChildNoCase(*fDom, "DocSet");
    // Each Form element becomes one form, added in document order. A form in the default format
    // gets every Page element; any other format gets only its first.
    for (const pugi::xml_node& element : ChildrenNoCase(root, "Form")) {
        QString name = ChildText(element, "Name");
        auto form = std::make_unique<TDocSetForm>(name, ChildText(element, "Description"),
                                                  IntOr(AttributeText(element, "borrowerNumber"), 1),
                                                  ChildText(element, "BorrowerName"),
                                                  AttributeText(element, "pageSize"),
                                                  AttributeText(element, "duplexable") == QLatin1String("Y"), false,
                                                  AttributeText(element, "deleted") == QLatin1String("Y"), QString());
        form->fCanAnnotate = AttributeText(element, "Annotatable") == QLatin1String("Y");
        if (form->fCanAnnotate)
            fCanAnnotateSome = true;
        form->fDocType = ChildText(element, "Type");
        form->fDocumentType = ChildText(element, "DocumentType");
        form->fProcessed = AttributeText(element, "process") == QLatin1String("Y");
        const QString formatText = ChildText(element, "Format");
        form->fDataFormat = FormatFromText(formatText);

        // A form with no pages is reported but still added, empty.
        const std::vector<pugi::xml_node> pages = ChildrenNoCase(element, "Page");
        if (pages.empty())
            ReadProblem("Number of pages must be larger than 0 (" + QString::number(pages.size()) + ") in " + name);

        if (!pages.empty() && form->fDataFormat != fmtDEFAULT) {
            const pugi::xml_node& pageElement = pages.front();
            // An attachment goes by its name without the archive's ".zip", in messages too.
            if (form->fDataFormat == fmtUnknown && EndsInZip(name)) {
                name.chop(4);
                form->fName = name;
            }
            // The page's range is copied out of the file.
            const std::string_view range = PageBytes(pageElement, *form, formatText);
            QByteArray bytes(range.data(), qsizetype(range.size()));
            // A deleted DIVIR Oda or colour PCL form's page is written deflated like a PCL page.
            if (form->fDeleted && (form->fDataFormat == fmtSmartDoc || form->fDataFormat == fmtColorPCL)) {
                TPageBytes deflated(range);
                if (Inflate(deflated, name))
                    bytes = deflated.Take();
            }
            QByteArray templ;
            const QByteArray frameStart = MacroFrameStart(MacroId::NonPclData);
            const QByteArray frameEnd = MacroFrameEnd(MacroId::NonPclData);
            // Bytes wrapped whole in the non-PCL frame lose only the frame. Otherwise, when a
            // data-section mark appears anywhere in them, they are split as a PCL page into data
            // and template; in every other case they stand as they are, with no template.
            if (bytes.size() >= frameStart.size() + frameEnd.size() && bytes.startsWith(frameStart) &&
                bytes.endsWith(frameEnd)) {
                bytes = bytes.mid(frameStart.size(), bytes.size() - frameStart.size() - frameEnd.size());
            } else if (FindBytes(bytes, EmptyMacroMark(MacroId::PagePcl)) >= 0) {
                // A DIVIR Oda or colour PCL page is written like a PCL page.
                TPageBytes pcl(ViewOf(bytes));
                if (std::optional<QByteArray> data = SplitPcl(pcl, templ))
                    bytes = std::move(*data);
            }
            // Lines holding either of these two links are removed from HTML pages.
            if (form->fDataFormat == fmtHTML) {
                TQXRMemoryStream html(bytes);
                html.DeleteLineContaining(QByteArrayLiteral("href=\"javascript:window.close()\""));
                html.DeleteLineContaining(QByteArrayLiteral("href=\"javascript:window.print()\""));
                bytes = html.Bytes();
            }
            auto page = NewPage(pageElement);
            std::optional<TPackedPage> packed;
            // A form of unknown format is read as a zipped attachment, and its stamp takes the
            // first entry's name and date.
            if (form->fDataFormat == fmtUnknown) {
                TZipEntry entry;
                TExpandResult unzipped = TExpandResult::NotPacked;
                // An exception from unzipping becomes a read problem, and the page keeps its bytes
                // as stored, with no name.
                try {
                    unzipped = UnzipFirstFile(ViewOf(bytes), fBudget.ItemRoom(), entry);
                } catch (const std::exception& e) {
                    ReadProblem("Corrupted attachment : " + name + "\n" + ExceptionText(e));
                }
                if (unzipped == TExpandResult::TooLarge)
                    fBudget.Refuse(name);
                QString entryName;
                QDateTime entryDate;
                if (unzipped == TExpandResult::Done) {
                    entryName = entry.name;
                    entryDate = entry.date;
                }
                // The entry's ".zip" is dropped as well, so "scan.zip" inside the archive shows as
                // "scan".
                if (EndsInZip(entryName))
                    entryName.chop(4);
                page->fstamp->fname = entryName;
                page->fstamp->fdateTime = entryDate;
                // An attachment with no template stays zipped, counting the entry's size as its
                // data and 0 as its template. One that came with a template holds the unzipped
                // bytes instead.
                if (unzipped == TExpandResult::Done && templ.isEmpty()) {
                    // Kept zipped, as stored, until it is wanted.
                    packed = TPackedPage{std::move(bytes), UnpackAttachment, entry.bytes.size(), 0};
                } else if (unzipped == TExpandResult::Done) {
                    bytes = std::move(entry.bytes);
                }
            }
            // Either way the budget is charged the unpacked size: the entry's size for a packed
            // page, or the data and template held.
            if (packed) {
                fBudget.Take(packed->dataSize, name);
                page->KeepPacked(std::move(*packed));
            } else {
                // Empty bytes leave the page's data as NewPage made it.
                if (!bytes.isEmpty()) {
                    if (form->fDataFormat == fmtHTML) {
                        TQXRMemoryStream html(bytes);
                        // Removes the page header joined to the data mark, and each spot where one
                        // non-PCL frame ends and the next begins.
                        html.ChangeString(kPackagePageHeader + EmptyMacroMark(MacroId::PagePcl), QByteArray());
                        html.ChangeString(frameEnd + frameStart, QByteArray());
                        bytes = html.Bytes();
                    }
                    page->fpclData->SetBytes(std::move(bytes));
                }
                page->fpclTemplate->SetBytes(std::move(templ));
                fBudget.Take(page->fpclData->Size() + page->fpclTemplate->Size(), name);
            }
            form->addPage(std::move(page));
        } else if (form->fDataFormat == fmtDEFAULT) {
            // Every Page element of a PCL form becomes one page.
            for (const pugi::xml_node& pageElement : pages) {
                const std::string_view stored = PageBytes(pageElement, *form, formatText);
                TPageBytes bytes(stored);
                auto page = NewPage(pageElement);
                // Only pages of deleted forms are inflated. packed is true only when their stored
                // bytes were a zlib stream.
                const bool packed = form->fDeleted && Inflate(bytes, name);
                QByteArray data;
                QByteArray templ;
                TakePclPageApart(bytes, data, templ);
                for (const pugi::xml_node& a : ChildrenNoCase(pageElement, "Annotation")) {
                    auto annotation = std::make_unique<TDocSetAnnotation>();
                    // Trailing blanks are dropped, and empty content becomes a single space.
                    QString content = TrimRight(ChildText(a, "Content"));
                    if (content.isEmpty())
                        content = QStringLiteral(" ");
                    annotation->DocSetAnnotation(content, IntOr(AttributeText(a, "xPosition"), 0),
                                                 IntOr(AttributeText(a, "yPosition"), 0), ChildText(a, "UserId"),
                                                 ChildText(a, "Date"), ChildText(a, "Time"));
                    page->AddDocSetAnnotation(std::move(annotation));
                }
                // Charged the expanded size whether the page is kept packed or not.
                fBudget.Take(data.size() + templ.size(), name);
                // A packed page keeps a copy of the stored bytes along with the sizes from the
                // split; the split bytes themselves are dropped.
                if (packed) {
                    // Kept deflated, as stored, until it is wanted: the set holds what the
                    // package expands to one page at a time.
                    page->KeepPacked({QByteArray(stored.data(), qsizetype(stored.size())), UnpackDeletedPage,
                                      data.size(), templ.size()});
                } else {
                    page->fpclData->SetBytes(std::move(data));
                    page->fpclTemplate->SetBytes(std::move(templ));
                }
                form->addPage(std::move(page));
            }
        }
        // A freshly read form starts clean.
        form->fIsDirty = false;
        const QString key = form->fName;
        // Keyed by fName, which for an attachment is already without its ".zip".
        fForms.Add(key, std::move(form));
    }
}

// The stamp is added after a semicolon unless it already stands as the last ;-field. With stamp B,
// "A;B" stays, "B" stays, and "A" becomes "A;B"; blank text gets B with no semicolon.
QString TQuirebook::CreatedByStamp() const {
    const QString stamp = ProgramStamp();
    const QString& s = fcreatedBy;
    if (s.contains(stamp) && s.mid(s.lastIndexOf(';') + 1) == stamp)
        return s;
    return (s.trimmed().isEmpty() ? s : s + ";") + stamp;
}

QByteArray TQuirebook::BuildFile(TSaveType SaveType, bool includeDeletedForms) {
    CreateWorkingObjects();
    // Frees the working objects on every exit, a raise included.
    struct TFreeAtEnd {
        TQuirebook* set;
        ~TFreeAtEnd() { set->FreeWorkingObjects(); }
    } freeAtEnd{this};
    TQXRMemoryStream pclOutput;
    pugi::xml_node declaration = fDom->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "windows-1252";
    pugi::xml_node root = fDom->append_child("DocSet");
    // These three attributes are always written with the same values, whatever was read.
    root.append_attribute("annotatable") = "Y";
    root.append_attribute("includeTemplates") = "Y";
    root.append_attribute("version") = "2.0";
    root.append_attribute("packageType") = ToAnsi(fPackageType).constData();
    AppendTextElement(root, "WorksheetNumber", fworksheetNumber);
    AppendTextElement(root, "PlanCode", fPlanCode);
    AppendTextElement(root, "CreatedBy", CreatedByStamp());
    AppendTextElement(root, "FromName", ffromName);
    AppendTextElement(root, "LenderName", flenderName);
    AppendTextElement(root, "Name", fName);
    AppendTextElement(root, "PackageBarcodeType", fPackageBarcodeType);
    AppendTextElement(root, "PackageBarcodeFormula", fPackageBarcodeFormula);
    AppendTextElement(root, "PackageBarcodePages", fPackageBarcodePages);
    // Null entries are skipped. Each error writes into the DOM and into the PCL stream.
    for (const auto& error : ferrorList)
        if (error.object)
            error.object->ToDOMElement(root, pclOutput);

    int pageCounter = 1;
    for (auto& item : fForms) {
        TDocSetForm& form = *item.object;
        // stALL takes every form, stSelected the selected ones and stChanged the changed ones; any
        // other type takes none.
        const bool wanted = SaveType == stALL || (SaveType == stSelected && form.fSelected) ||
                            (SaveType == stChanged && form.fChanged);
        // Deleted forms are written only when asked for.
        if (!wanted || (form.fDeleted && !includeDeletedForms))
            continue;
        // The running 1-based page count, so with forms of 3 and 2 pages the second starts at 4.
        form.fpgNumberInQRB = pageCounter;
        form.ToDOMElement(root, pclOutput);
        pageCounter += form.NumberofPages();
    }

    std::ostringstream xml;
    // Written with two-space indentation, as UTF-8.
    fDom->save(xml, "  ", pugi::format_indent, pugi::encoding_utf8);
    const std::string text = xml.str();
    QByteArray file;
    file.reserve(qsizetype(text.size()) + pclOutput.Size() + 64);
    // Reset, framed XML, the forms' PCL, reset: the shape LoadFromStream takes apart.
    file += kReset;
    file += MacroFrameStart(MacroId::PackageXml);
    file += QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    file += MacroFrameEnd(MacroId::PackageXml);
    file += pclOutput.Bytes();
    file += kReset;
    return file;
}

TSaveResult TQuirebook::SaveToFile(const QString& afName, TSaveType SaveType, bool includeDeletedForms,
                                   bool /*aDisableAnnotations*/) {
    // The upload hook runs only for users who are not super users, and before the build.
    if (!fIsSuperUser)
        if (const auto& upload = PackageEnvironment().uploadBeforeSave)
            upload(*this);

    QByteArray file;
    try {
        // A build that raises returns its message and writes nothing.
        file = BuildFile(SaveType, includeDeletedForms);
    } catch (const std::exception& e) {
        // A file that could not be built whole must not replace a good one.
        TSaveResult nothing;
        nothing.messages << ExceptionText(e);
        return nothing;
    }
    return WriteBuiltFile(afName, {TFilePiece{file}});
}
