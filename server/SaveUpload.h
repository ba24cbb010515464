#pragma once

#include <QString>
#include <optional>

// How the upload of a package's notes and attachments went when the package was saved.
struct TSaveUpload {
    enum class TOutcome {
        Sent,          // the server has them
        NothingToSend, // no notes, no changed attachments
        NotLoggedIn,   // queued: nobody is logged in for the package
        Unreachable,   // queued: the request got no answer
        Refused        // the server answered with a refusal (kept as its last answer, not queued)
    };
    TOutcome outcome = TOutcome::NothingToSend;
    QString server; // the document server's host
    QString reason; // why it was not sent: the network's words, or the server's reasons
};

// What the user is told after a save whose notes did not reach the server: one plain message
// per failure, not one per save. A later save that sends them starts over.
class TSaveUploadNotices {
public:
    // The message for a save written to fileName whose upload went so; empty when there is
    // nothing to tell, or when this outcome has been told already.
    QString Notice(const TSaveUpload& upload, const QString& fileName);
    // Another package: its failures are told afresh.
    void Reset() { fTold.reset(); }

private:
    std::optional<TSaveUpload::TOutcome> fTold;
};
