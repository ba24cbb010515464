#include "docset/DocSet.h"
#include "docset/PackageEnvironment.h"

#include <algorithm>
#include <string_view>
#include <exception>
#include <pugixml.hpp>
#include <string>

#include "docset/XmlText.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

const char* const FormatNames[10] = {"HTML",    "PDF",        "SMARTDOC", "STRING", "XML",
                                     "UNKNOWN", "ATTACHMENT", "CPCL",     "FO",     "DEFAULT"};
const char* const OrientationNames[5] = {"portrait", "landscape", "reverseportrait", "reverseLandscape",
                                         "noorientationspecified"};
const char* const ErrorTypeLetters[5] = {"unknown", "F", "W", "D", "N"};
const char* const ErrorLevelNames[5] = {"Unknown", "Fatal", "Warning", "Debug", "Notice"};

const QByteArray kPackagePageHeader = QByteArrayLiteral("\x1b&l0O\x1b&l0L\x1b&l6D\x1b&l3E\x1b*p0Y\x1b*v0t0n0O");

namespace {

QByteArray MacroIdCommand(int id) { return "\x1b&f" + QByteArray::number(id) + "Y"; }

const char* YN(bool b) { return b ? "Y" : "N"; }

// Zip cannot store dates before 1980; a stamp without a date gets the earliest one it can.
QDateTime ZipDate(const QDateTime& stampDate) {
    return stampDate.isValid() ? stampDate : QDateTime(QDate(1980, 1, 1), QTime(0, 0));
}

} // namespace

QByteArray MacroFrameStart(int id) { return MacroIdCommand(id) + "\x1b&f0X"; }
QByteArray MacroFrameEnd(int id) { return "\x1b&f1X" + MacroIdCommand(id) + "\x1b&f8X"; }
QByteArray MacroFrame(int id, const QByteArray& data) { return MacroFrameStart(id) + data + MacroFrameEnd(id); }
QByteArray EmptyMacroMark(int id) { return MacroIdCommand(id) + "\x1b&f0X\x1b&f1X"; }
QByteArray DeleteMacroMark(int id) { return MacroIdCommand(id) + "\x1b&f8X"; }

qsizetype FindBytes(const QByteArray& haystack, const QByteArray& needle, qsizetype from) {
    if (from < 0 || from > haystack.size())
        return -1;
    const std::string_view hay(haystack.constData(), size_t(haystack.size()));
    const size_t at = hay.find(std::string_view(needle.constData(), size_t(needle.size())), size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

QString ElementNameFromPath(const QString& path) {
    QString name = path.mid(path.lastIndexOf('/') + 1);
    if (name.startsWith('@'))
        name.remove(0, 1);
    return name;
}

// --- TDocSetError

void TDocSetError::DocSetError(TErrorLevel atype, const QString& amessage, const QString& adata,
                               const QString& asource) {
    fErrorLevel = atype;
    fMessage = amessage;
    fData = adata;
    fSource = asource;
}

QString TDocSetError::ToString() const {
    return QString::fromLatin1(ErrorLevelNames[fErrorLevel]) + ":" + fMessage + " \n" + fData + "\n" + fSource;
}

pugi::xml_node TDocSetError::ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream&) const {
    pugi::xml_node element = AppendElement(aparent, ElementNameFromPath(fxpath));
    element.append_attribute("type") = ErrorTypeLetters[fErrorLevel];
    AppendTextElement(element, "Message", fMessage);
    AppendTextElement(element, "Data", fData);
    AppendTextElement(element, "Source", fSource);
    return element;
}

// --- TDocSetAnnotation

void TDocSetAnnotation::DocSetAnnotation(const QString& acontent, int aXPosition, int aYPosition,
                                         const QString& aUserId, const QString& aDate, const QString& aTime) {
    fContent = acontent;
    fXPosition = aXPosition;
    fYPosition = aYPosition;
    fUserId = aUserId;
    fModifiedDate = aDate;
    fModifiedTime = aTime;
}

pugi::xml_node TDocSetAnnotation::ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput) const {
    pugi::xml_node element = aparent.append_child("Annotation");
    element.append_attribute("xPosition") = fXPosition;
    element.append_attribute("yPosition") = fYPosition;
    AppendTextElement(element, "UserId", fUserId);
    AppendTextElement(element, "Date", fModifiedDate);
    AppendTextElement(element, "Time", fModifiedTime);
    element.append_child("Content").append_child(pugi::node_cdata).set_value(ToAnsi(fContent).constData());
    AppendTextElement(element, "Source", fSource);
    aPCLoutput.AppendStr(GetAsPCL());
    return element;
}

QByteArray TDocSetAnnotation::GetAsPCL() const {
    QByteArray pcl = EmptyMacroMark(MacroId::Annotation);
    pcl += "\x1b*p0Y\x1b&l0L\x1b&l6D\x1b&l3E";
    pcl += "\x1b(8U\x1b(s0P\x1b(s10.00H\x1b(s10.00V\x1b(s0S\x1b(s0B\x1b(s3T";
    pcl += "\x1b*v0N\x1b*v0O\x1b*v0T";
    pcl += "\x1b*p" + QByteArray::number(fXPosition) + "x" + QByteArray::number(fYPosition) + "Y";
    pcl += ToAnsi(fContent);
    pcl += DeleteMacroMark(MacroId::Annotation);
    return pcl;
}

QString TDocSetAnnotation::GetAsUV() const {
    return QString::number(fXPosition) + kFieldSeparator + QString::number(fYPosition) + kFieldSeparator + fContent;
}

// --- TTemplateStamp

TTemplateStamp::TTemplateStamp() : fdateTime(Now()) {}

// --- TDocSetPage

TDocSetPage::TDocSetPage(int apageNumber, const QString& aTemplateName, bool aforceToFront, const QString& abarcode,
                         const QDateTime& aStamp, const QByteArray& apclData)
    : fpageNumber(apageNumber), fforceToFront(aforceToFront), fbarcode(abarcode),
      fstamp(std::make_unique<TTemplateStamp>(aStamp)), fpclDataFileName(aTemplateName), fpclData(*this, apclData),
      fpclTemplate(*this) {
    fstamp->fname = aTemplateName;
    fstamp->fsize = 0;
}

TQXRMemoryStream* TPageDataStream::Stream() const {
    if (fPage.fPacked)
        fPage.Unpack();
    return fStream.get();
}

void TDocSetPage::KeepPacked(TPackedPage packed) {
    fpclData.fStream->Clear();
    fpclTemplate.fStream->Clear();
    fPacked = std::make_unique<TPackedPage>(std::move(packed));
}

void TDocSetPage::Unpack() const {
    TPageContent content = Content();
    fPacked.reset();
    fpclData.fStream->SetBytes(std::move(content.data));
    fpclTemplate.fStream->SetBytes(std::move(content.templ));
}

TPageContent TDocSetPage::Content() const {
    TPageContent content;
    if (fPacked)
        fPacked->unpack(ViewOf(fPacked->stored), content.data, content.templ);
    else
        content = {fpclData.fStream->Bytes(), fpclTemplate.fStream->Bytes()};
    return content;
}

void TDocSetPage::AddDocSetAnnotation(std::unique_ptr<TDocSetAnnotation> aAnnotation) {
    fAnnotationList.push_back(std::move(aAnnotation));
}

std::unique_ptr<TQXRMemoryStream> TDocSetPage::GetAnnotationsAsPCL() const {
    if (fAnnotationList.empty())
        return nullptr;
    auto stream = std::make_unique<TQXRMemoryStream>();
    for (const auto& annotation : fAnnotationList)
        stream->AppendStr(annotation->GetAsPCL());
    stream->SetPosition(0);
    return stream;
}

pugi::xml_node TDocSetPage::ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput, bool pagedeleted,
                                         TDataFormat DataFormat, int /*pgnum*/) const {
    if (pagedeleted)
        aPCLoutput.AppendStr(MacroFrameStart(MacroId::DeletedPage));
    const qint64 start = aPCLoutput.Size();
    pugi::xml_node element = aparent.append_child("Page");
    element.append_attribute("pageNumber") = fpageNumber;
    element.append_attribute("forceToFront") = YN(fforceToFront);
    element.append_attribute("byteOffset") = static_cast<long long>(start);
    if (!fbarcode.isEmpty())
        AppendTextElement(element, "BarcodeValue", fbarcode);
    pugi::xml_node templ = element.append_child("Template");
    if (fstamp->fsize != 0)
        templ.append_attribute("Size") = fstamp->fsize;
    AppendTextElement(templ, "Name", fstamp->fname);
    if (fstamp->fdateTime.isValid()) {
        AppendTextElement(templ, "Date", fstamp->fdateTime.toString(QStringLiteral("MM/dd/yyyy")));
        AppendTextElement(templ, "Time", fstamp->fdateTime.toString(QStringLiteral("hh:mm:ss")));
    }

    // A packed page is unpacked only while it is written.
    const TPageContent content = Content();
    if (DataFormat == fmtHTML || DataFormat == fmtFO) {
        aPCLoutput.AppendStr(MacroFrame(MacroId::NonPclData, content.data));
    } else {
        TQXRMemoryStream pageStream;
        if (DataFormat == fmtUnknown || DataFormat == fmtAttachment) {
            TQXRMemoryStream zipped(content.data);
            zipped.Zip(fstamp->fname, QString(), ZipDate(fstamp->fdateTime));
            pageStream.AppendStr(MacroFrame(MacroId::NonPclData, zipped.Bytes()));
        } else {
            pageStream.AppendStr(kPackagePageHeader);
            pageStream.AppendStr(EmptyMacroMark(MacroId::PagePcl));
            pageStream.AppendStr(content.data);
            for (const auto& annotation : fAnnotationList)
                annotation->ToDOMElement(element, pageStream);
            pageStream.AppendStr(DeleteMacroMark(MacroId::PagePcl));
            pageStream.AppendStr(EmptyMacroMark(MacroId::Template));
            pageStream.AppendStr(content.templ);
            pageStream.AppendStr(DeleteMacroMark(MacroId::Template));
            if (pagedeleted)
                pageStream.Compress();
        }
        aPCLoutput.AppendStr(pageStream.Bytes());
    }
    element.append_attribute("expectedByteLength") = static_cast<long long>(aPCLoutput.Size() - start);
    return element;
}

// --- TDocSetForm

TDocSetForm::TDocSetForm(const QString& aName, const QString& aDescription, int aborrowerNumber,
                         const QString& aborrowerName, const QString& apageSize, bool aduplexable,
                         bool /*achanged: a new form always starts unchanged*/, bool adeleted,
                         const QString& areference)
    : fName(aName), fDescription(aDescription), fBorrowerNumber(aborrowerNumber), fBorrowerName(aborrowerName),
      fPageSize(apageSize), fDuplexable(aduplexable), fChanged(false), fReference(areference), fBarcodes(true),
      fPageIndex(-1), fScanned(false), fDeleted(adeleted), fCanAnnotate(false), fIsASmartDoc(false),
      fDataFormat(fmtDEFAULT), fIsDirty(false) {}

void TDocSetForm::addPage(std::unique_ptr<TDocSetPage> aPage) { fPageList.push_back(std::move(aPage)); }

bool TDocSetForm::HasAnnotations() const {
    return std::any_of(fPageList.begin(), fPageList.end(), [](const auto& p) { return p->HasAnnotations(); });
}

QString TDocSetForm::GetInventoryName() const {
    const qsizetype dash = fName.indexOf('-');
    return dash < 0 ? fName : fName.left(dash);
}

pugi::xml_node TDocSetForm::ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput) const {
    const QString size = fPageSize.toUpper();
    const bool letter = size == QLatin1String("LTR") || size == QLatin1String("LETTER");
    aPCLoutput.AppendStr(letter ? QByteArrayLiteral("\x1b&l2A") : QByteArrayLiteral("\x1b&l3A"));

    pugi::xml_node element = aparent.append_child("Form");
    element.append_attribute("borrowerNumber") = fBorrowerNumber;
    if (fCanAnnotate)
        element.append_attribute("Annotatable") = "Y";
    element.append_attribute("pageSize") = letter ? "Letter" : "Legal";
    element.append_attribute("duplexable") = YN(fDuplexable);
    element.append_attribute("deleted") = YN(fDeleted);
    element.append_attribute("process") = YN(fProcessed);
    element.append_attribute("scanned") = YN(fScanned);
    element.append_attribute("orientation") = OrientationNames[fOrientation];
    AppendTextElement(element, "Name", fName);
    AppendTextElement(element, "Description", fDescription);
    AppendTextElement(element, "BorrowerName", fBorrowerName);
    AppendTextElement(element, "Type", fDocType);
    AppendTextElement(element, "Format",
                      QString::fromLatin1(FormatNames[fDataFormat == fmtAttachment ? fmtUnknown : fDataFormat]));
    AppendTextElement(element, "DocumentType", fDocumentType);
    AppendTextElement(element, "Reference", fReference);

    switch (fDataFormat) {
    case fmtHTML:
    case fmtSmartDoc:
    case fmtUnknown:
    case fmtAttachment:
    case fmtFO:
    case fmtDEFAULT:
        for (int i = 0; i < NumberofPages(); ++i)
            fPageList[size_t(i)]->ToDOMElement(element, aPCLoutput, fDeleted, fDataFormat, fpgNumberInQRB + i);
        break;
    default:
        break;
    }
    return element;
}

// --- TDocSet

TDocSet::TDocSet() { fXMLFormlist << QStringLiteral("No XML data available"); }

int TDocSet::TotalPageCount() const {
    int total = 0;
    for (const auto& item : fForms)
        if (!item.object->fDeleted)
            total += item.object->NumberofPages();
    return total;
}

void TDocSet::ClearSelectedForms() {
    for (auto& item : fForms)
        item.object->fSelected = false;
}

QString TDocSet::VerbosePackageType() const {
    if (fPackageType.isEmpty())
        return QStringLiteral("Unknown");
    static const struct {
        char letter;
        const char* text;
    } kTypes[] = {{'A', "LoanApplication"},    {'C', "Closing"},           {'D', "Underwriting"},
                  {'F', "FloodCertification"}, {'G', "Redisclosure"},      {'I', "Adverse"},
                  {'L', "LoanModification"},   {'P', "Preclosing"},        {'Q', "Prequalification"},
                  {'R', "ComplianceReview"},   {'S', "ServicingTransfer"}, {'T', "PostClosing"},
                  {'V', "Processing"},         {'Z', "Predisclosure"}};
    const QChar first = fPackageType.at(0);
    for (const auto& type : kTypes)
        if (first == QLatin1Char(type.letter))
            return QString::fromLatin1(type.text);
    return QString(first);
}

void TDocSet::ReorderForms() {
    try {
        bool matched = false;
        for (const QString& entry : std::as_const(fPlanCodeOrder)) {
            const QStringList fields = entry.split(kFieldSeparator);
            if (fields.first() != fPlanCode)
                continue;
            fPlanCodeOrder.clear();
            for (qsizetype i = 1; i < fields.size(); ++i)
                fPlanCodeOrder << fields[i];
            matched = true;
            break;
        }
        if (!matched) {
            fPlanCodeOrder.clear();
            return;
        }
        for (int i = 0; i < fForms.Count(); ++i) {
            const QString& name = fForms.Objects(i)->fName;
            qsizetype index = -1;
            for (qsizetype j = 0; j < fPlanCodeOrder.size(); ++j)
                if (fPlanCodeOrder[j].compare(name, Qt::CaseInsensitive) == 0) {
                    index = j;
                    break;
                }
            fForms.SetString(i, index < 0 ? QStringLiteral("999") : QStringLiteral("%1").arg(index, 3, 10, QChar('0')));
        }
        std::vector<const TDocSetForm*> before;
        for (int i = 0; i < fForms.Count(); ++i)
            before.push_back(fForms.Objects(i));
        // Equal keys keep their previous order.
        std::stable_sort(fForms.begin(), fForms.end(),
                         [](const auto& a, const auto& b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });
        // "(reordered)" says the order is not the package's own.
        for (int i = 0; i < fForms.Count(); ++i)
            fReordered = fReordered || fForms.Objects(i) != before[size_t(i)];
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()) + " DocSet.ReorderForms", TMessageKind::Error);
    }
}

// --- TInfo

int TInfo::PagesInForm() const { return fForm ? fForm->NumberofPages() : 0; }

QString TInfo::GetHeading() const {
    if (!fForm)
        return QString();
    return fForm->fName + ": " + fForm->fDescription + "," + fForm->fBorrowerName + ", Page " +
           QString::number(fPageIndex) + " of " + QString::number(fForm->NumberofPages());
}

TQXRMemoryStream* TInfo::GetFill() const {
    if (!fForm || fPageIndex < 1 || fPageIndex > fForm->NumberofPages())
        return nullptr;
    TQXRMemoryStream* stream = fForm->Page(fPageIndex - 1)->fpclData.Stream();
    stream->SetPosition(0);
    return stream;
}

TQXRMemoryStream* TInfo::GetTemplate() const {
    if (!fForm || fPageIndex < 1 || fPageIndex > fForm->NumberofPages())
        return nullptr;
    TQXRMemoryStream* stream = fForm->Page(fPageIndex - 1)->fpclTemplate.Stream();
    stream->SetPosition(0);
    return stream;
}

QByteArray TFilePiece::Bytes() const {
    if (!packedPage)
        return bytes;
    TPageContent content = packedPage->Content();
    return isTemplate ? std::move(content.templ) : std::move(content.data);
}

TSaveResult TDocSet::WriteBuiltFile(const QString& afName, const std::vector<TFilePiece>& pieces) {
    TSaveResult result = SaveWithFallback(afName, pieces);
    if (result.where == TSavedTo::File) {
        fFileName = afName;
        fIsDirty = false;
        fAnnotationsModified = false;
        for (auto& item : fForms)
            item.object->fIsDirty = false;
    } else if (result.where == TSavedTo::Fallback) {
        fFileName = result.fileName;
    }
    return result;
}
