// The font table, font selection, symbol-set translations and font downloads.
#pragma once

#include <string>

#include "laserfold/state.h"

namespace laserfold {

void PCL_InitFonts(LfState& S); // the built-in fonts
int PCL_AppendFont(LfState& S, const LfFont& record, const int* widths);
void PointToBestFont(LfState& S, const LfFont& request);
LfFont* CurrentFont(LfState& S); // null when the selection failed
LfFont& ActiveRequest(LfState& S);
void PCL_Reselect(LfState& S); // PointToBestFont on the active request + HMI update
// ESC(#X: the first live font with that id becomes the request (and current when active).
void PCL_SelectFontById(LfState& S, bool secondary, int id);
void PCL_ResetFontSelection(LfState& S); // both requests to Courier, primary active, VMI
void PCL_UpdateHMI(LfState& S);
void PCL_DeleteFonts(LfState& S, bool temporaryOnly);

// Width of a code in inches; false when the font has none.
bool FontWidth(const LfState& S, const LfFont& f, int code, double& inches);
// Width (in fractions of the size) of a character beyond Roman-8 (Greek, a math sign) as the
// built-in face prints it; 0 when the face has no width of its own for it.
double SignWidth(const LfFont& f, char32_t c);
// The Windows ANSI code a code of the request's set is shown as; -1 when the set shows nothing
// there or the character is not in Windows ANSI and has no stand-in there.
int TextTranslate(const LfState& S, int set, const LfFont& f, int code);
char32_t TextCharacter(int set, int code); // the character a code of a set shows (0: none)
// Characters Windows ANSI lacks (Greek, mathematics) are shown from the standard Symbol font:
// its code for a character (-1: none), and the built-in Symbol face's table position (-1: none).
int SymbolFontCode(char32_t c);
int SymbolFontPosition(const LfState& S);
inline constexpr const char* kSymbolPdfName = "Symbol";
int WidthTranslate(const LfState& S, const LfFont& f, int code);
int FontSetTranslate(int requestSet, int fontSet, int code);
// The letter without its mark for Latin Extended-A; 0 for any other character.
char32_t LatinBase(char32_t c);
// The Windows ANSI character shown in place of one it lacks that the standard PDF faces draw by
// name (the PDF device names the real glyph): the letter without its mark for Latin Extended-A, the
// acute for a spacing mark, f for the f-ligatures, the hyphen for the minus; 0 for any other
// character.
char32_t StandInCharacter(char32_t c);
// For a character of the request's set that the font's set lacks, the font's code whose width it
// takes (its letter without the mark, the acute for a spacing mark); 0 when there is none.
int WidthStandIn(int requestSet, int fontSet, int code);
// For a built-in proportional face, the width (in fractions of the size) of a character its width
// table lacks: the face's own, else the one faces of its kind give it, half the size for any other
// sign; 0 below U+00A1.
double MissingCharWidth(const LfFont& f, char32_t c);
double FontSizePoints(const LfState& S, const LfFont& f);
double FontOwnAdvance(const LfState& S, const LfFont& f);
const char* PdfFontName(int nameIndex, bool type1);

// Escape handlers.
bool PCL_FontEscape(LfState& S, const std::string& group, const std::string& value, int param);
void PCL_FontControl(LfState& S, int op);
void PCL_FontHeader(LfState& S, long count);
void PCL_CharacterData(LfState& S, long count);
void PCL_DrawGlyph(LfState& S, LfFont& f, int code);

} // namespace laserfold
