#include "viewer/ScreenFit.h"

#include "viewer/ViewerMath.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Sizes the dialog for its screen each time it is shown.
class TScreenFit : public QObject {
public:
    TScreenFit(QDialog* dialog, QScrollArea* scroll) : QObject(dialog), fDialog(dialog), fScroll(scroll) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == fDialog && event->type() == QEvent::Show)
            Fit();
        return false;
    }

private:
    void Fit() {
        const QWidget* near = fDialog->parentWidget() ? fDialog->parentWidget() : fDialog;
        const QScreen* screen = near->screen();
        if (!screen)
            return;
        // What the dialog needs: its own hint with the whole of the contents in place of what
        // the scroll area asks for.
        const int frame = 2 * fScroll->frameWidth();
        const QSize contents = fScroll->widget()->sizeHint() + QSize(frame, frame);
        const QSize wanted = fDialog->sizeHint() - fScroll->sizeHint() + contents;
        // The window manager's title bar and borders, as the parent window has them.
        const QSize decoration = near->isWindow() && near->isVisible() && near != fDialog
                                     ? near->frameGeometry().size() - near->size()
                                     : QSize(0, 0);
        const QRect fitted = KeptOnScreen(QRect(QPoint(0, 0), wanted + decoration), screen->availableGeometry());
        QSize size = fitted.size() - decoration;
        // Scroll bars take room of their own where they appear.
        if (size.height() < wanted.height())
            size.rwidth() = std::min(size.width() + fScroll->verticalScrollBar()->sizeHint().width(),
                                     fitted.width() - decoration.width());
        fDialog->resize(size);
    }

    QDialog* fDialog;
    QScrollArea* fScroll;
};

} // namespace

void FitToScreen(QDialog* dialog) {
    if (!dialog || dialog->findChild<QScrollArea*>("scrScreenFit", Qt::FindDirectChildrenOnly))
        return;
    auto* top = qobject_cast<QBoxLayout*>(dialog->layout());
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!top || !buttons)
        return;
    auto* contents = new QWidget;
    auto* inner = new QVBoxLayout(contents);
    inner->setContentsMargins(0, 0, 0, 0);
    // Everything but the buttons moves into the scrolled part, in its order.
    while (top->count() > 0) {
        QLayoutItem* item = top->takeAt(0);
        if (QLayout* sub = item->layout()) {
            sub->setParent(nullptr);
            inner->addLayout(sub);
        } else if (QWidget* widget = item->widget()) {
            if (widget != buttons)
                inner->addWidget(widget, 0, item->alignment());
            delete item;
        } else {
            inner->addItem(item);
        }
    }
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("scrScreenFit");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
    top->setSizeConstraint(QLayout::SetDefaultConstraint);
    top->addWidget(scroll, 1);
    top->addWidget(buttons);
    dialog->installEventFilter(new TScreenFit(dialog, scroll));
}
