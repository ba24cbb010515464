/*
 * Keeps a pugixml document that mirrors the queue file on disk. The constructor loads it,
 * AppendRequest merges each new request's DocSetRequest nodes into it and saves, GetRequestPayload
 * prints those nodes for sending, and UploadNow wraps them in a fresh request with the customer
 * details and posts it through the server flows. Save and Clear keep the file in step with the
 * document, and the file is removed when the document is empty. fUnsaved tells the destructor
 * whether a save is still owed.
 */
#include "server/UploadStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/UserFolders.h"
#include "server/RequestBuilder.h"
#include "server/ServerFlows.h"

namespace {

// parse_doctype keeps the DOCTYPE node in the tree, so a request adopted whole keeps its document
// type declaration when saved.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;

bool Parse(pugi::xml_document& doc, const QByteArray& bytes, QString* error = nullptr) {
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions);
    // The message gives pugixml's description and the byte offset where parsing stopped.
    if (!result && error)
        *error = QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
    return bool(result);
}

bool IsRequestRoot(const pugi::xml_node& root) {
    return root && std::string_view(root.name()) == "QXRDocumentServerRequest";
}

QByteArray Text(const pugi::xml_node& node) {
    std::ostringstream out;
    // Each node is printed on its own with indenting, so the payload is a plain run of
    // DocSetRequest elements without a common root.
    node.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

} // namespace

TDocsetUploadStatus::TDocsetUploadStatus(const QString& path, const QString& name)
    : fDom(std::make_unique<pugi::xml_document>()) {
    const QString folder = QDir::isAbsolutePath(path) ? path : QDir(PerUserDataFolder()).filePath(path);
    fName = QDir(folder).filePath((name.isEmpty() ? QStringLiteral("uploadstatus") : name) + QStringLiteral(".xml"));
    QFile file(fName);
    // A file that exists but will not parse is dropped from memory, so a half-read tree is never
    // merged into. A file that cannot be opened also leaves the document empty.
    if (file.exists() && file.open(QIODevice::ReadOnly) && !Parse(*fDom, file.readAll()))
        fDom->reset();
}

TDocsetUploadStatus::~TDocsetUploadStatus() {
    if (!fUnsaved)
        return;
    try {
        Save();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("Upload : the queue %1 was not saved: %2").arg(fName, QString::fromUtf8(e.what())));
    }
}

QString TDocsetUploadStatus::LastResponseFileName() const {
    return QFileInfo(fName).absoluteDir().filePath(QStringLiteral("lastresponse.xml"));
}

int TDocsetUploadStatus::AppendRequest(const QByteArray& aRequest, const QByteArray& aResponse) {
    // A non-empty response means the server answered. The request is then not queued, and the
    // queue document stays as it was.
    if (!aResponse.isEmpty()) {
        QDir().mkpath(QFileInfo(fName).absolutePath());
        WriteFileAtomically(LastResponseFileName(), aResponse, TFileAccess::Private);
        return 1;
    }
    pugi::xml_document request;
    QString error;
    // A request that does not parse is reported to the user and dropped. The result is still 1, as
    // on every path.
    if (!Parse(request, aRequest, &error)) {
        ShowMessageBox(error, TMessageKind::Error);
        return 1;
    }
    pugi::xml_node root = fDom->document_element();
    // With a queue already present, only the new request's DocSetRequest children are merged.
    // Otherwise the whole request, customer block included, becomes the queue.
    if (IsRequestRoot(root)) {
        for (pugi::xml_node node : request.document_element().children("DocSetRequest"))
            root.append_copy(node);
    } else {
        fDom->reset(request);
        root = fDom->document_element();
    }
    // The customer blocks are emptied after either path, so the credentials that came with a
    // request never reach the file.
    for (pugi::xml_node customer : root.children("CustomerInformation"))
        while (customer.first_child())
            customer.remove_child(customer.first_child());
    // fUnsaved is set before Save, so if Save throws, the destructor tries again.
    fUnsaved = true;
    Save();
    return 1;
}

TUploadStatus TDocsetUploadStatus::GetRequestPayload(TQXRMemoryStream& aPayloadStream) const {
    const pugi::xml_node root = fDom->document_element();
    if (!IsRequestRoot(root))
        return usNodata;
    bool any = false;
    // Appends after whatever the stream already holds, then rewinds so the caller reads from the
    // start.
    aPayloadStream.Seek(0, TSeekOrigin::End);
    for (const pugi::xml_node node : root.children("DocSetRequest")) {
        aPayloadStream.Write(Text(node));
        any = true;
    }
    aPayloadStream.SetPosition(0);
    return any ? usHasData : usNodata;
}

void TDocsetUploadStatus::UploadNow(TServerFlows& flows, const QString& aNetparcelsCode, const QString& aLenderNumber,
                                    const QString& aPassword, const QString& aUserEmail) {
    TQXRMemoryStream payload;
    // The user is asked nothing when the queue holds no DocSetRequest.
    if (GetRequestPayload(payload) != usHasData ||
        !AskYesNo(QStringLiteral("There are annotations and/or attachments that have not been uploaded to QXR.  "
                                 "Do you wish to upload them now?")))
        return;
    TQXRDocumentServerRequest request(flows.Addresses().dtd);
    request.CustomerInfo(aNetparcelsCode, aLenderNumber, aUserEmail, aPassword);
    request.AppendPayloadRequest(payload);
    // The payload stream is reused to hold the complete request document that is posted.
    payload.SetBytes(request.GetBytes());
    // Only a verdict of 1 discards the queue, both in memory and on disk.
    if (flows.PostAnnotationsAndAttachmentsToQXR(nullptr, payload.Bytes()) == 1) {
        Clear();
        LogLine(QStringLiteral("Upload : the queued uploads were sent"));
        ShowMessageBox(QStringLiteral("The upload was successful."));
        return;
    }
    LogLine(QStringLiteral("Upload : the queued uploads were not sent: ") +
            flows.QXRServerMsg().trimmed().replace(u'\n', u' '));
    // No discards the queue; Yes keeps the file for a later run.
    if (!AskYesNo(QStringLiteral("The upload was NOT successful.\nIf you wish, these can be uploaded again later, "
                                 "otherwise these changes will be lost.\nDo you wish to try again later?")))
        Clear();
}

void TDocsetUploadStatus::Clear() {
    fDom->reset();
    fUnsaved = false;
    QFile::remove(fName);
}

void TDocsetUploadStatus::Save() {
    // A document without a root has nothing to keep, so the old file is removed instead of an
    // empty one being written.
    if (!fDom->document_element()) {
        QFile::remove(fName);
        fUnsaved = false;
        return;
    }
    std::ostringstream out;
    fDom->save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    QDir().mkpath(QFileInfo(fName).absolutePath());
    // Unsent notes are the user's business alone.
    WriteFileAtomically(fName, QByteArray::fromStdString(out.str()), TFileAccess::Private);
    fUnsaved = false;
}
