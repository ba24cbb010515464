#pragma once

#include <QByteArray>
#include <QImage>

// A picture of a whole sheet (300 dots an inch, the sheet's top-left corner at its top-left) as
// PCL raster graphics: one bit a dot, grays as an ordered screen, each row compressed as TIFF
// PackBits (mode 2), blank rows skipped. The raster stands where the picture puts it: the sheet's
// unprintable strip left of the printer's logical page is left off. Written for a portrait page
// after the job's page preamble; it leaves the top margin at 0.
QByteArray PclRasterSheet(const QImage& sheet);

// One row of bytes in compression mode 2 (TIFF PackBits): repeated bytes as runs, the rest as
// literal stretches, each at most 128 bytes.
QByteArray PackBitsRow(const QByteArray& row);
