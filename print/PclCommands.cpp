/*
 * Builds PCL printer commands as byte strings. Most are a fixed sequence after the escape byte
 * added by Esc, a few embed a number, and the macro helpers concatenate several commands in a set
 * order.
 */
#include "print/PclCommands.h"

#include <QString>

namespace {

QByteArray Esc(const QByteArray& command) { return QByteArray("\x1b") + command; }
QByteArray Number(int n) { return QByteArray::number(n); }
// Fixed notation with two decimals: 10 gives "10.00", so PclPitch(10) produces ESC "(s10.00H".
QByteArray TwoDecimals(double x) { return QByteArray::number(x, 'f', 2); }

} // namespace

QByteArray PclDuplex() { return Esc("&l1S"); }
QByteArray PclSimplex() { return Esc("&l0S"); }
QByteArray PclReset() { return Esc("E"); }
QByteArray PclSizeLetter() { return Esc("&l2A"); }
QByteArray PclSizeLegal() { return Esc("&l3A"); }
QByteArray PclOrientPortrait() { return Esc("&l0O"); }
QByteArray PclOrientLandscape() { return Esc("&l1O"); }

// Snaps n to one value per range: 5–6 become 6, 7–10 become 8, 11–13 become 12, 14–20 become 16,
// 21–36 become 24, and 37–99 become 48. Anything else is sent unchanged. Example: 9 gives ESC
// "&l8D", while 4 gives ESC "&l4D".
QByteArray PclLinesPerInch(int n) {
    int m = n;
    if (n >= 5 && n <= 6)
        m = 6;
    else if (n >= 7 && n <= 10)
        m = 8;
    else if (n >= 11 && n <= 13)
        m = 12;
    else if (n >= 14 && n <= 20)
        m = 16;
    else if (n >= 21 && n <= 36)
        m = 24;
    else if (n >= 37 && n <= 99)
        m = 48;
    return Esc("&l" + Number(m) + "D");
}

QByteArray PclFormFeed() { return QByteArray(1, '\x0c'); }
QByteArray PclSymbolSet(const QByteArray& id) { return Esc("(" + id); }
QByteArray PclProportional() { return Esc("(s1P"); }
QByteArray PclFixedPitch() { return Esc("(s0P"); }
QByteArray PclPitch(double x) { return Esc("(s" + TwoDecimals(x) + "H"); }
QByteArray PclHeight(double x) { return Esc("(s" + TwoDecimals(x) + "V"); }
QByteArray PclUpright() { return Esc("(s0S"); }
QByteArray PclMedium() { return Esc("(s0B"); }
QByteArray PclCourier() { return Esc("(s3T"); }
QByteArray PclTimes() { return Esc("(s5T"); }
QByteArray PclMacroId(int id) { return Esc("&f" + Number(id) + "Y"); }
// Each macro helper selects the id with PclMacroId before the start or delete command.
// PclMacroEndDelete is the exception, emitting the end command first.
QByteArray PclMacroStart(int id) { return PclMacroId(id) + Esc("&f0X"); }
QByteArray PclMacroEndDelete(int id) { return Esc("&f1X") + PclMacroId(id) + Esc("&f8X"); }
QByteArray PclMacroEmpty(int id) { return PclMacroId(id) + Esc("&f0X") + Esc("&f1X"); }
QByteArray PclMacroDelete(int id) { return PclMacroId(id) + Esc("&f8X"); }
QByteArray PclSourceTransparency(int n) { return Esc("*v" + Number(n) + "N"); }
QByteArray PclPattern(int n) { return Esc("*v" + Number(n) + "T"); }
QByteArray PclPatternTransparency(int n) { return Esc("*v" + Number(n) + "O"); }

// Case-insensitive but exact: "ltr" and "Letter" match, while "Letter " and "US Letter" do not.
bool IsLetterPageSize(const QString& pageSize) {
    const QString upper = pageSize.toUpper();
    return upper == QLatin1String("LTR") || upper == QLatin1String("LETTER");
}
