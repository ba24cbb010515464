#include "app/FindBar.h"

#include "docset/DocSet.h"
#include "docset/DocTreeModel.h"
#include "find/FindSteps.h"
#include "viewer/PageForm.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A package with this many pages shows its first search's progress.
constexpr int kLargePackagePages = 100;
// Typing pauses this long before the search starts again.
constexpr int kTypingPauseMs = 200;

enum TColumn { colForm, colBorrower, colPage, colLine };
constexpr int kHitRole = Qt::UserRole;

// The hit's line as rich text, so the found words stand out in bold.
class TLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString html = item.text;
        item.text.clear();
        item.widget->style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(item.font);
        doc.setHtml(html);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = item.palette;
        if (item.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
        const QRect area = item.rect.adjusted(3, 0, -3, 0);
        painter->save();
        painter->translate(area.left(), area.top() + (area.height() - doc.size().height()) / 2);
        painter->setClipRect(QRect(QPoint(0, 0), area.size()));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

} // namespace

TFindBar::TFindBar(TDocTreeModel* tree, QWidget* parent) : QWidget(parent), fTree(tree) {
    setObjectName("FindBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto* row = new QHBoxLayout;
    edFind = new QLineEdit(this);
    edFind->setObjectName("edFind");
    edFind->setPlaceholderText("Find in the package");
    edFind->setClearButtonEnabled(true);
    edFind->installEventFilter(this);
    cbxExact = new QCheckBox("E&xact", this);
    cbxExact->setObjectName("cbxExact");
    cbxExact->setToolTip("Match case and accents as typed");
    lblCount = new QLabel(this);
    lblCount->setObjectName("lblFindCount");
    lblCount->setMinimumWidth(90);
    auto* close = new QToolButton(this);
    close->setObjectName("btnFindClose");
    close->setText("Close");
    close->setToolTip("Close the find bar (Esc)");
    row->addWidget(edFind, 1);
    row->addWidget(cbxExact);
    row->addWidget(lblCount);
    row->addWidget(close);
    layout->addLayout(row);
    pbSearch = new QProgressBar(this);
    pbSearch->setObjectName("pbFind");
    pbSearch->setMaximumHeight(12);
    pbSearch->setTextVisible(false);
    pbSearch->hide();
    layout->addWidget(pbSearch);
    lvHits = new QTreeWidget(this);
    lvHits->setObjectName("lvFindHits");
    lvHits->setHeaderLabels({"Form", "Borrower", "Page", "Line"});
    lvHits->setRootIsDecorated(false);
    lvHits->setUniformRowHeights(true);
    lvHits->setItemDelegateForColumn(colLine, new TLineDelegate(lvHits));
    lvHits->header()->setStretchLastSection(true);
    lvHits->setColumnWidth(colForm, 110);
    lvHits->setColumnWidth(colBorrower, 110);
    lvHits->setColumnWidth(colPage, 60);
    lvHits->installEventFilter(this);
    layout->addWidget(lvHits, 1);

    fDebounce = new QTimer(this);
    fDebounce->setSingleShot(true);
    fDebounce->setInterval(kTypingPauseMs);
    connect(fDebounce, &QTimer::timeout, this, &TFindBar::StartSearch);
    connect(edFind, &QLineEdit::textChanged, this, [this] {
        // What was found for the old text no longer stands.
        Stop();
        fDebounce->start();
    });
    connect(cbxExact, &QCheckBox::toggled, this, [this] { StartSearch(); });
    connect(close, &QToolButton::clicked, this, [this] {
        Stop();
        hide();
    });
    connect(lvHits, &QTreeWidget::itemActivated, this, [this] { OpenChosen(); });
    // Forms moved, added or read anew: the hits' places change with them.
    const auto again = [this] {
        if (isVisible() && !edFind->text().trimmed().isEmpty())
            fDebounce->start();
    };
    connect(fTree, &QAbstractItemModel::rowsMoved, this, again);
    connect(fTree, &QAbstractItemModel::rowsInserted, this, again);
    connect(fTree, &QAbstractItemModel::modelReset, this, again);
}

TFindBar::~TFindBar() { Stop(); }

bool TFindBar::Searching() const { return fDebounce->isActive() || (fJob && fJob->Running()); }

void TFindBar::SetDocSet(const TDocSet* set) {
    if (set == fSet)
        return;
    Stop();
    fJob.reset();
    fFind.reset();
    fSet = set;
    ShowHits({});
    lblCount->clear();
    if (!fSet)
        return;
    fFind = std::make_unique<TPackageFind>(*fSet);
    fJob = std::make_unique<TFindJob>(*fFind);
    connect(fJob.get(), &TFindJob::Progress, this, [this](int done, int total) {
        pbSearch->setVisible(total >= kLargePackagePages);
        pbSearch->setRange(0, total);
        pbSearch->setValue(done);
    });
    connect(fJob.get(), &TFindJob::Finished, this, [this](const std::vector<TFindHit>& hits) {
        pbSearch->hide();
        ShowHits(hits);
        emit searchDone();
    });
    if (isVisible() && !edFind->text().trimmed().isEmpty())
        fDebounce->start();
}

void TFindBar::Open() {
    show();
    edFind->setFocus();
    edFind->selectAll();
}

TFindQuery TFindBar::Query() const { return TFindQuery{edFind->text(), cbxExact->isChecked()}; }

void TFindBar::Stop() {
    fDebounce->stop();
    if (fJob)
        fJob->Cancel();
    pbSearch->hide();
}

void TFindBar::StartSearch() {
    Stop();
    if (!fJob || FoldedQuery(Query()).isEmpty()) {
        ShowHits({});
        lblCount->clear();
        return;
    }
    lblCount->setText("Searching…");
    fJob->Start(Query());
}

void TFindBar::ShowHits(const std::vector<TFindHit>& hits) {
    fHits = hits;
    fCurrent = -1;
    lvHits->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i) {
        const TFindHit& h = hits[i];
        auto* item = new QTreeWidgetItem;
        item->setText(colForm, h.deleted ? h.formName + " (deleted)" : h.formName);
        item->setText(colBorrower, h.borrowerName);
        item->setText(colPage,
                      h.source == TFindSource::Note ? QString("%1, note").arg(h.page) : QString::number(h.page));
        item->setText(colLine, HitLineHtml(h));
        item->setData(colForm, kHitRole, int(i));
        if (h.deleted)
            for (int c = colForm; c <= colLine; ++c)
                item->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
        items << item;
    }
    lvHits->addTopLevelItems(items);
    lblCount->setText(edFind->text().trimmed().isEmpty() ? QString() : HitCountText(int(hits.size()), -1));
}

void TFindBar::OpenChosen() {
    const QTreeWidgetItem* item = lvHits->currentItem();
    const int row = item ? item->data(colForm, kHitRole).toInt() : -1;
    const int index = HitToOpen(fHits, row);
    if (index < 0) {
        if (row >= 0)
            lblCount->setText("The form is deleted");
        return;
    }
    OpenHit(index);
}

void TFindBar::FindNext(bool forward) {
    if (fHits.empty()) {
        Open();
        return;
    }
    const int index = StepHit(fHits, fCurrent, forward);
    if (index >= 0)
        OpenHit(index);
}

TTreeNode* TFindBar::PageNode(const TFindHit& hit) const {
    if (!fSet || hit.formIndex < 0 || hit.formIndex >= fSet->fForms.Count())
        return nullptr;
    const TDocSetForm* form = fSet->Form(hit.formIndex);
    // A hit of a search from before a form moved is no longer where it was.
    if (form->fName != hit.formName || form->fDeleted)
        return nullptr;
    for (TTreeNode* n = fTree->Root(); n; n = fTree->Next(n))
        if (n->info.fForm == form && n->info.fPageIndex == hit.page && n->children.empty())
            return n;
    return nullptr;
}

void TFindBar::OpenHit(int index) {
    const TFindHit& hit = fHits[size_t(index)];
    TTreeNode* node = PageNode(hit);
    if (!node || !fOpenPage)
        return;
    fCurrent = index;
    lblCount->setText(HitCountText(int(fHits.size()), fCurrent));
    if (QTreeWidgetItem* item = lvHits->topLevelItem(index)) {
        const QSignalBlocker quiet(lvHits);
        lvHits->setCurrentItem(item);
        lvHits->scrollToItem(item);
    }
    TPageForm* viewer = fOpenPage(node);
    if (!viewer)
        return;
    const TPageHits on = PageHits(fHits, hit.formIndex, hit.page, index);
    viewer->ShowFindHits(on.rects, on.current);
}

std::vector<QRect> TFindBar::PageRects(const TInfo& page, const QString& text) {
    std::vector<QRect> rects;
    if (!fFind || !fSet)
        return rects;
    const int formIndex = fSet->fForms.IndexOfObject(page.fForm);
    TFindQuery query = Query();
    query.text = text;
    for (const TFindHit& h : fFind->SearchPage(query, formIndex, page.fPageIndex))
        if (!h.rect.isEmpty())
            rects.push_back(h.rect);
    return rects;
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    // Esc is the bar's own while it has the focus, not a shortcut of an open viewer's.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Stop();
            hide();
            return true;
        }
        if (watched == edFind && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter right after typing opens what the text finds, once it is found.
            if (Searching()) {
                StartSearch();
                connect(this, &TFindBar::searchDone, this, &TFindBar::OpenChosen, Qt::SingleShotConnection);
            } else {
                OpenChosen();
            }
            return true;
        }
        if (watched == edFind && key->key() == Qt::Key_Down && lvHits->topLevelItemCount() > 0) {
            lvHits->setFocus();
            lvHits->setCurrentItem(lvHits->topLevelItem(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
