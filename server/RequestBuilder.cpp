#include "server/RequestBuilder.h"

#include <QDate>
#include <QFileInfo>

#include "platform/Clock.h"
#include "platform/Files.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString YesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The text after the name's last ".", or empty.
QString Extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString Tagged(const char* name, const QString& inner) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), inner);
}

// "mm/dd/yyyy" as stored with annotations, rewritten "yyyy/mm/dd"; anything else stays.
QString ServerDate(const QString& modifiedDate) {
    for (const char* format : {"MM/dd/yyyy", "M/d/yyyy"}) {
        const QDate date = QDate::fromString(modifiedDate, QLatin1String(format));
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy/MM/dd"));
    }
    return modifiedDate;
}

bool IsAttachmentFormat(TDataFormat format) { return format == fmtUnknown || format == fmtAttachment; }

// The addresses of a To or CC text: "," read as ";", blanks dropped, empty entries skipped.
QStringList Addresses(const QString& text) {
    QString list = text;
    list.replace(u',', u';');
    list.remove(u' ');
    return list.split(u';', Qt::SkipEmptyParts);
}

} // namespace

QString XmlValue(const QString& value) {
    if (!value.contains(u'&') && !value.contains(u'<') && !value.contains(u'>') && !value.contains(u'"') &&
        !value.contains(u'\''))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString CDataSection(const QString& text) {
    QString inner = text;
    // "]]>" would end the section early: end it after "]]" and open a new one for ">".
    inner.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QLatin1String("<![CDATA[") + inner + QLatin1String("]]>");
}

QString NormalisedWorksheetNumber(const QString& aWorksheetNumber) {
    const qsizetype first = aWorksheetNumber.indexOf(u'_');
    if (first < 0)
        return aWorksheetNumber;
    const qsizetype next = aWorksheetNumber.indexOf(u'_', first + 1);
    return next < 0 ? aWorksheetNumber.mid(first + 1) : aWorksheetNumber.mid(first + 1, next - first - 1);
}

QString AnnotationFormName(const QString& formName) {
    const QString name = Extension(formName).left(3).toUpper() == QLatin1String("XML") ? formName
                                                                                       : formName.left(formName.size() - 4);
    QString upper = name;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return upper;
}

QString EmailFormName(const QString& formName) {
    const QString ext = Extension(formName).toUpper();
    return ext == QLatin1String("XML") || ext == QLatin1String("FTL") ? formName.left(formName.size() - 4) : formName;
}

QString AttachmentName(const QString& formName) {
    const QString name = Extension(formName).toUpper() == QLatin1String("ZIP") ? formName
                                                                              : formName + QLatin1String(".zip");
    return FileNamePart(name);
}

TQXRDocumentServerRequest::TQXRDocumentServerRequest(const QString& dtdUrl) : fDtdUrl(dtdUrl) {}

QString TQXRDocumentServerRequest::Indented(int depth, const QString& text) {
    return QString(depth * 2, u' ') + text;
}

void TQXRDocumentServerRequest::Element(int depth, const char* name, const QString& value) {
    Line(depth, Tagged(name, XmlValue(value)));
}

void TQXRDocumentServerRequest::CustomerInfo(const QString& /*aNetparcelsCode*/, const QString& aCustomerID,
                                             const QString& aUserName, const QString& aPassword) {
    fCustomerInfo.clear();
    fCustomerInfo << Indented(1, QStringLiteral("<CustomerInformation>"))
                  << Indented(2, Tagged("CustomerID", XmlValue(aCustomerID)))
                  << Indented(2, Tagged("UserName", XmlValue(aUserName)))
                  << Indented(2, Tagged("Password", XmlValue(aPassword)))
                  << Indented(1, QStringLiteral("</CustomerInformation>"));
    fDefaultName = aUserName;
}

void TQXRDocumentServerRequest::AddActiveAnnotations(const QString& aWorksheetNumber,
                                                     TStringObjectList<TDocSetForm>& aForms) {
    bool any = false;
    for (const auto& item : aForms)
        any = any || (item.object && item.object->HasAnnotations());
    if (!any)
        return;
    Line(1, QStringLiteral("<DocSetRequest type=\"UploadAnnotation\">"));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    for (auto& item : aForms) {
        TDocSetForm* form = item.object.get();
        if (!form || !form->HasAnnotations())
            continue;
        for (int p = 0; p < form->NumberofPages(); ++p) {
            for (auto& annotation : form->Page(p)->fAnnotationList) {
                if (annotation->fUserId.isEmpty())
                    annotation->fUserId = fDefaultName;
                if (annotation->fModifiedDate.isEmpty())
                    annotation->fModifiedDate = Now().toString(QStringLiteral("MM/dd/yyyy"));
                if (annotation->fModifiedTime.isEmpty())
                    annotation->fModifiedTime = Now().toString(QStringLiteral("HH:mm:ss"));
                Line(2, QStringLiteral("<Annotation>"));
                Element(3, "Name", AnnotationFormName(form->fName));
                Line(3, Tagged("Note", CDataSection(annotation->fContent)));
                Element(3, "PageNumber", QString::number(p + 1));
                Element(3, "XPosition", QString::number(annotation->fXPosition));
                Element(3, "YPosition", QString::number(annotation->fYPosition));
                Element(3, "BorrowerNumber", QString::number(form->fBorrowerNumber));
                Element(3, "UserName", annotation->fUserId);
                Element(3, "Date", ServerDate(annotation->fModifiedDate));
                Element(3, "Time", annotation->fModifiedTime);
                Line(2, QStringLiteral("</Annotation>"));
            }
        }
    }
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::AddDeletedAnnotations(const QString& aWorksheetNumber,
                                                      const TStringObjectList<TDocSetForm>& aForms) {
    bool any = false;
    for (const auto& item : aForms)
        any = any || (item.object && !item.object->HasAnnotations() && item.object->fIsDirty);
    if (!any)
        return;
    Line(1, QStringLiteral("<DocSetRequest type=\"DeleteAnnotation\">"));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        if (!form || form->HasAnnotations() || form->fDataFormat != fmtDEFAULT || !form->fIsDirty)
            continue;
        Line(2, QStringLiteral("<Annotation>"));
        Element(3, "Name", AnnotationFormName(form->fName));
        Element(3, "BorrowerNumber", QString::number(form->fBorrowerNumber));
        Line(2, QStringLiteral("</Annotation>"));
    }
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::AddDirtyAttachments(const QString& aWorksheetNumber,
                                                    const QString& aVerbosePackageType,
                                                    const TStringObjectList<TDocSetForm>& aForms) {
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        if (!form || !IsAttachmentFormat(form->fDataFormat) || !form->fIsDirty)
            continue;
        Line(1, QStringLiteral("<DocSetRequest type=\"%1\" packageType=\"%2\">")
                    .arg(form->fDeleted ? QLatin1String("DeleteAttachment") : QLatin1String("UploadAttachment"),
                         XmlValue(aVerbosePackageType)));
        Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
        Line(2, QStringLiteral("<Attachment>"));
        Element(3, "Name", AttachmentName(form->fName));
        if (!form->fDeleted) {
            Element(3, "Description", form->fDescription);
            TQXRMemoryStream content;
            if (form->NumberofPages() > 0) {
                const TDocSetPage* page = form->Page(0);
                content.SetBytes(page->fpclData->Bytes());
                content.Zip(FileNamePart(page->fstamp->fname), QString(), page->fstamp->fdateTime);
                content.Base64EncodeData();
            }
            Line(3, QStringLiteral("<Content type=\"application/zip\" encoding=\"base64\">") +
                        QString::fromLatin1(content.Bytes()) + QStringLiteral("</Content>"));
        }
        Line(2, QStringLiteral("</Attachment>"));
        Line(1, QStringLiteral("</DocSetRequest>"));
    }
}

void TQXRDocumentServerRequest::AddEmailInfo(const QString& aWorksheetNumber, const QString& aSendToEmailAddress,
                                             const QString& aCCEmailAddress, const QString& aVerbosePackageType,
                                             const QString& /*aRecipientName*/, const QString& aSubject,
                                             const QString& aNote1, const QString& aNote2, const QStringList& aBody,
                                             bool aSendCopyToMe) {
    Line(1, QStringLiteral("<DocSetRequest type=\"Configure\" packageType=\"%1\" confirmationEmail=\"%2\">")
                .arg(XmlValue(aVerbosePackageType), YesNo(aSendCopyToMe)));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    Line(2, QStringLiteral("<EmailInfo>"));
    const std::pair<const char*, QString> lists[] = {{"To", aSendToEmailAddress}, {"CC", aCCEmailAddress}};
    for (const auto& [type, text] : lists) {
        for (const QString& address : Addresses(text)) {
            Line(3, QStringLiteral("<EmailPerson type=\"%1\">").arg(QLatin1String(type)));
            Element(4, "EmailAddress", address);
            Line(3, QStringLiteral("</EmailPerson>"));
        }
    }
    Element(3, "Subject", aSubject);
    if (!aNote1.isEmpty())
        Element(3, "Note", aNote1);
    if (!aNote2.isEmpty())
        Element(3, "Note", aNote2);
    for (const QString& line : aBody)
        Line(3, Tagged("Note", CDataSection(line)));
    Line(2, QStringLiteral("</EmailInfo>"));
}

void TQXRDocumentServerRequest::AddWebPickup(const QString& aSenderEmailAddr, const QString& aHint,
                                             const QString& aPassword, const QString& aDaysToLive,
                                             bool receiptEmail) {
    Line(2, QStringLiteral("<WebPickup notify=\"%1\">").arg(YesNo(receiptEmail)));
    if (receiptEmail)
        Element(3, "EmailAddress", aSenderEmailAddr);
    if (!aHint.isEmpty())
        Element(3, "PassType", aHint);
    Element(3, "Password", aPassword);
    if (aDaysToLive != QLatin1String("3"))
        Element(3, "DaysToLive", aDaysToLive);
    Line(2, QStringLiteral("</WebPickup>"));
}

void TQXRDocumentServerRequest::AddFormsToEmail(const TStringObjectList<TDocSetForm>& aForms) {
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        if (!form || !form->fSelected || IsAttachmentFormat(form->fDataFormat))
            continue;
        if (form->fDataFormat != fmtFO) {
            const QString annotatable = form->fCanAnnotate ? QStringLiteral(" Annotatable=\"Y\"") : QString();
            Line(2, QStringLiteral("<Format BorrowerNumber=\"%1\"%2>%3</Format>")
                        .arg(QString::number(form->fBorrowerNumber), annotatable, XmlValue(EmailFormName(form->fName))));
        }
        if (form->fDataFormat == fmtHTML) {
            // An HTML form carries its FO companions, chosen or not.
            for (const auto& other : aForms) {
                const TDocSetForm* fo = other.object.get();
                if (fo && fo->fDataFormat == fmtFO)
                    Line(2, QStringLiteral("<Format BorrowerNumber=\"%1\">%2</Format>")
                                .arg(QString::number(fo->fBorrowerNumber), XmlValue(EmailFormName(fo->fName))));
            }
        }
    }
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        if (form && form->fSelected && IsAttachmentFormat(form->fDataFormat))
            Line(2, QStringLiteral("<Attachment>") + Tagged("Name", XmlValue(AttachmentName(form->fName))) +
                        QStringLiteral("</Attachment>"));
    }
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::WebsheetRequest(const QString& aWorksheetNumber,
                                                const TStringObjectList<TDocSetForm>& /*aForms*/) {
    // A fixed request, TAB-indented as the server's examples are.
    fPayload << QStringLiteral("\t<WebsheetRequest includeHTML=\"Yes\" type=\"Process\">")
             << QStringLiteral("\t\t") + Tagged("WebsheetNumber", XmlValue(NormalisedWorksheetNumber(aWorksheetNumber)))
             << QStringLiteral("\t\t<Process packageType=\"Predisclosure\" QXRToPrintAndDeliver=\"No\" "
                               "emailService=\"No\" sendConfirmationEmail=\"Yes\">")
             << QStringLiteral("\t\t\t<DocumentFormat includeInResponse=\"Y\" bundleType=\"Form\" type=\"PDF\"/>")
             << QStringLiteral("\t\t\t<Form BorrowerNumber=\"1\">1003.LGL</Form>")
             << QStringLiteral("\t\t\t<EPortal vidovErir=\"Y\"/>")
             << QStringLiteral("\t\t</Process>")
             << QStringLiteral("\t</WebsheetRequest>");
}

void TQXRDocumentServerRequest::ListAttachments(const QString& aWorksheetNumber, const QString& /*aPackageType*/) {
    Line(1, QStringLiteral("<DocSetRequest type=\"ListAttachments\" packageType=\"Predisclosure\">"));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::AppendPayloadRequest(const TQXRMemoryStream& aPayload) {
    const QString text = QString::fromUtf8(aPayload.Bytes());
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        fPayload << line;
    }
}

QByteArray TQXRDocumentServerRequest::GetBytes() const {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kCrLf;
    text += QStringLiteral("<!DOCTYPE QXRDocumentServerRequest PUBLIC \"QXRDocumentServerRequest\" \"%1\">")
                .arg(XmlValue(fDtdUrl)) +
            u'\n';
    text += QStringLiteral("<QXRDocumentServerRequest requestOriginator=\"QXR\">") + kCrLf;
    text += Indented(1, QStringLiteral("<DataSource>")) + kCrLf;
    text += Indented(2, Tagged("DSName", QStringLiteral("Folioview"))) + kCrLf;
    text += Indented(1, QStringLiteral("</DataSource>")) + kCrLf;
    for (const QString& line : fCustomerInfo)
        text += line + kCrLf;
    text += kCrLf;
    for (const QString& line : fPayload)
        text += line + kCrLf;
    text += QStringLiteral("</QXRDocumentServerRequest>");
    return text.toUtf8();
}

QByteArray NetparcelsRequest(const QString& aCode, const QString& aPassPhrase) {
    const QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                            QStringLiteral("<SheafletRequest>"),
                            QStringLiteral("  <type>Retrieve</type>"),
                            QStringLiteral("  <Format>SHF</Format>"),
                            QStringLiteral("  ") + Tagged("Code", XmlValue(aCode)),
                            QStringLiteral("  ") + Tagged("PassPhrase", XmlValue(aPassPhrase)),
                            QStringLiteral("</SheafletRequest>")};
    return lines.join(kCrLf).toUtf8();
}
