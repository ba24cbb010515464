// The windows on a screen scaled by two, as a high-DPI desktop runs them: every window on the
// screen, the dialogs' buttons in reach, and the page drawn for the device's pixels.
#include "app/MainWindow.h"
#include "app/OptionsForm.h"
#include "app/WidgetPrompt.h"
#include "platform/CommandLine.h"
#include "platform/Settings.h"
#include "print/PrinterDlg.h"
#include "viewer/PageForm.h"

#include "windows/WindowSteps.h"
#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// Before the application exists: the screen and its scale are read once, when it starts. A
// full-HD screen at twice the scale leaves 960x540 for the windows.
[[maybe_unused]] const bool gScaled = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" FOLIO_SAMPLES_DIR
                                                                 "/../tests/windows/HiDpiScreen.json") &&
                                      qputenv("QT_SCALE_FACTOR", "2");
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "windows_hidpi_tests"}));

class HighDpiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fPackage = fDir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        TPageForm::SetZoom(20);
        SetCommandLine({"folioview"});
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        fArea = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(fArea.size(), QSize(960, 540));
    }
    void TearDown() override { SetCommandLine({"folioview"}); }

    TPageForm* ViewFirstPage(TfrmMain& w) {
        for (TTreeNode* n = w.TreeModel()->Root(); n; n = w.TreeModel()->Next(n))
            if (n->text == "Uniform Residential Loan Application") {
                w.SelectNodes({n->children.front().get()});
                w.ProcessSelectedNodes(TWhatToDo::ViewIt);
                return w.Pages().empty() ? nullptr : w.Pages().back();
            }
        return nullptr;
    }

    // On the screen, and OK and Cancel inside the dialog, not scrolled away with its contents.
    void ExpectFits(QDialog* dialog, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fArea.contains(dialog->frameGeometry()))
            << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
        const auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() != "OK" && button->text() != "Cancel")
                continue;
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
            const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(at))
                << button->text().toStdString() << " at " << at.y() << " of " << dialog->height();
        }
    }

    QTemporaryDir fDir;
    QString fPackage;
    QRect fArea;
    TScriptedPrompt fPrompt;
};

TEST_F(HighDpiTest, OptionsAndPrinterDialogsFitTheScreenWithTheirButtonsInReach) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    const struct {
        const char* name;
        QDialog* dialog;
    } cases[] = {{"Options", w.OptionsDlg()}, {"Printer Setup", w.PrinterDlg()}};
    for (const auto& c : cases) {
        c.dialog->show();
        QApplication::processEvents();
        ExpectFits(c.dialog, c.name);
        c.dialog->hide();
    }
    // A viewer's own Print asks with its own dialog.
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    bool asked = false;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        ExpectFits(dialog, "viewer's Print");
        dialog->reject();
    });
    page->PrintPage();
    EXPECT_TRUE(asked);
    w.CloseAnyOpenForms();
}

TEST_F(HighDpiTest, AViewerOpensOnTheScreenAndDrawsThePageForTheDevicePixels) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(fArea.contains(page->frameGeometry()));

    const auto* image = page->findChild<QLabel*>("Image");
    ASSERT_NE(image, nullptr);
    const QPixmap picture = image->pixmap();
    // The label's logical size, twice over in device pixels: drawn at the finer grid, not
    // drawn at the logical one and enlarged by the screen.
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), image->size() * 2);
    w.CloseAnyOpenForms();
}

TEST_F(HighDpiTest, AWindowStartedWithAFileKeepsItsTitleBarOnTheScreen) {
    // A place kept from a larger screen, and a numbered instance that would start below this one.
    const struct {
        const char* name;
        QStringList args;
        TWindowPlace kept;
    } cases[] = {
        {"kept place", {"folioview", "FILE"}, {1500, 1100, 900, 700}},
        {"instance 30", {"folioview", "FILE", "/Instance=30"}, {-1, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = c.args;
        args.replace(1, fPackage);
        SetCommandLine(args);
        SetWindowPlace("frmMain", c.kept);
        TfrmMain w;
        w.StartUp();
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(w.DocSet());
        EXPECT_TRUE(fArea.contains(w.frameGeometry().topLeft())) << w.x() << "," << w.y();
        EXPECT_TRUE(fArea.contains(w.frameGeometry().topRight()))
            << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << " in "
            << fArea.width() << "x" << fArea.height() << "+" << fArea.x();
    }
}

} // namespace
