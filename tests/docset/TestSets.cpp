/*
 * Builds the small sample packages shared by the docset tests. Esc turns '^' into the ESC byte so
 * PCL stays readable in source. MakeForm makes a form whose pages each place the cursor and print
 * the form name and page number. FillSampleSet fills a set with header fields and four forms.
 */
#include "TestSets.h"

QByteArray Esc(const char* text) {
    QByteArray bytes(text);
    bytes.replace('^', '\x1b');
    return bytes;
}

std::unique_ptr<TDocSetForm> MakeForm(const QString& name, int borrower, int pages, const QString& pageSize) {
    // The borrower name follows the borrower number: 1 gives ANN SMITH and any other number gives
    // BOB SMITH.
    auto form = std::make_unique<TDocSetForm>(name, "Description of " + name, borrower,
                                              borrower == 1 ? "ANN SMITH" : "BOB SMITH", pageSize, true, false, false,
                                              QString());
    for (int p = 1; p <= pages; ++p) {
        // A page reads, for example, "DISC.200 page 1" after a cursor move, then a form feed. The
        // truncation test searches for this text.
        const QByteArray pcl = Esc("^*p300x400Y") + name.toLatin1() + " page " + QByteArray::number(p) + "\x0c";
        form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), pcl));
    }
    return form;
}

void FillSampleSet(TDocSet& set) {
    set.fworksheetNumber = "12345";
    set.fPlanCode = "PC1";
    set.fPackageType = "C";
    set.fversion = "2.0";
    set.fcreatedBy = "ToolA";
    set.ffromName = "Sender";
    set.flenderName = "First Lender";
    set.fName = "Demo";
    set.fAuthenticated = true;

    auto note = MakeForm("NOTE.100-A", 1, 2);
    note->fDocType = "T1";
    note->fDocumentType = "Note";
    note->fCanAnnotate = true;
    for (int p = 0; p < 2; ++p) {
        TDocSetPage& page = *note->Page(p);
        // Stamps NOTE1.100 and NOTE2.100 become the names under which the templates are saved as
        // members.
        page.fstamp->fname = QStringLiteral("NOTE%1.100").arg(p + 1);
        page.fpclTemplate->SetBytes(Esc("^*p100x100Y^*c300a2b0P") + "template " + QByteArray::number(p + 1));
    }
    auto annotation = std::make_unique<TDocSetAnnotation>();
    annotation->DocSetAnnotation("Signed here", 300, 600, "user1", "01/02/2026", "10:11:12");
    note->Page(1)->AddDocSetAnnotation(std::move(annotation));
    set.fForms.Add("NOTE.100-A", std::move(note));

    // Both DISC.200 copies are added under the same key, and the tests count four forms, so the
    // second does not replace the first.
    for (int b = 1; b <= 2; ++b) {
        auto disclosure = MakeForm("DISC.200", b, 1);
        set.fForms.Add("DISC.200", std::move(disclosure));
    }
    auto deed = MakeForm("DEED.300", 1, 1, "LEGAL");
    deed->fDuplexable = false;
    set.fForms.Add("DEED.300", std::move(deed));
}
