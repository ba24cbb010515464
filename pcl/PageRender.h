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
    QStringList warnings; // what could not be shown, each once
};

// Draws page 1 of a page stream while scanning it, the viewer's way: the letter and legal
// page-size commands are removed first, the page takes the given size ("LGL" when empty).
// The pages before it in its form or file are scanned first without drawing, so that the
// macros and settings they leave are there as they are on the printer.
TRenderedPage RenderPCLPage(const QByteArray& pageStream, std::uint32_t fillColor, const QByteArray& pageSize,
                            const QList<QByteArray>& earlierPages = {});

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
