#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <vector>

class TDocSet;

// One form as the change check sees it.
struct TTrackedForm {
    QString name;
    QString description;
    int borrowerNumber = 0;
    qint32 crc = 0;
    bool changed = false; // set by the check when the form differs; never cleared by it
};

// What a change check did, for callers that want to tell the user or a log.
struct THistoryCheckResult {
    QString fileName;
    bool newHistoryFile = false; // no usable history file existed
    bool recordedNewVersion = false;
    bool saveFailed = false;
    QString saveError; // the text shown to the user when the save failed
};

// The change check on plain form entries: compares each CRC with the "Current" version of the
// package's history, records a new version when anything differs, saves the file, and marks
// every form whose "Current" and "Previous" entries differ. A failed save is reported through
// the prompt with the IT-department advice; the forms are still marked.
THistoryCheckResult CheckTrackedFormsAgainstHistory(const QString& packageID, const QString& historyPath,
                                                    std::vector<TTrackedForm>& forms);

// Deletes the history files ("QY_*.xml") in the folder whose last change is more than `days`
// days before `now`. Returns how many were deleted.
int DeleteOldHistoryFiles(const QString& folder, const QDateTime& now, int days = 30);

// The check on a document set (what TDocSet::CheckFormsThatHaveChanged runs): computes every
// form's CRC into fCurrentCRC, checks the forms against the history of the set's worksheet
// number and sets fChanged on the changed ones.
THistoryCheckResult CheckDocSetAgainstHistory(TDocSet& set, const QString& historyPath);
