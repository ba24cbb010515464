#pragma once

#include "find/PackageFind.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTreeWidget;
class TDocSet;
class TDocTreeModel;
class TInfo;
class TPageForm;
class TTreeNode;

// The main window's find bar over the tree: hits of the whole package as the user types, and the
// pages they are on opened with the hits highlighted.
class TFindBar : public QWidget {
    Q_OBJECT
public:
    TFindBar(TDocTreeModel* tree, QWidget* parent);
    ~TFindBar() override;

    // The set searched from now on (none: nothing to search). Call it before a set goes.
    void SetDocSet(const TDocSet* set);
    // Edit > Find: shows the bar with its field ready for typing.
    void Open();
    // F3 (forward) and Shift+F3: the next or previous hit of the package, its page opened.
    void FindNext(bool forward);
    // Enter and a double click: the chosen hit's page (or the first hit's, when none is chosen).
    void OpenChosen();
    // The found words of one page of the set, for a viewer's own find field.
    std::vector<QRect> PageRects(const TInfo& page, const QString& text);

    // Shows a page of the set in a viewer and gives the viewer, or none when it stayed closed.
    std::function<TPageForm*(TTreeNode* node)> fOpenPage;

    QLineEdit* Field() const { return edFind; }
    QTreeWidget* HitList() const { return lvHits; }
    QLabel* CountLabel() const { return lblCount; }
    QProgressBar* Progress() const { return pbSearch; }
    const std::vector<TFindHit>& Hits() const { return fHits; }
    int Current() const { return fCurrent; }
    bool Searching() const;

signals:
    // A search has ended and its hits are listed.
    void searchDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartSearch();
    void ShowHits(const std::vector<TFindHit>& hits);
    void OpenHit(int index);
    TFindQuery Query() const;
    TTreeNode* PageNode(const TFindHit& hit) const;
    void Stop();

    TDocTreeModel* fTree;
    const TDocSet* fSet = nullptr;
    std::unique_ptr<TPackageFind> fFind;
    std::unique_ptr<TFindJob> fJob;
    std::vector<TFindHit> fHits;
    int fCurrent = -1;
    QLineEdit* edFind = nullptr;
    QCheckBox* cbxExact = nullptr;
    QLabel* lblCount = nullptr;
    QProgressBar* pbSearch = nullptr;
    QTreeWidget* lvHits = nullptr;
    QTimer* fDebounce = nullptr;
};
