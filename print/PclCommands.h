#pragma once

#include <QByteArray>

// The printer commands the program writes itself. Each returns the command's bytes.

QByteArray PclDuplex();
QByteArray PclSimplex();
QByteArray PclReset();
QByteArray PclSizeLetter();
QByteArray PclSizeLegal();
QByteArray PclOrientPortrait();
QByteArray PclOrientLandscape();
// Lines per inch, brought to a spacing printers support (1-4, 6, 8, 12, 16, 24, 48).
QByteArray PclLinesPerInch(int n);
QByteArray PclFormFeed();
QByteArray PclSymbolSet(const QByteArray& id);
QByteArray PclProportional();
QByteArray PclFixedPitch();
QByteArray PclPitch(double x);
QByteArray PclHeight(double x);
QByteArray PclUpright();
QByteArray PclMedium();
QByteArray PclCourier();
QByteArray PclTimes();
QByteArray PclMacroId(int id);
QByteArray PclMacroStart(int id);
QByteArray PclMacroEndDelete(int id);
QByteArray PclMacroEmpty(int id);
QByteArray PclMacroDelete(int id);
QByteArray PclSourceTransparency(int n);
QByteArray PclPattern(int n);
QByteArray PclPatternTransparency(int n);

// True for the two spellings of letter paper; every other size prints on legal.
bool IsLetterPageSize(const QString& pageSize);
