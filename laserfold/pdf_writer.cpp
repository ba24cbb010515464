/*
 * Builds a PDF 1.2 file in three phases. PDF_InitEnvironment opens the underlay (pre) and main
 * temporary streams, and PDF_AppendPage and PDF_EndPage bracket each page's two content streams
 * plus its page object, which goes on the main stream. PDF_ExitEnvironment writes the fixed
 * objects to S.out, copies both temporary streams after them, appends the font objects and ends
 * with the cross-reference table and trailer. Object numbers are fixed by position: objects 1 to 8
 * are the document's own, page k uses 5k+9 to 5k+13, and fonts follow from 5 × pages + 9. Offsets
 * recorded while a page is written are relative to its stream and are rebased when the streams are
 * copied.
 */
#include "laserfold/pdf_writer.h"

#include "codec/WinAnsi.h"

#include <cstring>

#include "laserfold/fonts.h"
#include "laserfold/log.h"
#include "laserfold/pdf_device.h"
#include "laserfold/security.h"
#include "laserfold/streams.h"

namespace laserfold {

namespace {

const char kCRLF[] = "\r\n";
const char kEndObj[] = "endobj\r\n\r\n";

void Crlf(LfState& S, LfStream& st) { PDF_Write(S, st, kCRLF, 2); }

// An information value: up to the first line feed, carriage returns dropped, escaped;
// encrypted as a whole first when encrypting.
void WriteInfoValue(LfState& S, LfStream& st, const std::string& value, int object) {
    std::string text;
    for (char c : value) {
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        text += c;
    }
    // Encryption runs on the bare text before escaping, with the key of the object that holds the
    // string, because a reader removes the escapes first and then decrypts.
    if (S.encrypt) {
        Rc4State rc4;
        ObjectKey(S, object, rc4);
        Rc4Crypt(rc4, reinterpret_cast<uint8_t*>(text.data()), text.size());
    }
    // Escaping works on the possibly encrypted bytes: a backslash or parenthesis gets a backslash,
    // and a byte below 32 or above 127 becomes three octal digits (byte 200 is written as \310),
    // so the literal string stays balanced.
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')') {
            PDF_WriteByte(S, st, '\\');
            PDF_WriteByte(S, st, c);
        } else if (c < 32 || c > 127) {
            PDF_Printf(S, st, "\\%03o", c);
        } else {
            PDF_WriteByte(S, st, c);
        }
    }
}

// The key argument carries the opening parenthesis and this writes the closing one, so each entry
// is one complete line.
void InfoEntry(LfState& S, LfStream& st, const char* key, const std::string& value) {
    PDF_WriteText(S, st, key);
    // Information strings use the key of object 1, the number PDF_ExitEnvironment gives the Info
    // dictionary.
    WriteInfoValue(S, st, value, 1);
    PDF_WriteText(S, st, ")\r\n");
}

// A PDF name from font-name bytes: delimiters, blanks and bytes outside the printable range
// become #hh so a downloaded font's name can never break the file.
std::string PdfName(const std::string& raw) {
    static const char kDelims[] = "()<>[]{}/%#";
    std::string out;
    for (unsigned char c : raw) {
        // Example: "Arial Bold" becomes "Arial#20Bold" and "A/B" becomes "A#2FB".
        if (c < 33 || c > 126 || std::strchr(kDelims, c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // An empty input would leave a bare slash, so a fixed name stands in.
    return out.empty() ? std::string("F") : out;
}

void CopyTemp(LfState& S, LfStream& from) {
    // A RAM stream's whole block is copied in one write; a file stream is rewound and copied in
    // 1024-byte pieces, and nothing is copied when the rewind yields no file.
    if (from.ram) {
        PDF_Write(S, S.out, from.block.data(), from.block.size());
        return;
    }
    std::FILE* f = LF_Rewind(from);
    if (!f)
        return;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        PDF_Write(S, S.out, buffer, n);
}

} // namespace

double PdfWidth(const LfState& S, const LfFont& f, int code) {
    // The width table is indexed by the translated code masked to a byte, and a negative entry
    // counts as zero.
    int w = f.widths[WidthTranslate(S, f, code) & 0xff];
    // Code 128 with no width of its own borrows another table entry.
    if (w == 0 && code == 128)
        w = f.widths[50];
    if (w < 0)
        w = 0;
    // Table widths are converted with the font's resolution and height: w 50 at resolution 300 and
    // height 12 gives 50 × 72000 / 3600 = 1000.
    if (w > 0 && f.resolution > 0 && f.height > 0)
        return w * 72000.0 / (f.resolution * f.height);
    // A zero width falls back to MissingCharWidth for the code's Unicode character, given in ems
    // and scaled to thousandths. Only when that gives nothing does a space take its width from the
    // pitch: pitch 10 and height 12 give 72000 / 120 = 600.
    if (const double em = w == 0 ? MissingCharWidth(f, WinAnsiToUnicode(code)) : 0; em > 0)
        return em * 1000.0;
    if (code == 32 && f.pitch > 0 && f.height > 0)
        return 72000.0 / (f.pitch * f.height);
    return 0;
}

namespace {

// True only for a present font that has recorded at least one letter. WriteFontObjects and the
// resource dictionary both use it, so their object counts agree.
bool HasMoreLetters(const LfState& S, size_t pos) {
    return pos < S.pdfFonts.size() && S.pdfFonts[pos] && pos < S.pdfMoreLetters.size() &&
           !S.pdfMoreLetters[pos].empty();
}

// Writes three objects per present font (widths array, descriptor, font) at s+1 to s+3, then one
// second font per font with letters. s enters as the last number used and leaves as the last
// number written. The numbering must match the resource dictionary built in PDF_ExitEnvironment,
// which walks the fonts in the same order.
void WriteFontObjects(LfState& S, int& s) {
    LfStream& o = S.out;
    for (size_t pos = 0; pos < S.pdfFonts.size(); ++pos) {
        if (!S.pdfFonts[pos])
            continue;
        const LfFont& f = *S.pdfFonts[pos];
        std::string fontName = PdfName(f.pdfName);
        if (f.spacing == 1) {
            PDF_AddObject(S, o.written);
            PDF_Printf(S, o, "%i 0 obj\r\n[ ", s + 1);
            // The array covers codes 32 to 255, 224 entries, to match /FirstChar and /LastChar
            // below, with a line break after every 16th code.
            for (int code = 32; code <= 255; ++code) {
                const double scaled = PdfWidth(S, f, code);
                if (scaled == 0)
                    PDF_WriteText(S, o, "0 ");
                else
                    PDF_Printf(S, o, "%.2f ", scaled);
                if ((code & 15) == 15 && code != 255)
                    Crlf(S, o);
            }
            PDF_WriteText(S, o, "]\r\n");
            PDF_WriteText(S, o, kEndObj);

            // Fixed pitch (Courier), serif (Times) or neither, all non-symbolic; only a bold face
            // asks for bold (ForceBold), or viewers that substitute a system font thicken every face.
            const bool symbol = f.pdfName == kSymbolPdfName;
            // These are PDF font descriptor flag bits: 4 symbolic and 32 nonsymbolic, plus 1 for
            // fixed pitch, 2 for serif and 262144 for ForceBold. The low bit of nameIndex marks
            // bold and bit 1 marks italic, which gives a -15 degree angle.
            unsigned long flags = symbol ? 4UL : f.nameIndex <= 3 ? 33UL : (f.nameIndex >= 8 ? 34UL : 32UL);
            if (f.nameIndex & 1)
                flags |= 262144UL;
            int italic = (f.nameIndex & 2) ? -15 : 0;
            int stem = (f.nameIndex & 1) ? 145 : 110;
            // A TrueType face is named as viewers look it up on the system ("TimesNewRoman",
            // "Arial,Bold"); a name with anything after the family is not found and an unrelated
            // face stands in. Multiple-master names carry the font's table position.
            std::string descriptorName = fontName;
            // Example: with multiple-master output, the font at table position 3 gets the suffix
            // "+000003".
            if (S.opt.mm && !symbol) {
                char numbered[64];
                std::snprintf(numbered, sizeof numbered, "+%06i", static_cast<int>(pos));
                descriptorName += numbered;
            }
            // An Intellifont display name replaces the whole descriptor name, but only outside
            // multiple-master output.
            if (!S.opt.mm && !f.intellifontName.empty()) {
                descriptorName = PdfName(f.intellifontName);
                LF_TECH(S, "Intellifont display name '%s' used in FontDescriptor", f.intellifontName.c_str());
            }
            PDF_AddObject(S, o.written);
            PDF_Printf(S, o, "%i 0 obj << /Type /FontDescriptor\r\n", s + 2);
            PDF_Printf(S, o, "/FontName /%s /Flags %lu /FontBBox [-200 -300 1200 900]\r\n", descriptorName.c_str(),
                       flags);
            PDF_Printf(S, o, "/Ascent 720 /CapHeight 660 /Descent -270 /ItalicAngle %i /StemV %i >>\r\n", italic, stem);
            PDF_WriteText(S, o, kEndObj);

            PDF_AddObject(S, o.written);
            // The font is named Fo plus its table position, the name that the resource dictionary
            // maps to object s+3.
            PDF_Printf(S, o, "%i 0 obj << /Type /Font /Subtype /%s /Name /%s%i\r\n", s + 3,
                       symbol     ? "Type1"
                       : S.opt.mm ? "MMType1"
                                  : "TrueType",
                       "Fo", static_cast<int>(pos));
            // Symbol keeps its own coding: no encoding is named.
            PDF_Printf(S, o, "/BaseFont /%s /FontDescriptor %i 0 R %s", descriptorName.c_str(), s + 2,
                       symbol ? "" : "/Encoding /WinAnsiEncoding ");
            PDF_Printf(S, o, "\r\n/FirstChar 32 /LastChar 255 /Widths %i 0 R ", s + 1);
            PDF_WriteText(S, o, ">>\r\n");
            PDF_WriteText(S, o, kEndObj);
        } else {
            // A font without proportional widths still takes three numbers: two placeholder
            // objects holding 0 keep the font itself at s+3, as the resource dictionary counts
            // three per font.
            for (int k = 1; k <= 2; ++k) {
                PDF_AddObject(S, o.written);
                PDF_Printf(S, o, "%i 0 obj\r\n0\r\n", s + k);
                PDF_WriteText(S, o, kEndObj);
            }
            PDF_AddObject(S, o.written);
            PDF_Printf(S, o, "%i 0 obj << /Type /Font /Subtype /TrueType /Name /%s%i\r\n", s + 3, "Fo",
                       static_cast<int>(pos));
            PDF_Printf(S, o, "/BaseFont /%s /Encoding /WinAnsiEncoding >>\r\n", fontName.c_str());
            PDF_WriteText(S, o, kEndObj);
        }
        s += 3;
    }
    // Each font's second font: a standard face that shows the letters Windows ANSI lacks by name.
    for (size_t pos = 0; pos < S.pdfFonts.size(); ++pos) {
        if (!HasMoreLetters(S, pos))
            continue;
        const LfFont& f = *S.pdfFonts[pos];
        PDF_AddObject(S, o.written);
        // The second font takes the next single number and is named FoX plus the table position;
        // PdfFontName with true gives its base font.
        PDF_Printf(S, o, "%i 0 obj << /Type /Font /Subtype /Type1 /Name /FoX%i /BaseFont /%s\r\n", ++s,
                   static_cast<int>(pos), PdfFontName(f.nameIndex, true));
        // Differences starts at kFirstMoreLetterCode and lists glyph names in the order the
        // letters were recorded, so code 33 + i shows letters[i]. A font with two recorded letters
        // uses codes 33 and 34.
        PDF_Printf(S, o, "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [%i",
                   kFirstMoreLetterCode);
        const std::vector<LfState::MoreLetter>& letters = S.pdfMoreLetters[pos];
        for (const LfState::MoreLetter& l : letters)
            PDF_Printf(S, o, " /%s", PDF_LatinGlyphName(l.c));
        PDF_WriteText(S, o, "] >>");
        // A proportional face's letters are as wide as the text advances.
        if (f.spacing == 1) {
            // One width per recorded letter, from 33 to 32 + the letter count, in the same order
            // as the Differences names.
            PDF_Printf(S, o, "\r\n/FirstChar %i /LastChar %i /Widths [", kFirstMoreLetterCode,
                       kFirstMoreLetterCode + static_cast<int>(letters.size()) - 1);
            for (const LfState::MoreLetter& l : letters)
                PDF_Printf(S, o, " %.2f", l.width);
            PDF_WriteText(S, o, " ]");
        }
        PDF_WriteText(S, o, " >>\r\n");
        PDF_WriteText(S, o, kEndObj);
    }
}

} // namespace

bool PDF_InitEnvironment(LfState& S) {
    // The device lives in S.pdfDevice and S.device points at it, so the interpreter draws through
    // the PDF device from here on.
    S.pdfDevice = std::make_unique<LfPdfDevice>(S);
    S.device = S.pdfDevice.get();
    // Without a temporary file the page content would be lost and the file broken: keep it
    // in memory instead.
    if (!LF_OpenTemp(S, S.main, "pdf", "PDF_InitEnvironment/PDF.Out")) {
        LF_WARN(S, "Page content kept in memory (%s)!", "PDF_InitEnvironment/PDF.Out");
        LF_OpenRam(S, S.main, 64);
        S.main.mayMoveToFile = false;
    }
    // A positive ramKB keeps the underlay stream in memory at that size. Otherwise a temporary
    // file is tried, with a fixed memory block as the fallback.
    if (S.opt.ramKB > 0) {
        LF_OpenRam(S, S.pre, static_cast<size_t>(S.opt.ramKB));
    } else if (!LF_OpenTemp(S, S.pre, "pdf", "PDF_InitEnvironment/PDF.Pre")) {
        LF_WARN(S, "Page content kept in memory (%s)!", "PDF_InitEnvironment/PDF.Pre");
        LF_OpenRam(S, S.pre, 64);
        S.pre.mayMoveToFile = false;
    }
    // The page and font lists start empty, so numbering in PDF_ExitEnvironment counts only what
    // this run adds.
    S.pages.clear();
    S.pdfFonts.clear();
    S.pdfMoreLetters.clear();
    // Success is judged by the main stream alone.
    return S.main.open;
}

void PDF_AppendPage(LfState& S, const LfPageSetup& setup) {
    LfPage page;
    page.width = setup.width;
    page.height = setup.height;
    // The first object number comes from the page count before the push. Page k uses n = 5k + 9
    // for its underlay stream, n+1 for that stream's length, n+2 and n+3 for the main stream and
    // its length, and n+4 for the page object. The third page (k = 2) uses 19 to 23.
    int n = 5 * static_cast<int>(S.pages.size()) + 9;
    S.pages.push_back(page);
    S.memTotal += sizeof(LfPage);
    if (S.memTotal > S.memPeak)
        S.memPeak = S.memTotal;
    LfPage& p = S.pages.back();

    // Start offsets are taken before each header so a discarded page can be cut back to them. The
    // data offsets mark where the stream bytes begin, for the lengths computed in PDF_EndPage.
    p.preStart = S.pre.written;
    PDF_Printf(S, S.pre, "%i 0 obj << /Length %i 0 R >> stream\r\n", n, n + 1);
    p.preData = S.pre.written;
    // Only stream bytes are encrypted, each stream with its own object's key; the header just
    // written stays plain.
    if (S.encrypt) {
        ObjectKey(S, n, S.pre.rc4);
        S.pre.encrypting = true;
    }

    p.outStart = S.main.written;
    PDF_Printf(S, S.main, "%i 0 obj << /Length %i 0 R ", n + 2, n + 3);
    if (S.opt.compress)
        PDF_WriteText(S, S.main, "/Filter /FlateDecode ");
    PDF_WriteText(S, S.main, ">> stream\r\n");
    p.outData = S.main.written;
    if (S.encrypt) {
        ObjectKey(S, n + 2, S.main.rc4);
        S.main.encrypting = true;
    }
    // Only the main stream is deflated and declares FlateDecode; the underlay stream stays
    // uncompressed.
    if (S.opt.compress && S.main.open)
        LF_StartDeflate(S, S.main, S.opt.compressLevel);

    // The scaling wraps the whole page: q and the matrix open in the underlay stream, and the
    // matching Q closes at the end of the main stream. This works because the page lists both
    // streams as one content sequence. The offset centres the shrunk page: scale 0.9 on a 612-wide
    // page shifts it by 612 × 0.1 / 2 = 30.6.
    if (S.opt.scaleOn) {
        double sc = S.opt.scale;
        PDF_Printf(S, S.pre, "q %.3f 0 0 %.3f %.2f %.2f cm\r\n", sc, sc, p.width * (1 - sc) / 2,
                   p.height * (1 - sc) / 2);
    }
}

void PDF_EndPage(LfState& S, bool keep) {
    // Precondition: a page is open, the one PDF_AppendPage added last.
    LfPage& p = S.pages.back();
    // A discarded page stops encryption and deflate, truncates both streams back to the page's
    // header offsets and removes the page, so the next page reuses its object numbers.
    if (!keep) {
        S.pre.encrypting = false;
        LF_Truncate(S, S.pre, p.preStart);
        LF_AbandonDeflate(S.main);
        S.main.encrypting = false;
        LF_Truncate(S, S.main, p.outStart);
        S.pages.pop_back();
        S.memTotal -= sizeof(LfPage);
        return;
    }
    // This is the same n PDF_AppendPage computed, since this page is still the last one.
    int n = 5 * static_cast<int>(S.pages.size() - 1) + 9;
    if (S.opt.scaleOn)
        PDF_WriteText(S, S.main, "Q\r\n");

    // The length is measured before endstream and with encryption stopped, so it counts only the
    // stream data and the marker stays plain. It goes in its own object because it is not known
    // when the header is written.
    uint64_t preLength = S.pre.written - p.preData;
    S.pre.encrypting = false;
    PDF_WriteText(S, S.pre, "endstream\r\nendobj\r\n\r\n");
    // preLength and outLength hold where the length objects begin, not a length;
    // PDF_ExitEnvironment turns them into cross-reference offsets.
    p.preLength = S.pre.written;
    PDF_Printf(S, S.pre, "%i 0 obj\r\n%lu\r\nendobj\r\n\r\n", n + 1, static_cast<unsigned long>(preLength));

    // Deflate is finished before the length is measured, so the last compressed bytes are counted.
    LF_FinishDeflate(S, S.main);
    S.main.encrypting = false;
    uint64_t outLength = S.main.written - p.outData;
    PDF_WriteText(S, S.main, "endstream\r\nendobj\r\n\r\n");
    p.outLength = S.main.written;
    PDF_Printf(S, S.main, "%i 0 obj\r\n%lu\r\nendobj\r\n\r\n", n + 3, static_cast<unsigned long>(outLength));

    // The page's parent is object 5 (the page tree) and its resources object 4. Its contents list
    // the underlay stream before the main one, so underlay drawing lies beneath.
    p.pageObject = S.main.written;
    PDF_Printf(S, S.main, "%i 0 obj << /Type /Page /Parent %i 0 R\r\n", n + 4, 5);
    PDF_Printf(S, S.main, "/Resources %i 0 R\r\n", 4);
    PDF_Printf(S, S.main, "/MediaBox [ 0 0 %.2f %.2f ]\r\n", p.width, p.height);
    PDF_Printf(S, S.main, "/Contents [ %i 0 R %i 0 R ]\r\n", n, n + 2);
    PDF_WriteText(S, S.main, ">>\r\n");
    PDF_WriteText(S, S.main, kEndObj);
}

// Entries are positional: the k-th accepted call records the offset of object k+1, so calls must
// come in object-number order. The capacity is set in PDF_ExitEnvironment from the count it
// expects to write.
void PDF_AddObject(LfState& S, uint64_t position) {
    if (S.objectPos.size() >= S.objectCapacity) {
        LF_WARN(S, "Out of object memory (PDF_AddObject)!");
        return;
    }
    S.objectPos.push_back(position);
}

void PDF_ExitEnvironment(LfState& S) {
    LfStream& o = S.out;
    int pages = static_cast<int>(S.pages.size());
    size_t fonts = 0;
    size_t moreFonts = 0;
    for (size_t pos = 0; pos < S.pdfFonts.size(); ++pos) {
        fonts += S.pdfFonts[pos] ? 1 : 0;
        moreFonts += HasMoreLetters(S, pos) ? 1 : 0;
    }
    // Capacity is 8 fixed objects, 5 per page, 3 per font and 1 per second font. For example, 2
    // pages, 3 fonts and 1 second font give 10 + 9 + 1 + 8 = 28.
    S.objectCapacity = static_cast<size_t>(5 * pages) + 3 * fonts + moreFonts + 8;
    S.objectPos.clear();
    S.objectPos.reserve(S.objectCapacity);
    S.memTotal += static_cast<int64_t>(S.objectCapacity * sizeof(uint64_t));
    if (S.memTotal > S.memPeak)
        S.memPeak = S.memTotal;

    PDF_WriteText(S, o, "%PDF-1.2\r\n");

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj << ", 1);
    InfoEntry(S, o, "/Producer (", "Laserfold from Corvane");
    InfoEntry(S, o, "/Title (", S.opt.title);
    InfoEntry(S, o, "/Author (", S.opt.author);
    InfoEntry(S, o, "/Creator (", S.opt.creator);
    InfoEntry(S, o, "/Subject (", S.opt.subject);
    InfoEntry(S, o, "/Keywords (", S.opt.keywords);
    {
        // tm_year counts from 1900 and tm_mon from 0, hence the corrections; the result has the
        // PDF date form D:YYYYMMDDHHmmSS.
        const std::tm& t = S.startTime;
        char date[40];
        std::snprintf(date, sizeof date, "D:%4i%02i%02i%02i%02i%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        InfoEntry(S, o, "/CreationDate (", date);
    }
    PDF_WriteText(S, o, ">>\r\n");
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj << /Type /Catalog /Pages %i 0 R /Outlines << /Count 0 >>\r\n", 2, 5);
    PDF_WriteText(S, o, ">>\r\n");
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj ", 3);
    // Object 3 is written either way so the numbering stays fixed: the standard security handler
    // dictionary when encrypting, a bare 0 otherwise.
    if (S.encrypt) {
        PDF_WriteText(S, o, "<< /Filter /Standard /V 1 /R 2 \r\n/O (");
        // The owner and user entries are binary and go out byte by byte through
        // PDF_WriteStringChar.
        for (unsigned char c : S.ownerEntry)
            PDF_WriteStringChar(S, o, c);
        PDF_WriteText(S, o, ")\r\n/U (");
        for (unsigned char c : S.userEntry)
            PDF_WriteStringChar(S, o, c);
        PDF_WriteText(S, o, ")\r\n");
        PDF_Printf(S, o, "/P %i >>", S.permissions);
    } else {
        PDF_WriteText(S, o, "\r\n0");
    }
    PDF_WriteText(S, o, "\r\nendobj\r\n\r\n");

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj << /ProcSet [ /PDF /Text /ImageB ]\r\n", 4);
    if (fonts) {
        PDF_WriteText(S, o, "/Font << ");
        // This repeats WriteFontObjects' numbering: each present font's font object is s+3, with s
        // advancing by 3, then each second font takes the next number. With 2 pages, s starts at
        // 18, so the first font is object 21.
        int s = 5 * pages + 8;
        for (size_t pos = 0; pos < S.pdfFonts.size(); ++pos) {
            if (!S.pdfFonts[pos])
                continue;
            PDF_Printf(S, o, "/%s%i %i 0 R\r\n", "Fo", static_cast<int>(pos), s + 3);
            s += 3;
        }
        for (size_t pos = 0; pos < S.pdfFonts.size(); ++pos)
            if (HasMoreLetters(S, pos))
                PDF_Printf(S, o, "/FoX%i %i 0 R\r\n", static_cast<int>(pos), ++s);
        PDF_WriteText(S, o, ">> ");
    }
    PDF_WriteText(S, o, ">>\r\n");
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj << /Type /Pages /Count %i\r\n/Kids [ ", 5, pages);
    for (int k = 0; k < pages; ++k) {
        // Kids are the page objects 5k + 13 (n + 4 of page k), eight to a line.
        PDF_Printf(S, o, "%i 0 R ", 5 * k + 13);
        if ((k + 1) % 8 == 0 && k + 1 < pages)
            Crlf(S, o);
    }
    PDF_WriteText(S, o, "] >>\r\n");
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj << /Type /Annot /Subtype /Link\r\n", 6);
    PDF_WriteText(S, o, "/Rect [ 36 32 344 80 ] /A << /Type /Action /S /URI /URI (");
    // The link address is written like an information value and encrypted with object 6's key when
    // encrypting.
    WriteInfoValue(S, o, kLinkAddress, 6);
    PDF_WriteText(S, o, ")\r\n>> >>\r\n");
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj\r\n[ ]\r\n", 7);
    PDF_WriteText(S, o, kEndObj);

    PDF_AddObject(S, o.written);
    PDF_Printf(S, o, "%i 0 obj <<\r\n/Type /Font /Name /Helv /BaseFont /Helvetica /Subtype /Type1\r\n>>\r\n", 8);
    PDF_WriteText(S, o, kEndObj);

    // The underlay stream is copied right after object 8 and the main stream right after it.
    // Underlay offsets therefore add base, and main offsets add base plus the underlay stream's
    // full size. Base 3000, underlay size 5000 and a page object at main offset 1200 give 9200.
    uint64_t base = o.written;
    uint64_t preSize = S.pre.written;
    for (int k = 0; k < pages; ++k) {
        const LfPage& p = S.pages[static_cast<size_t>(k)];
        PDF_AddObject(S, base + p.preStart);
        PDF_AddObject(S, base + p.preLength);
        PDF_AddObject(S, base + preSize + p.outStart);
        PDF_AddObject(S, base + preSize + p.outLength);
        PDF_AddObject(S, base + preSize + p.pageObject);
    }
    // The copy order must match the offsets computed above.
    CopyTemp(S, S.pre);
    CopyTemp(S, S.main);

    // Font objects follow the copied streams, numbered from 5 × pages + 9.
    int s = 5 * pages + 8;
    WriteFontObjects(S, s);

    int objects = static_cast<int>(S.objectPos.size());
    uint64_t xref = o.written;
    PDF_WriteText(S, o, "xref\r\n");
    // The table covers object 0, the head of the free list, plus every recorded object. Each entry
    // is exactly 20 bytes: a ten-digit offset, the generation, the flag and CRLF.
    PDF_Printf(S, o, "0 %i\r\n", objects + 1);
    PDF_WriteText(S, o, "0000000000 65535 f\r\n");
    for (uint64_t pos : S.objectPos)
        PDF_Printf(S, o, "%010lu 00000 n\r\n", static_cast<unsigned long>(pos));
    PDF_Printf(S, o, "trailer << /Size %i /Root %i 0 R /Info %i 0 R ", objects + 1, 2, 1);
    if (S.encrypt) {
        // When encrypting, the file identifier is written twice, as both halves of /ID.
        PDF_Printf(S, o, "/Encrypt %i 0 R /ID[<", 3);
        for (unsigned char c : S.fileId)
            PDF_Printf(S, o, "%02x", c);
        PDF_WriteText(S, o, "><");
        for (unsigned char c : S.fileId)
            PDF_Printf(S, o, "%02x", c);
        PDF_WriteText(S, o, ">] ");
    }
    PDF_WriteText(S, o, ">>\r\nstartxref\r\n");
    PDF_Printf(S, o, "%lu\r\n", static_cast<unsigned long>(xref));
    PDF_WriteText(S, o, "%%EOF\r\n");

    // Releases the offset table and its memory count, then closes both temporary streams.
    S.memTotal -= static_cast<int64_t>(S.objectCapacity * sizeof(uint64_t));
    S.objectPos.clear();
    S.objectPos.shrink_to_fit();
    LF_Close(S, S.pre);
    LF_Close(S, S.main);
}

} // namespace laserfold
