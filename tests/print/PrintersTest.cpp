#include "print/PclCommands.h"
#include "print/PrintRun.h"
#include "print/PrintTestSets.h"
#include "print/PrinterDlgRules.h"
#include "print/Printers.h"
#include "settings/SettingsFixture.h"

#include "TestPrinters.h"

#include <QGuiApplication>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

const QList<TPrinterInfo> kPrinters = {
    {"Laser", "socket://127.0.0.1:9100", "", true},
    {"Laser2", "ipp://printhost.example.com/printers/laser2", "3rd floor", true},
    {"Accounts", "usb://HP/LaserJet?serial=1", "2nd floor", true},
    {"LaserA", "smb://guest:secret@SRV1/LaserA", "2nd floor", true},
    {"Fax-1", "socket://fax.example.com:9100", "", true},
    {"Quiet", "", "", true},
    {"Front", "usb://HP/LaserJet%204250", "", true},
    {"Back", "ipp://admin:pw@localhost:631/printers/back", "", true},
};

TEST(PrinterNames, DisplayNamesFollowTheQueueTheDeviceAndTheLocation) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Laser", "Laser on socket://127.0.0.1:9100"},                      // device on this machine: its URI
        {"laser", "Laser on socket://127.0.0.1:9100"},                      // queue names ignore case
        {"Laser2", "Laser2 on printhost.example.com located in 3rd floor"}, // device elsewhere: its host
        {"Accounts", "Accounts on usb://HP/LaserJet?serial=1 located in 2nd floor"},
        {"LaserA", "LaserA on SRV1 located in 2nd floor"}, // credentials never shown
        {"Quiet", "Quiet"},
        {"Front", "Front on usb://HP/LaserJet 4250"}, // shown as written, decoded
        {"Back", "Back on ipp://localhost:631/printers/back"},
        // the server keeps the device to itself
        {"Las", "Las is Unavailable"}, // part of a name is another printer
        {"Gone", "Gone is Unavailable"},
        {"\\\\SRV1\\LaserA", "LaserA on SRV1 is Unavailable"}, // a Windows path kept from before
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterDisplayName(c.name, kPrinters), c.shown) << c.name;
    EXPECT_EQ(PrinterDisplayName("Laser", {}), "Laser is Unavailable");
}

TEST(PrinterNames, PicturesSayFaxNetworkOrLocal) {
    EXPECT_EQ(PrinterPicture("Fax-1", kPrinters), ppFax); // the name decides before the device
    EXPECT_EQ(PrinterPicture("myfaxline", kPrinters), ppFax);
    EXPECT_EQ(PrinterPicture("Laser2", kPrinters), ppNetwork);
    EXPECT_EQ(PrinterPicture("LaserA", kPrinters), ppNetwork);
    EXPECT_EQ(PrinterPicture("\\\\SRV1\\LaserA", kPrinters), ppNetwork);
    EXPECT_EQ(PrinterPicture("Laser", kPrinters), ppLocal);
    EXPECT_EQ(PrinterPicture("Accounts", kPrinters), ppLocal);
    EXPECT_EQ(PrinterPicture("Gone", kPrinters), ppLocal);
}

TEST(PrinterNames, RemoteDeviceHostIsEmptyForThisMachine) {
    for (const char* local : {"usb://HP/LaserJet", "parallel:/dev/lp0", "socket://localhost:9100",
                              "socket://127.0.0.1:9100", "ipp://[::1]/printers/x", "file:///dev/null", ""})
        EXPECT_EQ(RemoteDeviceHost(local), "") << local;
    EXPECT_EQ(RemoteDeviceHost("lpd://10.0.0.5/queue"), "10.0.0.5");
    EXPECT_EQ(RemoteDeviceHost("ipps://print.example.com:631/ipp/print"), "print.example.com");
}

TEST(PrinterDialogRules, CallerPermissionsAndGdiModeDecide) {
    const TPrinterDlgOffer all;
    auto grantAll = [](const QString&) { return true; };
    TPrinterDlgEnabling e = PrinterDlgEnabling(all, false, false, grantAll);
    EXPECT_TRUE(e.printers && e.whatToPrint && e.additionalCopies && e.barCodes && e.order && e.formNames && e.duplex &&
                e.allOnLegal && e.gdi);

    // GDI mode takes duplex away, but the user still may change it once GDI is off again.
    e = PrinterDlgEnabling(all, true, false, grantAll);
    EXPECT_FALSE(e.duplex);
    EXPECT_TRUE(e.userCanChangeDuplex);
    EXPECT_TRUE(DuplexEnabled(false, e.userCanChangeDuplex));

    // Each control's own permission; copies, GDI and all-on-legal by the dialog's second names.
    struct Case {
        const char* refused;
        bool TPrinterDlgEnabling::*off;
    } cases[] = {
        {"_cbxPrinters", &TPrinterDlgEnabling::printers},
        {"_edAdditionalCopies2", &TPrinterDlgEnabling::additionalCopies},
        {"_cbxBarCodes", &TPrinterDlgEnabling::barCodes},
        {"_gbOrder", &TPrinterDlgEnabling::order},
        {"_cbxFormNames", &TPrinterDlgEnabling::formNames},
        {"_cbxDuplex", &TPrinterDlgEnabling::duplex},
        {"_cbxPrintAllOnLegal2", &TPrinterDlgEnabling::allOnLegal},
        {"_cbxPrintMode2", &TPrinterDlgEnabling::gdi},
    };
    for (const Case& c : cases) {
        const TPrinterDlgEnabling refused = PrinterDlgEnabling(all, false, false, [&](const QString& name) {
            return "_" + name != c.refused;
        });
        EXPECT_FALSE(refused.*c.off) << c.refused;
        int enabled = 0;
        for (bool TPrinterDlgEnabling::*field :
             {&TPrinterDlgEnabling::printers, &TPrinterDlgEnabling::additionalCopies, &TPrinterDlgEnabling::barCodes,
              &TPrinterDlgEnabling::order, &TPrinterDlgEnabling::formNames, &TPrinterDlgEnabling::duplex,
              &TPrinterDlgEnabling::allOnLegal, &TPrinterDlgEnabling::gdi})
            enabled += refused.*field ? 1 : 0;
        EXPECT_EQ(enabled, 7) << c.refused << ": only the refused control goes";
    }

    // What the caller does not offer stays off whatever the permissions; bar codes already on
    // the pages keep their box enabled.
    TPrinterDlgOffer viewer;
    viewer.duplex = viewer.order = viewer.whatToPrint = false;
    viewer.barCodes = false;
    e = PrinterDlgEnabling(viewer, false, false, grantAll);
    EXPECT_FALSE(e.duplex || e.order || e.whatToPrint || e.barCodes);
    EXPECT_TRUE(PrinterDlgEnabling(viewer, false, true, grantAll).barCodes);
}

TEST(PrinterCapabilities, GettersDescribeThePrinterPage) {
    // A printer's paint device needs the application object the program always has.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageMargins(QMarginsF(0.5, 0.25, 0.5, 0.25), QPageLayout::Inch);
    ASSERT_TRUE(SetPrinterSettings(printer, "ltr", true)); // (a PDF file keeps no duplex)
    // Letter at 300 dpi: 8.5 x 11 inches, less half an inch each side and a quarter top and foot.
    EXPECT_EQ(GetPixelsPerInchX(printer), 300);
    EXPECT_EQ(GetPixelsPerInchY(printer), 300);
    EXPECT_EQ(GetPageWidth(printer), (850 - 100) * 3);
    EXPECT_EQ(GetPageHeight(printer), 11 * 300);
    EXPECT_EQ(GetPageOffsetLeft(printer), 150);
    EXPECT_EQ(GetPageOffsetTop(printer), 75);
    ASSERT_TRUE(SetPrinterSettings(printer, "LGL", false));
    EXPECT_EQ(GetPageHeight(printer), 14 * 300);
}

class PrintRunProgressTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        AddTestForm(set, "A", "LTR", 2);
        AddTestForm(set, "B", "LGL", 1);
        set.fworksheetNumber = "4711";
        tree.Build(&set);
    }
    TDocSet set;
    TDocTreeModel tree;
};

TEST_F(PrintRunProgressTest, ProgressCountsThePagesChosenAndCancelSendsNothing) {
    TPrintRunOptions o;
    o.additionalCopies = 1; // 3 pages twice
    QList<qint64> done;
    qint64 total = -1;
    o.progress = [&](const TPrintProgress& p) {
        EXPECT_EQ(p.phase, TPrintProgress::Building);
        done << p.done;
        total = p.total;
        return true;
    };
    TPrintRunResult run = RunPrint(tree, o);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(done, QList<qint64>({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run.pagesAdded, 6);
    EXPECT_FALSE(run.cancelled);

    o.progress = [](const TPrintProgress& p) { return p.done < 2; };
    run = RunPrint(tree, o);
    EXPECT_TRUE(run.cancelled);
    EXPECT_TRUE(run.job.isEmpty());
    EXPECT_EQ(PrintJobStatusText(run), "Printing cancelled; nothing was printed.");
    EXPECT_FALSE(PrintRunPending()); // a cancelled run leaves the way open
}

TEST_F(PrintRunProgressTest, ASecondRunWhileOneIsUnderWayIsRefused) {
    TPrintRunOptions o;
    TPrintRunResult nested;
    o.progress = [&](const TPrintProgress& p) {
        if (p.done == 1) {
            EXPECT_TRUE(PrintRunPending());
            nested = RunPrint(tree, TPrintRunOptions());
        }
        return true;
    };
    const TPrintRunResult run = RunPrint(tree, o);
    EXPECT_EQ(run.pagesAdded, 3);
    EXPECT_FALSE(nested.started);
    EXPECT_EQ(PrintFailureMessage(nested), "Current print job still pending.  Please try again momentarily.");
    EXPECT_FALSE(PrintRunPending());
}

TEST_F(PrintRunProgressTest, StatusAndFailureTexts) {
    TPrintRunResult run;
    run.started = true;
    run.printerName = "folio-raw";
    run.title = "Folioview-4711";
    run.pagesAdded = 9;
    run.job = "x";
    run.jobId = 12;
    EXPECT_EQ(PrintJobStatusText(run), "Print job folio-raw-12 (Folioview-4711): 9 pages sent to folio-raw");
    run.jobId = 0;
    run.leftOut = QStringList{"Survey Plat"};
    EXPECT_EQ(PrintJobStatusText(run), "9 pages (Folioview-4711) sent to folio-raw; not printed: Survey Plat");
    EXPECT_EQ(PrintFailureMessage(run), "");
    run.errors = QStringList{"StartDocPrinter: Destination \"folio-raw\" is not accepting jobs."};
    EXPECT_EQ(PrintJobStatusText(run), "");
    EXPECT_EQ(PrintFailureMessage(run),
              "Printing on folio-raw failed:\n\nStartDocPrinter: Destination \"folio-raw\" is not accepting jobs.");

    TPrintRunResult nothing;
    nothing.started = true;
    EXPECT_EQ(PrintJobStatusText(nothing), "Nothing was printed: the chosen forms have no page to print");
    TPrintRunResult pending;
    pending.errors = QStringList{"Current print job still pending.  Please try again momentarily."};
    EXPECT_EQ(PrintFailureMessage(pending), pending.errors.first());
}

TEST(PlainPageJob, PaperAndPortraitGoFirstAndThePagesOwnAreTakenOut) {
    const QByteArray page = "\x1b&l1O\x1b&l2AHELLO\x1b&l3A\x1b&l0O";
    EXPECT_EQ(PlainPageJobText(page, false), PclSizeLetter() + PclOrientPortrait() + "HELLO");
    EXPECT_EQ(PlainPageJobText(page, true), PclSizeLegal() + PclOrientPortrait() + "HELLO");
}

// Page 2 of a plain file printed alone uses the font and the macro page 1 defined: they go
// ahead of it, and nothing page 1 prints does.
TEST(PlainPageJob, APageAloneGetsWhatTheEarlierPagesDefine) {
    const QByteArray page1 = QByteArray("\x1b*c3D\x1b)s4WABCD") + "PAGE ONE" + "\x1b&f5y0XBAR\x1b&f1X" + "\x0c";
    const QByteArray page2 = "\x1b(3X\x1b&f5y2XHELLO";
    const QByteArray job = PlainPageJobText(page2, false, {page1});
    EXPECT_EQ(job, PclSizeLetter() + PclOrientPortrait() + "\x1b*c3D\x1b)s4WABCD\x1b&f5Y\x1b&f0XBAR\x1b&f1X" + page2);
    EXPECT_FALSE(job.contains("PAGE ONE"));
}

} // namespace
