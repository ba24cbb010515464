#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The PCL engine as the viewer uses it, kept apart from the engine's own headers.

struct TRenderedPage {
    QImage image;
    // Only for the screen, beside an image in 8-bit gray: the blue of a colour page on which red and
    // green are alike in every dot (grays and the blue fill data), the image holding red and green.
    QImage blue;
    QStringList warnings; // what could not be shown, each once
};

// A page as the viewer shows it, drawn by the raster device: on the form's sheet (letter for
// "LTR", legal otherwise), black and white at 1 bit or, in colour, at 8 bits with the fill data
// in blue; Courier bold and the signature area outlined, as on the screen. The pages before it in
// its form or file are played first, so that their soft fonts and macros are there.
TRenderedPage DrawViewerPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages = {});
// The same page in the format the screen smooths and scales: a black-and-white page in 8-bit gray,
// each dot 0 or 255, where DrawViewerPage packs it a bit a dot; a colour page on which every dot
// is a gray (no fill data, nothing in colour) in 8-bit gray too, each dot its level; a colour page
// of grays and blue in two 8-bit planes, red and green in the image and blue apart. A colour page
// comes in 32 bits as drawn when planes are not asked for.
TRenderedPage DrawScreenPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages = {}, bool planes = true);

// Whether a page size names letter paper ("LTR" or "LETTER", any case); every other size draws
// on legal paper, the viewer's sheet.
bool IsLetterSize(const QByteArray& size);

// How a page of a print job is printed: on its own letter or legal paper, else on the size of
// the pages before it; on both sides when it asks for duplex itself.
struct TPrintedPageSetup {
    QByteArray size;
    bool duplex = false;
};
TPrintedPageSetup PrintedPageSetup(const QByteArray& page, const QByteArray& sizeBefore);

// A plain PCL file held open by a viewer.
class TPCLFile {
public:
    TPCLFile();
    ~TPCLFile();
    // Raises on a file that cannot be read.
    void Load(const QString& fileName);
    int PageCount() const;
    // The PCL of page n (1-based); empty when there is no such page.
    QByteArray Page(int n) const;
    // The PCL of the pages before page n.
    QList<QByteArray> PagesBefore(int n) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// Removes the letter and legal page-size commands; the viewer draws on its own page size.
QByteArray WithoutPageSizeCommands(QByteArray bytes);
