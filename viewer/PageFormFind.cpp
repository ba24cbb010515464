// Found words on the viewer's page: their highlights and the viewer's own find field.
#include "viewer/PageForm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>

namespace {

// A layer over the page image that paints the found words; clicks and notes go through it.
class TFindLayer : public QWidget {
public:
    // The layer is a child of the page image and lets the mouse through, so clicks still reach the
    // image beneath it.
    explicit TFindLayer(QWidget* image) : QWidget(image) {
        setObjectName("FindLayer");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    std::vector<QRect> rects;
    int current = -1;

protected:
    // Every rectangle gets a translucent fill; the one at index current is orange and the rest are
    // yellow. Each rectangle is shrunk by one pixel so its outline stays on the rectangle's own
    // pixels.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (size_t i = 0; i < rects.size(); ++i) {
            const bool marked = int(i) == current;
            p.setPen(marked ? QColor(230, 90, 0) : QColor(200, 160, 0));
            p.setBrush(marked ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 110));
            p.drawRect(rects[i].adjusted(0, 0, -1, -1));
        }
    }
};

} // namespace

// An index out of range gives an empty rectangle. Otherwise the page-dot rectangle is scaled by
// the zoom shared by all viewers, so the layer's rectangles stay right only while PlaceFindHits is
// rerun after a zoom change.
QRect TPageForm::FindHitOnScreen(int i) const {
    if (i < 0 || i >= int(fFindDots.size()))
        return {};
    return PCLRectToScreen(fFindDots[size_t(i)], Zoom());
}

void TPageForm::ShowFindHits(const std::vector<QRect>& dots, int current) {
    fFindDots = dots;
    // The current hit is clamped into range. With 3 hits, asking for 5 gives 2 and asking for -1
    // gives 0; with no hits the value is -1, so nothing is marked or scrolled to.
    fFindCurrent = dots.empty() ? -1 : std::clamp(current, 0, int(dots.size()) - 1);
    PlaceFindHits();
    if (fFindCurrent >= 0) {
        const QRect r = FindHitOnScreen(fFindCurrent);
        // The page scrolls so the hit's centre is visible, with 60 pixels beyond each half of the
        // rectangle.
        ScrollBox->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 60, r.height() / 2 + 60);
    }
}

void TPageForm::PlaceFindHits() {
    // With no hits the layer is deleted, not hidden; the next search creates it again.
    if (fFindDots.empty()) {
        delete fFindLayer;
        fFindLayer = nullptr;
        return;
    }
    if (!fFindLayer)
        fFindLayer = new TFindLayer(Image);
    auto* layer = static_cast<TFindLayer*>(fFindLayer);
    // The layer covers the whole image, so rectangles in image pixels line up with the page.
    layer->setGeometry(Image->rect());
    layer->rects.clear();
    for (int i = 0; i < int(fFindDots.size()); ++i)
        layer->rects.push_back(FindHitOnScreen(i));
    layer->current = fFindCurrent;
    layer->show();
    // lower() puts the layer below the image's other child widgets.
    layer->lower(); // under the notes
    layer->update();
}

void TPageForm::ShowPageFind() {
    // There is nothing to search without the main window's find function or a page of the set.
    if (!fFindOnPage || !Info())
        return;
    // The bar is built on the first call only; later calls just show it and select its text.
    if (!fPageFindBar) {
        fPageFindBar = new QToolBar("Find", this);
        fPageFindBar->setObjectName("tbPageFind");
        fPageFindBar->setMovable(false);
        edPageFind = new QLineEdit(fPageFindBar);
        edPageFind->setObjectName("edPageFind");
        edPageFind->setPlaceholderText("Find on this page");
        edPageFind->setClearButtonEnabled(true);
        lblPageFind = new QLabel(fPageFindBar);
        lblPageFind->setObjectName("lblPageFind");
        lblPageFind->setMinimumWidth(80);
        fPageFindBar->addWidget(edPageFind);
        fPageFindBar->addWidget(lblPageFind);
        // Next wraps around: with 4 hits and the fourth marked, (3 + 1) % 4 marks the first again.
        QAction* next = fPageFindBar->addAction("Next", this, [this] {
            if (!fFindDots.empty())
                ShowFindHits(fFindDots, (fFindCurrent + 1) % int(fFindDots.size()));
        });
        next->setObjectName("actPageFindNext");
        fPageFindBar->addAction("Close", this, [this] {
            fPageFindBar->hide();
            // Clearing the hits also deletes the highlight layer.
            ShowFindHits({}, -1);
        });
        addToolBarBreak();
        addToolBar(fPageFindBar);
        // Each change of the text searches the page anew, and Return steps to the next hit.
        connect(edPageFind, &QLineEdit::textChanged, this, [this] { FindOnPage(); });
        connect(edPageFind, &QLineEdit::returnPressed, next, &QAction::trigger);
    }
    fPageFindBar->show();
    edPageFind->setFocus();
    edPageFind->selectAll();
}

void TPageForm::FindOnPage() {
    const QString text = edPageFind->text();
    // Blank text clears the highlights without searching. Otherwise the untrimmed text is what is
    // searched for.
    const std::vector<QRect> found = text.trimmed().isEmpty() || !Info() ? std::vector<QRect>()
                                                                         : fFindOnPage(*Info(), text);
    ShowFindHits(found, 0);
    lblPageFind->setText(text.trimmed().isEmpty() ? QString()
                         : found.empty()          ? QString("No hits")
                         : found.size() == 1      ? QString("1 hit")
                                                  : QString("%1 hits").arg(found.size()));
}
