#pragma once

#include "platform/MemoryStream.h"

class TInfo;

#include <QString>
#include <pugixml.hpp>

// The XML side of a DIVIR Oda: the document model, the XHTML view taken out of it, and its
// title. The browser window (TSmartDoc) shows what this hands it; printing runs use it too.
class TSmartDocData {
public:
    // Loads the whole stream (rewound first) as XML. False when it is not well-formed XML.
    bool LoadXMLSmartDoc(TQXRMemoryStream& aDataStream);
    // Fills SmartDocHTML from the one view element of the loaded document: the DIVIR Oda's
    // "/SMART_DOCUMENT/VIEW/html", else a root "html". False when there is not exactly one.
    bool GetSmartDocHTML();
    // The view's head/title text; empty when there is no single title.
    QString GetSmartDocTitle() const;
    // An HTML form's data taken as they are.
    void LoadHTMLData(TQXRMemoryStream& aDataStream);
    bool HasHTMLData() const { return SmartDocHTML.Size() > 0; }

    // The MIME type the browser gets SmartDocHTML with: the character set the view was written
    // in, or none for HTML data taken as they are (their own meta tag decides).
    QString HTMLMimeType() const;

    pugi::xml_document XMLSmartDocDOM;
    TQXRMemoryStream SmartDocHTML;
    bool fHasOnlyHTMLData = false;

private:
    QString fHTMLCharset;
};

// Data that is no DIVIR Oda, as the browser shows it: with keepHTML a page that looks like HTML is
// left alone; anything else (XML, binary or plain text) becomes preformatted, escaped text.
QByteArray SmartDocFallbackPage(const QByteArray& data, bool keepHTML);

// What the browser gets for a form's data, as the viewer shows them: a DIVIR Oda's view (or an
// XHTML page's) with its title; data that are no XML as they are when they look like HTML; XML
// without a view, and anything else, as text.
struct TBrowserContent {
    QByteArray html;
    QString mimeType;
    QString title;       // the view's head/title; empty when there is none
    bool isForm = false; // false: the data are shown as text, for want of a view
};
TBrowserContent BrowserContentOf(const QByteArray& data);

// The title a package's DIVIR Oda or HTML page prints with at the head of each sheet: its own
// view's title, else the page's heading as the viewer's caption shows it ("PRIV.600: Privacy
// Notice,JANE Q SAMPLE, Page 1 of 1").
QString FormPrintTitle(const TBrowserContent& content, const TInfo& page);
