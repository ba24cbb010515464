/*
 * Keeps one package's form-CRC history in a pugixml document and moves it between file and memory.
 * LoadHistory clears the previous state, reads the file through LoadFromBytes, which falls back to
 * the empty Shflets document when parsing or the shape check fails, then finds the package element
 * and collects the version dates. MoveCurrentToPrevious drops the old Previous version, relabels
 * Current as Previous and appends a new Current built from Disp lines; SaveHistory then writes
 * SaveToBytes atomically. Every query is filtered by fPackageID, so LoadHistory must run before
 * the lookups return anything for a package.
 */
#include "docset/DocSetTrack.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const char* s) { return QString::fromUtf8(s); }

// Takes USER, falling back to the password entry of the real user ID, and caps the result at 2047
// characters.
QString CurrentUserName() {
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name.left(2047);
}

// Only the elements a history file is made of; anything else means the file is not ours or
// was damaged, and it is treated like a missing one.
bool HasHistoryShape(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != "Shflets")
        return false;
    // Top-level declarations and comments pass, but any element besides the root fails the check.
    for (pugi::xml_node top = doc.first_child(); top; top = top.next_sibling())
        if (top.type() == pugi::node_element && top != root)
            return false;
    // Non-element children (text, comments) are skipped at every level; Form elements' own
    // children are not examined.
    for (pugi::xml_node package : root.children()) {
        if (package.type() != pugi::node_element)
            continue;
        if (std::string_view(package.name()) != "Package")
            return false;
        for (pugi::xml_node version : package.children()) {
            if (version.type() != pugi::node_element)
                continue;
            if (std::string_view(version.name()) != "Version")
                return false;
            for (pugi::xml_node form : version.children())
                if (form.type() == pugi::node_element && std::string_view(form.name()) != "Form")
                    return false;
        }
    }
    return true;
}

// Splits a Disp line into its four fields. The name, borrower and CRC never hold the
// separator; the description might, so it takes whatever lies between them.
void SplitDispLine(const QString& line, QString& name, QString& descr, QString& borrower, QString& crc) {
    const QChar sep = TDocSetTrack::kFieldSeparator;
    // Example with "|" as the separator: "F1|Loan|Terms|2|123" gives first=2, beforeLast=13,
    // last=15, so the name is "F1", the description "Loan|Terms", the borrower "2" and the CRC
    // "123".
    const int first = line.indexOf(sep);
    const int last = line.lastIndexOf(sep);
    // The last > 0 guard keeps a negative start from reaching lastIndexOf, which would count it
    // from the end.
    const int beforeLast = last > 0 ? line.lastIndexOf(sep, last - 1) : -1;
    // "a|b|c" gives beforeLast == first, so it takes this branch: name a, description b, borrower
    // c, empty CRC.
    if (first < 0 || beforeLast <= first) {
        // Fewer than four fields: fill from the left, as a plain split would.
        const QStringList parts = line.split(sep);
        name = parts.value(0);
        descr = parts.value(1);
        borrower = parts.value(2);
        crc = parts.value(3);
        return;
    }
    name = line.left(first);
    descr = line.mid(first + 1, beforeLast - first - 1);
    borrower = line.mid(beforeLast + 1, last - beforeLast - 1);
    crc = line.mid(last + 1);
}

} // namespace

// Starting from the initial document gives the queries a root element even before any history is
// loaded.
TDocSetTrack::TDocSetTrack() { LoadInitialText(); }

void TDocSetTrack::LoadInitialText() {
    fDocument.reset();
    // parse_declaration keeps the declaration as a node, and that node is what gets saved, since
    // SaveToBytes tells pugixml not to add one of its own.
    fDocument.load_string(kInitialText, pugi::parse_default | pugi::parse_declaration);
}

bool TDocSetTrack::LoadFromBytes(const QByteArray& bytes) {
    // Parsing into a local document leaves fDocument untouched until the new text is known to be
    // usable.
    pugi::xml_document loaded;
    const pugi::xml_parse_result result = loaded.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                             pugi::parse_default | pugi::parse_declaration);
    if (!result || !HasHistoryShape(loaded)) {
        LoadInitialText();
        return false;
    }
    fDocument.reset(loaded);
    return true;
}

void TDocSetTrack::LoadHistory(const QString& aPackageID, const QString& aFileName) {
    // Cleared first, so a failed load leaves nothing from a package loaded earlier.
    fIsNewTrackingFile = true;
    fPackageID = aPackageID;
    fWorkingXMLFileName = aFileName;
    fPackageVersionDates.Clear();
    fDate.clear();
    fTime.clear();
    LoadInitialText();
    QFile file(aFileName);
    if (!aFileName.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly)) {
        if (LoadFromBytes(file.readAll()))
            fIsNewTrackingFile = false;
    }
    // Runs whether or not the file loaded, leaving the element null when the ID is absent.
    SelectPackageElement();

    for (const pugi::xpath_node& node : SelectVersions(QString())) {
        const pugi::xml_node version = node.node();
        const QString state = FromUtf8(version.attribute("State").value());
        const QString date = FromUtf8(version.attribute("Date").value());
        const QString time = FromUtf8(version.attribute("Time").value());
        fPackageVersionDates.Add(state + ' ' + date + ' ' + time);
        // The date and time come from the first Current version in document order; later ones are
        // only listed.
        if (state == "Current" && fDate.isEmpty()) {
            fDate = date;
            fTime = time;
        }
    }
}

// The element stays null unless exactly one Package carries the ID.
void TDocSetTrack::SelectPackageElement() {
    fPackageElement = pugi::xml_node();
    pugi::xpath_variable_set vars;
    // Bound as an XPath variable, so quotes in the ID need no escaping.
    vars.set("id", Utf8(fPackageID).c_str());
    const pugi::xpath_query query("/*/Package[@ID = $id]", &vars);
    const pugi::xpath_node_set found = query.evaluate_node_set(fDocument);
    if (found.size() == 1)
        fPackageElement = found.first().node();
}

pugi::xpath_node_set TDocSetTrack::SelectVersions(const QString& state) const {
    pugi::xpath_variable_set vars;
    vars.set("id", Utf8(fPackageID).c_str());
    vars.set("state", Utf8(state).c_str());
    // An empty state selects every version of the package.
    const char* text = state.isEmpty() ? "/*/Package[@ID = $id]/Version"
                                       : "/*/Package[@ID = $id]/Version[@State = $state]";
    const pugi::xpath_query query(text, &vars);
    return query.evaluate_node_set(fDocument);
}

int TDocSetTrack::GetCRC(const QString& state, const QString& Format, const QString& BorrowerNumber) const {
    if (!fDocument.document_element())
        return 0;
    // Variables rather than quoted literals: form names may hold quotes of either kind.
    pugi::xpath_variable_set vars;
    vars.set("id", Utf8(fPackageID).c_str());
    vars.set("state", Utf8(state).c_str());
    vars.set("format", Utf8(Format).c_str());
    vars.set("borrower", Utf8(BorrowerNumber).c_str());
    const pugi::xpath_query query("/*/Package[@ID = $id]/Version[@State = $state]/Form[@Format = $format and "
                                  "@BorrowerNumber = $borrower]",
                                  &vars);
    const pugi::xpath_node first = query.evaluate_node(fDocument);
    if (!first)
        return -1;
    bool ok = false;
    // Trimmed, so " 42 " reads as 42, while "4x" fails and yields -1. Only the first matching Form
    // in document order is read.
    const int value = FromUtf8(first.node().attribute("CRC").value()).trimmed().toInt(&ok);
    return ok ? value : -1;
}

QString TDocSetTrack::GetCRCXMLVersion(const QString& state) const {
    const pugi::xpath_node_set versions = SelectVersions(state);
    if (versions.empty())
        return QString();
    // Only the first version of that state is read; the result is empty when there is none.
    return FromUtf8(versions.first().node().attribute("CRCXMLVersion").value());
}

int TDocSetTrack::GetPreviousVersionForms(QStringList& forms) const {
    forms.clear();
    if (!fDocument.document_element())
        return 0;
    const pugi::xpath_node_set versions = SelectVersions("Previous");
    if (!versions.empty()) {
        // Lines hold Format, Descr and BorrowerNumber, in Form order, with no CRC.
        for (pugi::xml_node form : versions.first().node().children("Form")) {
            forms << FromUtf8(form.attribute("Format").value()) + kFieldSeparator +
                         FromUtf8(form.attribute("Descr").value()) + kFieldSeparator +
                         FromUtf8(form.attribute("BorrowerNumber").value());
        }
    }
    // A Previous version with no Form children counts as none and gives -1, like a missing one.
    return forms.isEmpty() ? -1 : int(forms.size());
}

void TDocSetTrack::AppendVersion(const QString& state, const QStringList& Disp) {
    // Each call adds its own Package element holding a single Version, stamped with the fDate and
    // fTime the caller has already set.
    pugi::xml_node package = fDocument.document_element().append_child("Package");
    package.append_attribute("ID") = Utf8(fPackageID).c_str();
    pugi::xml_node version = package.append_child("Version");
    version.append_attribute("State") = Utf8(state).c_str();
    version.append_attribute("Date") = Utf8(fDate).c_str();
    version.append_attribute("Time") = Utf8(fTime).c_str();
    version.append_attribute("UserName") = Utf8(CurrentUserName()).c_str();
    version.append_attribute("Computer") = Utf8(QSysInfo::machineHostName()).c_str();
    version.append_attribute("CRCXMLVersion") = "2.0";
    for (const QString& line : Disp) {
        QString name, descr, borrower, crc;
        SplitDispLine(line, name, descr, borrower, crc);
        pugi::xml_node form = version.append_child("Form");
        form.append_attribute("Format") = Utf8(name).c_str();
        form.append_attribute("Descr") = Utf8(descr).c_str();
        form.append_attribute("BorrowerNumber") = Utf8(borrower).c_str();
        form.append_attribute("CRC") = Utf8(crc).c_str();
    }
}

void TDocSetTrack::MoveCurrentToPrevious(const QStringList& Disp) {
    // Taken once, so a Previous appended below and the new Current share one stamp: month/day/year
    // and 24-hour time.
    const QDateTime now = Now();
    fDate = now.toString("MM/dd/yyyy");
    fTime = now.toString("hh:mm:ss");

    // A damaged file may hold several versions of a state; all of them go the same way.
    for (const pugi::xpath_node& node : SelectVersions("Previous")) {
        // The whole enclosing Package is removed; AppendVersion writes one Version per Package, so
        // no other version goes with it.
        pugi::xml_node package = node.node().parent();
        package.parent().remove_child(package);
    }
    const pugi::xpath_node_set current = SelectVersions("Current");
    // With no Current version, as in a new file, a Previous is built from the same Disp so that
    // both states exist.
    if (current.empty()) {
        AppendVersion("Previous", Disp);
    } else {
        // Relabelling keeps the old date, time and CRCs of what becomes Previous.
        for (const pugi::xpath_node& node : current)
            node.node().attribute("State") = "Previous";
    }
    AppendVersion("Current", Disp);
    // The package elements were just replaced, so the cached element is looked up again.
    SelectPackageElement();
}

QByteArray TDocSetTrack::SaveToBytes() const {
    std::ostringstream out;
    fDocument.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    QByteArray bytes = QByteArray::fromStdString(out.str());
    // Line breaks inside values are written as character references, so every raw LF here is
    // one of the indenting line breaks.
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
    return bytes;
}

void TDocSetTrack::SaveHistory() const {
    // Raised before anything is written, for example when LoadHistory was given an empty name.
    if (fWorkingXMLFileName.isEmpty())
        throw EFolioError("No history file name.");
    WriteFileAtomically(fWorkingXMLFileName, SaveToBytes());
}

QString HistoryFileName(const QString& historyPath, const QString& packageID) {
    // Joined without inserting a separator: ("/h/", "P1") gives "/h/QY_P1_ShfletCRCs.xml", while
    // "/h" would give "/hQY_P1_ShfletCRCs.xml".
    return historyPath + "QY_" + packageID + "_ShfletCRCs.xml";
}
