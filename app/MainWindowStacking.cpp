// The main window's stacking-order, bar-code verification and form-properties commands.

#include "app/MainWindow.h"
#include "app/NodePropertiesForm.h"
#include "app/PlanCodeOrder.h"
#include "app/VerifyDocs.h"
#include "docset/StackingOrder.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Permissions.h"
#include "platform/Prompt.h"
#include "print/PrintProgress.h"
#include "print/PrinterDlg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>

void TfrmMain::BuildTrackingMenus(QMenu* view, QMenu* tools) {
    // Each action gets an object name so that Action(name) and CheckTrackingOptions can find it
    // later by that name.
    auto add = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(view, "actViewFormProperties", "Form &Properties", [this] { ViewFormProperties(); })
        ->setToolTip("Properties of the selected form");
    QMenu* tracking = menuBar()->addMenu("T&racking");
    add(tracking, "mnuTrackingVerify", "&Verify Documents", [this] { VerifyDocuments(); })
        ->setToolTip("Scan the bar codes of a printed stack and find the missing pages");
    tools->addSeparator();
    QAction* up = add(tools, "actMoveFormUp", "Move Form &Up", [this] { MoveSelectedForm(-1); });
    up->setToolTip("Put the selected form before the one above it");
    up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    QAction* down = add(tools, "actMoveFormDown", "Move Form Do&wn", [this] { MoveSelectedForm(1); });
    down->setToolTip("Put the selected form after the one below it");
    down->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    add(tools, "mnuSaveStackingOrder", "&Save Stacking Order", [this] { SaveStackingOrder(); })
        ->setToolTip("Keep the order of the forms for every package of this plan code");
    add(tools, "mnuDeleteStackingOrder", "&Delete Stacking Order", [this] { DeleteStackingOrder(); })
        ->setToolTip("Delete a stored stacking order");
    // Whether a stored order file exists is read once here, so Delete Stacking Order can be
    // enabled before any save.
    RefreshStackingOrderFile();
}

// A cached answer; it is refreshed after every save and delete, and CheckTrackingOptions relies on
// it.
void TfrmMain::RefreshStackingOrderFile() { fStackingOrderFileExists = QFile::exists(StackingOrderFile()); }

QString TfrmMain::StackingOrderFile() const {
    // A non-empty fStackingOrderFile overrides the plan-code order file.
    return fStackingOrderFile.isEmpty() ? PlanCodeOrderFile() : fStackingOrderFile;
}

void TfrmMain::CheckTrackingOptions() {
    const bool loaded = fTreeIsLoaded && DocSet();
    const bool mayOrder = fSession.HasPermission(TPermissions::StackingOrder);
    const auto nodes = SelectedNodes();
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = Action(name))
            a->setEnabled(on);
    };
    enable("mnuTrackingVerify", loaded);
    // Save stays off after a save until the order changes again. Delete needs the permission and
    // an existing file, but not a loaded set.
    enable("mnuSaveStackingOrder", loaded && mayOrder && !fStackingOrderSaved);
    enable("mnuDeleteStackingOrder", mayOrder && fStackingOrderFileExists);
    enable("actViewFormProperties", loaded && nodes.size() == 1 && nodes.first()->HasData() &&
                                        !nodes.first()->info.fForm->fDeleted);
    // Moving needs exactly one draggable node; it is then enabled in each direction only where a
    // sibling form exists.
    const TTreeNode* one = loaded && nodes.size() == 1 && CanDragNode(nodes.first()) ? nodes.first() : nullptr;
    enable("actMoveFormUp", one && fTreeModel->SiblingForm(one, -1));
    enable("actMoveFormDown", one && fTreeModel->SiblingForm(one, 1));
}

bool TfrmMain::MoveSelectedForm(int step) {
    const auto nodes = SelectedNodes();
    if (nodes.size() != 1 || !CanDragNode(nodes.first()))
        return false;
    TTreeNode* node = nodes.first();
    TTreeNode* other = fTreeModel->SiblingForm(node, step);
    if (!other)
        return false;
    // Down is the form below moving up before this one.
    if (!(step < 0 ? MoveFormNode(node, other) : MoveFormNode(other, node)))
        return false;
    SelectNodes({node});
    Tree()->scrollTo(fTreeModel->IndexOf(node));
    CheckOptionsAvailable();
    return true;
}

bool TfrmMain::AskSaveStackingOrder(bool ask) {
    // Asks nothing and returns false unless an authenticated set has a user-changed order and the
    // user holds the permission.
    if (!DocSet() || !DocSet()->fAuthenticated || !fSession.fUserChangedOrder ||
        !fSession.HasPermission(TPermissions::StackingOrder))
        return false;
    if (ask && !AskYesNo("You have changed the document order.  Save the order for this plan?"))
        return false;
    SaveStackingOrder();
    // True only when the save cleared the changed-order flag. A declined plan code or a locked
    // file leaves the flag set.
    return !fSession.fUserChangedOrder;
}

void TfrmMain::SaveStackingOrder() {
    TSaveStackingOrderSteps steps;
    steps.authenticate = [this] { Authenticate(); };
    // Whether Ctrl is held is read at the moment of the command and handed to the save steps.
    steps.ctrlHeld = QApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    steps.askPlanCode = [this](QString& planCode) {
        TfrmPlanCodeOrder dialog(StackingOrderFile(), this);
        // The test hook replaces the modal plan-code dialog. Anything but Accepted cancels the
        // save.
        const int result = fPlanCodeDialog ? fPlanCodeDialog(dialog, false) : dialog.SaveNewPlanCode();
        if (result != QDialog::Accepted)
            return false;
        planCode = dialog.PlanCode();
        return true;
    };
    try {
        const TStackingOrderSaved saved = ::SaveStackingOrder(*fTreeModel, StackingOrderFile(), steps);
        // Until a form is moved again there is no new order to save.
        fStackingOrderSaved = saved != TStackingOrderSaved::Locked;
        if (saved == TStackingOrderSaved::Saved) {
            fSession.fUserChangedOrder = false;
            statusBar()->showMessage("Stacking order saved for plan " + DocSet()->fPlanCode, 5000);
        }
    } catch (const EFolioError& e) {
        // Only EFolioError is caught here; other exceptions pass to the caller.
        ShowMessageBox(e.Message(), TMessageKind::Error);
    }
    RefreshStackingOrderFile();
    CheckOptionsAvailable();
}

void TfrmMain::DeleteStackingOrder() {
    TfrmPlanCodeOrder dialog(StackingOrderFile(), this);
    if (fPlanCodeDialog)
        fPlanCodeDialog(dialog, true);
    else
        dialog.DeletePlanCode();
    // The stored file may have changed or gone, so its existence and the commands are read again.
    RefreshStackingOrderFile();
    CheckOptionsAvailable();
}

void TfrmMain::ViewFormProperties() {
    if (!DocSet()) {
        ShowMessageBox("No properties available; Shflet is not loaded", TMessageKind::Information);
        return;
    }
    if (!frmNodeProperties)
        frmNodeProperties = new TfrmNodeProperties(this);
    const auto nodes = SelectedNodes();
    // With none or several nodes selected, the window gets a null node along with the set.
    frmNodeProperties->ViewNodeProperties(nodes.size() == 1 ? nodes.first() : nullptr, *DocSet());
}

void TfrmMain::VerifyDocuments() {
    if (!fTreeIsLoaded || !DocSet())
        return;
    if (!frmVerifyDocs) {
        TVerifyDocsHost host;
        // The window is created once and keeps these callbacks. Each one reads the live tree,
        // selection and printer order at call time, and the tree callback returns null once no set
        // is loaded.
        host.tree = [this]() -> const TDocTreeModel* { return fTreeIsLoaded && DocSet() ? fTreeModel : nullptr; };
        host.paperOrder = [this] {
            switch (frmPrinterDlg->Order()) {
            case TPrintOrder::LegalFirst: return TStackPaperOrder::LegalFirst;
            case TPrintOrder::LetterFirst: return TStackPaperOrder::LetterFirst;
            case TPrintOrder::AsDisplayed: break;
            }
            return TStackPaperOrder::AsDisplayed;
        };
        host.documentsForNewGroup = [this] {
            QStringList names;
            const auto nodes = SelectedNodes();
            // No selection, or the root first in it, takes every form of the package. Otherwise
            // only the selected form nodes are taken, in tree order.
            const bool whole = nodes.isEmpty() || nodes.first()->IsRoot();
            for (TTreeNode* n = fTreeModel->Root(); n; n = fTreeModel->Next(n))
                if (n->HasData() && n->IsFormNode() && (whole || nodes.contains(n)))
                    names << n->info.fForm->fName;
            return names;
        };
        host.printMissing = [this](const QList<const TTreeNode*>& pages) { return PrintMissingPages(pages); };
        frmVerifyDocs = new TfrmVerifyDocs(host, this);
    }
    // Modal: the set must not change under a check.
    frmVerifyDocs->setModal(true);
    frmVerifyDocs->show();
    frmVerifyDocs->raise();
}

bool TfrmMain::PrintMissingPages(const QList<const TTreeNode*>& pages) {
    // Checked before the dialog's choices are fixed, so both early returns leave the printer
    // dialog as it was.
    if (PrintRunPending()) {
        ShowMessageBox("Current print job still pending.  Please try again momentarily.", TMessageKind::Information);
        return false;
    }
    if (!fTreeIsLoaded || !DocSet())
        return false;
    // The missing pages go out as the check saw the stack: with their bar codes, once, one-sided,
    // in printed order. The dialog shows it so, and has its own choices back afterwards.
    TfrmPrinterDlg* dialog = frmPrinterDlg;
    TPrinterDlgFixed fixed;
    fixed.whatToPrint = TWhatToPrint::Selected;
    fixed.barCodes = true;
    fixed.additionalCopies = 0;
    fixed.duplex = false;
    fixed.order = TPrintOrder::AsDisplayed;
    dialog->SetFixed(fixed);

    bool printed = false;
    // The dialog is shown only until the printer has once been set. An accepted dialog marks it
    // set, so later runs go straight to printing.
    if (fSession.fPrinterHasBeenSet || dialog->Execute()) {
        fSession.fPrinterHasBeenSet = true;
        const TPrintRunOptions options = dialog->RunOptions();
        TPrintRunResult run;
        if (pages.isEmpty()) {
            run = SendPrintJob(VerificationConfirmationText(DocSet()->fworksheetNumber, Now()), options,
                               DocSet()->fworksheetNumber, 1);
        } else {
            TTreeSelection selection;
            for (const TTreeNode* page : pages)
                selection << page;
            run = RunPrintWithProgress(this, *fTreeModel, options, selection);
        }
        ShowPrintRunResult(run, statusBar());
        // Counts as printed only when the run started, had no errors and was not cancelled.
        printed = run.started && run.errors.isEmpty() && !run.cancelled;
    }
    // The fixed choices are released on every path that set them, whether or not anything was
    // printed.
    dialog->SetFixed({});
    return printed;
}
