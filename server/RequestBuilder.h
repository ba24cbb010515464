#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "docset/DocSet.h"

// Text for an element value outside CDATA: "&", "<", ">" and both quotes escaped. A value
// without them is returned as it is, so requests stay byte for byte what the server knows.
QString XmlValue(const QString& value);
// A CDATA section holding text; a "]]>" inside is split over two sections.
QString CDataSection(const QString& text);
// "prefix_12345_suffix" -> "12345": the text between the first "_" and the next one (or the end).
QString NormalisedWorksheetNumber(const QString& aWorksheetNumber);
// Annotation requests keep an "XML" extension; others lose their last four characters.
QString AnnotationFormName(const QString& formName);
// E-mail requests drop an "XML" or "FTL" extension.
QString EmailFormName(const QString& formName);
// The form name with ".zip" appended unless it already ends so, reduced to its file-name part.
QString AttachmentName(const QString& formName);

// What an e-sign invitation carries besides its forms: the recipients and the message, the
// pickup security, and the choices of the e-sign panel.
struct TESignInvitation {
    QString to;
    QString cc;
    QString subject;
    QStringList body;
    QString senderEmail;
    QString password;
    QString daysToLive = QStringLiteral("3");
    bool readReceipt = false;
    bool sendConfirmation = false;
    bool secureLink = true; // else "eDisclosure Delivery"
    bool vidovErir = false;
};

// One document-server request, built line by line and turned into bytes once. Every adding
// operation appends lines; none sends anything.
class TQXRDocumentServerRequest {
public:
    // The DTD named in the DOCTYPE: the DTD address setting.
    explicit TQXRDocumentServerRequest(const QString& dtdUrl);

    void CustomerInfo(const QString& aNetparcelsCode, const QString& aCustomerID, const QString& aUserName,
                      const QString& aPassword);
    // Annotations without user, date or time get the default user and the clock's now; the values
    // are stored into the annotations.
    void AddActiveAnnotations(const QString& aWorksheetNumber, TStringObjectList<TDocSetForm>& aForms);
    void AddDeletedAnnotations(const QString& aWorksheetNumber, const TStringObjectList<TDocSetForm>& aForms);
    void AddDirtyAttachments(const QString& aWorksheetNumber, const QString& aVerbosePackageType,
                             const TStringObjectList<TDocSetForm>& aForms);
    // Opens the "Configure" request; AddWebPickup and AddFormsToEmail follow, the latter closes it.
    void AddEmailInfo(const QString& aWorksheetNumber, const QString& aSendToEmailAddress,
                      const QString& aCCEmailAddress, const QString& aVerbosePackageType, const QString& aRecipientName,
                      const QString& aSubject, const QString& aNote1, const QString& aNote2, const QStringList& aBody,
                      bool aSendCopyToMe);
    void AddWebPickup(const QString& aSenderEmailAddr, const QString& aHint, const QString& aPassword,
                      const QString& aDaysToLive, bool receiptEmail);
    void AddFormsToEmail(const TStringObjectList<TDocSetForm>& aForms);
    // The e-sign processing request for the selected forms of aForms, with the invitation.
    void WebsheetRequest(const QString& aWorksheetNumber, const QString& aVerbosePackageType,
                         const TStringObjectList<TDocSetForm>& aForms, const TESignInvitation& invitation);
    void ListAttachments(const QString& aWorksheetNumber, const QString& aPackageType);
    // Every line of the stream's text (UTF-8, as the queue stores it) joins the payload.
    void AppendPayloadRequest(const TQXRMemoryStream& aPayload);

    QByteArray GetBytes() const;

    const QString& DefaultName() const { return fDefaultName; }

private:
    void Line(int depth, const QString& text) { fPayload << Indented(depth, text); }
    void EmailInfo(int depth, const QString& to, const QString& cc, const QString& subject, const QString& note1,
                   const QString& note2, const QStringList& body);
    void WebPickup(int depth, const QString& senderEmail, const QString& hint, const QString& password,
                   const QString& daysToLive, bool receiptEmail);
    // The selected forms as `element` lines (attachments by name after them); an HTML form takes
    // its FO companions along.
    void SelectedForms(int depth, const char* element, const TStringObjectList<TDocSetForm>& aForms,
                       bool withAnnotatable);
    void Element(int depth, const char* name, const QString& value);
    static QString Indented(int depth, const QString& text);

    QString fDtdUrl;
    QStringList fCustomerInfo;
    QStringList fPayload;
    QString fDefaultName;
};

// The Netparcels pickup request.
QByteArray NetparcelsRequest(const QString& aCode, const QString& aPassPhrase);
