// The main window's part of finding: the Edit menu, the find bar over the tree, and the viewer
// that shows the pages of the hits.
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "viewer/PageForm.h"

#include <algorithm>

#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>

void TfrmMain::BuildFind() {
    fFindBar = new TFindBar(fTreeModel, centralWidget());
    fFindBar->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        layout->insertWidget(0, fFindBar, 1);
    fFindBar->fOpenPage = [this](TTreeNode* node) { return ViewFoundPage(node); };

    // "E" is the Email menu's letter.
    QMenu* edit = menuBar()->addMenu("E&dit");
    QAction* find = edit->addAction("&Find", this, [this] { fFindBar->Open(); });
    find->setObjectName("actFind");
    find->setShortcut(QKeySequence::Find);
    find->setToolTip("Find a name, an amount or a clause on every page of the package");
    // F3 steps through the package's hits from the viewers too.
    QAction* next = edit->addAction("Find &Next", this, [this] { fFindBar->FindNext(true); });
    next->setObjectName("actFindNext");
    next->setShortcut(QKeySequence(Qt::Key_F3));
    next->setShortcutContext(Qt::ApplicationShortcut);
    QAction* prev = edit->addAction("Find &Previous", this, [this] { fFindBar->FindNext(false); });
    prev->setObjectName("actFindPrevious");
    prev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    prev->setShortcutContext(Qt::ApplicationShortcut);
}

TPageForm* TfrmMain::ViewFoundPage(TTreeNode* node) {
    SelectNodes({node});
    // One viewer follows the hits, so F3 through a long package does not open a window a page.
    if (fFindViewer && std::find(fPages.begin(), fPages.end(), fFindViewer) != fPages.end()) {
        if (fFindViewer->CurrentNode() != node) {
            if (fFindViewer->SaveAnnotations(true) == TSaveNotes::Cancelled)
                return nullptr;
            fTreeModel->SetViewed(node);
            fFindViewer->View(node);
        }
    } else {
        const size_t open = fPages.size();
        ProcessLeafNode(node);
        fFindViewer = fPages.size() > open ? fPages.back() : nullptr;
    }
    if (fFindViewer) {
        fFindViewer->raise();
        fFindViewer->activateWindow();
    }
    return fFindViewer;
}
