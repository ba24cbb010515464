// The converter's whole run state in one struct, so a conversion can be reset and run
// in-process any number of times (tests, fuzzing). Functions take it as their first argument.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/FontWidths.h"
#include "laserfold/device.h"
#include "laserfold/graphics_state.h"
#include "laserfold/rc4.h"

namespace laserfold {

// ---------------------------------------------------------------------------------------------
// Input: a byte source with one byte of look-ahead. The main input, the -LOAD file and
// macro bodies all come through this, so the byte loop can run nested over any of them.
class LfInput {
public:
    virtual ~LfInput() = default;
    int Get() {
        if (cur_ == end_ && !Fill())
            return -1;
        return *cur_++;
    }
    int Peek() {
        if (cur_ == end_ && !Fill())
            return -1;
        return *cur_;
    }
    // Bytes consumed so far (for the debug offset and for data blocks).
    uint64_t Offset() const { return base_ + static_cast<uint64_t>(cur_ - start_); }
    // Counts towards the offset shown in debug log lines (the main input only).
    bool countsOffset = false;

protected:
    // Makes new bytes available in [start_, end_); false at the end of the input.
    virtual bool Refill() = 0;
    const unsigned char* start_ = nullptr;
    const unsigned char* cur_ = nullptr;
    const unsigned char* end_ = nullptr;
    uint64_t base_ = 0;

private:
    bool Fill() {
        base_ += static_cast<uint64_t>(end_ - start_);
        start_ = cur_ = end_ = nullptr;
        if (!Refill())
            return false;
        cur_ = start_;
        return cur_ != end_;
    }
};

class LfMemoryInput : public LfInput {
public:
    LfMemoryInput(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

protected:
    bool Refill() override {
        if (done_ || size_ == 0)
            return false;
        done_ = true;
        start_ = data_;
        end_ = data_ + size_;
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    bool done_ = false;
};

class LfFileInput : public LfInput {
public:
    explicit LfFileInput(std::FILE* f) : file_(f), buffer_(65536) {}

protected:
    bool Refill() override {
        if (!file_)
            return false;
        size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (n == 0)
            return false;
        start_ = buffer_.data();
        end_ = start_ + n;
        return true;
    }

private:
    std::FILE* file_;
    std::vector<unsigned char> buffer_;
};

// ---------------------------------------------------------------------------------------------
// Output streams: the PDF file, the underlay RAM file, temporary files.

// The first write of a run that failed: the run then ends with exit code 2 and no PDF.
struct LfWriteFailure {
    int error = 0;    // errno
    std::string file; // the file it was written to
};
struct LfDeflater; // streams.cpp
struct LfStream {
    std::FILE* file = nullptr;
    std::string path; // temporary files: deleted on close unless -NOUNLINK
    bool temporary = false;
    bool ram = false;                  // memory block instead of a file
    std::string block;                 // RAM file contents; also the sink when writing the PDF to memory
    size_t ramLimit = 0;               // the current block size of a RAM file (grows, see streams.cpp)
    size_t ramInitial = 0;             // the -R size it started with
    bool mayMoveToFile = true;         // false: a stand-in for a file that could not be created
    std::string* memorySink = nullptr; // output to a caller's buffer instead of a file
    uint64_t written = 0;              // bytes appended to the underlying file or block
    std::string pending;               // file bytes not yet handed to stdio (one call per block, not per byte)
    bool open = false;
    LfWriteFailure* failure = nullptr; // where a failed write of a file is recorded (the run's)

    // Deflate of a page's main content stream.
    bool compressing = false;
    std::unique_ptr<LfDeflater> deflater;

    // RC4 of the object being written.
    bool encrypting = false;
    Rc4State rc4;

    LfStream();
    ~LfStream();
    LfStream(const LfStream&) = delete;
    LfStream& operator=(const LfStream&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Options of one run, from the command line.
struct LfOptions {
    std::string inputName, outputName;
    int fileNames = 0;
    bool silent = false, debug = false, pages = false, nounlink = false, sym = false;
    bool winBehaviour = true; // switched off by -NOWIN
    bool uniBehaviour = true; // switched off by -NOUNI
    bool outline = false;
    int defaultOrientation = 0; // 0 portrait, 1 landscape
    int defaultSize = 4;        // size-table index (A4)
    bool nopre = false, mm = false, lm = false, i2 = false, bt = false, ruf = false;
    bool compress = true;
    int compressLevel = -1; // Z_DEFAULT_COMPRESSION
    int maxPages = 0x7fffffff;
    int ramKB = 5120;
    double bottomMargin = 35.0;
    int lineTermination = 0;
    double scale = 1.0;
    bool scaleOn = false;
    int overlayF = -1, overlayFR = -1, overlayFC = -1;
    double rl = 4.0, ru = 30.0;
    std::string title, author, creator, subject, keywords;
    bool titleSet = false;
    std::string ownerPassword, userPassword, denied;
    std::string loadFile;
    bool logToFile = false;
};

// ---------------------------------------------------------------------------------------------
// Fonts. Requests use the same record, so a request can be copied from a font.
struct LfGlyph {
    int leftOffset = 0, topOffset = 0;
    int width = 0, height = 0, rowBytes = 0, orientation = 0;
    std::vector<unsigned char> rows; // height * rowBytes
};

struct LfGlyphSet {
    std::unique_ptr<LfGlyph> glyph[256];
};

struct LfFont {
    int status = 0;    // 0 live, 1 deleted
    int nameIndex = 0; // row of the PDF name tables
    std::string pdfName;
    int characterCount = 0;
    int symbolSet = 277;
    int scalable = 1;
    int spacing = 0; // 0 fixed, 1 proportional
    double pitch = 10.0;
    double height = 12.0;
    int style = 0;
    int strokeWeight = 0;
    int typeface = 4099;
    int fontId = -1;
    double resolution = 300.0;
    std::string name = std::string(16, ' ');
    int permanent = 1;
    int textFont = 1;
    int shiftedCodes = 0;
    std::string intellifontName; // format-10 display name, empty otherwise
    int widths[256] = {};
    TSignWidths signWidths; // a built-in face's widths beyond Roman-8
    // Downloaded character bitmaps; a request copied from a font shares them harmlessly,
    // and PCL_AppendFont gives every new table entry a set of its own.
    std::shared_ptr<LfGlyphSet> glyphs;
};

constexpr int kMaxFonts = 1000;

// Written into the document's link annotation.
inline constexpr const char* kLinkAddress = "Laserfold";

// ---------------------------------------------------------------------------------------------
// The PDF writer's page records: the sheet's size and where the page's objects start.
struct LfPage {
    double width = 0, height = 0;
    uint64_t preStart = 0, preLength = 0, outStart = 0, outLength = 0, pageObject = 0;
    uint64_t preData = 0, outData = 0;
};

// The PDF device's open text run (BT ... ET).
struct LfPdfRun {
    LfStream* stream = nullptr;
    const LfFont* font = nullptr;
    bool grey = false;
    bool rotated = false;
    LfColour colour;
    bool invisible = false;
    int fontIndex = 0;
    double size = 0;
    bool squeezed = false; // horizontal scaling set, to be undone after the run
};

// ---------------------------------------------------------------------------------------------
// The interpreter's text run, open between the device's BeginText and EndText. Its glyphs go to
// the device a few at a time.
struct LfTextRun {
    bool open = false;
    int font = -1;       // table position the run was opened in
    double x = 0, y = 0; // where the next glyph stands, points
    double pointsPerUnit = 0;
    std::size_t pending = 0;
    LfTextGlyph glyphs[64];
};

// Once-per-run messages.
enum LfOnce { onceRamOverflow, onceMaxFont, onceHpgl2, onceSymbolSets, onceCount };

// Caller-side input and output of an in-process run (tests, fuzzing, benchmarks).
struct LfRunIO {
    const std::string* input = nullptr; // read instead of standard input when no input file is named
    std::string* output = nullptr;      // written instead of standard output when no output file is named
    std::string* log = nullptr;         // the log goes here instead of standard error
    std::function<std::tm()> clock;     // local time; the system clock when empty
    // Threads that deflate pieces of a page beside the interpreter; 0: one fewer than the
    // cores, at least one. The output does not depend on it.
    int deflateThreads = 0;
};

struct LfState {
    LfOptions opt;
    LfRunIO io;
    std::tm startTime{};

    // Log and statistics.
    std::FILE* logFile = nullptr;
    bool logOwned = false;
    bool once[onceCount] = {};
    int64_t memTotal = 0, memPeak = 0;
    int filesOpen = 0, filesPeak = 0;
    LfInput* mainInput = nullptr;
    int commandDepth = 0; // nesting of -@ command files

    // Temporary files live in a folder of the run's own, numbered as they are made.
    std::string tempFolder;
    unsigned tempFiles = 0;
    LfWriteFailure writeFailure;

    // Input currently being interpreted (the main input, the -LOAD file or a macro body).
    LfInput* input = nullptr;
    bool stopLoop = false;   // ends the innermost byte loop (macro recording end)
    bool endOfInput = false; // the input ran out inside a command

    // Where the interpreter draws: the PDF device PDF_InitEnvironment made, unless a caller
    // points it at another device.
    LfDevice* device = nullptr;
    std::unique_ptr<LfDevice> pdfDevice;

    // PDF writer (the PDF device's state).
    LfStream out;                        // the PDF file
    LfStream pre;                        // PDF.Pre, the underlay stream
    LfStream main;                       // PDF.Out, the main stream
    std::vector<LfPage> pages;           // finished pages plus the open one (last)
    std::vector<const LfFont*> pdfFonts; // fonts shown in text, by table position (null: unused)
    // Per table position, the letters Windows ANSI lacks that its text showed, in the order of first
    // use, with the advance the text gave them (thousandths of the size): the font's second PDF font
    // shows them by glyph name at codes 33 on.
    struct MoreLetter {
        char32_t c;
        double width;
    };
    std::vector<std::vector<MoreLetter>> pdfMoreLetters;
    LfPdfRun pdfRun;
    LfImage pdfImage; // the raster graphic being written
    std::vector<uint8_t> pdfImageRow;
    std::string pdfImageEncoded;
    std::string pdfText; // one call's vector output, put together before it is written
    std::vector<uint64_t> objectPos;
    size_t objectCapacity = 0;

    // Security.
    bool encrypt = false;
    unsigned char ownerEntry[32] = {}, userEntry[32] = {}, fileKey[5] = {}, fileId[16] = {};
    int32_t permissions = -1;

    // Interpreter.
    LfPageSetup page;  // the sheet of the open page
    int pageCount = 0; // finished pages
    double unit = 300.0;
    double X = 0, Y = 0;
    double leftMargin = 0, topMargin = 150;
    // ESC&a#M: the right margin in units from the logical page's left edge (below 0: none set,
    // the page's edge); ESC&s0C wraps text that would pass it onto a new line.
    double rightMargin = -1;
    bool wrapLines = false;
    // Pages finished when the printer was last reset: until the job prints, a top margin moves
    // the cursor with it.
    int pagesAtReset = 0;
    double HMI = 0.1, VMI = 12.0 / 72.0;
    bool userHMI = false;
    int printDirection = 0;
    int lineTermination = 0;
    int duplex = 0;
    std::vector<std::pair<double, double>> cursorStack;
    bool underlineOn = false, underlineStarted = false;
    double underlineX = 0, underlineY = 0;
    double regLeft = 0, regTop = 0; // points
    double rectW = 0, rectH = 0;    // units
    int areaFillId = 0;
    int srcTransparency = 0, patTransparency = 0, patternType = 0;
    int colourMode = 1; // 1 black and white, 3 RGB, -3 CMY, 0 palette
    int pendingColourMode = 1;
    int colourIndex = 1;
    bool marked = false;
    LfTextRun run;
    double lastAdvance = 0;

    // Fonts.
    std::vector<std::unique_ptr<LfFont>> fonts;
    LfFont primary, secondary;
    bool secondaryActive = false;
    int currentFont = 0;
    uint32_t lastScore = 0; // score of the last selection (diagnostics, tests)
    // Bump after changing any record in `fonts` (status, character count, fields): the
    // selection cache in fonts.cpp keys on it.
    uint64_t fontGeneration = 0;
    struct SelectionCacheEntry {
        bool valid = false;
        uint64_t generation = 0;
        int typeface = 0, strokeWeight = 0, style = 0, spacing = 0, symbolSet = 0;
        double height = 0, pitch = 0;
        int position = 0;
        uint32_t score = 0;
    };
    SelectionCacheEntry selectionCache[8];
    int selectionCacheNext = 0;
    int currentFontId = 0;
    int currentCharCode = 0;
    int64_t glyphBytes = 0; // bitmap memory of downloaded characters, bounded

    // Raster graphics, HP-GL/2, macros and overlays: see graphics_state.h.
    LfRasterState raster;
    LfHpglState hpgl;
    LfMacroState macros;

    LfState();
    ~LfState();
    LfState(const LfState&) = delete;
    LfState& operator=(const LfState&) = delete;
};

} // namespace laserfold
