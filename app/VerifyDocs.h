#pragma once

#include "docset/BarcodeVerify.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TfrmGroupName;
class TfrmMissingDocs;

// What the verification windows need of the main window.
struct TVerifyDocsHost {
    // The tree of the current set; nullptr when none is loaded.
    std::function<const TDocTreeModel*()> tree;
    // The paper order of the last print: the stack has its legal or letter pages first.
    std::function<TStackPaperOrder()> paperOrder;
    // The form names a new custom group starts with: the forms selected in the tree.
    std::function<QStringList()> documentsForNewGroup;
    // Prints the missing pages (tree leaves) with their bar codes, or the confirmation page when
    // there are none; false when nothing was printed.
    std::function<bool(const QList<const TTreeNode*>& missingPages)> printMissing;
};

// "Enter the group name".
class TfrmGroupName : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGroupName(QWidget* parent = nullptr);
    QString GroupName() const;
    QLineEdit* edGroupName = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// "Print missing documents": the pages a check did not see, grouped by form.
class TfrmMissingDocs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMissingDocs(QWidget* parent = nullptr);
    void AddToList(const QString& text);
    void ClearList();
    // The missing pages the print button prints (none: the confirmation page).
    void SetMissingPages(const QList<const TTreeNode*>& pages) { fMissingPages = pages; }
    void SetPrinter(std::function<bool(const QList<const TTreeNode*>&)> print) { fPrint = std::move(print); }
    QStringList Items() const;

    const TDocSet* fDocSet = nullptr;
    QLabel* lblMissing = nullptr;
    QListWidget* ListofMissingDocs = nullptr;
    QPushButton* btnPrintAll = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<const TTreeNode*> fMissingPages;
    std::function<bool(const QList<const TTreeNode*>&)> fPrint;
};

// "Verify Documents": scan the bar codes of a printed stack and compare it with the set, or
// with a custom group of its forms.
class TfrmVerifyDocs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVerifyDocs(const TVerifyDocsHost& host, QWidget* parent = nullptr);

    // Waits for one scanned code (ended by Enter) or for Stop; the code upper-cased, the field
    // emptied. Keys that arrive after Enter, before the code is taken, are dropped.
    QString ReadTheBarCode();
    // A check of the given forms (every form when empty) until Stop; then the missing pages are
    // offered for printing.
    void RunVerification(const QList<const TDocSetForm*>& forms);
    // The custom groups as kept in the settings, sorted, and the list box showing them.
    void ShowGroups();
    void AddNewGroup();
    void DeleteGroup();
    void RemoveSelectedDocument();

    bool barCodeRead = false;
    bool AbortVerify = false;
    QString KeyBoardData;
    QStringList GroupList;

    QLabel* lblHelp = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QGroupBox* rgVerifyOrder = nullptr;
    QRadioButton* rbOrderImportant = nullptr;
    QRadioButton* rbOrderNotImportant = nullptr;
    QPushButton* btnShowBarcode = nullptr; // "Verify package contents"
    QLabel* lblBarcode = nullptr;
    QLabel* lblForm = nullptr;
    QLabel* lblBorrower = nullptr;
    QLabel* lblPage = nullptr;
    QLineEdit* edBarCode = nullptr;
    QListWidget* lbxMessages = nullptr; // what each read said
    QLabel* lblMissing = nullptr;
    QPushButton* btnMissing = nullptr; // "Missing Forms/Pages"
    QListWidget* lbxGroups = nullptr;
    QListWidget* lbxDocuments = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QPushButton* btnGroupStart = nullptr;
    QPushButton* btnGroupStop = nullptr;
    QPushButton* btnRemoveDocument = nullptr;
    QPushButton* btnDeleteGroup = nullptr;
    TfrmMissingDocs* frmMissingDocs = nullptr;
    TfrmGroupName* frmGroupName = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopPackage();
    void StopCustom();
    void StartCustom();
    void ShowGroupDocuments();
    void SetRunning(bool running);
    void ShowOutcome(const TScanOutcome& outcome);
    void ShowMissing(const TBarcodeVerification& check);
    int SelectedGroupIndex() const;

    TVerifyDocsHost fHost;
    bool fDiscardKeys = false; // Enter was pressed; the keys after it are not part of the code
    bool fRunning = false;
};
