// Builds samples/demo.qrb and samples/demo.shf: a small loan package made of PCL pages written
// here and two forms the browser shows, a DIVIR Oda and an HTML page, so the samples can be rebuilt
// whenever the package writers change. The two forms also go beside the packages as files of their
// own (loan-estimate.xml and privacy-notice.htm), for File > Open.
//   make_samples OUTPUT_FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Clock.h"

namespace {

const QByteArray kEsc("\x1b");

QByteArray At(int x, int y) { return kEsc + "*p" + QByteArray::number(x) + "x" + QByteArray::number(y) + "Y"; }
QByteArray Text(int x, int y, const QByteArray& text) { return At(x, y) + text; }
QByteArray Rule(int x, int y, int width, int height) {
    return At(x, y) + kEsc + "*c" + QByteArray::number(width) + "a" + QByteArray::number(height) + "b0P";
}
QByteArray Box(int x, int y, int width, int height) {
    return Rule(x, y, width, 3) + Rule(x, y + height - 3, width, 3) + Rule(x, y, 3, height) +
           Rule(x + width - 3, y, 3, height);
}
const QByteArray kCourier12 = kEsc + "(8U" + kEsc + "(s0p12h10v0s0b3T";
const QByteArray kCourierBold = kEsc + "(8U" + kEsc + "(s0p10h12v0s3b3T";
const QByteArray kTimes = kEsc + "(8U" + kEsc + "(s1p12v0s0b4101T";

// A page's own PCL: the fill. Lines of text from the top, ended by a form feed.
QByteArray FillPage(const QByteArray& title, const QList<QByteArray>& lines, int lineHeight = 50) {
    QByteArray pcl = kCourierBold + Text(150, 120, title) + kCourier12;
    int y = 300;
    for (const QByteArray& line : lines) {
        pcl += Text(200, y, line);
        y += lineHeight;
    }
    return pcl + "\x0c";
}

// The overlay printed with a page: a frame, a title bar and a footer.
QByteArray TemplatePage(const QByteArray& caption, int width, int height) {
    return Box(0, 0, width, height) + Rule(0, 160, width, 6) + kTimes + Text(60, height - 40, caption);
}

std::unique_ptr<TDocSetForm> Form(const QString& name, const QString& description, int borrower,
                                  const QString& borrowerName, const QString& pageSize) {
    auto form = std::make_unique<TDocSetForm>(name, description, borrower, borrowerName, pageSize, true, false,
                                              false, QString());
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

    // A three-page application, with a template per page and annotations.
    auto application = Form("1003.010", "Uniform Residential Loan Application", 1, jane, "LTR");
    application->fCanAnnotate = true;
    const QList<QList<QByteArray>> applicationPages = {
        {"I. TYPE OF MORTGAGE AND TERMS OF LOAN", "Mortgage applied for: FHA", "Amount: $ 185,000.00",
         "Interest rate: 6.125 %", "No. of months: 360"},
        {"II. PROPERTY INFORMATION AND PURPOSE OF LOAN", "Subject property: 12 Example Lane, Springfield",
         "Legal description: Lot 7, Block 3, Demo Addition", "Purpose of loan: Purchase"},
        {"III. BORROWER INFORMATION", "Borrower: JANE Q SAMPLE", "Co-borrower: JOHN R SAMPLE",
         "Present address: 40 Current Street, Springfield"}};
    for (int p = 0; p < applicationPages.size(); ++p)
        AddPage(*application, FillPage("UNIFORM RESIDENTIAL LOAN APPLICATION", applicationPages[p]),
                QStringLiteral("1003%1.010").arg(p + 1),
                TemplatePage("Form 1003  page " + QByteArray::number(p + 1) + " of 3", 2400, 3150));
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("Checked against the purchase contract", 200, 2400, "demo", "12/01/2026", "09:30:00");
    application->Page(0)->AddDocSetAnnotation(std::move(note));
    auto initials = std::make_unique<TDocSetAnnotation>();
    initials->DocSetAnnotation("JQS", 1900, 2900, "demo", "12/01/2026", "09:31:10");
    application->Page(2)->AddDocSetAnnotation(std::move(initials));
    Add(set, std::move(application));

    // One disclosure that each borrower signs: the same form name for borrowers 1 and 2.
    for (int b = 1; b <= 2; ++b) {
        const QString name = b == 1 ? jane : john;
        auto disclosure = Form("DISC.200", "Notice of Right to Cancel", b, name, "LTR");
        AddPage(*disclosure,
                FillPage("NOTICE OF RIGHT TO CANCEL",
                         {"Borrower: " + name.toLatin1(), "You have a legal right to cancel this transaction",
                          "within three business days.", "", "Signature: ______________________"}),
                "DISC.200", TemplatePage("Right to cancel", 2400, 3150));
        Add(set, std::move(disclosure));
    }

    // A legal-size deed of trust.
    auto deed = Form("DEED.300", "Deed of Trust", 1, jane, "LEGAL");
    deed->fDuplexable = false;
    for (int p = 1; p <= 2; ++p)
        AddPage(*deed,
                FillPage("DEED OF TRUST", {"Page " + QByteArray::number(p) + " of 2", "Trustor: JANE Q SAMPLE",
                                           "Beneficiary: Demo Savings Bank", "This page is legal size (8.5 x 14)."},
                         60),
                QStringLiteral("DEED%1.300").arg(p), TemplatePage("Deed of Trust (legal)", 2400, 4050));
    Add(set, std::move(deed));

    // A landscape plat page.
    auto plat = Form("PLAT.400", "Survey plat", 1, jane, "LTR");
    QByteArray landscape = kEsc + "&l1O" + kCourierBold + Text(150, 120, "SURVEY PLAT - LOT 7, BLOCK 3") + kCourier12;
    landscape += Text(400, 700, "LOT 7") + Text(1600, 700, "LOT 8") + Text(400, 1400, "EXAMPLE LANE") + "\x0c";
    // The lot lines are the page's template.
    AddPage(*plat, landscape, "PLAT.400",
            kEsc + "&l1O" + Box(300, 300, 2400, 1500) + Rule(300, 1050, 2400, 4) + Rule(1500, 300, 4, 1500));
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
    QCoreApplication app(argc, argv);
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
