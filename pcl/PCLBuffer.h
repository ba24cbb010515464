#pragma once

#include "platform/PclOrientation.h"
#include "codec/PclMacros.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MemoryStream.h"
#include "platform/StringObjectList.h"
#include "pcl/PageGeometry.h"
#include "pcl/SoftFont.h"
#include "platform/Errors.h"

enum TBitmapSpacing : std::uint8_t { bsFixed, bsProportional };

// One pushed cursor position.
struct TCursorStack {
    std::int32_t CursorX = 0;
    std::int32_t CursorY = 0;
    std::unique_ptr<TCursorStack> Next;
    TCursorStack() = default;
    TCursorStack(const TCursorStack&) = delete;
    TCursorStack& operator=(const TCursorStack&) = delete;
    // Unlinks iteratively: a stream of pushes must not recurse once per entry.
    ~TCursorStack() {
        std::unique_ptr<TCursorStack> next = std::move(Next);
        while (next)
            next = std::move(next->Next);
    }
};

// The part of the printer state the splitter needs: where the cursor, the margins and the page
// length stand, and the macros. Fonts, raster and fills are the interpreter's business.
struct TCurrent {
    std::int16_t pclTopMargin = kLetterSheet.topMargin;
    std::int16_t pclBotMargin = kLetterSheet.bottomMargin;
    std::int16_t pclLftMargin = kLetterSheet.leftMargin;
    std::int16_t pclPageLen = kLetterSheet.length;
    std::int16_t pclPageSize = kLetterSheet.pageSizeCode;
    TpclOrientation pclOrientation = pclPortrait;
    // The first line's baseline sits three quarters of a line below the top margin; the cursor
    // starts at the left edge of the text area.
    std::int32_t pclCursorY = 38;
    std::int32_t pclCursorX = 0;
    // Left text margin, dots right of the page origin (where a carriage return goes).
    std::int32_t pclTextLeft = 0;
    // Registration (ESC&l#U, ESC&l#Z) in dots; it moves the whole page.
    std::int32_t pclLeftOffset = 0;
    std::int32_t pclTopOffset = 0;
    std::unique_ptr<TCursorStack> pclCursorStack;
    double pclHMI = 12.0;
    std::int32_t lpi = 6;
    std::int16_t pclVMI = 50;
    // The primary font's spacing: a pitch given while it is fixed sets the HMI.
    TBitmapSpacing pclCharSpacing = bsFixed;
    bool pclRecording = false;
    std::uint16_t pclMacroID = 0;
    int pclOverlayID = -1; // the macro run at the end of every page, -1 = none
    std::unique_ptr<TQXRMemoryStream> pclRecorder;
    // Bodies by ID, as recorded: command texts, data blocks and drawn text runs.
    pclmacro::TMacroTable<std::unique_ptr<TQXRMemoryStream>> pclMacros;
};

namespace pclscan {
struct TSpanInput;
}

// Bytes appended at the end, room kept ahead, so that appending a command is a copy and no
// library call.
class TAppendBuffer {
public:
    TAppendBuffer() = default;
    // A moved buffer keeps its bytes where they are; the one moved from is left empty.
    TAppendBuffer(TAppendBuffer&& other) noexcept { *this = std::move(other); }
    TAppendBuffer& operator=(TAppendBuffer&& other) noexcept {
        fBytes = std::exchange(other.fBytes, QByteArray());
        fData = std::exchange(other.fData, nullptr);
        fRoom = std::exchange(other.fRoom, 0);
        fUsed = std::exchange(other.fUsed, 0);
        return *this;
    }

    void Append(const char* bytes, qsizetype n) {
        if (n <= 0)
            return;
        if (fRoom - fUsed < n)
            Grow(std::max<qsizetype>(fUsed + n, 2 * fRoom + 256));
        Copy(fData + fUsed, bytes, n);
        fUsed += n;
    }
    qsizetype Size() const { return fUsed; }
    const char* Data() const { return fData; }
    void Reserve(qsizetype n) {
        if (fRoom < n)
            Grow(n);
    }
    // The content; the buffer is left empty.
    QByteArray Take() {
        fBytes.resize(fUsed);
        fUsed = fRoom = 0;
        fData = nullptr;
        return std::exchange(fBytes, QByteArray());
    }

    // Commands are a few bytes long: fixed-size copies, overlapping at the ends, compile to
    // plain moves; the library's copy only for long pieces.
    static void Copy(char* to, const char* from, qsizetype n) {
        if (n > 32) {
            std::memcpy(to, from, size_t(n));
        } else if (n >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }

private:
    void Grow(qsizetype n) {
        fBytes.resize(n);
        fData = fBytes.data(); // the buffer is never shared while it is filled
        fRoom = n;
    }

    QByteArray fBytes; // sized ahead: the first fUsed bytes are the content
    char* fData = nullptr;
    qsizetype fRoom = 0;
    qsizetype fUsed = 0;
};

class TPCLBuffer;
// One command as its handler gets it: the text as it is passed on (ESC, group, value as it
// came, parameter in upper case) and where its value lies, read only when a handler asks.
struct TPCLCommand {
    QByteArray text;
    const char* value = nullptr; // the value's bytes; any other bytes in the span are skipped
    qsizetype valueLength = 0;

    // Most values are a few plain digits, which always fit: read here, anything else out of line.
    int Int(int defaultValue = 0) const {
        int v = 0;
        return PlainDigits(value, valueLength, v) ? v : AnyInt(defaultValue);
    }
    double Float() const {
        int v = 0;
        return PlainDigits(value, valueLength, v) ? v : AnyFloat();
    }
    // One to nine digits and nothing else.
    static bool PlainDigits(const char* s, qsizetype n, int& v) {
        if (n <= 0 || n > 9)
            return false;
        v = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (unsigned(s[i] - '0') > 9)
                return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    }
    // A signed value moves from where the cursor stands.
    bool Relative() const {
        for (qsizetype i = 0; i < valueLength; ++i)
            if (value[i] == '+' || value[i] == '-')
                return true;
        return false;
    }

private:
    int AnyInt(int defaultValue) const;
    double AnyFloat() const;
};

using TPCLHandler = void (TPCLBuffer::*)(const TPCLCommand& cmd);

// The command table: keys in registration order with their handlers at the same indexes.
// A look-up answers the first entry whose key equals the command's key without regard to case.
class TPCLStringList {
public:
    void Add(const QByteArray& PCLCommand, TPCLHandler PCLFunctionPointer);
    TPCLHandler GetPCLCommandFunction(QByteArrayView PCLCommand) const;
    // The same for a command read as its group characters and final parameter: the group's
    // row once per escape sequence, then the handler for a final in that row. Row 0 holds no
    // key.
    int GroupRow(const char* group, int groupLength) const {
        return groupLength <= 2 ? fGroupRow[GroupCode(group, groupLength)] : 0;
    }
    TPCLHandler GetPCLCommandFunction(int row, char final) const { return Handler(Row(row), final, *this); }
    // The cells of a row, kept by a scan for the commands of one sequence.
    const std::uint16_t* Row(int row) const { return fFirstIndex.data() + std::size_t(row) * kFinals; }
    static TPCLHandler Handler(const std::uint16_t* row, char final, const TPCLStringList& table) {
        const unsigned f = unsigned(std::uint8_t(final)) - 32u;
        if (f >= kFinals)
            return nullptr;
        const std::uint16_t i = row[f];
        return i == 0 ? nullptr : table.fPCLFunction[i - 1u];
    }
    int Count() const { return int(fPCLCommand.size()); }
    const QByteArray& Key(int i) const { return fPCLCommand.at(size_t(i)); }

private:
    // A key is a final after at most two group characters ("E", "(U", "&lA"), every one of them
    // from "!" to "~". This runs once per command of every scan: the group picks a row by
    // direct index, the final a column of it, and the cell holds the first entry's index + 1.
    static constexpr unsigned kFinals = 96; // " " to DEL
    static constexpr unsigned Upper(char c) {
        return unsigned(std::uint8_t((c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c));
    }
    // 0 for a group character outside the key range: no key has one.
    static constexpr unsigned CharCode(char c) {
        const unsigned u = Upper(c);
        return u > 32 && u < 127 ? u - 32 : 0;
    }
    static std::size_t GroupCode(const char* group, int groupLength) {
        const unsigned first = groupLength > 0 ? CharCode(group[0]) : 0;
        const unsigned second = groupLength > 1 ? CharCode(group[1]) : 0;
        if ((groupLength > 0 && first == 0) || (groupLength > 1 && second == 0))
            return kNoGroup;
        return std::size_t(first) * kFinals + second;
    }
    static constexpr std::size_t kNoGroup = std::size_t(kFinals) * kFinals; // its row stays 0
    std::vector<QByteArray> fPCLCommand;
    std::vector<TPCLHandler> fPCLFunction;
    std::vector<std::uint8_t> fGroupRow = std::vector<std::uint8_t>(kNoGroup + 1);
    std::vector<std::uint16_t> fFirstIndex = std::vector<std::uint16_t>(kFinals); // row 0
};

// One PCL stream with its scanner and printer state, split into pages and emitted as a print
// job's bytes, with commands replaced on the way. Pages are drawn by the raster device.
class TPCLBuffer {
public:
    TPCLBuffer();
    ~TPCLBuffer();
    TPCLBuffer(const TPCLBuffer&) = delete;
    TPCLBuffer& operator=(const TPCLBuffer&) = delete;

    // --- loading
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(const TQXRMemoryStream& stream);
    void LoadFromString(const QByteArray& s);
    void Write(const char* data, qint64 length);
    void SaveToFile(const QString& fileName) const;
    TQXRMemoryStream& Entire() { return *fEntire; }

    // --- scanning and pages
    void ParseEntirePCL();
    TQXRMemoryStream& GetPCLCommands();
    void ReplacePCLWith(const QByteArray& ReplaceThisCmd, const QByteArray& WithThisCommand);
    int GetPageCount() const { return fPCLPages.Count(); }
    // 1-based; -1 gives the whole stream; nullptr when there is no such page.
    TQXRMemoryStream* GetPCLPage(int PageNum);
    QByteArray GetPageSize() const { return fPageSize; }
    QByteArray GetDefaultPageSize() const { return fDefaultPageSize; }
    int CanDuplexThisForm() const { return fDuplex; }

    // --- scanner pieces, public so that users and tests can drive them one by one
    static bool NewPCLCommand(std::uint8_t b) { return b == 27; }
    static bool IsTerminatingChar(std::uint8_t b) { return b >= 64 && b <= 94; }
    void DecipherPCLCommandToEnglish(const QByteArray& command);
    void PCLMsg(const QByteArray& Cmd) {
        if (fReplaceCmd.isEmpty())
            EmitCommand(Cmd.constData(), Cmd.size());
        else
            EmitReplaced(Cmd);
    }

    static QByteArray CommandKey(const QByteArray& command);
    static int IntParam(const QByteArray& command, int defaultValue = 0);
    static double FloatParam(const QByteArray& command);
    static bool IsRelativeMove(const QByteArray& command);

    // State that users and tests look at.
    const TCurrent& Current() const { return fCurrent; }
    const TPCLStringList& CommandTable() const { return *fPCLFunctions; }

private:
    friend class TPCLBufferTestAccess;

    // scanner
    void ScanStream();
    // The commands of one escape sequence (its ESC taken), each dispatched as it is read.
    void ParseSubCommand(pclscan::TSpanInput& in);
    // Text up to the next ESC: page ends at form feeds, NUL bytes dropped.
    void ScanText(const char* text, qsizetype length);
    void ResetPrinterState();
    void Dispatch(const TPCLCommand& command, TPCLHandler handler);
    void FlushOutput();
    void EmitCommand(const QByteArray& bytes) { EmitCommand(bytes.constData(), bytes.size()); }
    void EmitCommand(const char* bytes, qsizetype n) {
        if (fOutput)
            fOutput->Append(bytes, n);
        else
            EmitPastPages(bytes, n);
    }
    void EmitPastPages(const char* bytes, qsizetype n);
    void EmitReplaced(const QByteArray& Cmd);
    void FlushTextRun(const QByteArray& run);
    void EndPage();
    void ReadDataBlock(int count);
    void ExecuteMacro();
    void ExecuteMacro(std::uint16_t id);
    // The automatic overlay, run at the end of every page.
    void RunOverlay();

    // handlers
    void DoDefault(const TPCLCommand& cmd);
    void DoReset(const TPCLCommand& cmd);
    void DoDuplex(const TPCLCommand& cmd);
    void DoPageSize(const TPCLCommand& cmd);
    void DoOrientation(const TPCLCommand& cmd);
    void DoTopMargin(const TPCLCommand& cmd);
    void DoTextLength(const TPCLCommand& cmd);
    void DoLeftOffset(const TPCLCommand& cmd);
    void DoTopOffset(const TPCLCommand& cmd);
    void DoLeftMargin(const TPCLCommand& cmd);
    void DoHMI(const TPCLCommand& cmd);
    void DoVMI(const TPCLCommand& cmd);
    void DoLinesPerInch(const TPCLCommand& cmd);
    void DoVertRows(const TPCLCommand& cmd);
    void DoVertDots(const TPCLCommand& cmd);
    void DoVertDecipoints(const TPCLCommand& cmd);
    void DoHorizDots(const TPCLCommand& cmd);
    void DoHorizDecipoints(const TPCLCommand& cmd);
    void DoPushPop(const TPCLCommand& cmd);
    void DoPrimarySpacing(const TPCLCommand& cmd);
    void DoPrimaryPitch(const TPCLCommand& cmd);
    void DoFontHeader(const TPCLCommand& cmd);
    void DoCharDownload(const TPCLCommand& cmd);
    void DoStartRaster(const TPCLCommand& cmd);
    void DoMacroID(const TPCLCommand& cmd);
    void DoMacroControl(const TPCLCommand& cmd);
    void DoTransparentData(const TPCLCommand& cmd);
    void DoUniversalExit(const TPCLCommand& cmd);
    void DoEnterHPGL2(const TPCLCommand& cmd);
    void DoLeaveHPGL2(const TPCLCommand& cmd);
    // An HP-GL/2 block (the bytes up to the next escape): passed on unchanged.
    void PassHPGL2(const QByteArray& block);

    void RegisterCommands();

    std::unique_ptr<TQXRMemoryStream> fEntire;
    QString fFileName;
    TStringObjectList<TQXRMemoryStream> fPCLPages;
    TQXRMemoryStream* fWorkingPCLStream = nullptr;
    pclscan::TSpanInput* fInput = nullptr; // where the working stream is being read
    // Everything emitted, in order; the stream is brought up to date when it is asked for.
    QByteArray fExpanded;
    std::unique_ptr<TQXRMemoryStream> fEntireExpandedPCL;
    // The bytes of the current page; none outside a scan. They reach fExpanded in pieces (at
    // a page end, a macro call, the scan's end), not command by command.
    std::optional<TAppendBuffer> fOutput;
    qsizetype fOutputFlushed = 0;
    QList<QByteArray> fReplaceCmd;
    QList<QByteArray> fWithThisCommand;
    std::unique_ptr<TPCLStringList> fPCLFunctions;
    bool fInHPGL2 = false; // bytes up to the next escape are HP-GL/2, not text
    bool fInPJL = false;   // after the universal exit: job-language lines up to the next escape
    TCurrent fCurrent;
    int fDuplex = -1;
    QByteArray fPageSize;
    QByteArray fDefaultPageSize;
    bool fCurrentPageHasPrintableData = false;
    bool DownloadingChar = false;
    bool IsAFontHeader = false;
    // Nesting of macro executions (at most 16 deep) and the bytes they have scanned in this
    // top-level scan; bounded so that self-calling macros end.
    pclmacro::TNestingGuard fMacroNesting{16};
};
