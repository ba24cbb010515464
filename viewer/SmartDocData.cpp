/*
 * Reads form data as XML into a pugixml DOM and extracts its HTML view into SmartDocHTML, with a
 * charset the browser can be told. LoadXMLSmartDoc must run first, because GetSmartDocHTML and
 * GetSmartDocTitle only read XMLSmartDocDOM. GetSmartDocHTML also sets fHasOnlyHTMLData and
 * fHTMLCharset, which HTMLMimeType and the viewer read afterwards. Data that is no form goes
 * through SmartDocFallbackPage, and BrowserContentOf bundles the whole path for callers that need
 * only bytes, a MIME type and a title.
 */
#include "viewer/SmartDocData.h"

#include "docset/DocSet.h"
#include "platform/Ansi.h"

#include <QRegularExpression>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Forms come from many producers: names are matched without regard to case, and everything that
// shapes the page (whitespace between inline elements, comments around style sheets) is kept.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                                   pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype;

// Follows the path one level at a time, keeping every element child whose name matches while
// ignoring case. Started from the document node, the first name matches the root element, so
// {"SMART_DOCUMENT", "VIEW", "html"} finds each html element under each VIEW of the root. If any
// step matches nothing, the result is empty.
std::vector<pugi::xml_node> SelectNoCase(const pugi::xml_node& from, std::initializer_list<const char*> path) {
    std::vector<pugi::xml_node> level{from};
    for (const char* name : path) {
        std::vector<pugi::xml_node> next;
        for (const pugi::xml_node& node : level)
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                if (child.type() == pugi::node_element && strcasecmp(child.name(), name) == 0)
                    next.push_back(child);
        level = std::move(next);
    }
    return level;
}

// HTML knows these as elements without content; every other element written as "<x />" would
// be read by the browser as an opening tag that swallows what follows.
bool IsVoidHTMLElement(const char* name) {
    // The names are compared without regard to case, so "BR" and "Img" count as void as well.
    static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : kVoid)
        if (strcasecmp(name, v) == 0)
            return true;
    return false;
}

void OpenEmptyElements(pugi::xml_node node) {
    // Children are handled before the node itself. An empty element that is not void gets an empty
    // text child, so the writer prints "<div></div>" instead of "<div />".
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            OpenEmptyElements(child);
    if (node.type() == pugi::node_element && !node.first_child() && !IsVoidHTMLElement(node.name()))
        node.append_child(pugi::node_pcdata);
}

struct TByteWriter : pugi::xml_writer {
    QByteArray bytes;
    // Collects everything pugixml prints into one byte array.
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Character and the five XML entity references, as a title holds them unparsed.
QString DecodeEntities(const QString& text) {
    // Only hex and decimal character references and these six names are decoded; any other entity
    // stays as written.
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos|nbsp);"));
    QString out;
    qsizetype at = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        char32_t code = 0;
        // Both "&#x41;" and "&#65;" give "A". A named entity that is none of the first five must
        // be nbsp, which becomes U+00A0.
        if (name.startsWith(QLatin1String("#x")))
            code = char32_t(name.mid(2).toUInt(nullptr, 16));
        else if (name.startsWith(u'#'))
            code = char32_t(name.mid(1).toUInt());
        else
            code = name == u"amp"    ? U'&'
                   : name == u"lt"   ? U'<'
                   : name == u"gt"   ? U'>'
                   : name == u"quot" ? U'"'
                   : name == u"apos" ? U'\''
                                     : U'\u00A0';
        // A reference to code 0 or above 0x10FFFF adds no character, and its text is still dropped
        // from the output.
        if (code > 0 && code <= 0x10FFFF)
            out += QString::fromUcs4(&code, 1);
        at = m.capturedEnd();
    }
    out += text.mid(at);
    return out;
}

} // namespace

bool TSmartDocData::LoadXMLSmartDoc(TQXRMemoryStream& aDataStream) {
    // The stream is rewound and any earlier DOM is cleared first, so a failed parse never leaves
    // an older document in place.
    aDataStream.SetPosition(0);
    XMLSmartDocDOM.reset();
    try {
        const QByteArray& bytes = aDataStream.Bytes();
        const pugi::xml_parse_result parsed = XMLSmartDocDOM.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                                         kParseOptions, pugi::encoding_auto);
        // A parse that succeeds but has no root element counts as failure; whitespace-only input
        // is one such case.
        if (!parsed || !XMLSmartDocDOM.document_element()) {
            XMLSmartDocDOM.reset();
            return false;
        }
        return true;
    } catch (...) {
        XMLSmartDocDOM.reset();
        return false;
    }
}

bool TSmartDocData::GetSmartDocHTML() {
    try {
        // The HTML view is looked for under SMART_DOCUMENT/VIEW first. Only if none is there is an
        // html root element accepted, and fHasOnlyHTMLData then records that fallback.
        std::vector<pugi::xml_node> found = SelectNoCase(XMLSmartDocDOM, {"SMART_DOCUMENT", "VIEW", "html"});
        fHasOnlyHTMLData = false;
        if (found.empty()) {
            found = SelectNoCase(XMLSmartDocDOM, {"html"});
            fHasOnlyHTMLData = true;
        }
        // Finding no html element, or more than one, is no view at all.
        if (found.size() != 1)
            return false;
        SmartDocHTML.Clear();
        pugi::xml_document view;
        // The view is copied into its own document, so filling in empty elements does not change
        // the DOM that the Data tab shows.
        OpenEmptyElements(view.append_copy(found.front()));
        TByteWriter writer;
        // kParseOptions lacks parse_escapes, so entities such as "&amp;" were kept as written.
        // Printing without escapes gives them back unchanged, and format_raw adds no indentation
        // that could change the layout.
        view.print(writer, "", pugi::format_raw | pugi::format_no_escapes, pugi::encoding_utf8);
        // Non-breaking spaces go to the browser by their HTML name.
        QString text = QString::fromUtf8(writer.bytes);
        text.replace(QChar(0x00A0), QLatin1String("&nbsp;"));
        // "&#160" is rewritten without its semicolon, so whatever followed it is kept, as with
        // "&#160;" becoming "&nbsp;".
        text.replace(QLatin1String("&#160"), QLatin1String("&nbsp"));
        // A view that declares UTF-8 is written in UTF-8 behind the byte-order mark; any other is
        // 8-bit text in the Windows code page, as the rest of the package.
        if (text.left(255).contains(QLatin1String("charset=UTF-8"), Qt::CaseInsensitive)) {
            SmartDocHTML.Write(QByteArray("\xEF\xBB\xBF"));
            SmartDocHTML.Write(text.toUtf8());
            fHTMLCharset = QStringLiteral("UTF-8");
        } else {
            SmartDocHTML.Write(ToAnsi(text));
            fHTMLCharset = QStringLiteral("windows-1252");
        }
        SmartDocHTML.SetPosition(0);
        return true;
    } catch (...) {
        return false;
    }
}

QString TSmartDocData::GetSmartDocTitle() const {
    std::vector<pugi::xml_node> titles = SelectNoCase(XMLSmartDocDOM,
                                                      {"SMART_DOCUMENT", "VIEW", "html", "head", "title"});
    if (titles.empty())
        titles = SelectNoCase(XMLSmartDocDOM, {"html", "head", "title"});
    if (titles.size() != 1)
        return QString();
    QByteArray text;
    for (pugi::xml_node child = titles.front().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    // Text and CDATA children are joined and their entities decoded here, since parsing left them
    // raw. For example, "Tax &amp;  Fees" becomes "Tax & Fees", with runs of whitespace collapsed
    // to one space.
    return DecodeEntities(QString::fromUtf8(text)).simplified();
}

void TSmartDocData::LoadHTMLData(TQXRMemoryStream& aDataStream) {
    // Nothing of a document loaded before stays: its title would name this page.
    XMLSmartDocDOM.reset();
    fHasOnlyHTMLData = false;
    SmartDocHTML.Clear();
    // The bytes are used as HTML exactly as given. With the charset cleared, HTMLMimeType gives
    // plain "text/html" unless the bytes begin with a byte-order mark.
    SmartDocHTML.SetBytes(aDataStream.Bytes());
    fHTMLCharset.clear();
    SmartDocHTML.SetPosition(0);
    aDataStream.SetPosition(0);
}

QString TSmartDocData::HTMLMimeType() const {
    // A byte-order mark in front of the view overrides the recorded charset.
    if (SmartDocHTML.Bytes().startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("text/html;charset=UTF-8");
    return fHTMLCharset.isEmpty() ? QStringLiteral("text/html") : QStringLiteral("text/html;charset=") + fHTMLCharset;
}

QByteArray SmartDocFallbackPage(const QByteArray& data, bool keepHTML) {
    static const QRegularExpression htmlStart(QStringLiteral(
                                                  "<\\s*(!doctype\\s+html|html|head|body|table|div|p)[\\s>]"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched for an HTML start tag. Data that holds a NUL byte is
    // never passed through as HTML.
    const QString head = FromAnsi(data.left(4096));
    if (keepHTML && !data.contains('\0') && htmlStart.match(head).hasMatch())
        return data;
    QString text = FromAnsi(data);
    // Control characters other than newline, tab and carriage return become U+FFFD. The text is
    // then HTML-escaped and wrapped in a UTF-8 pre page behind a byte-order mark.
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
            c = (c == u'\r') ? c : QChar(0xFFFD);
    const QByteArray body = text.toHtmlEscaped().toUtf8();
    return QByteArrayLiteral("\xEF\xBB\xBF<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body><pre>") +
           body + QByteArrayLiteral("</pre></body></html>");
}

TBrowserContent BrowserContentOf(const QByteArray& data) {
    TBrowserContent content;
    TSmartDocData doc;
    TQXRMemoryStream stream(data);
    const bool xml = doc.LoadXMLSmartDoc(stream);
    if (xml && doc.GetSmartDocHTML()) {
        content.html = doc.SmartDocHTML.Bytes();
        content.mimeType = doc.HTMLMimeType();
        content.title = doc.GetSmartDocTitle();
        content.isForm = true;
        return content;
    }
    // Data that is not XML may pass through as HTML, while XML without a view is always shown as
    // escaped text.
    content.html = SmartDocFallbackPage(data, !xml);
    // isForm is true here only when data that is not XML was returned unchanged as its own HTML
    // page.
    content.isForm = !xml && content.html == data;
    content.mimeType = content.html.startsWith("\xEF\xBB\xBF") ? QStringLiteral("text/html;charset=UTF-8")
                                                               : QStringLiteral("text/html");
    return content;
}

QString FormPrintTitle(const TBrowserContent& content, const TInfo& page) {
    // Without a title in the form, the page's heading from the set names the print.
    return content.title.isEmpty() ? page.GetHeading() : content.title;
}
