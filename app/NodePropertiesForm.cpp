#include "app/NodePropertiesForm.h"

#include "app/NodeProperties.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmNodeProperties::TfrmNodeProperties(QWidget* parent) : QDialog(parent) {
    setObjectName("frmNodeProperties");
    setWindowTitle("Form Properties");
    resize(360, 320);
    auto* layout = new QVBoxLayout(this);
    memoProperties = new QPlainTextEdit(this);
    memoProperties->setObjectName("memoProperties");
    memoProperties->setReadOnly(true);
    layout->addWidget(memoProperties);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
}

void TfrmNodeProperties::ViewNodeProperties(const TTreeNode* Node, const TDocSet& DocSet, bool show) {
    memoProperties->setPlainText(NodePropertiesLines(Node, DocSet).join(u'\n'));
    if (show)
        exec();
}

QStringList TfrmNodeProperties::Lines() const { return memoProperties->toPlainText().split(u'\n'); }
