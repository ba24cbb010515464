/*
 * Tests TDocsetUploadStatus, the on-disk queue of document-server requests that got no answer.
 * AnnotationRequest builds a real annotation request, with credentials, from a one-form TDocSet,
 * so tests can check what the queue keeps and what it strips. Each test has a fresh temporary
 * folder and a TScriptedPrompt that records any text shown to the user. Queues are opened in
 * scopes so each one is closed before its file is read or another is opened. The tests cover
 * order, removal of credentials, file permissions, damaged files, declining the offer, folder
 * choice and a full disk.
 */
#include "ServerTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include "server/DocSetRequests.h"
#include "server/UploadStatus.h"

namespace {

// Email, password and lender number are set so tests can prove the queue file leaves them out.
// Only the note text varies, so order can be traced.
QByteArray AnnotationRequest(const QString& note) {
    TDocSet set;
    set.fworksheetNumber = "12345";
    set.fuseremail = "closer@lender.example";
    set.fuserPassword = "s3cret-pw";
    set.flenderNumber = "4711";
    auto form = MakeServerForm("1003.010", 1, fmtDEFAULT);
    AddNote(*form->Page(0), note, 1, 2, "ann", "01/02/2024", "10:00:00");
    AddForm(set, std::move(form));
    return GetAnnotationXMLRequest(set, "https://qxr.example/x.dtd");
}

class UploadQueueTest : public testing::Test {
protected:
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    // The trailing slash makes queue files land directly in dir, as in
    // dir.filePath("jane-1000.xml").
    QString Folder() const { return dir.path() + '/'; }
};

} // namespace

TEST_F(UploadQueueTest, FailedUploadsQueueInOrderWithoutCredentials) {
    {
        // Two separate queue objects append: the second must extend the file the first wrote, not
        // replace it.
        TDocsetUploadStatus queue(Folder(), "jane-1000");
        // An empty answer means no response arrived, so the request is queued.
        queue.AppendRequest(AnnotationRequest("first note"), QByteArray());
    }
    {
        TDocsetUploadStatus queue(Folder(), "jane-1000");
        queue.AppendRequest(AnnotationRequest("second note"), QByteArray());
    }
    const QByteArray file = ReadFile(dir.filePath("jane-1000.xml"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains("closer@lender.example"));
    EXPECT_FALSE(file.contains("s3cret-pw"));
    EXPECT_FALSE(file.contains("4711"));
    EXPECT_TRUE(file.contains("<QXRDocumentServerRequest"));
    EXPECT_LT(file.indexOf("first note"), file.indexOf("second note"));
    EXPECT_EQ(file.count("<DocSetRequest"), 2);
    // It holds the user's unsent notes: readable by the user only.
    EXPECT_EQ(QFileInfo(dir.filePath("jane-1000.xml")).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // A third queue reads the file back as one payload holding both requests.
    TDocsetUploadStatus queue(Folder(), "jane-1000");
    TQXRMemoryStream payload;
    EXPECT_EQ(queue.GetRequestPayload(payload), usHasData);
    // The payload is rewound to the start, ready to be read or sent.
    EXPECT_EQ(payload.Position(), 0);
    EXPECT_TRUE(payload.Bytes().startsWith("<DocSetRequest type=\"UploadAnnotation\">"));
    EXPECT_EQ(payload.Bytes().count("<DocSetRequest"), 2);
    // Reading a queue must not prompt, and lastresponse.xml is written only for a refused upload.
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_FALSE(QFile::exists(dir.filePath("lastresponse.xml")));
}

TEST_F(UploadQueueTest, ARefusalKeepsTheAnswerAndQueuesNothing) {
    const QByteArray answer =
        "<QXRDocumentServerResponse status=\"Failure\"><Message>No</Message></QXRDocumentServerResponse>";
    {
        // An empty name gives the default file uploadstatus.xml, checked below.
        TDocsetUploadStatus queue(Folder(), QString());
        // The server answered with a Failure, so the answer is kept in lastresponse.xml and
        // nothing is queued.
        queue.AppendRequest(AnnotationRequest("note"), answer);
        EXPECT_EQ(queue.FileName(), dir.filePath("uploadstatus.xml"));
    }
    EXPECT_EQ(ReadFile(dir.filePath("lastresponse.xml")), answer);
    EXPECT_FALSE(QFile::exists(dir.filePath("uploadstatus.xml")));
}

TEST_F(UploadQueueTest, DamagedOrEmptyQueuesOfferNothing) {
    // A truncated file counts as no data rather than an error.
    WriteFile(dir.filePath("u.xml"), "<QXRDocumentServerRequest><DocSetRequest");
    TDocsetUploadStatus damaged(Folder(), "u");
    TQXRMemoryStream payload;
    EXPECT_EQ(damaged.GetRequestPayload(payload), usNodata);
    WriteFile(dir.filePath("v.xml"), "<QXRDocumentServerRequest><CustomerInformation/></QXRDocumentServerRequest>");
    TDocsetUploadStatus empty(Folder(), "v");
    EXPECT_EQ(empty.GetRequestPayload(payload), usNodata);
    // The payload stays empty after either refusal.
    EXPECT_EQ(payload.Size(), 0);
}

TEST_F(UploadQueueTest, DecliningTheOfferLeavesTheQueue) {
    {
        TDocsetUploadStatus queue(Folder(), "q");
        queue.AppendRequest(AnnotationRequest("kept"), QByteArray());
    }
    const QByteArray before = ReadFile(dir.filePath("q.xml"));
    // Nothing listens at this base, but declining must keep the flows from ever being asked, as
    // the empty log shows.
    TServerFlows flows(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    {
        TDocsetUploadStatus queue(Folder(), "q");
        // The scripted No must be queued before UploadNow asks its question.
        prompt.QueueAnswer(TPromptAnswer::No);
        queue.UploadNow(flows, QString(), "4711", "pw", "me@x.example");
    }
    EXPECT_EQ(prompt.Texts(),
              QStringList{"There are annotations and/or attachments that have not been uploaded to QXR.  "
                          "Do you wish to upload them now?"});
    // Declining leaves the queue file byte for byte.
    EXPECT_EQ(ReadFile(dir.filePath("q.xml")), before);
    EXPECT_EQ(flows.RequestResponseLog().Size(), 0);
}

#include "FileSizeLimit.h"
#include "platform/UserFolders.h"

#include <QDir>

// A queue without a folder of its own (no history folder set) lives in the per-user data folder,
// whatever the current folder is.
TEST_F(UploadQueueTest, AQueueWithoutAFolderStaysOutOfTheCurrentFolder) {
    const QString previous = QDir::currentPath();
    // The current folder is switched to dir, so any file written relative to it would show up in
    // the check below.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Both an empty path and the relative "queue" must resolve under PerUserDataFolder.
    for (const QString& path : {QString(), QStringLiteral("queue")}) {
        {
            TDocsetUploadStatus queue(path, "jane-1000");
            queue.AppendRequest(AnnotationRequest("note"), QByteArray());
            EXPECT_EQ(queue.FileName(),
                      QDir(PerUserDataFolder()).filePath(path.isEmpty() ? "jane-1000.xml" : "queue/jane-1000.xml"));
            EXPECT_TRUE(QFile::exists(queue.FileName()));
            queue.Clear();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList())
            << path.toStdString();
    }
    QDir::setCurrent(previous);
}

// A queue that cannot be written on a full disk fails once, to its caller; being destroyed then
// neither shows a second message nor writes anything.
TEST_F(UploadQueueTest, AFullDiskIsReportedOnce) {
    // The note makes the request longer than the 256-byte limit below.
    const QByteArray request = AnnotationRequest("a note long enough to pass the limit");
    {
        TFileSizeLimit full(256);
        TDocsetUploadStatus queue(Folder(), "jane-1000");
        // The append must throw, and leaving the scope must neither prompt nor leave any file,
        // hidden ones included.
        EXPECT_ANY_THROW(queue.AppendRequest(request, QByteArray()));
    }
    EXPECT_TRUE(prompt.Entries().empty()) << prompt.Texts().join('|').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Reading a queue and letting it go writes nothing, so a full disk cannot fail it.
    {
        TDocsetUploadStatus queue(Folder(), "jane-1000");
        // Without a limit the same append writes the queue file.
        queue.AppendRequest(request, QByteArray());
    }
    // The modification time is kept to prove that the read below does not rewrite the file.
    const QDateTime written = QFileInfo(dir.filePath("jane-1000.xml")).lastModified();
    {
        // With limit 0 any write would fail, so only reading is allowed here.
        TFileSizeLimit full(0);
        TDocsetUploadStatus queue(Folder(), "jane-1000");
        TQXRMemoryStream payload;
        EXPECT_EQ(queue.GetRequestPayload(payload), usHasData);
    }
    EXPECT_TRUE(prompt.Entries().empty()) << prompt.Texts().join('|').toStdString();
    EXPECT_EQ(QFileInfo(dir.filePath("jane-1000.xml")).lastModified(), written);
}
