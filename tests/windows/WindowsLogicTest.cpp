#include "app/MainLogic.h"
#include "app/OptionsLogic.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "viewer/ViewerMath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace {
std::unique_ptr<TDocSetForm> MakeForm(const QString& name, const QString& borrower, int pages,
                                      TDataFormat format = fmtDEFAULT) {
    auto form = std::make_unique<TDocSetForm>(name, "the " + name + " FORM", 1, borrower, "LTR", false, false, false,
                                              QString());
    form->fDataFormat = format;
    for (int p = 0; p < pages; ++p)
        form->addPage(std::make_unique<TDocSetPage>(p + 1, QString(), false, QString(), QDateTime(), QByteArray("x")));
    return form;
}
} // namespace

TEST(WindowsStatus, PanelsForNoSetAndForALoadedSet) {
    TStatusInputs none;
    auto p = StatusPanels(none);
    EXPECT_EQ(p[0].image, 0);
    EXPECT_EQ(p[2].text, "Offline");
    EXPECT_EQ(p[3].text, "");
    EXPECT_EQ(p[5].text, "");
    EXPECT_EQ(p[6].text, "NOT Loaded");
    EXPECT_EQ(p[1].width, 0);

    TDocSet set;
    set.fForms.Add("A", MakeForm("A", "x", 2));
    set.fForms.Add("B", MakeForm("B", "x", 3));
    set.Form(1)->fDeleted = true;
    set.fFileName = "C:\\loans\\demo.qrb";
    set.fUploadStatus = 0;
    set.fIsDirty = true;
    TStatusInputs in{&set, true, true, 0, 2};
    p = StatusPanels(in);
    EXPECT_EQ(p[0].image, 8);
    EXPECT_EQ(p[0].hint, "There are no errors in this documents set.");
    EXPECT_EQ(p[1].width, 22);
    EXPECT_EQ(p[2].text, "Online -");
    EXPECT_EQ(p[3].text, "Changed");
    EXPECT_EQ(p[4].text, "Not Uploaded");
    EXPECT_EQ(p[5].text, "0 of 2 pgs");
    EXPECT_EQ(p[6].text, "demo.qrb");
    EXPECT_EQ(p[7].text, "Add'l Copies: 2");
    set.MissingList().Add("W-2");
    set.MissingList().Add("1003");
    EXPECT_EQ(StatusPanels(in)[0].image, 9);
    EXPECT_EQ(ErrorsHint(&set), "Forms are missing in this package.");
    EXPECT_EQ(ErrorsHint(nullptr), "No errors detected.");
    // A document server that cannot be reached is not "Online".
    in.unreachableServer = "docs.example:8443";
    p = StatusPanels(in);
    EXPECT_EQ(p[2].text, "Offline");
    EXPECT_EQ(p[2].hint, "The document server at docs.example:8443 cannot be reached.");
}

TEST(WindowsCommands, OpenActionsByExtension) {
    const std::pair<const char*, TOpenAction> cases[] = {
        {"a.qrb", TOpenAction::Package}, {"b.SHZ", TOpenAction::Package},     {"c.dsp", TOpenAction::Package},
        {"d.pdf", TOpenAction::Pdf},     {"e.zip", TOpenAction::Unsupported}, {"f.Exe", TOpenAction::Unsupported},
        {"g.txt", TOpenAction::Viewer},  {"h.pcl", TOpenAction::Viewer},      {"   ", TOpenAction::Nothing},
    };
    for (const auto& [name, action] : cases)
        EXPECT_EQ(OpenActionFor(name), action) << name;
}

TEST(WindowsCommands, AttachRulesAndRefresh) {
    EXPECT_EQ(AttachmentRefusal("C:\\scans\\report.tiff"), "");
    EXPECT_EQ(AttachmentRefusal("notes.txt"), "");
    EXPECT_EQ(AttachmentRefusal("setup.exe"),
              "For security reasons, files of this type (.EXE) are not allowed.\n\nValid extensions are : SHF, QRB, "
              "TIF, TIFF, JPG, JPEG, BMP, PDF, PCX, PCL, TXT, SWF");
    EXPECT_FALSE(AttachmentRefusal("noextension").isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath("scan.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first");
    f.close();
    TDocSet set;
    bool refreshed = true;
    TDocSetForm* form = AttachFileToSet(set, path, refreshed);
    EXPECT_FALSE(refreshed);
    EXPECT_EQ(form->fName, "scan.txt.zip");
    EXPECT_EQ(form->fDescription, "scan.txt");
    EXPECT_EQ(form->fDataFormat, fmtAttachment);
    // The file's name only: the package never carries a path of the user's machine.
    EXPECT_EQ(form->Page(0)->fstamp->fname, "scan.txt");
    EXPECT_EQ(form->Page(0)->fpclDataFileName, "scan.txt");
    EXPECT_EQ(form->fDocType, "LN");
    EXPECT_EQ(form->fDocumentType, "scan.txt");
    EXPECT_TRUE(set.fIsDirty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("second");
    f.close();
    TDocSetForm* again = AttachFileToSet(set, path, refreshed);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(again, form);
    EXPECT_EQ(set.fForms.Count(), 1);
    EXPECT_EQ(form->Page(0)->fpclData->Bytes(), "second");
}

TEST(WindowsCommands, SheafletsHaveNoPlaceForAttachments) {
    TSheaflet sheaflet;
    TQuirebook quirebook;
    EXPECT_FALSE(AttachmentPlaceRefusal(sheaflet).isEmpty());
    EXPECT_EQ(AttachmentPlaceRefusal(quirebook), "");
    const QString plain = "Some folioview features are not supported in this format.  Do you wish to continue?";
    EXPECT_EQ(SheafletSaveQuestion(quirebook), plain);
    auto attachment = MakeForm("appraisal.zip", "Jane", 1, fmtAttachment);
    attachment->fDescription = "Appraisal summary";
    quirebook.fForms.Add("appraisal.zip", std::move(attachment));
    EXPECT_EQ(SheafletSaveQuestion(quirebook),
              "Some folioview features are not supported in this format. A Sheaflet has no place for attachments: "
              "Appraisal summary will be left out.  Do you wish to continue?");
}

TEST(WindowsCommands, DeletedFormsMessageNamesEachFormOnce) {
    EXPECT_EQ(DeletedFormsMessage({"Deed", "Note", "Deed"}, "Nothing will be saved."),
              "These form(s) have been deleted.\n\nDeed\nNote\n\nPlease unselect these forms and try again.\n\n"
              "Nothing will be saved.");
}

TEST(WindowsErrors, LoginLinesMaskedUnlessCtrlShift) {
    const QStringList lines{"<Request>", "      <Password>secret</Password>", "<UserName>u</UserName><Password>p",
                            "<CustomerID>7</CustomerID>"};
    const QStringList masked = MaskLoginLines(lines, false);
    EXPECT_EQ(masked[0], "<Request>");
    EXPECT_EQ(masked[1], "   <Password>*****</Password>");
    EXPECT_EQ(masked[2], "   <UserName>*****</UserName>");
    EXPECT_EQ(masked[3], "   <CustomerID>*****</CustomerID>");
    EXPECT_EQ(MaskLoginLines(lines, true), lines);
}

TEST(WindowsViewer, CoordinatesRoundHalfEvenAndRoundTripWithinDots) {
    EXPECT_EQ(PCLtoScreen(QPoint(1, 0), 30), QPoint(15, 45));
    EXPECT_EQ(ScreenToPCL(QPoint(15, 45), 30), QPoint(0, 0));
    EXPECT_EQ(PCLtoScreen(QPoint(0, 0), 100), QPoint(50, 150));
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    // Out of range stops at the ends; no number is 0.
    EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfEven(-3e9), std::numeric_limits<int>::min());
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(WindowsViewer, SmoothingPassCountsAndZoomSteps) {
    // round(0.07 * 40) = 3: two passes in colour, one in monochrome.
    EXPECT_EQ(CalcNumberOfTimesToAlias(0.07 * 40, false), 2);
    EXPECT_EQ(CalcNumberOfTimesToAlias(0.07 * 40, true), 1);
    EXPECT_EQ(CalcNumberOfTimesToAlias(20, false), 1);
    EXPECT_EQ(CalcNumberOfTimesToAlias(51, false), 0);
    EXPECT_EQ(CalcNumberOfTimesToAlias(40, true), 0);
    EXPECT_EQ(ZoomInFactor(20), 200);
    EXPECT_EQ(ZoomInFactor(40), 200);
    EXPECT_EQ(ZoomInFactor(80), 0);
    EXPECT_EQ(ZoomOutFactor(20), 50);
    EXPECT_EQ(ZoomOutFactor(10), 0);
}

TEST(WindowsViewer, SmoothPassAveragesNeighboursInPlace) {
    QImage img(3, 3, QImage::Format_RGB888);
    img.fill(Qt::white);
    img.setPixelColor(1, 1, Qt::black);
    SmoothPass(img);
    // The centre becomes the mean of four white neighbours; the border is untouched.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white));
    img.fill(Qt::black);
    img.setPixelColor(1, 0, QColor(200, 200, 200));
    img.setPixelColor(0, 1, QColor(100, 100, 100));
    SmoothPass(img);
    EXPECT_EQ(img.pixelColor(1, 1).red(), (200 + 0 + 100 + 0) / 4);
    EXPECT_EQ(img.pixelColor(0, 0).red(), 0);
}

// Gray and 32-bit pages are smoothed in their own format to the same values as through 24 bits.
// A mostly white page takes the white runs' short cut, which must not change a dot either.
TEST(WindowsViewer, SmoothPassGivesTheSameDotsInEveryFormat) {
    QImage shaded(6, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < shaded.height(); ++y)
        for (int x = 0; x < shaded.width(); ++x)
            shaded.scanLine(y)[x] = uchar((x * 53 + y * 97) % 256);
    QImage sparse(43, 6, QImage::Format_Grayscale8);
    sparse.fill(255);
    for (const QPoint dot : {QPoint(9, 1), QPoint(20, 2), QPoint(21, 2), QPoint(30, 4), QPoint(41, 3), QPoint(17, 5)})
        sparse.scanLine(dot.y())[dot.x()] = 0;
    for (const QImage& gray : {shaded, sparse}) {
        for (const QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB32, QImage::Format_Mono}) {
            SCOPED_TRACE(int(format));
            QImage reference = gray.convertToFormat(QImage::Format_RGB888);
            SmoothPass(reference);
            QImage img = gray.convertToFormat(format);
            const QImage before = img.convertToFormat(QImage::Format_RGB888);
            SmoothPass(img);
            EXPECT_EQ(img.format(), format);
            if (format == QImage::Format_Mono)
                continue; // two colours cannot hold the means
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    EXPECT_EQ(qGray(img.pixel(x, y)), qGray(reference.pixel(x, y))) << x << "," << y;
            EXPECT_NE(img.convertToFormat(QImage::Format_RGB888), before);
        }
    }
}

// A colour page smoothed where it is gives the dots of the 24-bit way in every channel, pass after
// pass: the short cut right of the ink, where the dots settle on one value, and the rows below a
// settled tail among them.
TEST(WindowsViewer, SmoothPassOfAColourPageKeepsEveryChannelsMeans) {
    QImage page(300, 120, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(10, 10, 80, 30), QColor(20, 40, 200)); // blue fill data
        painter.setBrush(QColor(120, 120, 120));
        painter.drawEllipse(QRectF(40.5, 50.3, 90, 40));    // gray edges of every level
        painter.fillRect(QRect(0, 100, 300, 2), Qt::black); // a rule across the whole row
    }
    page.setPixel(297, 70, qRgb(0, 0, 0));   // ink next to the right border
    page.setPixel(150, 0, qRgb(10, 10, 10)); // ink on the top row, which is never smoothed
    QImage reference = page.convertToFormat(QImage::Format_RGB888);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        SmoothPass(page);
        SmoothPass(reference);
        ASSERT_EQ(page.format(), QImage::Format_RGB32);
        int apart = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                apart += page.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(apart, 0);
    }
}

TEST(WindowsNotes, ThreeLineNoteStoresThreeLinesAndMergesBack) {
    TDocSetPage page(1, QString(), false, QString(), QDateTime(), QByteArray());
    TNoteData note;
    note.pclX = 250;
    note.pclY = 290;
    note.text = "FIRST   \nSECOND\n   \nTHIRD\n\n";
    note.userID = "ann@example.com";
    TNoteData blank;
    blank.text = "   ";
    StoreNotes(page, {note, blank});
    ASSERT_EQ(page.fAnnotationList.size(), 4u); // the inner blank line stays as " "
    EXPECT_EQ(page.fAnnotationList[0]->fContent, "FIRST");
    EXPECT_EQ(page.fAnnotationList[2]->fContent, " ");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.fAnnotationList[size_t(i)]->fXPosition, 250);
        EXPECT_EQ(page.fAnnotationList[size_t(i)]->fYPosition, 290 + 50 * i);
    }
    auto notes = MergeStoredAnnotations(page);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "FIRST\nSECOND\n \nTHIRD");
    EXPECT_EQ(notes[0].userID, "ann@example.com");
}

TEST(WindowsNotes, CornerAndAnchorFollowTheDocumentedPlacement) {
    // At zoom 100: one line is 50 px high and the shift 10 px, so the corner stands 40 px above
    // the anchor's screen point, which is the anchor plus the 50/150 dot margins.
    EXPECT_EQ(NoteTopLeft(QPoint(200, 2400), 100), QPoint(250, 2550 + 10 - 50));
    EXPECT_EQ(NoteAnchor(QPoint(250, 2510), 100), QPoint(200, 2400));
    // At 37%: (200 + 50) * 0.37 = 92.5 -> 92 (halves to even); (2400 + 150) * 0.37 = 943.5 -> 944;
    // the line is round(18.5) = 18 px and the shift round(3.7) = 4 px.
    EXPECT_EQ(NoteTopLeft(QPoint(200, 2400), 37), QPoint(92, 944 + 4 - 18));
    // Going back through the screen loses dots at this zoom (944 / 0.37 = 2551.4): that is why
    // a note keeps its anchor until the user moves it.
    EXPECT_EQ(NoteAnchor(NoteTopLeft(QPoint(200, 2400), 37), 37), QPoint(199, 2401));
}

TEST(WindowsNotes, SeparateNotesMergeOnlyWhenSameXAndLower) {
    TDocSetPage page(1, QString(), false, QString(), QDateTime(), QByteArray());
    auto add = [&](int x, int y, const char* text) {
        auto a = std::make_unique<TDocSetAnnotation>();
        a->DocSetAnnotation(text, x, y, "u", "01/02/2026", "10:00:00");
        page.AddDocSetAnnotation(std::move(a));
    };
    add(100, 500, "A");
    add(100, 900, "B"); // same X, lower: joins A
    add(100, 300, "C"); // higher: a new note
    add(120, 400, "D");
    auto notes = MergeStoredAnnotations(page);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].text, "A\nB");
    EXPECT_EQ(notes[1].text, "C");
    EXPECT_EQ(notes[2].pclX, 120);
}

TEST(WindowsCommands, FileDialogFiltersShowEachPatternOnce) {
    EXPECT_EQ(QtNameFilters(kSaveFilter), QStringList({"Quirebook (*.qrb)", "Sheaflet (*.shf)", "Adobe PDF (*.pdf)"}));
    EXPECT_EQ(QtNameFilters("Lasers|*.lsr|Deed of trust|*.dot;*.aod|All|*.*"),
              QStringList({"Lasers (*.lsr)", "Deed of trust (*.dot *.aod)", "All (*.*)"}));
    EXPECT_EQ(QtNameFilters(kAttachFilter).size(), 1);
    EXPECT_TRUE(QtNameFilters(kAttachFilter)[0].startsWith("Allowed attachments (*.SHF *.QRB *.TIF "));
}

TEST(WindowsCommands, TheOpenDialogsFirstFilterShowsEveryKindTheProgramOpens) {
    const QString first = QtNameFilters(kOpenFilter).value(0);
    const QStringList patterns = first.section(u'(', 1).chopped(1).split(u' ');
    for (const char* name :
         {"a.qrb", "a.shf", "a.dsp", "a.htm", "a.html", "a.xml", "a.pcl", "a.pdf", "a.tif", "a.lsr", "a.rid"}) {
        EXPECT_TRUE(QDir::match(patterns, name)) << name << " in " << first.toStdString();
        EXPECT_NE(OpenActionFor(name), TOpenAction::Unsupported) << name;
    }
}

TEST(WindowsCommands, TheChosenSaveFilterGivesTheNameItsExtension) {
    const struct {
        const char* name;
        int filter;
        const char* saved;
    } cases[] = {
        {"/d/loan", 1, "/d/loan.qrb"},     {"/d/loan.QRB", 1, "/d/loan.QRB"}, // the right extension in any case stays
        {"/d/loan.qrb", 2, "/d/loan.shf"}, {"/d/loan.v2.shf", 3, "/d/loan.v2.pdf"},
        {"/d/loan", 0, "/d/loan"}, // no filter known: the name decides
        {"/d/loan", 4, "/d/loan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameForSaveFilter(c.name, c.filter), c.saved) << c.name << " " << c.filter;
}

TEST(WindowsCommands, PdfMessagesAndTitle) {
    EXPECT_EQ(PdfSavedMessage("/home/ann/a.pdf", 1, {}), "Saved 1 page to /home/ann/a.pdf.");
    EXPECT_EQ(PdfSavedMessage("/home/ann/a.pdf", 3, {"Appraisal Photos", "Rate Lock"}),
              "Saved 3 pages to /home/ann/a.pdf (left out, a PDF cannot carry them: Appraisal Photos, Rate Lock).");
    TDocSet set;
    set.fworksheetNumber = "4711";
    EXPECT_EQ(PdfTitle(set), "WS # 4711");
    set.fName = "Sample Closing ";
    EXPECT_EQ(PdfTitle(set), "Sample Closing - WS # 4711");
    const QString about = AboutText("/home/ann/.config/Quillory/Folioview.conf", "/home/ann/.local/share/x",
                                    "/srv/loans/history", "the desktop's secret store (Secret Service)");
    EXPECT_TRUE(about.startsWith(QString("Folioview ") + FOLIO_VERSION + "\n"));
    EXPECT_TRUE(about.contains("Laserfold"));
    EXPECT_TRUE(about.contains("Settings: /home/ann/.config/Quillory/Folioview.conf"));
    EXPECT_TRUE(about.contains("Logs and saved copies: /home/ann/.local/share/x"));
    EXPECT_TRUE(about.contains("Package histories: /srv/loans/history")) << "the folder the options chose";
    EXPECT_TRUE(about.endsWith("\nRemembered log-in: the desktop's secret store (Secret Service)"));
    const QString unreadable = PackageUnreadableMessage("/loans/cut.qrb", "It holds no Quirebook form list.");
    EXPECT_TRUE(unreadable.startsWith("Folioview cannot open \"cut.qrb\".\n\nIt holds no Quirebook form list."));
    EXPECT_TRUE(unreadable.contains("/loans/cut.qrb"));
}

// ---------------------------------------------------------------- printing and options

namespace {

TEST(PrintCommandRules, PrintButtonAndWhenThePrinterDialogComes) {
    TDocSet set;
    auto form = std::make_unique<TDocSetForm>("A", "A form", 1, "BORROWER", "LTR", true, false, false, QString());
    set.fForms.Add("A", std::move(form));
    TDocTreeModel tree;
    tree.Build(&set);
    const TTreeNode* root = tree.Root();
    const TTreeNode* first = tree.Next(root);
    EXPECT_TRUE(PrintButtonPrintsAll({}));
    EXPECT_TRUE(PrintButtonPrintsAll({root}));
    EXPECT_FALSE(PrintButtonPrintsAll({first}));
    EXPECT_FALSE(PrintButtonPrintsAll({root, first}));

    // "PrinterDlg": 0 always, 1 first print only, 2 never.
    struct Case {
        int setting;
        bool setBefore, dialog, setAfterRun;
    } cases[] = {
        {0, false, true, false},                          // every run asks
        {1, false, true, true},                           // the first run asks, later ones do not
        {1, true, false, true},  {2, false, false, true}, // never
        {0, true, false, true},                           // set by the batch: the run keeps it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowPrinterDialogBeforeRun(c.setting, c.setBefore), c.dialog) << c.setting << c.setBefore;
        EXPECT_EQ(PrinterHasBeenSetAfterRun(c.setting, c.setBefore), c.setAfterRun) << c.setting << c.setBefore;
    }
    EXPECT_FALSE(PrinterHasBeenSetForSetting(0));
    EXPECT_FALSE(PrinterHasBeenSetForSetting(1));
    EXPECT_TRUE(PrinterHasBeenSetForSetting(2));
}

TEST(OptionsRules, FootersFollowTheCopiesAndOkChecksTheirRange) {
    using F = std::array<bool, 4>;
    EXPECT_EQ(FooterFieldsEnabled(0, true), (F{true, false, false, false}));
    EXPECT_EQ(FooterFieldsEnabled(1, true), (F{true, true, false, false}));
    EXPECT_EQ(FooterFieldsEnabled(2, true), (F{true, true, true, false}));
    EXPECT_EQ(FooterFieldsEnabled(3, true), (F{true, true, true, true}));
    EXPECT_EQ(FooterFieldsEnabled(3, false), (F{false, false, false, false}));
    for (int copies : {0, 3})
        EXPECT_EQ(AdditionalCopiesError(copies), "") << copies;
    for (int copies : {4, -1, 99})
        EXPECT_EQ(AdditionalCopiesError(copies), "Additional copies invalid.\r\nRange is 0 to 3") << copies;
}

TEST(OptionsRules, PermissionsLockTabsControlsAndOk) {
    TOptionsEnabling e = OptionsEnabling([](const QString&) { return true; });
    EXPECT_TRUE(e.printingTab && e.systemTab && e.ok);
    EXPECT_TRUE(e.Control(TPermissions::edLetterTray) && e.Control(TPermissions::btnCreateShortCut));

    // No printing tab: every printing control is off, the system ones stay.
    e = OptionsEnabling([](const QString& f) { return f != "_tbsPrinting"; });
    for (const TOptionsControl& c : kOptionsPermissionControls)
        EXPECT_EQ(e.Control(c.right), !c.onPrintingTab) << PermissionName(c.right).toStdString();
    // One control refused, and OK.
    e = OptionsEnabling([](const QString& f) { return f != "_edSecondCopy" && f != "_OKBtn"; });
    EXPECT_FALSE(e.Control(TPermissions::edSecondCopy));
    EXPECT_TRUE(e.Control(TPermissions::edThirdCopy));
    EXPECT_FALSE(e.ok);
}

TEST(OptionsRules, TraysFrequencyAndScale) {
    const QString esc(QChar(27));
    EXPECT_EQ(GetTraySource("LTR", "&l1H", "&l4H"), esc + "&l1H");
    EXPECT_EQ(GetTraySource("letter", " ", "&l4H"), esc + "&l4H"); // a blank letter tray: the legal one
    EXPECT_EQ(GetTraySource("LGL", "&l1H", "&l4H"), esc + "&l4H");
    EXPECT_EQ(GetTraySource("LGL", "&l1H", ""), "");
    EXPECT_EQ(PrinterDialogFrequency(false, false), 0);
    EXPECT_EQ(PrinterDialogFrequency(true, false), 1);
    EXPECT_EQ(PrinterDialogFrequency(false, true), 2);
    EXPECT_EQ(ImageScaleValue("70"), 70);
    EXPECT_EQ(ImageScaleValue("x"), 50);
}

TEST(OptionsRules, VersionsAndWhenFileTypesAreRegistered) {
    EXPECT_LT(CompareVersions("4.4.0.8", "4.4.0.9"), 0);
    EXPECT_LT(CompareVersions("4.4.0.9", "4.10"), 0); // part by part, not as text
    EXPECT_EQ(CompareVersions("4.4.0.9BETA", "4.4.0.9"), 0);
    EXPECT_GT(CompareVersions("5", "0"), 0);
    EXPECT_TRUE(ShouldRegisterFileTypes(false, "", "/opt/fv/folioview", "4.4.0.9", "4.4.0.9"));
    EXPECT_FALSE(ShouldRegisterFileTypes(true, "/opt/fv/folioview", "/opt/fv/folioview", "0", "4.4.0.9"));
    EXPECT_TRUE(ShouldRegisterFileTypes(true, "/old/folioview", "/opt/fv/folioview", "4.4.0.8", "4.4.0.9"));
    EXPECT_FALSE(ShouldRegisterFileTypes(true, "/old/folioview", "/opt/fv/folioview", "4.4.0.9", "4.4.0.9"));
}

TEST(OptionsRules, DesktopLauncherAndNetworkSettings) {
    QTemporaryDir dir;
    QString error;
    const QString program = dir.filePath("my apps/folio\"view");
    const QString file = CreateDesktopShortcut(dir.filePath("Desktop"), program, error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(file).fileName(), "Folioview.desktop");
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("Name=Folioview\n"));
    // Quoted, the quote escaped for the Exec rules and the backslash again for the file.
    EXPECT_TRUE(text.contains("Exec=\"" + dir.filePath("my apps/folio") + "\\\\\"view\" %f\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Path=" + dir.filePath("my apps") + "\n"));

    EXPECT_EQ(NetworkSettingsCommand([](const QString&) { return QString(); }), QStringList());
    EXPECT_EQ(NetworkSettingsCommand([](const QString& p) {
                  return p == "nm-connection-editor" || p == "systemsettings" ? "/usr/bin/" + p : QString();
              }),
              QStringList({"/usr/bin/systemsettings", "kcm_networkmanagement"}));
}

} // namespace

TEST(WindowsCaption, ProgramAloneOrWithTheBorrowerOfTheFirstForm) {
    EXPECT_EQ(MainWindowCaption(nullptr), "Folioview");
    TDocSet set;
    set.fForms.Add("A", MakeForm("A", "JANE Q SAMPLE", 1));
    set.fForms.Add("B", MakeForm("B", "JOHN R SAMPLE", 1));
    TDocTreeModel tree;
    EXPECT_EQ(MainWindowCaption(&tree), "Folioview"); // nothing laid out yet
    tree.Build(&set);
    EXPECT_EQ(MainWindowCaption(&tree), "Folioview - JANE Q SAMPLE");
}

TEST(WindowsPlaces, WindowsAreKeptOnTheAvailableArea) {
    const QRect area(0, 30, 1000, 700); // a panel above: the area starts at y 30, ends at y 729
    struct Case {
        QRect frame;
        QRect kept;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside
        {{700, 100, 400, 300}, {600, 100, 400, 300}},   // 700 + 400 > 1000: moved left
        {{100, 600, 400, 300}, {100, 430, 400, 300}},   // 600 + 300 > 730: moved up
        {{-50, 0, 400, 300}, {0, 30, 400, 300}},        // title bar above the area
        {{300, 200, 1400, 1600}, {0, 30, 1000, 700}},   // larger than the area: shrunk, at its corner
        {{5000, 5000, 400, 300}, {600, 430, 400, 300}}, // on a screen no longer there
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptOnScreen(c.frame, area), c.kept) << c.frame.x() << "," << c.frame.y();
}

TEST(WindowsPlaces, ViewersCascadeByTwentyAndStartAgainAtTheCorner) {
    const QRect area(0, 30, 1000, 700);
    EXPECT_EQ(CascadedPlace({100, 100, 400, 300}, area), QRect(120, 120, 400, 300));
    EXPECT_EQ(CascadedPlace({580, 100, 400, 300}, area), QRect(600, 120, 400, 300)); // right edge at 999
    EXPECT_EQ(CascadedPlace({600, 120, 400, 300}, area), QRect(0, 30, 400, 300));    // 620 + 400 > 1000
    EXPECT_EQ(CascadedPlace({100, 420, 400, 300}, area), QRect(0, 30, 400, 300));    // 440 + 300 > 730
    EXPECT_EQ(CascadedPlace({0, 0, 1400, 1600}, area), QRect(0, 30, 1000, 700));     // too large: shrunk
    // Twenty-one viewers in a row never leave the area and wrap once.
    QRect place(0, 30, 700, 500);
    int wraps = 0;
    for (int i = 0; i < 20; ++i) {
        const QRect next = CascadedPlace(place, area);
        EXPECT_TRUE(area.contains(next)) << i;
        wraps += next.topLeft() == area.topLeft();
        place = next;
    }
    EXPECT_EQ(wraps, 1); // (200, 230) is the last step that fits: 230 + 500 = 730
}

TEST(WindowsNotes, NotesNobodyEditedAreStoredAsTheyWereReadMovedOnesWithTheirAnchor) {
    TDocSetPage page(1, QString(), false, QString(), QDateTime(), QByteArray());
    auto add = [&](int x, int y, const char* text, const char* user, const char* source) {
        auto a = std::make_unique<TDocSetAnnotation>();
        a->DocSetAnnotation(text, x, y, user, "12/01/2026", "09:30:00");
        a->fSource = source;
        page.AddDocSetAnnotation(std::move(a));
    };
    // Another program's two-line note, its lines 60 dots apart, and a note of this program.
    add(200, 2400, "Checked against  the purchase contract", "demo", "Server");
    add(200, 2460, "see p. 3", "demo", "Server");
    add(900, 100, "OK", "ann", "Client");
    std::vector<TNoteData> notes = MergeStoredAnnotations(page);
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_EQ(notes[0].stored.size(), 2u);

    struct Case {
        const char* what;
        QPoint anchor; // where the first note is now
        bool edited;
        QStringList expected; // "content@x,y/user date time source"
    } cases[] = {
        {"untouched",
         {200, 2400},
         false,
         {"Checked against  the purchase contract@200,2400/demo 12/01/2026 09:30:00 Server",
          "see p. 3@200,2460/demo 12/01/2026 09:30:00 Server"}},
        {"moved 30 right, 100 up: both lines move, nothing else changes",
         {230, 2300},
         false,
         {"Checked against  the purchase contract@230,2300/demo 12/01/2026 09:30:00 Server",
          "see p. 3@230,2360/demo 12/01/2026 09:30:00 Server"}},
        {"edited: the editor's, upper case as shown, lines 50 dots apart",
         {200, 2400},
         true,
         {"CHECKED AGAINST  THE PURCHASE CONTRACT@200,2400/bob 12/13/2026 10:00:00 Client",
          "SEE P. 3 OK@200,2450/bob 12/13/2026 10:00:00 Client"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TNoteData> now = notes;
        now[0].pclX = c.anchor.x();
        now[0].pclY = c.anchor.y();
        if (c.edited) {
            now[0].text += " ok";
            now[0].edited = true;
            now[0].userID = "bob";
            now[0].changedDate = "12/13/2026";
            now[0].changedTime = "10:00:00";
        }
        StoreNotes(page, now);
        QStringList stored;
        for (const auto& a : page.fAnnotationList)
            stored << QString("%1@%2,%3/%4 %5 %6 %7")
                          .arg(a->fContent)
                          .arg(a->fXPosition)
                          .arg(a->fYPosition)
                          .arg(a->fUserId, a->fModifiedDate, a->fModifiedTime, a->fSource);
        ASSERT_EQ(stored.size(), 3);
        EXPECT_EQ(stored.mid(0, 2), c.expected);
        EXPECT_EQ(stored[2], "OK@900,100/ann 12/01/2026 09:30:00 Client");
    }
}

TEST(WindowsViewer, PagingControlsGoWhereThereIsSomewhereToGo) {
    struct Case {
        TViewerContent content;
        int pages;
        bool prevNext;
        bool goTo;
    } cases[] = {
        {TViewerContent::SetPage, 3, true, true},  // the tree and the form's pages
        {TViewerContent::SetPage, 1, true, false}, // the tree only
        {TViewerContent::SetForm, 1, true, false}, // a browser form of the set: the tree
        {TViewerContent::PclFile, 4, true, true},
        {TViewerContent::PclFile, 1, false, false}, // one page: nowhere to go
        {TViewerContent::Picture, 1, false, false},
        {TViewerContent::FormFile, 1, false, false}, // an .htm or .xml file on its own
    };
    for (const Case& c : cases) {
        const TPaging paging = PagingFor(c.content, c.pages);
        EXPECT_EQ(paging.prevNext, c.prevNext) << int(c.content) << "/" << c.pages;
        EXPECT_EQ(paging.goTo, c.goTo) << int(c.content) << "/" << c.pages;
    }
}
