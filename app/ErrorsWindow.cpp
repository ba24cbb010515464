#include "app/ErrorsWindow.h"

#include "app/MainLogic.h"
#include "platform/Ansi.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmErrors::TfrmErrors(QWidget* parent) : QDialog(parent) {
    setObjectName("frmErrors");
    setWindowTitle("Error Report");
    resize(401, 375);
    memoError = new QPlainTextEdit(this);
    memoError->setObjectName("memoError");
    memoError->setReadOnly(true);
    memoError->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(33);
    btnClose = new QPushButton("Close", panel);
    btnClose->setObjectName("btnClose");
    btnClose->setFixedWidth(75);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoError);
    layout->addWidget(panel);
}

void TfrmErrors::AddStringList(const QStringList& S) { memoError->setPlainText(S.join(u'\n')); }

void TfrmErrors::AddToReport(const QByteArray& S) { memoError->setPlainText(FromAnsi(S)); }

QStringList TfrmErrors::Lines() const { return memoError->toPlainText().split(u'\n'); }

void TfrmErrors::ShowReport(const QString& caption, const QStringList& lines, bool courier) {
    setWindowTitle(caption);
    memoError->setFont(courier ? QFont("Courier New") : QApplication::font());
    AddStringList(lines);
    setModal(true);
    show();
    raise();
}

void TfrmErrors::MaskLines(bool ctrlShift) { AddStringList(MaskLoginLines(Lines(), ctrlShift)); }

void TfrmErrors::showEvent(QShowEvent* event) {
    const auto mods = QApplication::queryKeyboardModifiers();
    MaskLines((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier));
    QDialog::showEvent(event);
}

void TfrmErrors::resizeEvent(QResizeEvent* event) {
    btnClose->move(width() / 2 - btnClose->width() / 2, 4);
    QDialog::resizeEvent(event);
}
