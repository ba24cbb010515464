// The find bar as a user meets it: Ctrl+F, typing, Enter, F3, and Ctrl+F in a viewer.
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "platform/Prompt.h"
#include "viewer/PageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

class FindBarTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fPackage = fDir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        // Large enough that the page does not fit its window and has to be scrolled to the hit.
        TPageForm::SetZoom(100);
    }
    void TearDown() override { TPageForm::SetZoom(20); }

    static bool SearchEnds(TFindBar* bar) {
        return QTest::qWaitFor([bar] { return !bar->Searching(); }, 20000);
    }
    // The part of the page image the viewer's scroll box shows.
    static QRect ShownPart(TPageForm* page) {
        const auto* box = page->findChild<QScrollArea*>("ScrollBox");
        const auto* image = page->findChild<QLabel*>("Image");
        return QRect(-image->pos(), box->viewport()->size());
    }
    static QString FormAndBorrower(TPageForm* page) {
        const TInfo& shown = page->CurrentNode()->info;
        return shown.fForm->fName + " " + QString::number(shown.fForm->fBorrowerNumber) + " p" +
               QString::number(shown.fPageIndex);
    }

    QTemporaryDir fDir;
    QString fPackage;
    TScriptedPrompt fPrompt;
};

} // namespace

TEST_F(FindBarTest, TypeEnterAndF3WalkTheHitsOfThePackage) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    TFindBar* bar = w.FindBar();
    EXPECT_FALSE(bar->isVisible());

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->Field()->hasFocus());
    QTest::keyClicks(bar->Field(), "consumer");
    EXPECT_TRUE(bar->Searching());
    ASSERT_TRUE(SearchEnds(bar));
    // One consumer's signature line on each borrower's disclosure.
    ASSERT_EQ(bar->Hits().size(), 2u);
    EXPECT_EQ(bar->CountLabel()->text(), "2 hits");
    const QTreeWidgetItem* first = bar->HitList()->topLevelItem(0);
    EXPECT_EQ(first->text(0), "DISC.200");
    EXPECT_EQ(first->text(1), "JANE Q SAMPLE");
    EXPECT_EQ(first->text(2), "1");
    EXPECT_TRUE(first->text(3).startsWith("<b>Consumer</b>'s Signature")) << qPrintable(first->text(3));
    EXPECT_EQ(bar->HitList()->topLevelItem(1)->text(1), "JOHN R SAMPLE");

    // Enter opens the first hit's page with the word highlighted where it is printed, in view.
    QTest::keyClick(bar->Field(), Qt::Key_Return);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    EXPECT_EQ(FormAndBorrower(page), "DISC.200 1 p1");
    ASSERT_EQ(page->FindHits().size(), 1u);
    EXPECT_EQ(page->FindHits()[0], bar->Hits()[0].rect);
    const QWidget* layer = page->findChild<QWidget*>("FindLayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(ShownPart(page).contains(page->FindHitOnScreen(0))) << "not scrolled into view";
    EXPECT_EQ(bar->CountLabel()->text(), "1 of 2");

    // F3, from the viewer, goes on to the next page with a hit in the same viewer; at the end it
    // starts again, and Shift+F3 goes back.
    QTest::keyClick(page, Qt::Key_F3);
    ASSERT_EQ(w.FormCount(), 1);
    EXPECT_EQ(w.Pages().front(), page);
    EXPECT_EQ(FormAndBorrower(page), "DISC.200 2 p1");
    ASSERT_EQ(page->FindHits().size(), 1u);
    EXPECT_EQ(page->FindHits()[0], bar->Hits()[1].rect);
    EXPECT_TRUE(ShownPart(page).contains(page->FindHitOnScreen(0)));
    EXPECT_EQ(bar->CountLabel()->text(), "2 of 2");
    QTest::keyClick(page, Qt::Key_F3);
    EXPECT_EQ(FormAndBorrower(page), "DISC.200 1 p1");
    QTest::keyClick(page, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(FormAndBorrower(page), "DISC.200 2 p1");

    // Paging on drops the highlights: they belong to the page they were found on.
    page->NextPage();
    EXPECT_TRUE(page->FindHits().empty());
    EXPECT_EQ(page->findChild<QWidget*>("FindLayer"), nullptr);
    page->PrevPage();

    // Ctrl+F in the viewer searches that page only.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(page->PageFindField(), nullptr);
    EXPECT_TRUE(page->PageFindField()->isVisible());
    QTest::keyClicks(page->PageFindField(), "borrower");
    EXPECT_EQ(page->FindHits().size(), 1u); // "Borrower: JOHN R SAMPLE"
    EXPECT_EQ(page->findChild<QLabel*>("lblPageFind")->text(), "1 hit");
    QTest::keyClicks(page->PageFindField(), "zzz");
    EXPECT_TRUE(page->FindHits().empty());

    // Esc closes the bar; a new text finds anew.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(bar->Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(page->isVisible()) << "Esc in the bar closed the viewer";
    bar->Open();
    bar->Field()->setText("no such words anywhere");
    ASSERT_TRUE(SearchEnds(bar));
    EXPECT_TRUE(bar->Hits().empty());
    EXPECT_EQ(bar->CountLabel()->text(), "No hits");
}
