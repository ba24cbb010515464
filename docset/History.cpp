/*
 * Detects which forms of a document set changed since the package's last recorded version.
 * CheckDocSetAgainstHistory computes each form's CRC, passes plain TTrackedForm entries to
 * CheckTrackedFormsAgainstHistory, and copies the change marks back to the forms by position. The
 * tracked check loads the history through TDocSetTrack, records and saves a new version when any
 * CRC differs from "Current", then compares "Current" with "Previous". DeleteOldHistoryFiles
 * prunes history files by age.
 */
#include "docset/History.h"

#include "docset/DocSet.h"
#include "docset/DocSetTrack.h"
#include "docset/FormCrc.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

THistoryCheckResult CheckTrackedFormsAgainstHistory(const QString& packageID, const QString& historyPath,
                                                    std::vector<TTrackedForm>& forms) {
    THistoryCheckResult result;
    result.fileName = HistoryFileName(historyPath, packageID);
    TDocSetTrack track;
    track.LoadHistory(packageID, result.fileName);
    result.newHistoryFile = track.IsNewCRCXMLFile();

    bool anyDifferent = false;
    for (const TTrackedForm& form : forms) {
        // One differing form is enough to record a version covering all forms.
        if (track.GetCRC("Current", form.name, QString::number(form.borrowerNumber)) != form.crc)
            anyDifferent = true;
    }
    if (anyDifferent) {
        QStringList disp;
        for (const TTrackedForm& form : forms)
            disp << form.name + TDocSetTrack::kFieldSeparator + form.description + TDocSetTrack::kFieldSeparator +
                        QString::number(form.borrowerNumber) + TDocSetTrack::kFieldSeparator +
                        QString::number(form.crc);
        track.MoveCurrentToPrevious(disp);
        result.recordedNewVersion = true;
        try {
            track.SaveHistory();
        } catch (const EFolioError& e) {
            result.saveFailed = true;
            result.saveError = e.Message() + "\n\n" + "You should contact your IT department to resolve this issue.";
            ShowMessageBox(result.saveError, TMessageKind::Error);
        }
    }
    // Runs whether or not a version was just recorded or saved, so an unchanged set checked again
    // still marks the forms that differed in the last recorded version.
    for (TTrackedForm& form : forms) {
        const QString borrower = QString::number(form.borrowerNumber);
        if (track.GetCRC("Current", form.name, borrower) != track.GetCRC("Previous", form.name, borrower))
            form.changed = true;
    }
    return result;
}

// Files modified exactly at the limit are kept; hidden files are included, and a file that cannot
// be removed is not counted.
int DeleteOldHistoryFiles(const QString& folder, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    int deleted = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({"QY_*.xml"}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        if (info.lastModified() < limit && QFile::remove(info.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}

THistoryCheckResult CheckDocSetAgainstHistory(TDocSet& set, const QString& historyPath) {
    std::vector<TTrackedForm> forms;
    forms.reserve(size_t(set.fForms.Count()));
    for (int i = 0; i < set.fForms.Count(); ++i) {
        TDocSetForm* form = set.Form(i);
        form->fCurrentCRC = FormCrc(*form);
        forms.push_back({form->fName, form->fDescription, form->fBorrowerNumber, form->fCurrentCRC, false});
    }
    THistoryCheckResult result = CheckTrackedFormsAgainstHistory(set.fworksheetNumber, historyPath, forms);
    // Marks map back by position, so the set's forms must keep their order during the check;
    // fChanged is only set here, never cleared.
    for (int i = 0; i < set.fForms.Count(); ++i)
        if (forms[size_t(i)].changed)
            set.Form(i)->fChanged = true;
    return result;
}

void TDocSet::CheckFormsThatHaveChanged(const QString& HistoryPath) { CheckDocSetAgainstHistory(*this, HistoryPath); }
