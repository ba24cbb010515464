// The page viewer's DIVIR Oda and HTML pages: the browser and the data tree in place of the page
// picture, their zoom and their printing.
#include "viewer/PageForm.h"
#include "viewer/ScreenFit.h"

#include "platform/Prompt.h"
#include "print/PrinterDlg.h"
#include "viewer/SmartDoc.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The structure of the form's XML, read-only: elements with their attributes and text.
void AddXMLNode(QTreeWidgetItem* parent, QTreeWidget* tree, const pugi::xml_node& node) {
    // Children are visited in document order; only elements and text or CDATA nodes become items.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        QString label;
        switch (child.type()) {
        case pugi::node_element:
            label = QString::fromUtf8(child.name());
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            label = QString::fromUtf8(child.value()).simplified();
            break;
        default:
            continue;
        }
        // Whitespace-only text turns empty under simplified() and gets no item.
        if (label.isEmpty())
            continue;
        // With no parent item, the node is placed at the tree's top level.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, label);
        if (child.type() != pugi::node_element)
            continue;
        // Each attribute becomes a "name = value" leaf, listed before the element's own children.
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
            new QTreeWidgetItem(item, {QString::fromUtf8(a.name()) + " = " + QString::fromUtf8(a.value())});
        AddXMLNode(item, tree, child);
    }
}

} // namespace

void TPageForm::CreateSmartDocControls() {
    // The controls are built once; later calls reuse the tab widget, the browser and the tree.
    if (pgcSmartDoc)
        return;
    pgcSmartDoc = new QTabWidget(centralWidget());
    pgcSmartDoc->setObjectName("pgcSmartDoc");
    SmartDoc = new TSmartDoc(pgcSmartDoc);
    SmartDoc->setObjectName("SmartDoc");
    XMLDataView = new QTreeWidget(pgcSmartDoc);
    XMLDataView->setObjectName("XMLDataView");
    XMLDataView->setHeaderHidden(true);
    XMLDataView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pgcSmartDoc->addTab(SmartDoc, "View");
    pgcSmartDoc->addTab(XMLDataView, "Data");
    pgcSmartDoc->hide();
    // The tabs share the central layout with the scroll box; ShowPageImage and ViewSmartDoc choose
    // which of the two is visible.
    centralWidget()->layout()->addWidget(pgcSmartDoc);
}

void TPageForm::ShowPageImage() {
    fCurrentImageIsSmartDoc = false;
    if (pgcSmartDoc)
        pgcSmartDoc->hide();
    ScrollBox->show();
}

bool TPageForm::ViewSmartDoc(const QByteArray& data, bool htmlForm, bool fromFile) {
    CreateSmartDocControls();
    fCurrentImageIsSmartDoc = true;
    ScrollBox->hide();
    KillSizer();
    HTMLPageScale = 100.0;
    SmartDoc->SetPageScale(HTMLPageScale);
    // An HTML form hides the tab bar, so only the View tab can be seen.
    pgcSmartDoc->tabBar()->setVisible(!htmlForm);
    XMLDataView->clear();

    // There are three outcomes. XML with a view is rendered and shown. XML without one shows its
    // text and returns false. Anything else goes to RenderRawData with HTML kept, returns true,
    // and has no Data tab.
    TQXRMemoryStream stream(data);
    bool shown = true;
    bool dataTab = false;
    if (SmartDoc->LoadXMLSmartDoc(stream)) {
        if (SmartDoc->GetSmartDocHTML()) {
            SmartDoc->RenderHTML();
            const QString title = SmartDoc->GetSmartDocTitle();
            if (!title.isEmpty())
                setWindowTitle(title);
            // A file on its own whose root element is html loses its Data tab; every other form
            // keeps it.
            dataTab = !(fromFile && SmartDoc->fHasOnlyHTMLData);
        } else {
            // XML without a form view: its text, and its structure on the data tab.
            SmartDoc->RenderRawData(data, false);
            dataTab = true;
            shown = false;
        }
        if (dataTab)
            AddXMLNode(nullptr, XMLDataView, SmartDoc->XMLSmartDocDOM);
    } else {
        SmartDoc->RenderRawData(data);
    }
    // Index 1 is the Data tab.
    pgcSmartDoc->setTabVisible(1, dataTab);
    pgcSmartDoc->setCurrentIndex(0);
    pgcSmartDoc->show();
    // The status matches the 100% scale set above.
    fStatus[0]->setText("Scale : 100%");
    return shown;
}

bool TPageForm::LoadSmartDocFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessageBox("Could not open " + fileName + ": " + file.errorString(), TMessageKind::Error);
        return false;
    }
    fFileName = fileName;
    Is_Only_A_PCL_File = false;
    setWindowTitle(QFileInfo(fileName).fileName());
    // For XML with no form view the user is told so, and SetButtons is not reached.
    if (!ViewSmartDoc(file.readAll(), false, true)) {
        ShowMessageBox("No SmartDocs html data found in " + QFileInfo(fileName).fileName(), TMessageKind::Information);
        return false;
    }
    SetButtons();
    return true;
}

void TPageForm::SetSmartDocScale(double scale) {
    HTMLPageScale = scale;
    SmartDoc->SetPageScale(HTMLPageScale);
    // The percentage is rounded for display, while HTMLPageScale keeps the exact value.
    fStatus[0]->setText("Scale : " + QString::number(RoundHalfEven(HTMLPageScale)) + "%");
}

void TPageForm::PrintSmartDocPage() {
    if (!fPrinterDlg) {
        fPrinterDlg = new TfrmPrinterDlg(this);
        FitToScreen(fPrinterDlg);
    }
    TfrmPrinterDlg& dialog = *fPrinterDlg;
    // The shared dialog's offer is saved and put back after Execute, so the page printing commands
    // see their full options again.
    const TPrinterDlgOffer kept = dialog.Offer();
    // The browser prints the page as it shows it: only the printer is the user's to choose.
    TPrinterDlgOffer offer;
    offer.additionalCopies = offer.barCodes = offer.duplex = offer.order = false;
    offer.formNames = offer.gdi = offer.whatToPrint = false;
    dialog.SetOffer(offer);
    const bool confirmed = dialog.Execute();
    dialog.SetOffer(kept);
    if (!confirmed)
        return;
    const QString printer = dialog.RunOptions().printerName.trimmed();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    statusBar()->showMessage("Printing on " + printer + "...");
    const TSendResult sent = SmartDoc->PrintSmartDoc(printer, windowTitle());
    QApplication::restoreOverrideCursor();
    // A job id of 0 means nothing was sent, and every error is listed to the user.
    if (sent.jobId == 0) {
        ShowMessageBox("Printing on " + printer + " failed:\n\n" + sent.errors.join("\n"), TMessageKind::Error);
        return;
    }
    // The printer name fills %1 twice, so printer "Q1" with job 7 reads "Print job Q1-7 sent to
    // Q1". Warnings follow in parentheses, and the message stays for 30 seconds.
    QString said = QString("Print job %1-%2 sent to %1").arg(printer).arg(sent.jobId);
    if (!sent.errors.isEmpty())
        said += " (" + sent.errors.join("; ") + ")";
    statusBar()->showMessage(said, 30000);
}
