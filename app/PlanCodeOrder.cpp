#include "app/PlanCodeOrder.h"

#include "docset/StackingOrder.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

TfrmPlanCodeOrder::TfrmPlanCodeOrder(const QString& file, QWidget* parent) : QDialog(parent), fFile(file) {
    setObjectName("frmPlanCodeOrder");
    setWindowTitle("Save plan code order");
    auto* layout = new QVBoxLayout(this);

    pnlPlanCode = new QWidget(this);
    auto* codeRow = new QHBoxLayout(pnlPlanCode);
    codeRow->addWidget(new QLabel("Plan code:", pnlPlanCode));
    edPlanCode = new QLineEdit(pnlPlanCode);
    edPlanCode->setObjectName("edPlanCode");
    codeRow->addWidget(edPlanCode);
    auto* ok = new QPushButton("OK", pnlPlanCode);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", pnlPlanCode);
    cancel->setObjectName("btnCancel");
    codeRow->addWidget(ok);
    codeRow->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(pnlPlanCode);

    pnlPlanCodes = new QWidget(this);
    auto* gridRow = new QHBoxLayout(pnlPlanCodes);
    sgPlanCodes = new QTableWidget(pnlPlanCodes);
    sgPlanCodes->setObjectName("sgPlanCodes");
    sgPlanCodes->setColumnCount(1);
    sgPlanCodes->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgPlanCodes->setSelectionMode(QAbstractItemView::SingleSelection);
    sgPlanCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPlanCodes->horizontalHeader()->setStretchLastSection(true);
    sgPlanCodes->verticalHeader()->hide();
    gridRow->addWidget(sgPlanCodes);
    auto* buttons = new QVBoxLayout;
    btnDelete = new QPushButton("Delete", pnlPlanCodes);
    btnDelete->setObjectName("btnDelete");
    auto* close = new QPushButton("Close", pnlPlanCodes);
    close->setObjectName("btnClose");
    buttons->addWidget(btnDelete);
    buttons->addWidget(close);
    buttons->addStretch();
    gridRow->addLayout(buttons);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPlanCodeOrder::DeleteSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(pnlPlanCodes);
}

int TfrmPlanCodeOrder::SaveNewPlanCode() {
    pnlPlanCodes->hide();
    pnlPlanCode->show();
    setWindowTitle("Save plan code order");
    resize(width(), 125);
    edPlanCode->setFocus();
    return exec();
}

int TfrmPlanCodeOrder::DeletePlanCode() {
    pnlPlanCode->hide();
    pnlPlanCodes->show();
    setWindowTitle("Delete a reordered plan");
    resize(width(), 175);
    sgPlanCodes->setFocus();
    return exec();
}

QString TfrmPlanCodeOrder::PlanCode() const { return edPlanCode->text(); }

void TfrmPlanCodeOrder::showEvent(QShowEvent* event) {
    edPlanCode->clear();
    LoadPlanCodes();
    QDialog::showEvent(event);
}

void TfrmPlanCodeOrder::LoadPlanCodes() {
    fPlanCodes.clear();
    try {
        fPlanCodes = ReadPlanCodeOrders(fFile);
    } catch (const EFolioError& e) {
        ShowMessageBox(e.Message(), TMessageKind::Error);
    }
    sgPlanCodes->clear();
    sgPlanCodes->setHorizontalHeaderLabels({"Plan code"});
    // One empty row at least, as the list always showed.
    sgPlanCodes->setRowCount(std::max(1, int(fPlanCodes.size())));
    for (int i = 0; i < fPlanCodes.size(); ++i) {
        auto* item = new QTableWidgetItem(PlanCodeOfEntry(fPlanCodes[i]));
        item->setData(Qt::UserRole, fPlanCodes[i]);
        sgPlanCodes->setItem(i, 0, item);
    }
    if (!fPlanCodes.isEmpty())
        sgPlanCodes->selectRow(0);
}

void TfrmPlanCodeOrder::DeleteSelected() {
    const int row = sgPlanCodes->currentRow();
    const QTableWidgetItem* item = row >= 0 ? sgPlanCodes->item(row, 0) : nullptr;
    if (!item || item->text().isEmpty())
        return;
    const QString planCode = item->text();
    // Every row of the plan code goes, as every line of it leaves the file.
    for (int r = sgPlanCodes->rowCount() - 1; r >= 0; --r)
        if (const QTableWidgetItem* cell = sgPlanCodes->item(r, 0); cell && cell->text() == planCode)
            sgPlanCodes->removeRow(r);
    if (sgPlanCodes->rowCount() == 0)
        sgPlanCodes->setRowCount(1);
    fPlanCodes = RemovePlanCodeOrder(fPlanCodes, planCode);
    try {
        WritePlanCodeOrders(fFile, fPlanCodes);
    } catch (const EFolioError& e) {
        ShowMessageBox(e.Message(), TMessageKind::Error);
    }
}
