/*
 * Checks printed pages against the open document set by scanning their bar codes, using two helper
 * dialogs that this window owns. A verification runs as a nested event loop: RunVerification
 * builds a TBarcodeVerification, then waits in ReadTheBarCode until the event filter sees Enter on
 * the bar code field, passes the code to Scan and shows the outcome. This repeats until Stop or
 * closing sets AbortVerify. When a run ends with the window still shown, the missing pages go to
 * TfrmMissingDocs, whose print button hands them to the host's printer callback. Custom groupings
 * are named document lists kept in the settings: each add, delete or removal writes the whole list
 * back, and each group row carries its entry's index into GroupList.
 */
#include "app/VerifyDocs.h"

#include "platform/Prompt.h"
#include "platform/Settings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char kHelpText[] =
    "Press the start button below.  Then, begin scanning the barcodes located in the lower right corner of "
    "the document.  When all documents have been scanned, press Stop.  We will then compare the documents you "
    "have scanned with the worksheet and inform you of any missing pages.";

// Every push button is made here with autoDefault off, because in a QDialog a focused autoDefault
// button is pressed by Enter, and Enter is what ends each scanned code.
QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmGroupName::TfrmGroupName(QWidget* parent) : QDialog(parent) {
    setObjectName("frmGroupName");
    setWindowTitle("Enter the group name");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Group Name", this));
    edGroupName = new QLineEdit(this);
    edGroupName->setObjectName("edGroupName");
    layout->addWidget(edGroupName);
    auto* row = new QHBoxLayout;
    QPushButton* ok = Button("btnOk", "Ok", this);
    // Ok is the only default button, so Enter typed in the name field accepts the dialog.
    ok->setDefault(true);
    QPushButton* cancel = Button("btnCancel", "Cancel", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
}

QString TfrmGroupName::GroupName() const {
    // The field separator and line breaks would split the stored entry.
    QString name = edGroupName->text();
    name.remove(QChar(0x00FD));
    name.remove(u'\n');
    // Trimming comes after the removals, so a name made only of spaces or removed characters comes
    // back empty, and AddNewGroup then drops it.
    return name.trimmed();
}

void TfrmGroupName::showEvent(QShowEvent* event) {
    // Every showing starts with an empty, focused field, so the name of an earlier group is never
    // offered again.
    edGroupName->clear();
    edGroupName->setFocus();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------------------------

TfrmMissingDocs::TfrmMissingDocs(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMissingDocs");
    setWindowTitle("Print missing documents");
    resize(420, 300);
    auto* layout = new QVBoxLayout(this);
    lblMissing = new QLabel("The following forms are missing: ", this);
    layout->addWidget(lblMissing);
    ListofMissingDocs = new QListWidget(this);
    ListofMissingDocs->setObjectName("ListofMissingDocs");
    // A form with many missing pages makes a long line: it wraps within the window, whatever its
    // width, rather than running off its edge.
    ListofMissingDocs->setWordWrap(true);
    ListofMissingDocs->setResizeMode(QListView::Adjust);
    ListofMissingDocs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(ListofMissingDocs);
    auto* row = new QHBoxLayout;
    btnPrintAll = Button("btnPrintAll", "Print all missing", this);
    btnCancel = Button("btnCancel", "Cancel", this);
    row->addStretch();
    row->addWidget(btnPrintAll);
    row->addWidget(btnCancel);
    layout->addLayout(row);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes only when a printer callback was set and reports true; otherwise it stays
    // open with its list intact.
    connect(btnPrintAll, &QPushButton::clicked, this, [this] {
        if (fPrint && fPrint(fMissingPages))
            accept();
    });
}

void TfrmMissingDocs::AddToList(const QString& text) { ListofMissingDocs->addItem(text); }

void TfrmMissingDocs::ClearList() {
    // The list and the pages for the printer are cleared together, before ShowMissing fills both
    // in for the run that just ended.
    ListofMissingDocs->clear();
    fMissingPages.clear();
}

QStringList TfrmMissingDocs::Items() const {
    QStringList items;
    for (int i = 0; i < ListofMissingDocs->count(); ++i)
        items << ListofMissingDocs->item(i)->text();
    return items;
}

void TfrmMissingDocs::showEvent(QShowEvent* event) {
    // With an empty list the same button reads Print Confirmation; it still calls the printer
    // callback with whatever pages were set.
    btnPrintAll->setText(ListofMissingDocs->count() == 0 ? "Print Confirmation" : "Print all missing");
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------------------------

TfrmVerifyDocs::TfrmVerifyDocs(const TVerifyDocsHost& host, QWidget* parent) : QDialog(parent), fHost(host) {
    setObjectName("frmVerifyDocs");
    setWindowTitle("Verify Documents");
    resize(640, 520);
    // Both helper dialogs are children of this window and live as long as it does; the
    // missing-pages dialog prints through the host's callback.
    frmMissingDocs = new TfrmMissingDocs(this);
    frmMissingDocs->SetPrinter(fHost.printMissing);
    frmGroupName = new TfrmGroupName(this);

    auto* layout = new QVBoxLayout(this);
    lblHelp = new QLabel(kHelpText, this);
    lblHelp->setObjectName("lblHelp");
    lblHelp->setWordWrap(true);
    layout->addWidget(lblHelp);

    // The package area.
    auto* package = new QHBoxLayout;
    btnStart = Button("btnStart", "Start", this);
    btnStop = Button("btnStop", "Stop", this);
    package->addWidget(btnStart);
    package->addWidget(btnStop);
    rgVerifyOrder = new QGroupBox("Verify documents where", this);
    rgVerifyOrder->setObjectName("rgVerifyOrder");
    auto* orderLayout = new QVBoxLayout(rgVerifyOrder);
    rbOrderImportant = new QRadioButton("Order is important", rgVerifyOrder);
    rbOrderImportant->setObjectName("rbOrderImportant");
    rbOrderNotImportant = new QRadioButton("Order is not important", rgVerifyOrder);
    rbOrderNotImportant->setObjectName("rbOrderNotImportant");
    // Order is not important is the default each time the window is built; the choice is read when
    // a run starts.
    rbOrderNotImportant->setChecked(true);
    orderLayout->addWidget(rbOrderImportant);
    orderLayout->addWidget(rbOrderNotImportant);
    package->addWidget(rgVerifyOrder);
    layout->addLayout(package);

    auto* readOut = new QGroupBox("Current document read:", this);
    auto* grid = new QGridLayout(readOut);
    grid->addWidget(new QLabel("Form", readOut), 0, 0);
    grid->addWidget(new QLabel("Borrower", readOut), 0, 1);
    grid->addWidget(new QLabel("Page", readOut), 0, 2);
    lblForm = new QLabel(readOut);
    lblForm->setObjectName("lblForm");
    lblBorrower = new QLabel(readOut);
    lblBorrower->setObjectName("lblBorrower");
    lblPage = new QLabel(readOut);
    lblPage->setObjectName("lblPage");
    grid->addWidget(lblForm, 1, 0);
    grid->addWidget(lblBorrower, 1, 1);
    grid->addWidget(lblPage, 1, 2);
    lblBarcode = new QLabel("Barcode:", readOut);
    lblBarcode->setObjectName("lblBarcode");
    // The raw code stays hidden until the flat button below toggles it.
    lblBarcode->hide();
    grid->addWidget(lblBarcode, 2, 0, 1, 3);
    btnShowBarcode = Button("btnShowBarcode", "Verify package contents", readOut);
    btnShowBarcode->setFlat(true);
    grid->addWidget(btnShowBarcode, 3, 0, 1, 3);
    layout->addWidget(readOut);

    edBarCode = new QLineEdit(this);
    edBarCode->setObjectName("edBarCode");
    // The filter turns the scanner's Enter into the end of a code; see eventFilter.
    edBarCode->installEventFilter(this);
    layout->addWidget(edBarCode);
    lbxMessages = new QListWidget(this);
    lbxMessages->setObjectName("lbxMessages");
    layout->addWidget(lbxMessages);
    auto* missingRow = new QHBoxLayout;
    lblMissing = new QLabel(this);
    lblMissing->setObjectName("lblMissing");
    btnMissing = Button("btnMissing", "Missing Forms/Pages", this);
    // Shown only after a run has listed what is missing.
    btnMissing->hide();
    missingRow->addWidget(lblMissing, 1);
    missingRow->addWidget(btnMissing);
    layout->addLayout(missingRow);

    // The custom-grouping area.
    auto* custom = new QGroupBox("Verify Custom Grouping(s)", this);
    auto* customGrid = new QGridLayout(custom);
    customGrid->addWidget(new QLabel("Group Name", custom), 0, 0);
    customGrid->addWidget(new QLabel("Document List", custom), 0, 1);
    lbxGroups = new QListWidget(custom);
    lbxGroups->setObjectName("lbxGroups");
    // Right-clicking a group offers Delete, which runs the same DeleteGroup as the button.
    lbxGroups->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* deleteItem = new QAction("Delete", lbxGroups);
    deleteItem->setObjectName("mnuDeleteGroup");
    lbxGroups->addAction(deleteItem);
    lbxDocuments = new QListWidget(custom);
    lbxDocuments->setObjectName("lbxDocuments");
    customGrid->addWidget(lbxGroups, 1, 0);
    customGrid->addWidget(lbxDocuments, 1, 1);
    auto* customButtons = new QHBoxLayout;
    btnAddGroup = Button("btnAddGroup", "Add New Group", custom);
    btnGroupStart = Button("btnGroupStart", "Start", custom);
    btnGroupStop = Button("btnGroupStop", "Stop", custom);
    btnRemoveDocument = Button("btnRemoveDocument", "Remove Selected Document", custom);
    btnDeleteGroup = Button("btnDeleteGroup", "Delete Group", custom);
    for (QPushButton* b : {btnAddGroup, btnGroupStart, btnGroupStop, btnRemoveDocument, btnDeleteGroup})
        customButtons->addWidget(b);
    customGrid->addLayout(customButtons, 2, 0, 1, 2);
    layout->addWidget(custom);

    // Start verifies with an empty form list; StartCustom passes the forms of the checked
    // documents instead.
    connect(btnStart, &QPushButton::clicked, this, [this] { RunVerification({}); });
    connect(btnStop, &QPushButton::clicked, this, &TfrmVerifyDocs::StopPackage);
    connect(btnGroupStart, &QPushButton::clicked, this, &TfrmVerifyDocs::StartCustom);
    connect(btnGroupStop, &QPushButton::clicked, this, &TfrmVerifyDocs::StopCustom);
    connect(btnShowBarcode, &QPushButton::clicked, this, [this] { lblBarcode->setVisible(!lblBarcode->isVisible()); });
    connect(btnMissing, &QPushButton::clicked, this, [this] { frmMissingDocs->exec(); });
    connect(btnAddGroup, &QPushButton::clicked, this, &TfrmVerifyDocs::AddNewGroup);
    connect(btnDeleteGroup, &QPushButton::clicked, this, &TfrmVerifyDocs::DeleteGroup);
    connect(deleteItem, &QAction::triggered, this, &TfrmVerifyDocs::DeleteGroup);
    connect(btnRemoveDocument, &QPushButton::clicked, this, &TfrmVerifyDocs::RemoveSelectedDocument);
    // Changing the current group refills the document list with that group's documents.
    connect(lbxGroups, &QListWidget::currentRowChanged, this, &TfrmVerifyDocs::ShowGroupDocuments);

    // The groups are read from the settings once, here; afterwards GroupList is the working copy,
    // written back after each change.
    GroupList = GetVerifyGroups();
    // Starts idle: the Stop buttons and the bar code field stay disabled until a run begins.
    SetRunning(false);
}

void TfrmVerifyDocs::showEvent(QShowEvent* event) {
    barCodeRead = false;
    lblMissing->clear();
    lblForm->clear();
    lblBorrower->clear();
    lblPage->clear();
    lblBarcode->setText("Barcode:");
    btnMissing->hide();
    // Start takes focus because the bar code field is disabled until a run begins.
    btnStart->setFocus();
    ShowGroups();
    QDialog::showEvent(event);
}

void TfrmVerifyDocs::closeEvent(QCloseEvent* event) {
    // A read waiting for the scanner must end with the window.
    AbortVerify = true;
    QDialog::closeEvent(event);
}

bool TfrmVerifyDocs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edBarCode && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // Between Enter and the end of ReadTheBarCode every key on the field is swallowed, so the
        // trailing characters of one code cannot begin the next.
        if (fDiscardKeys)
            return true;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter never reaches the line edit; it only marks the code as complete. Example: a
        // scanner typing A, B, 1, Enter leaves AB1 in the field and sets barCodeRead.
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            barCodeRead = true;
            fDiscardKeys = true;
            // What the scanner typed after Enter and is still queued belongs to no code.
            QCoreApplication::removePostedEvents(edBarCode, QEvent::KeyPress);
            QCoreApplication::removePostedEvents(edBarCode, QEvent::KeyRelease);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmVerifyDocs::ReadTheBarCode() {
    edBarCode->setFocus();
    // WaitForMoreEvents sleeps until an event arrives, so the loop does not spin; it keeps the
    // window responsive and returns on Enter or on AbortVerify set by Stop or closing.
    while (!barCodeRead && !AbortVerify)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Keys already waiting after Enter are dropped while the filter still discards them.
    QCoreApplication::processEvents();
    // The flags are reset only after the pending keys have been drained, so the next read starts
    // with the filter passing keys again.
    barCodeRead = false;
    fDiscardKeys = false;
    // The normalized text is both kept in KeyBoardData and returned, and the field is cleared for
    // the next code.
    KeyBoardData = NormalizeScannedCode(edBarCode->text());
    edBarCode->clear();
    return KeyBoardData;
}

void TfrmVerifyDocs::SetRunning(bool running) {
    // fRunning lets RunVerification refuse a second run started from inside the nested loop of the
    // first.
    fRunning = running;
    btnStart->setEnabled(!running);
    btnGroupStart->setEnabled(!running);
    rgVerifyOrder->setEnabled(!running);
    btnAddGroup->setEnabled(!running);
    btnRemoveDocument->setEnabled(!running);
    btnDeleteGroup->setEnabled(!running);
    lbxGroups->setEnabled(!running);
    // While running, the group list and its editing buttons are disabled, and only Stop and the
    // bar code field take input.
    btnStop->setEnabled(running);
    btnGroupStop->setEnabled(running);
    edBarCode->setEnabled(running);
}

void TfrmVerifyDocs::ShowOutcome(const TScanOutcome& outcome) {
    // An Empty verdict leaves the readout and the messages untouched.
    if (outcome.verdict == TScanVerdict::Empty)
        return;
    lblBarcode->setText("Barcode: " + outcome.code);
    if (outcome.page) {
        const TReadOut out = ReadOutOf(*outcome.page);
        lblForm->setText(out.form);
        lblBorrower->setText(out.borrower);
        lblPage->setText(out.page);
    } else {
        lblForm->clear();
        lblBorrower->clear();
        lblPage->clear();
    }
    if (!outcome.message.isEmpty()) {
        lbxMessages->addItem(outcome.message);
        lbxMessages->scrollToBottom();
        // Only outcomes that carry a message are logged, and each of them beeps.
        QApplication::beep();
    }
}

void TfrmVerifyDocs::RunVerification(const QList<const TDocSetForm*>& forms) {
    // With no tree callback, no tree or no set there is nothing to check, and a run already in
    // progress is not restarted.
    const TDocTreeModel* tree = fHost.tree ? fHost.tree() : nullptr;
    if (fRunning || !tree || !tree->DocSet())
        return;
    // The paper order falls back to the displayed order when the host gives none.
    TBarcodeVerification check(*tree, forms, rbOrderImportant->isChecked(),
                               fHost.paperOrder ? fHost.paperOrder() : TStackPaperOrder::AsDisplayed);
    // A run needs at least one bar-coded page; otherwise it ends here before any state is touched.
    if (check.Pages().empty()) {
        ShowMessageBox("None of these forms is printed with bar codes; there is nothing to verify.",
                       TMessageKind::Information);
        return;
    }
    lbxMessages->clear();
    lblMissing->clear();
    btnMissing->hide();
    AbortVerify = false;
    barCodeRead = false;
    SetRunning(true);
    lbxMessages->addItem(
        QString("Expecting %1 page(s). Scan each bar code; press Stop when done.").arg(check.Pages().size()));
    while (!AbortVerify) {
        const QString code = ReadTheBarCode();
        // The second AbortVerify test keeps the code that was being read at the moment of Stop or
        // closing from being scanned.
        if (AbortVerify)
            break;
        ShowOutcome(check.Scan(code));
    }
    // SetRunning is needed again here because closing the window ends the loop without going
    // through Stop.
    SetRunning(false);
    // A closed window gets no missing-pages dialog, and the run's results are dropped.
    if (isVisible())
        ShowMissing(check);
}

void TfrmVerifyDocs::ShowMissing(const TBarcodeVerification& check) {
    frmMissingDocs->ClearList();
    frmMissingDocs->fDocSet = check.DocSet();
    const std::vector<TMissingForm> missing = check.Missing();
    for (const TMissingForm& form : missing)
        frmMissingDocs->AddToList(form.Text());
    frmMissingDocs->SetMissingPages(check.MissingNodes());
    // Example: 12 expected pages with 9 scanned reads "3 of 12 page(s) are missing."
    lblMissing->setText(missing.empty() ? QString("All %1 page(s) were scanned.").arg(check.Pages().size())
                                        : QString("%1 of %2 page(s) are missing.")
                                              .arg(check.Pages().size() - size_t(check.ScannedCount()))
                                              .arg(check.Pages().size()));
    btnMissing->setVisible(true);
    // open() shows the list without blocking; btnMissing reopens it later with exec().
    frmMissingDocs->open();
}

void TfrmVerifyDocs::StopPackage() {
    // Setting AbortVerify ends the wait in ReadTheBarCode; RunVerification then finishes and shows
    // what is missing.
    AbortVerify = true;
    SetRunning(false);
}

void TfrmVerifyDocs::StopCustom() {
    // Ends a group run the same way, through AbortVerify, and also clears the readout labels.
    SetRunning(false);
    lblMissing->clear();
    AbortVerify = true;
    lblForm->clear();
    lblBorrower->clear();
    lblPage->clear();
}

void TfrmVerifyDocs::StartCustom() {
    const TDocTreeModel* tree = fHost.tree ? fHost.tree() : nullptr;
    if (!tree || !tree->DocSet())
        return;
    // A group must be current; its index comes from the row's stored data, not from the row's
    // position.
    if (SelectedGroupIndex() < 0) {
        ShowMessageBox("Please select the group you wish to verify.", TMessageKind::Information);
        return;
    }
    // Only checked documents take part, so a document can be left out of one run without changing
    // the stored group.
    QStringList documents;
    for (int i = 0; i < lbxDocuments->count(); ++i)
        if (lbxDocuments->item(i)->checkState() == Qt::Checked)
            documents << lbxDocuments->item(i)->text();
    const QList<const TDocSetForm*> forms = FormsOfDocuments(*tree->DocSet(), documents);
    // The run does not start unless at least one checked document yields a form of the open set.
    if (forms.isEmpty()) {
        ShowMessageBox("None of the group's checked documents is in this document set.", TMessageKind::Information);
        return;
    }
    RunVerification(forms);
}

int TfrmVerifyDocs::SelectedGroupIndex() const {
    const QListWidgetItem* item = lbxGroups->currentItem();
    // Rows carry their GroupList index in UserRole; the result is -1 when no group is current.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TfrmVerifyDocs::ShowGroups() {
    // Sorting GroupList itself keeps row order and stored indices equal, so any index must be read
    // after this rebuild.
    GroupList.sort();
    lbxGroups->clear();
    for (int i = 0; i < GroupList.size(); ++i) {
        auto* item = new QListWidgetItem(GroupEntryName(GroupList[i]), lbxGroups);
        item->setData(Qt::UserRole, i);
    }
    // The document list follows whichever group is current after the rebuild.
    ShowGroupDocuments();
}

void TfrmVerifyDocs::ShowGroupDocuments() {
    lbxDocuments->clear();
    const int index = SelectedGroupIndex();
    if (index < 0)
        return;
    for (const QString& document : GroupEntryDocuments(GroupList[index])) {
        auto* item = new QListWidgetItem(document, lbxDocuments);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Each document starts checked; unchecking one affects only the next custom run.
        item->setCheckState(Qt::Checked);
    }
}

void TfrmVerifyDocs::AddNewGroup() {
    if (frmGroupName->exec() != QDialog::Accepted)
        return;
    const QString name = frmGroupName->GroupName();
    if (name.isEmpty())
        return;
    QStringList documents = fHost.documentsForNewGroup ? fHost.documentsForNewGroup() : QStringList();
    // A document listed twice is kept once in the new group.
    documents.removeDuplicates();
    GroupList << MakeGroupEntry(name, documents);
    SetVerifyGroups(GroupList);
    ShowGroups();
    // The sort moved the new entry, so it is found again by name; with several groups of that
    // name, the last matching row ends up current.
    for (int row = 0; row < lbxGroups->count(); ++row)
        if (lbxGroups->item(row)->text() == name)
            lbxGroups->setCurrentRow(row);
}

void TfrmVerifyDocs::DeleteGroup() {
    const int index = SelectedGroupIndex();
    if (index < 0)
        return;
    GroupList.removeAt(index);
    SetVerifyGroups(GroupList);
    // Removal shifts the later indices, so ShowGroups rebuilds every row's stored index.
    ShowGroups();
}

void TfrmVerifyDocs::RemoveSelectedDocument() {
    const int group = SelectedGroupIndex();
    const int document = lbxDocuments->currentRow();
    if (group < 0 || document < 0) {
        ShowMessageBox("Please select the form you wish\r\nto remove from this grouping.", TMessageKind::Information);
        return;
    }
    // The row equals the document's position in the entry, because ShowGroupDocuments adds the
    // documents in that order.
    GroupList[group] = RemoveGroupDocument(GroupList[group], document);
    SetVerifyGroups(GroupList);
    // Only the removed row is taken out, so the other rows keep their check marks.
    delete lbxDocuments->takeItem(document);
}
