// Builds samples/demo.qrb and samples/demo.shf: a small loan package made of PCL pages written
// here and two forms the browser shows, a DIVIR Oda and an HTML page, so the samples can be rebuilt
// whenever the package writers change. The two forms also go beside the packages as files of their
// own (loan-estimate.xml and privacy-notice.htm), for File > Open.
//   make_samples OUTPUT_FOLDER
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Clock.h"

namespace {

const QByteArray kEsc("\x1b");

QByteArray Num(int n) { return QByteArray::number(n); }
QByteArray At(int x, int y) { return kEsc + "*p" + Num(x) + "x" + Num(y) + "Y"; }
QByteArray Text(int x, int y, const QByteArray& text) { return At(x, y) + text; }
// A filled rectangle: solid, or shaded in percent of gray.
QByteArray Rule(int x, int y, int width, int height) {
    return At(x, y) + kEsc + "*c" + Num(width) + "a" + Num(height) + "b0P";
}
QByteArray Shade(int x, int y, int width, int height, int percent) {
    return At(x, y) + kEsc + "*c" + Num(width) + "a" + Num(height) + "b" + Num(percent) + "g2P";
}
QByteArray Box(int x, int y, int width, int height, int line = 3) {
    return Rule(x, y, width, line) + Rule(x, y + height - line, width, line) + Rule(x, y, line, height) +
           Rule(x + width - line, y, line, height);
}

// The faces a lender's forms use: Univers for captions and labels, CG Times for the printed
// wording, Courier for what was typed in.
QByteArray Univers(int points, bool bold = false) {
    return kEsc + "(8U" + kEsc + "(s1p" + Num(points) + "v0s" + (bold ? "3" : "0") + "b4148T";
}
QByteArray Times(int points, bool bold = false) {
    return kEsc + "(8U" + kEsc + "(s1p" + Num(points) + "v0s" + (bold ? "3" : "0") + "b4101T";
}
const QByteArray kCourier = kEsc + "(8U" + kEsc + "(s0p10h12v0s0b4099T";

// The width of a letter page inside its margins, and of the frame the overlay draws.
constexpr int kWidth = 2400;
constexpr int kFrameLeft = 0;
constexpr int kFrameTop = 0;

// A section's title on a shaded band, as the printed forms divide their pages.
QByteArray Section(int y, const QByteArray& title, int width = kWidth) {
    return Shade(kFrameLeft, y, width, 60, 20) + Rule(kFrameLeft, y, width, 3) + Rule(kFrameLeft, y + 57, width, 3) +
           Univers(9, true) + Text(kFrameLeft + 20, y + 44, title);
}

// A ruled field: its label small in the corner, what was typed in Courier below it.
QByteArray Field(int x, int y, int width, int height, const QByteArray& label, const QByteArray& value) {
    QByteArray pcl = Box(x, y, width, height, 2) + Univers(6) + Text(x + 12, y + 30, label);
    if (!value.isEmpty())
        pcl += kCourier + Text(x + 20, y + height - 22, value);
    return pcl;
}

// A row of fields across the page, each a share of the width.
QByteArray FieldRow(int y, int height, const QList<std::pair<QByteArray, QByteArray>>& fields, int width = kWidth) {
    QByteArray pcl;
    const int each = width / int(fields.size());
    for (int i = 0; i < fields.size(); ++i)
        pcl += Field(kFrameLeft + i * each, y, i + 1 == fields.size() ? width - i * each : each, height,
                     fields[i].first, fields[i].second);
    return pcl;
}

// Printed wording set in CG Times, one line after another.
QByteArray Wording(int x, int y, const QList<QByteArray>& lines, int points = 10) {
    QByteArray pcl = Times(points);
    for (const QByteArray& line : lines) {
        pcl += Text(x, y, line);
        y += points * 300 / 72 + 10;
    }
    return pcl;
}

// A form's title at the head of its first page: the form's name large in Univers, its number and
// the lender's name beside it.
QByteArray Title(const QByteArray& title, const QByteArray& number, int width = kWidth) {
    return Univers(16, true) + Text(kFrameLeft + 20, 80, title) + Univers(7) +
           Text(kFrameLeft + width - 420, 40, number) + Text(kFrameLeft + width - 420, 80, "Demo Savings Bank") +
           Rule(kFrameLeft, 110, width, 8);
}

// A signature in the downloaded script font.
constexpr int kSignatureFontId = 77;
QByteArray Signature(int x, int y, const QByteArray& name) {
    return kEsc + "(" + Num(kSignatureFontId) + "X" + Text(x, y, name) + kEsc + "(3@";
}

// The bitmap soft font that signs the forms: the letters of the borrowers' names, drawn from a
// script face at 300 dpi. A format 0 header, then one class 1 character each.
QByteArray SignatureFont() {
    const QByteArray letters = "JANEQSMPLOHRaneqsmplohrjt .";
    QFont face(QStringLiteral("Z003"));
    face.setItalic(true);
    face.setPixelSize(80);
    const QFontMetrics metrics(face);
    auto word = [](QByteArray& out, int value) {
        out += char((value >> 8) & 0xFF);
        out += char(value & 0xFF);
    };
    QByteArray header;
    word(header, 64);  // descriptor size
    header += char(0); // format 0
    header += char(0); // 7-bit font
    header += char(0); // style MSB
    header += char(0);
    word(header, metrics.ascent());   // baseline
    word(header, metrics.maxWidth()); // cell width
    word(header, metrics.height());   // cell height
    header += char(0);                // portrait
    header += char(1);                // proportional
    word(header, 21);                 // symbol set 0U
    word(header, metrics.averageCharWidth() * 4);
    word(header, metrics.height() * 4);
    word(header, metrics.xHeight() * 4);
    header += char(0); // width type
    header += char(1); // italic
    header += char(0); // medium
    header += char(0); // typeface
    header += char(0);
    header += char(0);  // serif style
    header += char(0);  // quality
    header += char(0);  // placement
    header += char(-5); // underline position
    header += char(3);  // underline thickness
    word(header, metrics.height() * 4);
    word(header, metrics.averageCharWidth() * 4);
    word(header, 32);  // first code
    word(header, 126); // last code
    header += char(0);
    header += char(0);
    word(header, metrics.capHeight() * 4);
    header += QByteArray(4, '\0'); // font number
    header += QByteArray("DEMO SIGNATURE  ").left(16);

    QByteArray pcl = kEsc + "*c" + Num(kSignatureFontId) + "D" + kEsc + ")s" + Num(int(header.size())) + "W" + header;
    for (const char letter : letters) {
        const QRect bounds = metrics.boundingRect(QChar(letter)).adjusted(-2, -2, 2, 2);
        const int width = std::max(1, bounds.width());
        const int height = std::max(1, bounds.height());
        QImage glyph(width, height, QImage::Format_Grayscale8);
        glyph.fill(255);
        {
            QPainter painter(&glyph);
            painter.setFont(face);
            painter.setPen(Qt::black);
            painter.drawText(-bounds.left(), -bounds.top(), QString(QChar(letter)));
        }
        const int rowBytes = (width + 7) / 8;
        QByteArray bits(rowBytes * height, '\0');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (qGray(glyph.pixel(x, y)) < 128)
                    bits[y * rowBytes + x / 8] = char(quint8(bits[y * rowBytes + x / 8]) | (0x80 >> (x % 8)));
        QByteArray descriptor;
        descriptor += char(4);  // format 4
        descriptor += char(0);  // not a continuation
        descriptor += char(14); // descriptor size
        descriptor += char(1);  // class 1: bitmap
        descriptor += char(0);  // portrait
        descriptor += char(0);
        word(descriptor, bounds.left()); // left offset
        word(descriptor, -bounds.top()); // top offset: above the baseline
        word(descriptor, width);
        word(descriptor, height);
        word(descriptor, metrics.horizontalAdvance(QChar(letter)) * 4);
        pcl += kEsc + "*c" + Num(quint8(letter)) + "E" + kEsc + "(s" + Num(int(descriptor.size() + bits.size())) + "W" +
               descriptor + bits;
    }
    return pcl;
}

// A signature box drawn in HP-GL/2: a frame with a cross where the borrower signs, and a label.
// The picture frame is anchored at the cursor; its units are 1016 to the inch, y upwards.
QByteArray SignatureBox(int x, int y, const QByteArray& label) {
    const int widthDecipoints = 1100 * 720 / 300;
    const int heightDecipoints = 200 * 720 / 300;
    QByteArray pcl = At(x, y) + kEsc + "*c" + Num(widthDecipoints) + "x" + Num(heightDecipoints) + "Y" + kEsc + "*c0T" +
                     kEsc + "%1B";
    pcl += "IN;SP1;PW0.4;PU0,0;PD3725,0,3725,677,0,677,0,0;"; // the frame, 1100 by 200 dots
    pcl += "PW0.25;PU120,120;PD3600,120;";                    // the line to sign on
    pcl += "PW0.5;PU140,180;PD280,320;PU140,320;PD280,180;";  // the cross
    pcl += "PU2300,20;SD1,21,2,1,4,8,5,0,6,0,7,4148;DT*;LB" + label + "*;";
    pcl += kEsc + "%1A";
    return pcl;
}

// The overlay every page of a form carries: a macro with the frame and the footer, made the
// overlay so that it prints when the page ends, then taken away again.
constexpr int kOverlayMacro = 201;
QByteArray Overlay(const QByteArray& footer, int width, int height) {
    const QByteArray id = kEsc + "&f" + Num(kOverlayMacro) + "Y";
    QByteArray frame = Box(kFrameLeft, kFrameTop, width, height, 5) + Rule(kFrameLeft, height + 20, width, 2) +
                       Univers(7) + Text(kFrameLeft + 10, height + 60, footer) +
                       Text(kFrameLeft + width - 520, height + 60, "Demo Savings Bank  Rev. 12/2026");
    return id + kEsc + "&f0X" + frame + kEsc + "&f1X" + id + kEsc + "&f4X" + "\x0c" + kEsc + "&f5X" + id + kEsc +
           "&f8X";
}

std::unique_ptr<TDocSetForm> Form(const QString& name, const QString& description, int borrower,
                                  const QString& borrowerName, const QString& pageSize) {
    auto form = std::make_unique<TDocSetForm>(name, description, borrower, borrowerName, pageSize, true, false, false,
                                              QString());
    form->fDocType = "LN";
    form->fDocumentType = description;
    return form;
}

void AddPage(TDocSetForm& form, const QByteArray& fill, const QString& templateName, const QByteArray& templ) {
    auto page = std::make_unique<TDocSetPage>(form.NumberofPages() + 1, templateName, false, QString(), Now(), fill);
    page->fpclTemplate->SetBytes(templ);
    form.addPage(std::move(page));
}

void Add(TDocSet& set, std::unique_ptr<TDocSetForm> form) {
    const QString key = form->fName;
    set.fForms.Add(key, std::move(form));
}

// A DIVIR Oda: the form's data, and its XHTML view with a style sheet and a table.
const char kLoanEstimate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SMART_DOCUMENT>
<DATA><Borrower>JANE Q SAMPLE</Borrower><LoanAmount>185000.00</LoanAmount><Rate>6.125</Rate><Term>360</Term></DATA>
<VIEW><html xmlns="http://www.w3.org/1999/xhtml"><head>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
<title>Loan Estimate</title>
<style type="text/css">
body { font-family: "Liberation Sans", Arial, sans-serif; font-size: 11pt; margin: 24px; }
h1 { font-size: 18pt; border-bottom: 3px solid #1f4e79; color: #1f4e79; margin-bottom: 4px; }
p.lender { margin-top: 0; color: #555; }
table { border-collapse: collapse; width: 100%; margin-top: 12px; }
th { background: #1f4e79; color: #fff; text-align: left; padding: 6px; }
td { border: 1px solid #999; padding: 6px; }
td.amount { text-align: right; font-weight: bold; }
tr.total td { background: #dde8f3; }
</style></head>
<body>
<h1>Loan Estimate</h1>
<p class="lender">Demo Savings Bank&#160;&#8212;&#160;Worksheet 4711</p>
<table>
<tr><th>Loan terms</th><th>Amount</th></tr>
<tr><td>Borrower</td><td class="amount">JANE Q SAMPLE</td></tr>
<tr><td>Loan amount</td><td class="amount">$ 185,000.00</td></tr>
<tr><td>Interest rate</td><td class="amount">6.125 %</td></tr>
<tr><td>Term</td><td class="amount">360 months</td></tr>
<tr class="total"><td>Monthly principal and interest</td><td class="amount">$ 1,124.08</td></tr>
</table>
<p>This estimate is not a commitment to lend. Rates may change until they are locked.</p>
</body></html></VIEW>
</SMART_DOCUMENT>
)";

// An HTML form as older lenders send them: plain HTML that is not XML.
const char kPrivacyNotice[] = R"(<HTML><HEAD><TITLE>Privacy Notice</TITLE></HEAD>
<BODY STYLE="font-family: 'Liberation Serif', serif">
<H2>Privacy Notice</H2>
<P>Demo Savings Bank collects your name, address and income to process your loan application.
<P>We do not share this information with anyone outside the bank, except as the law requires.
<TABLE BORDER=1 CELLPADDING=4><TR><TD>Contact<TD>Demo Savings Bank, 1 Example Plaza, Springfield</TABLE>
</BODY></HTML>
)";

void FillDemoSet(TDocSet& set, bool withAttachment) {
    const QString jane = "JANE Q SAMPLE";
    const QString john = "JOHN R SAMPLE";
    set.fworksheetNumber = "4711";
    set.fPlanCode = "FHA30";
    set.fPackageType = "C";
    set.fversion = "2.0";
    set.fcreatedBy = "make_samples";
    set.ffromName = "Quillory Demo Title Co";
    set.flenderName = "Demo Savings Bank";
    set.flenderNumber = "4711";
    set.fName = "Demo closing package";
    set.fAuthenticated = true;
    set.fBorrowerList = {jane, john};

    // A three-page application: the form's boxes and wording with the typed-in answers on each
    // page, the frame and footer in each page's overlay, and two notes.
    auto application = Form("1003.010", "Uniform Residential Loan Application", 1, jane, "LTR");
    application->fCanAnnotate = true;
    const QByteArray head = Title("UNIFORM RESIDENTIAL LOAN APPLICATION", "Fannie Mae Form 1003");
    const QList<QByteArray> applicationPages = {
        head +
            Wording(20, 190,
                    {"This application is designed to be completed by the applicant(s) with the lender's "
                     "assistance. Applicants should complete",
                     "this form as \"Borrower\" or \"Co-Borrower\", as applicable."},
                    9) +
            Section(290, "I. TYPE OF MORTGAGE AND TERMS OF LOAN") +
            FieldRow(350, 110,
                     {{"Mortgage Applied for", "FHA"},
                      {"Agency Case Number", "FHA-0471-1"},
                      {"Lender Case Number", "4711"}}) +
            Field(0, 460, 2400, 230, "Loan terms as typed by the loan officer", "") + kCourier +
            Text(40, 540, "Amount: $ 185,000.00") + Text(40, 590, "Interest rate: 6.125 %") +
            Text(40, 640, "No. of months: 360") + Text(1240, 540, "Amortization Type: Fixed Rate") +
            Text(1240, 590, "Payment: $ 1,124.08 monthly") +
            Section(740, "II. PROPERTY INFORMATION AND PURPOSE OF LOAN") +
            FieldRow(800, 110, {{"Subject Property Address", "12 Example Lane, Springfield"}, {"No. of Units", "1"}}) +
            FieldRow(910, 110, {{"Legal Description", "Lot 7, Block 3, Demo Addition"}, {"Year Built", "1998"}}) +
            FieldRow(1020, 110,
                     {{"Purpose of Loan", "Purchase"},
                      {"Property will be", "Primary Residence"},
                      {"Source of Down Payment", "Checking/Savings"}}) +
            Section(1180, "III. BORROWER INFORMATION") +
            FieldRow(1240, 110, {{"Borrower's Name", "JANE Q SAMPLE"}, {"Co-Borrower's Name", "JOHN R SAMPLE"}}) +
            FieldRow(1350, 110,
                     {{"Social Security Number", "000-00-4711"},
                      {"Home Phone", "(555) 010-4711"},
                      {"Social Security Number", "000-00-4712"},
                      {"Home Phone", "(555) 010-4711"}}) +
            FieldRow(1460, 110,
                     {{"Present Address", "40 Current Street, Springfield"},
                      {"Present Address", "40 Current Street, Springfield"}}) +
            Section(1620, "IV. EMPLOYMENT INFORMATION") +
            FieldRow(1680, 110,
                     {{"Name of Employer", "Springfield Schools"},
                      {"Yrs. on this job", "12"},
                      {"Name of Employer", "Example Freight"},
                      {"Yrs. on this job", "7"}}) +
            FieldRow(1790, 110,
                     {{"Position/Title", "Teacher"},
                      {"Monthly Income", "$ 4,850.00"},
                      {"Position/Title", "Dispatcher"},
                      {"Monthly Income", "$ 3,920.00"}}) +
            Section(1950, "REMARKS") + Field(0, 2010, 2400, 560, "For the lender's use", ""),
        head + Section(200, "V. MONTHLY INCOME AND COMBINED HOUSING EXPENSE INFORMATION") +
            FieldRow(260, 100, {{"Gross Monthly Income", ""}, {"Borrower", ""}, {"Co-Borrower", ""}, {"Total", ""}}) +
            FieldRow(360, 100,
                     {{"Base Empl. Income", ""}, {"", "$ 4,850.00"}, {"", "$ 3,920.00"}, {"", "$ 8,770.00"}}) +
            FieldRow(460, 100, {{"Overtime", ""}, {"", "$ 0.00"}, {"", "$ 310.00"}, {"", "$ 310.00"}}) +
            FieldRow(560, 100, {{"Total", ""}, {"", "$ 4,850.00"}, {"", "$ 4,230.00"}, {"", "$ 9,080.00"}}) +
            Section(720, "VI. ASSETS AND LIABILITIES") +
            Wording(20, 830,
                    {"This Statement and any applicable supporting schedules may be completed jointly by "
                     "both married and unmarried Co-Borrowers",
                     "if their assets and liabilities are sufficiently joined so that the Statement can be "
                     "meaningfully and fairly presented."},
                    9) +
            FieldRow(920, 100,
                     {{"Description of Assets", "Checking, Demo Savings Bank"},
                      {"Cash or Market Value", "$ 21,400.00"}}) +
            FieldRow(1020, 100,
                     {{"Description of Assets", "Savings, Demo Savings Bank"},
                      {"Cash or Market Value", "$ 38,250.00"}}) +
            FieldRow(1120, 100,
                     {{"Liabilities", "Auto loan, Example Credit Union"}, {"Unpaid Balance", "$ 9,870.00"}}) +
            Section(1280, "VII. DETAILS OF TRANSACTION") +
            FieldRow(1340, 100, {{"a. Purchase price", "$ 205,000.00"}, {"b. Alterations, improvements", "$ 0.00"}}) +
            FieldRow(1440, 100, {{"c. Estimated closing costs", "$ 6,420.00"}, {"d. Discount", "$ 0.00"}}) +
            FieldRow(1540, 100,
                     {{"e. Total costs", "$ 211,420.00"}, {"f. Loan amount (exclude PMI, MIP)", "$ 185,000.00"}}) +
            FieldRow(1640, 100,
                     {{"g. Cash from Borrower", "$ 26,420.00"}, {"h. Subject property", "12 Example Lane"}}) +
            Section(1800, "ADDENDUM") + Field(0, 1860, 2400, 500, "Continuation of the sections above", ""),
        head + Section(200, "VIII. DECLARATIONS") +
            Wording(20, 310,
                    {"a. Are there any outstanding judgments against you?",
                     "b. Have you been declared bankrupt within the past 7 years?",
                     "c. Have you had property foreclosed upon in the last 7 years?",
                     "d. Are you a party to a lawsuit?"},
                    10) +
            kCourier + Text(1900, 310, "NO") + Text(1900, 361, "NO") + Text(1900, 412, "NO") + Text(1900, 463, "NO") +
            Section(560, "IX. ACKNOWLEDGEMENT AND AGREEMENT") +
            Wording(20, 670,
                    {"Each of the undersigned specifically represents to Lender and to Lender's actual or "
                     "potential agents, brokers, processors,",
                     "attorneys, insurers, servicers, successors and assigns that the information provided "
                     "in this application is true and correct",
                     "as of the date set forth opposite my signature and that any intentional or negligent "
                     "misrepresentation of this information",
                     "may result in civil liability and/or criminal penalties."},
                    10) +
            SignatureBox(0, 1000, "Borrower's Signature") + Signature(160, 1130, "Jane Q Sample") +
            SignatureBox(1250, 1000, "Co-Borrower's Signature") + Signature(1410, 1130, "John R Sample") +
            FieldRow(1300, 100, {{"Date", "12/01/2026"}, {"Date", "12/01/2026"}}) +
            Section(1460, "X. INFORMATION FOR GOVERNMENT MONITORING PURPOSES") +
            Wording(20, 1570,
                    {"The following information is requested by the Federal Government for certain types "
                     "of loans related to a dwelling,",
                     "in order to monitor the lender's compliance with equal credit opportunity and fair "
                     "housing laws."},
                    10) +
            FieldRow(1700, 100, {{"Interviewer's Name", "PAT EXAMPLE"}, {"Interviewer's Phone", "(555) 010-0001"}}) +
            FieldRow(1800, 100, {{"Name of Interviewer's Employer", "Demo Savings Bank"}, {"NMLS ID", "471100"}}) +
            Field(1800, 2760, 600, 200, "Borrower's initials", "")};
    for (int p = 0; p < applicationPages.size(); ++p)
        AddPage(*application, (p == 2 ? SignatureFont() : QByteArray()) + applicationPages[p],
                QStringLiteral("1003%1.010").arg(p + 1),
                Overlay("Form 1003 page " + Num(p + 1) + " of 3", kWidth, 2960));
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("Checked against the purchase contract", 200, 2400, "demo", "12/01/2026", "09:30:00");
    application->Page(0)->AddDocSetAnnotation(std::move(note));
    auto initials = std::make_unique<TDocSetAnnotation>();
    initials->DocSetAnnotation("JQS", 1900, 2900, "demo", "12/01/2026", "09:31:10");
    application->Page(2)->AddDocSetAnnotation(std::move(initials));
    Add(set, std::move(application));

    // One disclosure that each borrower signs: the same form name for borrowers 1 and 2.
    for (int b = 1; b <= 2; ++b) {
        const QByteArray name = (b == 1 ? jane : john).toLatin1();
        const QByteArray signature = b == 1 ? "Jane Q Sample" : "John R Sample";
        auto disclosure = Form("DISC.200", "Notice of Right to Cancel", b, QString::fromLatin1(name), "LTR");
        const QByteArray page =
            SignatureFont() + Title("NOTICE OF RIGHT TO CANCEL", "Form H-8") +
            FieldRow(160, 110, {{"Borrower", name}, {"Loan Number", "4711"}, {"Date of Transaction", "12/01/2026"}}) +
            Section(320, "YOUR RIGHT TO CANCEL") +
            Wording(20, 440,
                    {"You are entering into a transaction that will result in a mortgage on your home. You "
                     "have a legal right under federal law",
                     "to cancel this transaction, without cost, within three business days from whichever of "
                     "the following events occurs last:",
                     "   (1) the date of the transaction, which is 12/01/2026; or",
                     "   (2) the date you received your Truth in Lending disclosures; or",
                     "   (3) the date you received this notice of your right to cancel."},
                    11) +
            Section(840, "HOW TO CANCEL") +
            Wording(20, 960,
                    {"If you decide to cancel this transaction, you may do so by notifying us in writing, at:",
                     "      Demo Savings Bank, 1 Example Plaza, Springfield",
                     "You may use any written statement that is signed and dated by you and states your "
                     "intention to cancel."},
                    11) +
            FieldRow(1200, 110, {{"Last day to cancel (midnight of)", "12/04/2026"}}) +
            Section(1400, "I WISH TO CANCEL") + Field(0, 1460, 1600, 150, "Consumer's Signature", "") +
            Field(1600, 1460, 800, 150, "Date", "") + Section(1700, "ACKNOWLEDGMENT OF RECEIPT") +
            Wording(20, 1820,
                    {"The undersigned each acknowledge receipt of two copies of this notice of right to "
                     "cancel."},
                    11) +
            SignatureBox(0, 1900, "Signature") + Signature(160, 2030, signature) +
            Field(1250, 1900, 1150, 200, "Date", "12/01/2026");
        AddPage(*disclosure, page, "DISC.200", Overlay("Form H-8  Right to cancel", kWidth, 2960));
        Add(set, std::move(disclosure));
    }

    // A legal-size deed of trust: set in CG Times as deeds are, 14 inches long.
    auto deed = Form("DEED.300", "Deed of Trust", 1, jane, "LEGAL");
    deed->fDuplexable = false;
    const QList<QByteArray> covenants = {
        "1. Payment of Principal, Interest, Escrow Items, Prepayment Charges, and Late Charges. Borrower shall pay",
        "when due the principal of, and interest on, the debt evidenced by the Note and any prepayment charges and",
        "late charges due under the Note.",
        "2. Application of Payments or Proceeds. Except as otherwise described in this Section 2, all payments",
        "accepted and applied by Lender shall be applied in the following order of priority: (a) interest due under",
        "the Note; (b) principal due under the Note; (c) amounts due under Section 3.",
        "3. Funds for Escrow Items. Borrower shall pay to Lender on the day Periodic Payments are due under the Note,",
        "until the Note is paid in full, a sum (the \"Funds\") to provide for payment of amounts due for taxes and",
        "assessments and other items which can attain priority over this Security Instrument as a lien."};
    for (int p = 1; p <= 2; ++p) {
        QByteArray page;
        if (p == 1) {
            page = Title("DEED OF TRUST", "MIN 1004711-0000000471-1") +
                   Wording(20, 200,
                           {"THIS DEED OF TRUST is made on December 1, 2026. The Trustor is JANE Q SAMPLE "
                            "(\"Borrower\"). The Trustee is",
                            "Quillory Demo Title Co (\"Trustee\"). The Beneficiary is Demo Savings Bank "
                            "(\"Lender\")."},
                           11) +
                   Section(340, "DEFINITIONS") +
                   FieldRow(400, 110, {{"Trustor", "JANE Q SAMPLE"}, {"Beneficiary", "Demo Savings Bank"}}) +
                   FieldRow(510, 110, {{"Trustee", "Quillory Demo Title Co"}, {"Loan amount", "$ 185,000.00"}}) +
                   FieldRow(620, 110,
                            {{"Property", "12 Example Lane, Springfield"}, {"Recording No.", "2026-004711"}}) +
                   Section(780, "UNIFORM COVENANTS") + Wording(20, 900, covenants, 11);
        } else {
            page = Section(40, "UNIFORM COVENANTS (continued)") + Wording(20, 170, covenants.mid(6), 11) +
                   Wording(20, 400, covenants.mid(0, 6), 11) + Section(3200, "SIGNATURES") +
                   Field(0, 3260, 1600, 250, "Borrower", "JANE Q SAMPLE") +
                   Field(1600, 3260, 800, 250, "Date", "12/01/2026");
        }
        page += Univers(8) + Text(20, 3700, "This page is legal size (8.5 x 14). Page " + Num(p) + " of 2");
        AddPage(*deed, page, QStringLiteral("DEED%1.300").arg(p),
                Overlay("Deed of Trust (legal)  page " + Num(p) + " of 2", kWidth, 3860));
    }
    Add(set, std::move(deed));

    // A landscape survey plat: the lots drawn in HP-GL/2 inside the form's frame.
    auto plat = Form("PLAT.400", "Survey plat", 1, jane, "LTR");
    constexpr int kLandscapeWidth = 3100;
    QByteArray landscape = kEsc + "&l1O" + Title("SURVEY PLAT - LOT 7, BLOCK 3", "Plat 2026-0471", kLandscapeWidth) +
                           FieldRow(150, 110,
                                    {{"Subdivision", "Demo Addition"},
                                     {"Surveyor", "A. Example, PLS 4711"},
                                     {"Date of survey", "11/20/2026"},
                                     {"Scale", "1 inch = 40 feet"}},
                                    kLandscapeWidth);
    // The picture frame: 2800 by 1700 dots at (150, 330), in plotter units of 1016 to the inch.
    landscape += At(150, 330) + kEsc + "*c" + Num(2800 * 720 / 300) + "x" + Num(1700 * 720 / 300) + "Y" + kEsc +
                 "*c0T" + kEsc + "%1B";
    landscape += "IN;SP1;PW0.5;"
                 "PU400,800;PD4400,800,4400,5200,400,5200,400,800;"           // lot 7
                 "PU4400,800;PD8400,800,8400,5200,4400,5200;"                 // lot 8
                 "PW0.25;LT2;PU0,500;PD9400,500;LT;"                          // the street line
                 "PU1300,2600;CI500;"                                         // the well
                 "PU5200,1400;PD7600,1400,7600,3600,5200,3600,5200,1400;"     // the house
                 "PU9000,4300;PD9000,5100,8900,4900;PU9000,5100;PD9100,4900;" // north
                 "SD1,277,2,1,4,14,5,0,6,3,7,4148;DT*;"
                 "PU2000,3000;LBLOT 7*;PU6000,4200;LBLOT 8*;PU3800,150;LBEXAMPLE LANE*;"
                 "SD1,277,2,1,4,9,5,0,6,0,7,4148;PU8960,5200;LBN*;PU5500,2400;LBHOUSE*;PU1000,1900;LBWELL*;";
    landscape += kEsc + "%1A";
    AddPage(*plat, landscape, "PLAT.400", kEsc + "&l1O" + Overlay("Survey plat  Demo Addition", kLandscapeWidth, 2200));
    Add(set, std::move(plat));

    // Two forms the browser shows rather than PCL: a DIVIR Oda and an HTML page. The page holds the
    // form's own text and no template overlay.
    auto estimate = Form("LE.500", "Loan Estimate", 1, jane, "LTR");
    estimate->fDataFormat = fmtSmartDoc;
    AddPage(*estimate, kLoanEstimate, QString(), QByteArray());
    Add(set, std::move(estimate));
    auto privacy = Form("PRIV.600", "Privacy Notice", 1, jane, "LTR");
    privacy->fDataFormat = fmtHTML;
    // Lines end in CR LF, as a package reader hands HTML back.
    AddPage(*privacy, QByteArray(kPrivacyNotice).replace("\n", "\r\n"), QString(), QByteArray());
    Add(set, std::move(privacy));

    // An attachment (only the Quirebook can carry it).
    if (withAttachment) {
        auto attachment = Form("appraisal.zip", "Appraisal summary", 1, jane, "LTR");
        attachment->fDataFormat = fmtAttachment;
        AddPage(*attachment,
                "Appraisal summary\r\nProperty: 12 Example Lane, Springfield\r\nAppraised value: $ 200,000.00\r\n",
                "appraisal.txt", QByteArray());
        Add(set, std::move(attachment));
    }
}

bool WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    // The signature font is drawn with a script face; no display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    SetFixedNow(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    TQuirebook quirebook;
    FillDemoSet(quirebook, true);
    const QString qrb = out.filePath("demo.qrb");
    quirebook.SaveToFile(qrb, stALL, true, false);
    TSheaflet sheaflet;
    FillDemoSet(sheaflet, false);
    const QString shf = out.filePath("demo.shf");
    sheaflet.SaveToFile(shf, stALL, true, false);
    if (quirebook.fFileName != qrb || sheaflet.fFileName != shf)
        return 1;
    if (!WriteFile(out.filePath("loan-estimate.xml"), kLoanEstimate) ||
        !WriteFile(out.filePath("privacy-notice.htm"), kPrivacyNotice))
        return 1;
    std::printf("wrote %s, %s, loan-estimate.xml and privacy-notice.htm\n", qPrintable(qrb), qPrintable(shf));
    return 0;
}
