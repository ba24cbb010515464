/*
 * Builds the XML requests the document server takes. TQXRDocumentServerRequest collects lines of
 * text. CustomerInfo sets a customer block and the default annotation author. The Add… and request
 * methods append DocSetRequest or WebsheetRequest elements. GetBytes wraps everything in the
 * prolog, DOCTYPE and root element as UTF-8 with CR LF line ends. The free helpers escape values,
 * wrap notes in CDATA, and turn form and worksheet names into the forms the server expects.
 * NetparcelsRequest builds a separate retrieval request on its own.
 */
#include "server/RequestBuilder.h"

#include <QDate>
#include <QFileInfo>

#include "platform/Clock.h"
#include "platform/Files.h"

namespace {

// Lines of a request end in CR LF; GetBytes and NetparcelsRequest both use this.
const QString kCrLf = QStringLiteral("\r\n");

QString YesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The text after the name's last ".", or empty.
QString Extension(const QString& name) {
    // Only the last dot counts: "a.b.xml" gives "xml", and a name without a dot gives an empty
    // extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString Tagged(const char* name, const QString& inner) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), inner);
}

// "mm/dd/yyyy" as stored with annotations, rewritten "yyyy/mm/dd"; anything else stays.
QString ServerDate(const QString& modifiedDate) {
    // Both two-digit and one-digit month and day are accepted. A match comes out zero-padded with
    // the year first; text matching neither format is sent as stored.
    for (const char* format : {"MM/dd/yyyy", "M/d/yyyy"}) {
        const QDate date = QDate::fromString(modifiedDate, QLatin1String(format));
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy/MM/dd"));
    }
    return modifiedDate;
}

// A form of unknown format is handled as an attachment everywhere this test is used.
bool IsAttachmentFormat(TDataFormat format) { return format == fmtUnknown || format == fmtAttachment; }

// The addresses of a To or CC text: "," read as ";", blanks dropped, empty entries skipped.
QStringList Addresses(const QString& text) {
    // "a, b;;c" becomes a, b and c. Blanks inside an entry are removed as well.
    QString list = text;
    list.replace(u',', u';');
    list.remove(u' ');
    return list.split(u';', Qt::SkipEmptyParts);
}

} // namespace

QString XmlValue(const QString& value) {
    // Text with none of the five special characters is returned as it is, without building a new
    // string.
    if (!value.contains(u'&') && !value.contains(u'<') && !value.contains(u'>') && !value.contains(u'"') &&
        !value.contains(u'\''))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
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
    // Keeps the text between the first and second underscore. "X_123_4" and "X_123" both give
    // "123", and a number without an underscore is returned unchanged.
    const qsizetype first = aWorksheetNumber.indexOf(u'_');
    if (first < 0)
        return aWorksheetNumber;
    const qsizetype next = aWorksheetNumber.indexOf(u'_', first + 1);
    return next < 0 ? aWorksheetNumber.mid(first + 1) : aWorksheetNumber.mid(first + 1, next - first - 1);
}

QString AnnotationFormName(const QString& formName) {
    // Only an extension starting with XML keeps the name whole. Any other name loses its last four
    // characters, whatever they are, so "form.pdf" gives "FORM" and "form.xml" gives "FORM.XML".
    const QString name = Extension(formName).left(3).toUpper() == QLatin1String("XML")
                             ? formName
                             : formName.left(formName.size() - 4);
    QString upper = name;
    // Only ASCII a to z are upper-cased; other letters pass through unchanged, unlike with
    // QString::toUpper.
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return upper;
}

QString EmailFormName(const QString& formName) {
    const QString ext = Extension(formName).toUpper();
    // "sheet.ftl" and "sheet.XML" both give "sheet"; any other name is sent whole.
    return ext == QLatin1String("XML") || ext == QLatin1String("FTL") ? formName.left(formName.size() - 4) : formName;
}

QString AttachmentName(const QString& formName) {
    // ".zip" is added unless the extension is already zip in any letter case. Then only the
    // FileNamePart of the result is kept.
    const QString name = Extension(formName).toUpper() == QLatin1String("ZIP") ? formName
                                                                               : formName + QLatin1String(".zip");
    return FileNamePart(name);
}

TQXRDocumentServerRequest::TQXRDocumentServerRequest(const QString& dtdUrl) : fDtdUrl(dtdUrl) {}

// Two spaces for each depth level.
QString TQXRDocumentServerRequest::Indented(int depth, const QString& text) { return QString(depth * 2, u' ') + text; }

void TQXRDocumentServerRequest::Element(int depth, const char* name, const QString& value) {
    Line(depth, Tagged(name, XmlValue(value)));
}

void TQXRDocumentServerRequest::CustomerInfo(const QString& /*aNetparcelsCode*/, const QString& aCustomerID,
                                             const QString& aUserName, const QString& aPassword) {
    // Each call replaces the whole block. The user name also becomes the author of any annotation
    // that has none.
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
    // Nothing at all is written unless at least one form reports annotations.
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
                // A missing author, date or time is written into the annotation object itself, so
                // a later request repeats the same values.
                if (annotation->fUserId.isEmpty())
                    annotation->fUserId = fDefaultName;
                if (annotation->fModifiedDate.isEmpty())
                    annotation->fModifiedDate = Now().toString(QStringLiteral("MM/dd/yyyy"));
                if (annotation->fModifiedTime.isEmpty())
                    annotation->fModifiedTime = Now().toString(QStringLiteral("HH:mm:ss"));
                Line(2, QStringLiteral("<Annotation>"));
                Element(3, "Name", AnnotationFormName(form->fName));
                // The note goes into CDATA, so its text needs no escaping. Page numbers are sent
                // counting from 1.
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
        // Only forms in the default format are listed as deletions.
        if (!form || form->HasAnnotations() || form->fDataFormat != fmtDEFAULT || !form->fIsDirty)
            continue;
        Line(2, QStringLiteral("<Annotation>"));
        Element(3, "Name", AnnotationFormName(form->fName));
        Element(3, "BorrowerNumber", QString::number(form->fBorrowerNumber));
        Line(2, QStringLiteral("</Annotation>"));
    }
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::AddDirtyAttachments(const QString& aWorksheetNumber, const QString& aVerbosePackageType,
                                                    const TStringObjectList<TDocSetForm>& aForms) {
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        // Each dirty attachment gets its own DocSetRequest, of delete or upload type according to
        // fDeleted.
        if (!form || !IsAttachmentFormat(form->fDataFormat) || !form->fIsDirty)
            continue;
        Line(1, QStringLiteral("<DocSetRequest type=\"%1\" packageType=\"%2\">")
                    .arg(form->fDeleted ? QLatin1String("DeleteAttachment") : QLatin1String("UploadAttachment"),
                         XmlValue(aVerbosePackageType)));
        Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
        Line(2, QStringLiteral("<Attachment>"));
        Element(3, "Name", AttachmentName(form->fName));
        // A deleted attachment is sent by name only. An upload adds its description and its
        // contents.
        if (!form->fDeleted) {
            Element(3, "Description", form->fDescription);
            TQXRMemoryStream content;
            // The first page's PCL bytes are zipped under the stamp's file name and time, then
            // base64-encoded. A form without pages sends an empty Content element.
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
    // The Configure element is left open: AddWebPickup may add to it and AddFormsToEmail closes
    // it. These calls must therefore be made in that order.
    Line(1, QStringLiteral("<DocSetRequest type=\"Configure\" packageType=\"%1\" confirmationEmail=\"%2\">")
                .arg(XmlValue(aVerbosePackageType), YesNo(aSendCopyToMe)));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    EmailInfo(2, aSendToEmailAddress, aCCEmailAddress, aSubject, aNote1, aNote2, aBody);
}

void TQXRDocumentServerRequest::EmailInfo(int depth, const QString& to, const QString& cc, const QString& subject,
                                          const QString& note1, const QString& note2, const QStringList& body) {
    Line(depth, QStringLiteral("<EmailInfo>"));
    const std::pair<const char*, QString> lists[] = {{"To", to}, {"CC", cc}};
    for (const auto& [type, text] : lists) {
        // All To addresses come before all CC addresses, each in its own EmailPerson element.
        for (const QString& address : Addresses(text)) {
            Line(depth + 1, QStringLiteral("<EmailPerson type=\"%1\">").arg(QLatin1String(type)));
            Element(depth + 2, "EmailAddress", address);
            Line(depth + 1, QStringLiteral("</EmailPerson>"));
        }
    }
    Element(depth + 1, "Subject", subject);
    // Empty notes are left out, and each body line becomes its own CDATA note.
    if (!note1.isEmpty())
        Element(depth + 1, "Note", note1);
    if (!note2.isEmpty())
        Element(depth + 1, "Note", note2);
    for (const QString& line : body)
        Line(depth + 1, Tagged("Note", CDataSection(line)));
    Line(depth, QStringLiteral("</EmailInfo>"));
}

void TQXRDocumentServerRequest::AddWebPickup(const QString& aSenderEmailAddr, const QString& aHint,
                                             const QString& aPassword, const QString& aDaysToLive, bool receiptEmail) {
    WebPickup(2, aSenderEmailAddr, aHint, aPassword, aDaysToLive, receiptEmail);
}

void TQXRDocumentServerRequest::WebPickup(int depth, const QString& senderEmail, const QString& hint,
                                          const QString& password, const QString& daysToLive, bool receiptEmail) {
    Line(depth, QStringLiteral("<WebPickup notify=\"%1\">").arg(YesNo(receiptEmail)));
    // The sender's address is written only when a receipt is asked for.
    if (receiptEmail)
        Element(depth + 1, "EmailAddress", senderEmail);
    if (!hint.isEmpty())
        Element(depth + 1, "PassType", hint);
    Element(depth + 1, "Password", password);
    // DaysToLive is written for any text except exactly "3".
    if (daysToLive != QLatin1String("3"))
        Element(depth + 1, "DaysToLive", daysToLive);
    Line(depth, QStringLiteral("</WebPickup>"));
}

void TQXRDocumentServerRequest::AddFormsToEmail(const TStringObjectList<TDocSetForm>& aForms) {
    SelectedForms(2, "Format", aForms, true);
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::SelectedForms(int depth, const char* element,
                                              const TStringObjectList<TDocSetForm>& aForms, bool withAnnotatable) {
    const QLatin1String tag(element);
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        // First pass: the selected forms that are not attachments. FO forms are not listed here
        // for themselves.
        if (!form || !form->fSelected || IsAttachmentFormat(form->fDataFormat))
            continue;
        if (form->fDataFormat != fmtFO) {
            const QString annotatable = withAnnotatable && form->fCanAnnotate ? QStringLiteral(" Annotatable=\"Y\"")
                                                                              : QString();
            Line(depth, QStringLiteral("<%1 BorrowerNumber=\"%2\"%3>%4</%1>")
                            .arg(tag, QString::number(form->fBorrowerNumber), annotatable,
                                 XmlValue(EmailFormName(form->fName))));
        }
        // Every FO form in the list follows each HTML form, so two selected HTML forms repeat the
        // FO entries.
        if (form->fDataFormat == fmtHTML) {
            // An HTML form carries its FO companions, chosen or not.
            for (const auto& other : aForms) {
                const TDocSetForm* fo = other.object.get();
                if (fo && fo->fDataFormat == fmtFO)
                    Line(depth,
                         QStringLiteral("<%1 BorrowerNumber=\"%2\">%3</%1>")
                             .arg(tag, QString::number(fo->fBorrowerNumber), XmlValue(EmailFormName(fo->fName))));
            }
        }
    }
    // Second pass: the selected attachments, which come after all other forms.
    for (const auto& item : aForms) {
        const TDocSetForm* form = item.object.get();
        if (form && form->fSelected && IsAttachmentFormat(form->fDataFormat))
            Line(depth, QStringLiteral("<Attachment>") + Tagged("Name", XmlValue(AttachmentName(form->fName))) +
                            QStringLiteral("</Attachment>"));
    }
}

void TQXRDocumentServerRequest::WebsheetRequest(const QString& aWorksheetNumber, const QString& aVerbosePackageType,
                                                const TStringObjectList<TDocSetForm>& aForms,
                                                const TESignInvitation& invitation) {
    Line(1, QStringLiteral("<WebsheetRequest includeHTML=\"Yes\" type=\"Process\">"));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    // Every Process attribute is fixed except the package type and the confirmation email. The
    // form list below uses Form tags without Annotatable.
    Line(2, QStringLiteral("<Process packageType=\"%1\" QXRToPrintAndDeliver=\"No\" emailService=\"No\" "
                           "sendConfirmationEmail=\"%2\">")
                .arg(XmlValue(aVerbosePackageType), YesNo(invitation.sendConfirmation)));
    Line(3, QStringLiteral("<DocumentFormat includeInResponse=\"Y\" bundleType=\"Form\" type=\"PDF\"/>"));
    SelectedForms(3, "Form", aForms, false);
    Line(3, QStringLiteral("<EPortal vidovErir=\"%1\" delivery=\"%2\"/>")
                .arg(invitation.vidovErir ? QLatin1String("Y") : QLatin1String("N"),
                     invitation.secureLink ? QLatin1String("SecureLink") : QLatin1String("eDisclosure")));
    Line(2, QStringLiteral("</Process>"));
    EmailInfo(2, invitation.to, invitation.cc, invitation.subject, QString(), QString(), invitation.body);
    // The pickup written here never has a pass-type hint.
    WebPickup(2, invitation.senderEmail, QString(), invitation.password, invitation.daysToLive, invitation.readReceipt);
    Line(1, QStringLiteral("</WebsheetRequest>"));
}

void TQXRDocumentServerRequest::ListAttachments(const QString& aWorksheetNumber, const QString& /*aPackageType*/) {
    // The package type is always written as Predisclosure, whatever is passed in.
    Line(1, QStringLiteral("<DocSetRequest type=\"ListAttachments\" packageType=\"Predisclosure\">"));
    Element(2, "WebsheetNumber", NormalisedWorksheetNumber(aWorksheetNumber));
    Line(1, QStringLiteral("</DocSetRequest>"));
}

void TQXRDocumentServerRequest::AppendPayloadRequest(const TQXRMemoryStream& aPayload) {
    // The payload is split into lines without their ends so that GetBytes can end each with CR LF.
    // A final newline adds no empty line, and a CR before an LF is dropped.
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
    // The customer block comes first, then an empty line, then the payload lines in the order they
    // were added.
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
    // The lines are joined with CR LF, with no line end after the last one.
    return lines.join(kCrLf).toUtf8();
}
