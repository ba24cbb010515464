#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/MemoryStream.h"

namespace pugi {
class xml_document;
}
class TServerFlows;

enum TUploadStatus { usOk = 0, usNotUploaded = 1, usNodata = 2, usHasData = 3 };

// The per-user queue of uploads that got no answer, kept as a request document whose customer
// block is emptied, so that no credentials are ever stored. An upload that got a refusal is not
// queued; its answer goes to "lastresponse.xml" beside the queue.
class TDocsetUploadStatus {
public:
    // The queue file is path + name + ".xml" (an empty name is "uploadstatus"); an empty or
    // relative path is taken inside the per-user data folder, never the current folder. An
    // existing file is loaded, one that cannot be read counts as empty.
    TDocsetUploadStatus(const QString& path, const QString& name);
    // Saves what a failed save left unsaved; a second failure is only logged, since the first
    // one already went to the caller.
    ~TDocsetUploadStatus();
    TDocsetUploadStatus(const TDocsetUploadStatus&) = delete;
    TDocsetUploadStatus& operator=(const TDocsetUploadStatus&) = delete;

    int AppendRequest(const QByteArray& aRequest, const QByteArray& aResponse);
    TUploadStatus GetRequestPayload(TQXRMemoryStream& aPayloadStream) const;
    // Offers the queued requests for upload and sends them through the flows.
    void UploadNow(TServerFlows& flows, const QString& aNetparcelsCode, const QString& aLenderNumber,
                   const QString& aPassword, const QString& aUserEmail);
    void Clear();
    void Save();

    const QString& FileName() const { return fName; }
    QString LastResponseFileName() const;

private:
    std::unique_ptr<pugi::xml_document> fDom;
    QString fName;
    bool fUnsaved = false;
};
