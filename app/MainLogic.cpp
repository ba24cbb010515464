/*
 * Holds the main window's decisions that need no widgets, as free functions. They cover the eight
 * status-bar panel values, message texts, choices by file extension, conversion of file-dialog
 * filter lists and attaching a file to a set. Most only read a set or strings and return text or
 * values, which the window then puts on its widgets. The filter constants use a
 * "name|patterns|name|patterns" layout: QtNameFilters turns it into Qt filters, and
 * AttachmentRefusal reads the part after its first '|'. Extensions are compared everywhere as
 * ExtensionOf's upper-cased first three letters. AttachFileToSet is the one function that changes
 * a set, and it marks the set dirty.
 */
#include "app/MainLogic.h"

#include "laserfold/version.h"
#include "docset/PackageFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

// Each display name is followed by its pattern list; patterns within a list are separated by ';'.
const char* const kOpenFilter =
    "All Folioview Formats|*.qrb;*.shf;*.dsp;*.shz;*.htm;*.html;*.xml;*.pcl;*.pdf;*.tif;*.tiff;*.lsr;*.dot;*.msc;"
    "*.aod;*.dsc;*.rid;*.qxr;*.not;*.tem|All known PCL formats|*.lsr;*.dot;"
    "*.msc;*.aod;*.dsc;*.rid;*.qxr;*.not;*.pcl;*.tem|Lasers|*.lsr|Deed of trust|*.dot;*.aod|"
    "Disclosure|*.dsc|Notes|*.not|Riders|*.RID|Worksheets|*.qxr|All|*.*";
// The order of the three entries gives NameForSaveFilter's 1-based index: 1 is qrb, 2 is shf and 3
// is pdf.
const char* const kSaveFilter = "Quirebook (*.qrb)|*.qrb|Sheaflet(*.shf)|*.shf|Adobe PDF (*.pdf)|*.pdf";

QString NameForSaveFilter(const QString& name, int filterIndex) {
    static const char* const kExtensions[] = {"qrb", "shf", "pdf"};
    // An index outside 1..3 leaves the name unchanged. This includes 0, which ChooseFiles returns
    // when the chosen filter is not in its list.
    if (filterIndex < 1 || filterIndex > 3)
        return name;
    const QString ext = QString::fromLatin1(kExtensions[filterIndex - 1]);
    const QFileInfo info(name);
    // The suffix is compared without regard to case, so "deal.QRB" with index 1 stays as it is.
    if (info.suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return name;
    // The old suffix is replaced and inner dots are kept: "/home/u/deal.v2.shf" with index 1
    // becomes "/home/u/deal.v2.qrb". A bare "deal" with index 3 becomes "./deal.pdf", because
    // QFileInfo::path() is "." for it.
    return info.path() + "/" + info.completeBaseName() + "." + ext;
}
// The spaces after the semicolons do no harm: AttachmentRefusal looks for the extension as a
// substring, and QtNameFilters collapses them with simplified().
const char* const kAttachFilter =
    "Allowed attachments|*.SHF; *.QRB; *.TIF; *.TIFF; *.JPG; *.JPEG; *.BMP; *.PDF; *.PCX; *.PCL; "
    "*.TXT; *.SWF";

QString ErrorsHint(const TDocSet* set) {
    QString hint = "no errors detected";
    if (set) {
        // Each list counts only when its Count() is greater than 1.
        const bool missing = set->MissingList().Count() > 1;
        const bool errors = set->ErrorList().Count() > 1;
        if (missing)
            hint = "forms are missing in this package";
        if (errors)
            hint = missing ? hint + " and there are errors in this package" : "there are errors in this package";
    }
    // The first letter is upper-cased and a period added, for example "Forms are missing in this
    // package and there are errors in this package."
    hint[0] = hint[0].toUpper();
    return hint + ".";
}

std::vector<TStatusPanel> StatusPanels(const TStatusInputs& in) {
    // The vector always has eight entries. Each starts with image -1, empty text and width -1, and
    // only the fields set below differ from that.
    std::vector<TStatusPanel> p(8);
    const TDocSet* set = in.set;
    if (!set) {
        // Without a set, panel 0 gets image 0. SetStatusBar draws panel 0's icon only when a set
        // is present, so the panel stays blank.
        p[0].image = 0;
    } else if (!set->ErrorList().IsEmpty() || !set->MissingList().IsEmpty()) {
        // Images 9 and 8 are indexes into SetStatusBar's ten-entry icon table. A non-empty error
        // list or a non-empty missing list is enough for the "errors" image.
        p[0] = {9, QString(), "There are errors in this documents set."};
    } else {
        p[0] = {8, QString(), "There are no errors in this documents set."};
    }
    // Width 0 makes SetStatusBar hide panel 1, so it shows only for multi-user use.
    p[1].width = in.multiUser ? 22 : 0;
    // The order of the checks sets the priority: no connection first, then an unreachable document
    // server, and only then the set's authentication.
    if (!in.online)
        p[2] = {2, "Offline", "You are not connected to the internet."};
    else if (!in.unreachableServer.isEmpty())
        p[2] = {2, "Offline", "The document server at " + in.unreachableServer + " cannot be reached."};
    else if (set && set->fAuthenticated)
        p[2] = {3, "Online +", "You are authenticated with QXR."};
    else
        p[2] = {6, "Online -", "You are NOT authenticated with QXR."};
    if (set) {
        if (set->fIsDirty)
            p[3] = {4, "Changed", "This document has been changed, but not yet saved."};
        else
            p[3] = {5, "Not modified", "This document has no unsaved changes."};
        // fUploadStatus 1 means uploaded, and -1 leaves panel 4 empty. Any other value shows "Not
        // Uploaded"; double-clicking that panel opens the request/response log in the window.
        if (set->fUploadStatus == 1)
            p[4] = {7, "Uploaded", "The last changes you made have been successfully uploaded to QXR."};
        else if (set->fUploadStatus != -1)
            p[4] = {
                6, "Not Uploaded",
                "The last changes you made have NOT been successfully uploaded to QXR.\nClick here to see the log."};
        // For example, 3 selected pages of a 12-page set read "3 of 12 pgs".
        p[5].text = QString::number(in.selectedPages) + " of " + QString::number(set->TotalPageCount()) + " pgs";
        p[6].text = FileNamePart(set->fFileName);
        p[6].hint = p[6].text;
        p[7].text = "Add'l Copies: " + QString::number(in.additionalCopies);
    } else {
        // Without a set only the file-name panel says anything; every other panel keeps its empty
        // default.
        p[6].text = "NOT Loaded";
    }
    return p;
}

bool AsksForUsage(const QStringList& arguments) {
    // The loop starts at 1, skipping the program's path. Only whole arguments that match exactly
    // count, so "--help=x" does not.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h"))
            return true;
    return false;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "Usage: folioview [FILE | URL] [SWITCH]...\n"
        "\n"
        "Folioview opens loan document packages: a Quirebook (.qrb) or Sheaflet (.shf, .shz, .dsp) in\n"
        "the tree, a PCL, TIFF, DIVIR Oda (.xml) or HTML (.htm) file in a page viewer, a PDF file in\n"
        "the desktop's PDF viewer, and the Sheaflet at an http:// or https:// address, downloaded.\n"
        "\n"
        "  -h, --help      show this help and end\n"
        "  /NoTaskBar      no task-bar button for the program\n"
        "  /NAME=0|1       print form names off (0) or on (any other value), whatever the options say\n"
        "  /BARCODE=0|1    print bar codes off (0) or on (any other value), whatever the options say\n"
        "  /D              duplex ticked in the printer dialog: forms that allow it print on both sides\n"
        "  /Instance=N     place the main window of the N-th instance (N x 20 - 10 from the left,\n"
        "                  N x 30 - 20 from the top)\n"
        "  email=ADDRESS   your e-mail address for the document server's log-in (no spaces)\n"
        "  password=TEXT   your password for the document server's log-in (no spaces)\n"
        "  debug           write the program log into ~/.local/share/Quillory/Folioview/\n"
        "  /UPDATE=S|F     given by the program's updater: the update succeeded (S) or failed (F)\n"
        "\n"
        "Settings are kept in ~/.config/Quillory/Folioview.conf.\n");
}

QString MainWindowCaption(const TDocTreeModel* tree) {
    // A null model or a model without a root gives the bare program name.
    const TTreeNode* root = tree ? tree->Root() : nullptr;
    if (!root)
        return QStringLiteral("Folioview");
    const TTreeNode* first = tree->Next(root);
    // The borrower comes from the first node after the root. When that node has no form, the
    // caption ends in "Folioview - ".
    return "Folioview - " + (first && first->info.fForm ? first->info.fForm->fBorrowerName : QString());
}

QString DeletedFormsMessage(const QStringList& descriptions, const QString& closing) {
    QString text = "These form(s) have been deleted.\n\n";
    QStringList seen;
    // Descriptions keep the order in which each was first seen: "A", "B", "A" lists "A" then "B".
    for (const QString& d : descriptions)
        if (!seen.contains(d)) {
            seen << d;
            text += d + "\n";
        }
    return text + "\nPlease unselect these forms and try again.\n\n" + closing;
}

QString ExtensionOf(const QString& fileName) {
    // Only the last dot counts, and at most three letters follow it, upper-cased: "scan.tiff"
    // gives "TIF", "page.html" gives "HTM" and "a.b.pdf" gives "PDF". A name without a dot gives
    // the empty string.
    const int dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return fileName.mid(dot + 1, 3).toUpper();
}

TOpenAction OpenActionFor(const QString& fileName) {
    // A name that is empty or only whitespace does nothing at all; no message is shown.
    if (fileName.trimmed().isEmpty())
        return TOpenAction::Nothing;
    const QString ext = ExtensionOf(fileName);
    if (ext == "QRB" || ext == "DSP" || ext == "SHF" || ext == "SHZ")
        return TOpenAction::Package;
    if (ext == "PDF")
        return TOpenAction::Pdf;
    if (ext == "EXE" || ext == "DLL" || ext == "OCX" || ext == "ZIP")
        return TOpenAction::Unsupported;
    // Any other extension, including none, goes to a page viewer. For example "x.tiff" gives "TIF"
    // and ends up here.
    return TOpenAction::Viewer;
}

QString AttachmentRefusal(const QString& fileName) {
    // section(u'|', 1) keeps everything after the first '|': the pattern list "*.SHF; *.QRB; ...".
    const QString list = QString(kAttachFilter).section(u'|', 1);
    const QString ext = ExtensionOf(fileName);
    // A file without an extension would match the empty text; it is refused like any unknown type.
    if (!ext.isEmpty() && list.contains(ext))
        return QString();
    QString valid = list;
    // Removing "*." and turning ';' into ',' leaves the readable list "SHF, QRB, TIF, ...".
    valid.remove("*.");
    valid.replace(u';', u',');
    return "For security reasons, files of this type (." + ext +
           ") are not allowed.\n\nValid extensions are : " + valid;
}

namespace {
// The document type a new attachment carries: the one the package's attachments carry, else its
// forms', else the loan documents' own.
QString AttachmentDocType(const TDocSet& set) {
    QString formsType;
    // The forms are walked in list order, and an attachment form with a non-empty type ends the
    // search at once. Otherwise the first non-empty type among the other forms is kept.
    for (const auto& item : set.fForms) {
        const TDocSetForm* form = item.object.get();
        if (!form || form->fDocType.trimmed().isEmpty())
            continue;
        if (IsAttachmentForm(form))
            return form->fDocType;
        if (formsType.isEmpty())
            formsType = form->fDocType;
    }
    // "LN" is used only when no form of the set has a non-blank document type.
    return formsType.isEmpty() ? QStringLiteral("LN") : formsType;
}
} // namespace

QString AttachmentPlaceRefusal(const TDocSet& set) {
    // Whether the package can carry attachments is decided by CarriesAttachments on the set.
    if (CarriesAttachments(set))
        return QString();
    return "A Sheaflet package has no place for attachments: nothing was attached.\n\n"
           "To attach files, save the package as a Quirebook (File > Save As, .qrb) and attach them there.";
}

QString SheafletSaveQuestion(const TDocSet& set) {
    QStringList attachments;
    for (const auto& item : set.fForms)
        if (IsAttachmentForm(item.object.get()) && !item.object->fDeleted)
            attachments << item.object->fDescription;
    QString text = "Some folioview features are not supported in this format.";
    if (!attachments.isEmpty())
        text += " A Sheaflet has no place for attachments: " + attachments.join(", ") + " will be left out.";
    return text + "  Do you wish to continue?";
}

TDocSetForm* AttachFileToSet(TDocSet& set, const QString& path, bool& refreshed) {
    QFile file(path);
    // The function throws before anything in the set has changed, so an unreadable file leaves the
    // set as it was.
    if (!file.open(QIODevice::ReadOnly))
        throw EFolioError("Cannot read " + path);
    const QByteArray bytes = file.readAll();
    // The file's last-modified time becomes the stamp's time, both when an attachment is refreshed
    // and when a new one is added.
    const QDateTime stamp = QFileInfo(path).lastModified();
    const QString name = FileNamePart(path);
    for (int i = 0; i < set.fForms.Count(); ++i) {
        TDocSetForm* form = set.Form(i);
        // Only attachment forms whose first page has a stamp are compared, so the stamp name read
        // below exists.
        if (!IsAttachmentForm(form) || form->NumberofPages() == 0 || !form->Page(0)->fstamp)
            continue;
        // The match is made on the bare file name: the same name picked from another folder
        // refreshes the existing attachment.
        if (FileNamePart(form->Page(0)->fstamp->fname) != name)
            continue;
        TDocSetPage* page = form->Page(0);
        // A refresh replaces only the page's bytes and the stamp time. The form keeps its name,
        // its description and its place in the list.
        page->fpclData->SetBytes(bytes);
        page->fstamp->fdateTime = stamp;
        set.fIsDirty = true;
        form->fIsDirty = true;
        refreshed = true;
        return form;
    }
    // A new form is named after the file plus ".zip" and is described by the file name itself.
    auto form = std::make_unique<TDocSetForm>(name + ".zip", name, 1, QString(), QString(), false, false, false,
                                              QString());
    form->fDataFormat = fmtAttachment;
    form->fIsDirty = true;
    // Typed as the package's documents are; where the file came from stays on this machine.
    form->fDocType = AttachmentDocType(set);
    form->fDocumentType = name;
    auto page = std::make_unique<TDocSetPage>(1, name, false, QString(), stamp, bytes);
    // The page constructor may already make a stamp; one is made here only when it did not. Either
    // way its name and time are set, so a later attach of the same file name finds this form.
    if (!page->fstamp)
        page->fstamp = std::make_unique<TTemplateStamp>(stamp);
    page->fstamp->fname = name;
    page->fstamp->fdateTime = stamp;
    form->addPage(std::move(page));
    // The raw pointer is taken before the unique_ptr moves into the set's list; from then on the
    // set owns the form.
    TDocSetForm* result = form.get();
    // The form is stored under its fName, which is the file name plus ".zip".
    set.fForms.Add(result->fName, std::move(form));
    set.fIsDirty = true;
    refreshed = false;
    return result;
}

QStringList MaskLoginLines(const QStringList& lines, bool ctrlShiftHeld) {
    // While Ctrl+Shift are held, the lines come back unchanged.
    if (ctrlShiftHeld)
        return lines;
    QStringList out;
    for (const QString& line : lines) {
        // A line holding one of the three tags is replaced whole by a fixed indented element,
        // whatever else was on it. The checks run in the order CustomerID, UserName, Password.
        if (line.contains("<CustomerID>"))
            out << "   <CustomerID>*****</CustomerID>";
        else if (line.contains("<UserName>"))
            out << "   <UserName>*****</UserName>";
        else if (line.contains("<Password>"))
            out << "   <Password>*****</Password>";
        else
            out << line;
    }
    return out;
}

QString DocSetErrorsReport(const TDocSet& set) {
    if (set.ErrorList().IsEmpty())
        return "No errors/warnings detected.";
    QString text;
    for (const auto& e : set.ErrorList())
        text += e.object ? e.object->ToString() + "\n\n" : e.text + "\n\n";
    return text;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // The list is read in pairs of name and patterns. A trailing name without a pattern list is
    // dropped, because i + 1 must still be a valid index.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // For example, "All|*.qrb;*.shf" becomes "All (*.qrb *.shf)".
        patterns.replace(u';', u' ');
        patterns = patterns.simplified();
        // "Quirebook (*.qrb)" already shows its patterns; the dialog must not repeat them.
        QString name = parts[i].trimmed();
        const qsizetype open = name.lastIndexOf(u'(');
        // Only a trailing "(...)" is cut: "Quirebook (*.qrb)" becomes "Quirebook", and the
        // patterns are then added back once.
        if (open >= 0 && name.endsWith(u')'))
            name = name.left(open).trimmed();
        filters << name + " (" + patterns + ")";
    }
    return filters;
}

QString PackageUnreadableMessage(const QString& fileName, const QString& why) {
    return "Folioview cannot open \"" + FileNamePart(fileName) + "\".\n\n" + why + "\n\nFile: " + fileName +
           "\n\nThe package that was open stays open.";
}

QString PackageProblemsMessage(const QString& fileName, const QStringList& problems) {
    return "\"" + FileNamePart(fileName) + "\" was opened, but parts of it are damaged:\n\n" + problems.join("\n") +
           "\n\nPages whose content is missing show empty.";
}

QString PdfSavedMessage(const QString& fileName, int pages, const QStringList& leftOut) {
    // The plural follows the count: 1 gives "Saved 1 page to x.pdf", and 3 gives "Saved 3 pages to
    // x.pdf".
    QString text = QStringLiteral("Saved %1 page%2 to %3").arg(pages).arg(pages == 1 ? "" : "s").arg(fileName);
    if (!leftOut.isEmpty())
        text += " (left out, a PDF cannot carry them: " + leftOut.join(", ") + ")";
    return text + ".";
}

QString PdfTitle(const TDocSet& set) {
    const QString worksheet = "WS # " + set.fworksheetNumber;
    // A set named "Deal" with worksheet 42 gets "Deal - WS # 42"; a set with a blank name gets
    // just "WS # 42".
    return set.fName.trimmed().isEmpty() ? worksheet : set.fName.trimmed() + " - " + worksheet;
}

QString AboutText(const QString& settingsFile, const QString& dataFolder, const QString& historyFolder,
                  const QString& accountPlace) {
    // The multi-argument arg() fills %1 to %6 in order: the program version, the converter
    // version, then the four places.
    return QStringLiteral("Folioview %1\nwith the Laserfold PCL to PDF converter %2\n\n"
                          "Settings: %3\nLogs and saved copies: %4\nPackage histories: %5\nRemembered log-in: %6")
        .arg(FOLIO_VERSION, laserfold::kVersion, settingsFile, dataFolder, historyFolder, accountPlace);
}

bool PrintButtonPrintsAll(const QList<const TTreeNode*>& selected) {
    // A single selected root counts the same as an empty selection: both print the whole package.
    return selected.isEmpty() || (selected.size() == 1 && selected.first()->IsRoot());
}

bool UpdateCheckDue(const QString& lastChecked, const QString& today, int intervalDays) {
    // Both dates must read as "MM/dd/yyyy" after trimming. If either cannot be read, the check is
    // due at once.
    const QDate last = QDate::fromString(lastChecked.trimmed(), QStringLiteral("MM/dd/yyyy"));
    const QDate now = QDate::fromString(today.trimmed(), QStringLiteral("MM/dd/yyyy"));
    if (!last.isValid() || !now.isValid())
        return true;
    // With an interval of 7, a check 6 days ago is not due and one 7 days ago is. A last date
    // after today gives a negative count, so the check is not due.
    return last.daysTo(now) >= intervalDays;
}
