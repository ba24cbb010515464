#include "app/MainWindow.h"

#include "app/Log.h"
#include "platform/Files.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    LogLine("Main : On create; start");
    setMinimumSize(590, 180);
    setWindowTitle("Folioview");
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open..."), this, &TfrmMain::OnFileOpen);
    open->setObjectName("mnuFileOpen");
    open->setShortcut(QKeySequence::Open);
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"), this, &QWidget::close);
    exit->setObjectName("mnuFileExit");
    resize(800, 600);
    LogLine("Main : On create; end");
}

void TfrmMain::OpenPackage(const QString& fileName) {
    setWindowTitle("Folioview - " + FileNamePart(fileName));
}

void TfrmMain::OnFileOpen() {
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open"), QString(),
        tr("Packages (*.qrb *.shf *.shz *.dsp);;PCL files (*.pcl *.prn);;All files (*)"));
    if (!name.isEmpty())
        OpenPackage(name);
}
