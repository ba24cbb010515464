#include "pcl/PCLBuffer.h"

#include "pcl/SoftFont.h"
#include "codec/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Macro executions nest; a macro may call itself. Depth and the bytes scanned by executions
// are bounded per top-level scan so that such streams end.
constexpr int kMaxMacroDepth = 16;
constexpr qint64 kMacroScanAllowance = 64 * 1024;
constexpr qint64 kMacroScanFactor = 16;

bool IsParamChar(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

QByteArray ParamChars(const QByteArray& command) {
    QByteArray out;
    out.reserve(command.size());
    for (char c : command)
        if (IsParamChar(c))
            out.append(c);
    return out;
}

// Strict decimal integer: optional sign, at least one digit, nothing else, within 32 bits.
bool ToInt32(const QByteArray& s, int& value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    value = int(v);
    return true;
}

QByteArray UpperAscii(QByteArray s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

bool IsBlankOrControl(char c) { return std::uint8_t(c) <= 32; }

// 32-bit addition that wraps the way the printer state's fields do.
std::int32_t Add32(std::int32_t a, qint64 b) { return std::int32_t(std::uint32_t(qint64(a) + b)); }

} // namespace

// ---------------------------------------------------------------- command table

void TPCLStringList::Add(const QByteArray& PCLCommand, TPCLHandler PCLFunctionPointer) {
    fPCLCommand.push_back(PCLCommand);
    fPCLFunction.push_back(PCLFunctionPointer);
    const QByteArray folded = UpperAscii(PCLCommand);
    if (!fFirstIndex.contains(folded))
        fFirstIndex.insert(folded, int(fPCLCommand.size()) - 1);
}

TPCLHandler TPCLStringList::GetPCLCommandFunction(const QByteArray& PCLCommand) const {
    // The key, upper-cased, built on the stack: this runs once per command of every scan.
    char buffer[32];
    qsizetype n = 0;
    for (char c : PCLCommand) {
        if (c == 27 || c == ' ' || IsParamChar(c))
            continue;
        if (n == qsizetype(sizeof buffer))
            return nullptr; // longer than any key
        buffer[n++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    const auto it = fFirstIndex.constFind(QByteArray::fromRawData(buffer, n));
    if (it == fFirstIndex.constEnd())
        return nullptr;
    return fPCLFunction[size_t(it.value())];
}

// ---------------------------------------------------------------- construction

TPCLBuffer::TPCLBuffer()
    : fEntire(std::make_unique<TQXRMemoryStream>()),
      fEntireExpandedPCL(std::make_unique<TQXRMemoryStream>()),
      fPCLFunctions(std::make_unique<TPCLStringList>()) {
    fDuplex = -1;
    RegisterCommands();
}

TPCLBuffer::~TPCLBuffer() = default;

void TPCLBuffer::RegisterCommands() {
    struct Entry {
        const char* key;
        TPCLHandler handler;
    };
    const TPCLHandler D = &TPCLBuffer::DoDefault;
    const Entry entries[] = {
        {"E", &TPCLBuffer::DoReset},
        {"&lX", D},
        {"&lS", &TPCLBuffer::DoDuplex},
        {"&lU", &TPCLBuffer::DoLeftOffset},
        {"&lZ", &TPCLBuffer::DoTopOffset},
        {"&aG", D},
        {"&lT", D},
        {"&lG", D},
        {"&uD", &TPCLBuffer::DoUnitOfMeasure},
        {"&oQ", D},
        {"&lM", D},
        {"&aN", D},
        {"&lH", D},
        {"&lA", &TPCLBuffer::DoPageSize},
        {"&lO", &TPCLBuffer::DoOrientation},
        {"&aP", D},
        {"&cT", D},
        {"&lE", &TPCLBuffer::DoTopMargin},
        {"&lF", &TPCLBuffer::DoTextLength},
        {"&aL", &TPCLBuffer::DoLeftMargin},
        {"&aM", &TPCLBuffer::DoRightMargin},
        {"&lL", D},
        {"&kH", &TPCLBuffer::DoHMI},
        {"&lC", &TPCLBuffer::DoVMI},
        {"&lD", &TPCLBuffer::DoLinesPerInch},
        {"&aR", &TPCLBuffer::DoVertRows},
        {"*pY", &TPCLBuffer::DoVertDots},
        {"&aV", &TPCLBuffer::DoVertDecipoints},
        {"&aC", D},
        {"*pX", &TPCLBuffer::DoHorizDots},
        {"&aH", &TPCLBuffer::DoHorizDecipoints},
        {"&kG", D},
        {"&fS", &TPCLBuffer::DoPushPop},
        {"(D", &TPCLBuffer::DoPrimarySymbolSet},
        {")D", &TPCLBuffer::DoSecondarySymbolSet},
        {"(E", &TPCLBuffer::DoPrimarySymbolSet},
        {")E", &TPCLBuffer::DoSecondarySymbolSet},
        {"(F", &TPCLBuffer::DoPrimarySymbolSet},
        {")F", &TPCLBuffer::DoSecondarySymbolSet},
        {"(G", &TPCLBuffer::DoPrimarySymbolSet},
        {")G", &TPCLBuffer::DoSecondarySymbolSet},
        {"(I", &TPCLBuffer::DoPrimarySymbolSet},
        {")I", &TPCLBuffer::DoSecondarySymbolSet},
        {"(J", &TPCLBuffer::DoPrimarySymbolSet},
        {")J", &TPCLBuffer::DoSecondarySymbolSet},
        {"(L", &TPCLBuffer::DoPrimarySymbolSet},
        {")L", &TPCLBuffer::DoSecondarySymbolSet},
        {"(M", &TPCLBuffer::DoPrimarySymbolSet},
        {")M", &TPCLBuffer::DoSecondarySymbolSet},
        {"(N", &TPCLBuffer::DoPrimarySymbolSet},
        {")N", &TPCLBuffer::DoSecondarySymbolSet},
        {"(S", &TPCLBuffer::DoPrimarySymbolSet},
        {")S", &TPCLBuffer::DoSecondarySymbolSet},
        {"(T", &TPCLBuffer::DoPrimarySymbolSet},
        {")T", &TPCLBuffer::DoSecondarySymbolSet},
        {"(U", &TPCLBuffer::DoPrimarySymbolSet},
        {")U", &TPCLBuffer::DoSecondarySymbolSet},
        {"(K", D},
        {")K", D},
        {"(sP", &TPCLBuffer::DoPrimarySpacing},
        {")sP", &TPCLBuffer::DoSecondarySpacing},
        {"(sH", &TPCLBuffer::DoPrimaryPitch},
        {")sH", &TPCLBuffer::DoSecondaryPitch},
        {"&kS", D},
        {"(sV", &TPCLBuffer::DoPrimaryHeight},
        {")sV", &TPCLBuffer::DoSecondaryHeight},
        {"(sS", &TPCLBuffer::DoPrimaryStyle},
        {")sS", &TPCLBuffer::DoSecondaryStyle},
        {"(sB", &TPCLBuffer::DoPrimaryStroke},
        {")sB", &TPCLBuffer::DoSecondaryStroke},
        {"(sT", &TPCLBuffer::DoPrimaryTypeface},
        {")sT", &TPCLBuffer::DoSecondaryTypeface},
        {"(@", D},
        {")@", D},
        {"&dD", &TPCLBuffer::DoUnderlineOn},
        {"&d@", &TPCLBuffer::DoUnderlineOff},
        {"&tP", D},
        {"&pX", &TPCLBuffer::DoTransparentData},
        {"*cD", &TPCLBuffer::DoFontID},
        {"*cF", &TPCLBuffer::DoFontControl},
        {"*cR", D},
        {"(fW", D},
        {"*cS", D},
        {"(X", &TPCLBuffer::DoSelectFontByID},
        {")X", &TPCLBuffer::DoSelectFontByID},
        {")sW", &TPCLBuffer::DoFontHeader},
        {"(sW", &TPCLBuffer::DoCharDownload},
        {"*cE", &TPCLBuffer::DoCharCode},
        {"*tR", &TPCLBuffer::DoRasterResolution},
        {"*rF", &TPCLBuffer::DoRasterPresentation},
        {"*rA", &TPCLBuffer::DoStartRaster},
        {"*bY", D},
        {"*bM", &TPCLBuffer::DoCompression},
        {"*bW", &TPCLBuffer::DoRasterRow},
        {"*bV", D},
        {"*rB", &TPCLBuffer::DoEndRaster},
        {"*rC", &TPCLBuffer::DoEndRaster},
        {"*rT", D},
        {"*rS", D},
        {"*tH", D},
        {"*tV", D},
        {"*tK", D},
        {"*vT", &TPCLBuffer::DoPattern},
        {"*vN", &TPCLBuffer::DoSourceTransparency},
        {"*vO", &TPCLBuffer::DoPatternTransparency},
        {"*lO", D},
        {"*vR", D},
        {"*cA", &TPCLBuffer::DoRectWidthDots},
        {"*cH", &TPCLBuffer::DoRectWidthDecipoints},
        {"*cB", &TPCLBuffer::DoRectHeightDots},
        {"*cV", &TPCLBuffer::DoRectHeightDecipoints},
        {"*cP", D},
        {"*cG", &TPCLBuffer::DoShading},
        {"*cW", D},
        {"*cQ", D},
        {"*pR", D},
        {"&fY", &TPCLBuffer::DoMacroID},
        {"&fX", &TPCLBuffer::DoMacroControl},
        {"*sT", D},
        {"*sU", D},
        {"*sI", D},
        {"&rF", D},
        {"*sM", D},
        {"*sX", D},
        {"&sC", D},
        {"Y", D},
        {"Z", D},
        {"%A", &TPCLBuffer::DoLeaveHPGL2},
        {"%B", &TPCLBuffer::DoEnterHPGL2},
        {"*cK", D},
        {"*cL", D},
        {"*cT", D},
        {"*cX", D},
        {"*cY", D},
        {"(sZ", D},
        {"%X", &TPCLBuffer::DoUniversalExit},
    };
    for (const Entry& e : entries)
        fPCLFunctions->Add(QByteArray(e.key), e.handler);
}

// ---------------------------------------------------------------- loading

void TPCLBuffer::LoadFromFile(const QString& fileName) {
    auto stream = std::make_unique<TQXRMemoryStream>();
    stream->LoadFromFile(fileName);
    fEntire = std::move(stream);
    fFileName = fileName;
}

void TPCLBuffer::LoadFromStream(const TQXRMemoryStream& stream) {
    auto copy = std::make_unique<TQXRMemoryStream>();
    copy->SetBytes(stream.Bytes());
    fEntire = std::move(copy);
}

void TPCLBuffer::LoadFromString(const QByteArray& s) { fEntire->Write(s); }

void TPCLBuffer::Write(const char* data, qint64 length) { fEntire->Write(data, length); }

void TPCLBuffer::SaveToFile(const QString& fileName) const { fEntire->SaveToFile(fileName); }

// ---------------------------------------------------------------- pages

void TPCLBuffer::ParseEntirePCL() {
    fWorkingPCLStream = fEntire.get();
    ScanStream();
}

TQXRMemoryStream& TPCLBuffer::GetPCLCommands() {
    fEntireExpandedPCL->SetPosition(0);
    return *fEntireExpandedPCL;
}

void TPCLBuffer::ReplacePCLWith(const QByteArray& ReplaceThisCmd, const QByteArray& WithThisCommand) {
    fReplaceCmd.append(ReplaceThisCmd);
    fWithThisCommand.append(WithThisCommand);
}

TQXRMemoryStream* TPCLBuffer::GetPCLPage(int PageNum) {
    if (PageNum == -1)
        return fEntire.get();
    if (PageNum < 1 || PageNum > fPCLPages.Count())
        return nullptr;
    return fPCLPages.Objects(PageNum - 1);
}

void TPCLBuffer::EndPage() {
    if (fWorkingPCLStream == fEntire.get() && fOutput) {
        auto copy = std::make_unique<TQXRMemoryStream>();
        copy->SetBytes(fOutput->Bytes());
        if (fCurrentPageHasPrintableData)
            fPCLPages.Add(QString::number(fPCLPages.Count() + 1), std::move(copy));
        fCurrentPageHasPrintableData = false;
    }
    fOutput = std::make_unique<TQXRMemoryStream>();
}

// ---------------------------------------------------------------- the scan

int TPCLBuffer::GetChar() {
    std::uint8_t b = 0;
    if (!fWorkingPCLStream || fWorkingPCLStream->Read(&b, 1) != 1)
        return -1;
    return b;
}

void TPCLBuffer::ScanStream() {
    TQXRMemoryStream* stream = fWorkingPCLStream;
    if (fMacroDepth == 0) {
        qint64 bodies = 0;
        if (fCurrent.pclMacros)
            for (const auto& item : *fCurrent.pclMacros)
                if (item.object)
                    bodies += item.object->Size();
        fMacroBudget = kMacroScanAllowance + kMacroScanFactor * (stream->Size() + bodies);
    }
    fDuplex = -1;
    if (fMacroDepth == 0) {
        // A macro ID left over from an earlier scan of this buffer must not keep a page from
        // starting at the reset state; the ID itself stays, as it does in the printer.
        const std::uint16_t macroID = fCurrent.pclMacroID;
        fCurrent.pclMacroID = 0;
        ResetPrinterState();
        fCurrent.pclMacroID = macroID;
    } else {
        ResetPrinterState();
    }
    fOutput = std::make_unique<TQXRMemoryStream>();
    QByteArray pending;
    QByteArray run;
    stream->SetPosition(0);
    bool inCommand = false;

    while (stream->Position() < stream->Size()) {
        const qint64 pos = stream->Position();
        const std::uint8_t b = std::uint8_t(stream->Bytes().constData()[pos]);
        stream->SetPosition(pos + 1);

        if (fInPJL && !inCommand && b != 27) {
            // Job-language lines are for the printer's job handling, not the page.
            const char* data = stream->Bytes().constData();
            qint64 end = pos + 1;
            while (end < stream->Size() && data[end] != 27)
                ++end;
            stream->SetPosition(end);
            EmitCommand(QByteArray(data + pos, end - pos));
            continue;
        }
        if (fInHPGL2 && !inCommand && b != 27) {
            const char* data = stream->Bytes().constData();
            // Inside HP-GL/2 only ESC%#A, ESC E and the universal exit end the graphics; any
            // other escape is a character of a label.
            qint64 end = pos + 1;
            while (end < stream->Size() &&
                   !(data[end] == 27 && end + 1 < stream->Size() && (data[end + 1] == '%' || data[end + 1] == 'E')))
                ++end;
            stream->SetPosition(end);
            PassHPGL2(QByteArray(data + pos, end - pos));
            continue;
        }

        if (NewPCLCommand(b)) {
            fInPJL = false;
            if (!pending.isEmpty())
                ParseSubCommand(pending);
            pending.resize(0);
            pending.append(char(27));
            inCommand = true;
            if (!run.isEmpty()) {
                FlushTextRun(run);
                run.resize(0);
            }
        } else if (inCommand && (IsTerminatingChar(b) || (pending.size() == 1 && b >= 48 && b <= 126))) {
            // A byte from '0' to '~' right after ESC ends a two-character command (ESC E, ESC =,
            // ESC 9); one from '!' to '/' starts a parameterized one.
            pending.append(char(b));
            inCommand = false;
            if (!run.isEmpty())
                FlushTextRun(run);
            const bool blank = std::all_of(pending.cbegin(), pending.cend(), IsBlankOrControl);
            if (!blank)
                ParseSubCommand(pending);
            pending.resize(0);
            run.resize(0);
        } else if (inCommand) {
            // The rest of the sequence up to its terminator or the next ESC, in one piece.
            const char* data = stream->Bytes().constData();
            qint64 end = pos + 1;
            while (end < stream->Size() && data[end] != 27 && !IsTerminatingChar(std::uint8_t(data[end])))
                ++end;
            pending.append(data + pos, end - pos);
            stream->SetPosition(end);
        } else if (b >= 32) {
            // A stretch of plain text in one piece.
            const char* data = stream->Bytes().constData();
            qint64 end = pos + 1;
            while (end < stream->Size() && std::uint8_t(data[end]) >= 32)
                ++end;
            run.append(data + pos, end - pos);
            stream->SetPosition(end);
            if (!fCurrent.pclRecording)
                fCurrentPageHasPrintableData = true;
        } else if (b == 0) {
            // dropped
        } else if (b == 12) {
            FlushTextRun(run);
            run.resize(0);
            RunOverlay();
            EndPage();
            // The next page starts at its first line.
            fCurrent.pclCursorX = fCurrent.pclTextLeft;
            fCurrent.pclCursorY = RoundHalfEven(0.75 * (fCurrent.lpi > 0 ? 300.0 / fCurrent.lpi : 50.0));
        } else if (b == 13) {
            FlushTextRun(run);
            run.resize(0);
            run.append(char(13));
            fCurrent.pclCursorX = fCurrent.pclTextLeft;
        } else {
            run.append(char(b));
        }
    }

    if (!run.isEmpty())
        FlushTextRun(run);
    if (fOutput && fOutput->Size() > 0 && stream == fEntire.get() && fCurrentPageHasPrintableData) {
        RunOverlay();
        EndPage();
    }
    fOutput.reset();
}

void TPCLBuffer::ParseSubCommand(QByteArray& command) {
    DownloadingChar = false;
    IsAFontHeader = false;
    const char* p = command.constData();
    const qsizetype n = command.size();
    qsizetype prefixLength, bodyEnd;
    if (n >= 2 && p[0] == char(27) && std::uint8_t(p[1]) >= 48 && std::uint8_t(p[1]) <= 126) {
        // Two-character form. A final that is no letter (ESC = half-line feed, ESC 9 margins
        // cleared) is the command as it came.
        const char second = p[1];
        if (!(second == '@' || (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z'))) {
            DecipherPCLCommandToEnglish(command.left(2));
            return;
        }
        prefixLength = 1; // the second byte alone, the rest dropped
        bodyEnd = 2;
    } else {
        prefixLength = std::min<qsizetype>(3, n);
        bodyEnd = n;
    }
    if (prefixLength >= bodyEnd)
        return;

    QByteArray dispatch;
    dispatch.reserve(n + 1);
    qsizetype groupStart = prefixLength;
    for (qsizetype i = prefixLength; i < bodyEnd; ++i) {
        char c = p[i];
        if (i == bodyEnd - 1 && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (!(c == '@' || (c >= 'a' && c <= 'z')))
            continue;
        const char final = c == '@' ? c : char(c - 'a' + 'A');
        dispatch.resize(0);
        dispatch.append(p, prefixLength);
        dispatch.append(p + groupStart, i - groupStart);
        dispatch.append(final);
        DecipherPCLCommandToEnglish(dispatch);
        if (final == 'W') {
            // The byte count is the group without its letters.
            QByteArray digits;
            for (qsizetype k = groupStart; k < i; ++k) {
                const char g = p[k];
                if (!((g >= 'A' && g <= 'Z') || (g >= 'a' && g <= 'z') || g == '@'))
                    digits.append(g);
            }
            int count = 0;
            if (!ToInt32(digits, count))
                count = 0;
            ReadDataBlock(count);
        }
        groupStart = i + 1;
    }
}

void TPCLBuffer::ReadDataBlock(int count) {
    fCurrentPageHasPrintableData = true;
    TQXRMemoryStream* stream = fWorkingPCLStream;
    const qint64 available = std::max<qint64>(0, stream->Size() - stream->Position());
    const qint64 n = std::clamp<qint64>(count, 0, available);
    const QByteArray block = stream->Bytes().mid(stream->Position(), n);
    stream->SetPosition(stream->Position() + n);

    if (fCurrent.pclRecording && fCurrent.pclRecorder)
        fCurrent.pclRecorder->AppendStr(block);

    const bool fontHeader = IsAFontHeader;
    EmitCommand(fontHeader ? AdjustedFontHeader(block) : block);
}

void TPCLBuffer::DecipherPCLCommandToEnglish(const QByteArray& command) {
    if (fCurrent.pclRecording && fCurrent.pclRecorder)
        fCurrent.pclRecorder->AppendStr(command);
    TPCLHandler handler = fPCLFunctions->GetPCLCommandFunction(command);
    if (!handler)
        handler = &TPCLBuffer::DoDefault;
    (this->*handler)(command);
}

void TPCLBuffer::EmitCommand(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    if (fOutput) {
        fOutput->Seek(0, TSeekOrigin::End);
        fOutput->Write(bytes);
    }
    fEntireExpandedPCL->Seek(0, TSeekOrigin::End);
    fEntireExpandedPCL->Write(bytes);
}

void TPCLBuffer::PCLMsg(const QByteArray& Cmd) {
    if (!fReplaceCmd.isEmpty()) {
        const QByteArray key = CommandKey(Cmd);
        for (qsizetype i = 0; i < fReplaceCmd.size(); ++i)
            if (fReplaceCmd[i].compare(key, Qt::CaseInsensitive) == 0) {
                EmitCommand(fWithThisCommand[i]);
                return;
            }
    }
    EmitCommand(Cmd);
}

void TPCLBuffer::ResetPrinterState() {
    if (fCurrent.pclMacroID != 0)
        return;
    fCurrentPageHasPrintableData = false;
    TCurrent& c = fCurrent;
    if (c.pclPageSize == 2) {
        c.pclTopMargin = 150;
        c.pclBotMargin = 3160;
        c.pclLftMargin = 50;
        c.pclRgtMargin = 2400;
        c.pclPageLen = 3300;
        c.pclPageSize = 2;
    } else {
        c.pclTopMargin = 150;
        c.pclBotMargin = 4050;
        c.pclLftMargin = 50;
        c.pclRgtMargin = 2400;
        c.pclPageLen = 4200;
        c.pclPageSize = 3;
    }
    c.pclUnitOfMeasure = 300;
    c.pclVMI = 50;
    c.pclCursorY = RoundHalfEven(0.75 * c.pclVMI);
    c.pclCursorX = 0;
    c.pclTextLeft = 0;
    c.pclLeftOffset = 0;
    c.pclTopOffset = 0;
    c.pclCursorXByte = 6;
    c.pclCursorStack.reset();
    c.pclHMI = 12.0;
    c.lpi = 6;
    c.pclCursorXBit = 2;
    c.pclRasterRes = 300;
    c.pclCompression = 0;
    c.pclRasterMarginBit = 0;
    c.pclRasterMarginByte = c.pclRasterWidth = c.pclActRasterWid = c.pclRasterWidthB = c.pclRasterHeight = 0;
    c.pclRasterRow = 0;
    c.pclOutDataLen = 0;
    c.pclSrcTransMode = true;
    c.pclPatTransMode = true;
    c.pclHorizRectSize = c.pclVertRectSize = 0;
    c.pclPatternID = 0;
    for (int i = 0; i < 2; ++i) {
        c.pclCharSymbolSet[i] = 277;
        c.pclCharSymbolLetter[i] = 0;
        c.pclCharSpacing[i] = bsFixed;
        c.pclCharPitch[i] = 30;
        c.pclCharHeight[i] = 12.0;
        c.pclCharStyle[i] = 0;
        c.pclCharStroke[i] = 0;
        c.pclCharTypeface[i] = 4099;
    }
    c.pclFontControlID = c.pclCharControlID = c.pclWorkIndex = c.pclPrimIndex = c.pclSecIndex = 0;
    c.pclActiveIndex = 0;
    c.pclPrimActive = true;
    c.pclUnderlineMode = false;
    c.pclCtrlCharXlat = 0;
    c.pclWrapEOL = false;
    c.pclRecording = false;
    c.pclMacroID = 0;
    c.pclOverlayID = -1;
    fInHPGL2 = false;
}

// ---------------------------------------------------------------- parameters

QByteArray TPCLBuffer::CommandKey(const QByteArray& command) {
    QByteArray key;
    key.reserve(command.size());
    for (char c : command)
        if (c != 27 && c != ' ' && !IsParamChar(c))
            key.append(c);
    return key;
}

int TPCLBuffer::IntParam(const QByteArray& command, int defaultValue) {
    char kept[24];
    qsizetype n = 0;
    for (char c : command) {
        if (!IsParamChar(c))
            continue;
        if (c == '.')
            break; // the integer part only
        if (n == qsizetype(sizeof kept)) {
            // Long runs of leading zeros: the general way.
            QByteArray all = ParamChars(command);
            const qsizetype dot = all.indexOf('.');
            if (dot >= 0)
                all.truncate(dot);
            int v = 0;
            return ToInt32(all, v) ? v : defaultValue;
        }
        kept[n++] = c;
    }
    int v = 0;
    return ToInt32(QByteArray::fromRawData(kept, n), v) ? v : defaultValue;
}

double TPCLBuffer::FloatParam(const QByteArray& command) {
    const QByteArray p = ParamChars(command);
    bool ok = false;
    const double v = p.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool TPCLBuffer::IsRelativeMove(const QByteArray& command) {
    return command.contains('+') || command.contains('-');
}

void TPCLBuffer::DoDefault(const QByteArray& cmd) { PCLMsg(cmd); }

void TPCLBuffer::DoReset(const QByteArray& cmd) {
    fCurrent.pclMacros.reset();
    fInHPGL2 = false;
    fInPJL = false;
    PCLMsg(cmd);
}

void TPCLBuffer::DoDuplex(const QByteArray& cmd) {
    fDuplex = IntParam(cmd);
    PCLMsg(cmd);
}

void TPCLBuffer::DoUnitOfMeasure(const QByteArray& cmd) {
    fCurrent.pclUnitOfMeasure = std::int16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoPageSize(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    if (!fPageSize.isEmpty())
        EndPage();
    fPageSize.clear();
    fDefaultPageSize.clear();
    fCurrent.pclPageSize = std::int16_t(v);
    if (v == 2)
        fPageSize = fDefaultPageSize = "LTR";
    else if (v == 3)
        fPageSize = fDefaultPageSize = "LGL";
    ResetPrinterState();
    PCLMsg(cmd);
}

void TPCLBuffer::DoOrientation(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    // Values the printer does not know select neither portrait nor landscape.
    fCurrent.pclOrientation = v >= pclPortrait && v <= pclNoOrientationSpecified ? TpclOrientation(v)
                                                                                 : pclNoOrientationSpecified;
    PCLMsg(cmd);
}

void TPCLBuffer::DoTopMargin(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    fCurrent.pclTopMargin = std::int16_t(v);
    PCLMsg(cmd);
    if (fCurrent.lpi != 0)
        fCurrent.pclTopMargin = std::int16_t(RoundHalfEven(double(v) / fCurrent.lpi * 300.0));
    fCurrent.pclTopMargin = std::int16_t(std::clamp(fCurrent.pclTopMargin + fCurrent.pclTopOffset, -32768, 32767));
}

// Registration in decipoints moves the whole page, margins and all.
void TPCLBuffer::DoLeftOffset(const QByteArray& cmd) {
    const int dots = std::clamp(RoundHalfEven(FloatParam(cmd) * 300.0 / 720.0), -3000, 3000);
    fCurrent.pclLftMargin = std::int16_t(fCurrent.pclLftMargin + dots - fCurrent.pclLeftOffset);
    fCurrent.pclLeftOffset = dots;
    PCLMsg(cmd);
}

void TPCLBuffer::DoTopOffset(const QByteArray& cmd) {
    const int dots = std::clamp(RoundHalfEven(FloatParam(cmd) * 300.0 / 720.0), -3000, 3000);
    fCurrent.pclTopMargin = std::int16_t(fCurrent.pclTopMargin + dots - fCurrent.pclTopOffset);
    fCurrent.pclTopOffset = dots;
    PCLMsg(cmd);
}

void TPCLBuffer::DoTextLength(const QByteArray& cmd) {
    fCurrent.pclPageLen = std::int16_t(IntParam(cmd));
    PCLMsg(cmd);
}

// Columns are converted to dots by the current HMI, so that a left margin set in columns
// moves text the way the printer moves it.
void TPCLBuffer::DoLeftMargin(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    fCurrent.pclTextLeft = std::clamp(RoundHalfEven(v * fCurrent.pclHMI / 120.0 * 300.0), -30000, 30000);
    PCLMsg(cmd);
}

void TPCLBuffer::DoRightMargin(const QByteArray& cmd) {
    fCurrent.pclRgtMargin = std::int16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoHMI(const QByteArray& cmd) {
    fCurrent.pclHMI = FloatParam(cmd);
    fCurrent.pclCharSpacing[0] = bsFixed;
    fCurrent.pclActiveIndex = 0;
    PCLMsg(cmd);
}

void TPCLBuffer::DoVMI(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    fCurrent.pclVMI = std::int16_t(v);
    if (v != 0)
        fCurrent.lpi = 48 / v;
    PCLMsg(cmd);
}

void TPCLBuffer::DoLinesPerInch(const QByteArray& cmd) {
    fCurrent.lpi = IntParam(cmd);
    PCLMsg(cmd);
}

// Rows of the current line spacing; row 0 is the first line of the reset state.
void TPCLBuffer::DoVertRows(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    const int row = fCurrent.lpi > 0 ? 300 / fCurrent.lpi : 0;
    fCurrent.pclRasterRow = 0;
    if (IsRelativeMove(cmd))
        fCurrent.pclCursorY = Add32(fCurrent.pclCursorY, qint64(v) * row);
    else
        fCurrent.pclCursorY = Add32(RoundHalfEven(0.75 * row), qint64(v) * row);
    PCLMsg(cmd);
}

void TPCLBuffer::DoVertDots(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    fCurrent.pclRasterRow = 0;
    fCurrent.pclCursorY = IsRelativeMove(cmd) ? Add32(fCurrent.pclCursorY, v) : v;
    PCLMsg(cmd);
}

void TPCLBuffer::DoVertDecipoints(const QByteArray& cmd) {
    const int d = RoundHalfEven(IntParam(cmd) * 300.0 / 720.0);
    fCurrent.pclRasterRow = 0;
    fCurrent.pclCursorY = IsRelativeMove(cmd) ? Add32(fCurrent.pclCursorY, d) : d;
    PCLMsg(cmd);
}

void TPCLBuffer::DoHorizDots(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    fCurrent.pclCursorX = IsRelativeMove(cmd) ? Add32(fCurrent.pclCursorX, v) : v;
    PCLMsg(cmd);
}

void TPCLBuffer::DoHorizDecipoints(const QByteArray& cmd) {
    const int d = RoundHalfEven(IntParam(cmd) * 300.0 / 720.0);
    fCurrent.pclCursorX = IsRelativeMove(cmd) ? Add32(fCurrent.pclCursorX, d) : d;
    PCLMsg(cmd);
}

void TPCLBuffer::DoPushPop(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    if (v == 0) {
        auto entry = std::make_unique<TCursorStack>();
        entry->CursorX = fCurrent.pclCursorX;
        entry->CursorY = fCurrent.pclCursorY;
        entry->Next = std::move(fCurrent.pclCursorStack);
        fCurrent.pclCursorStack = std::move(entry);
    } else if (v == 1 && fCurrent.pclCursorStack) {
        fCurrent.pclCursorX = fCurrent.pclCursorStack->CursorX;
        fCurrent.pclCursorY = fCurrent.pclCursorStack->CursorY;
        fCurrent.pclCursorStack = std::move(fCurrent.pclCursorStack->Next);
    }
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimarySymbolSet(const QByteArray& cmd) {
    fCurrent.pclCharSymbolSet[0] = std::uint16_t(IntParam(cmd));
    fCurrent.pclCharSymbolLetter[0] = cmd.isEmpty() ? 0 : cmd.back();
    PCLMsg(cmd);
    fCurrent.pclActiveIndex = 0;
}

void TPCLBuffer::DoSecondarySymbolSet(const QByteArray& cmd) {
    fCurrent.pclCharSymbolSet[1] = std::uint16_t(IntParam(cmd));
    fCurrent.pclCharSymbolLetter[1] = cmd.isEmpty() ? 0 : cmd.back();
    PCLMsg(cmd);
    fCurrent.pclActiveIndex = 0;
}

void TPCLBuffer::DoPrimarySpacing(const QByteArray& cmd) {
    fCurrent.pclCharSpacing[0] = IntParam(cmd) == 1 ? bsProportional : bsFixed;
    PCLMsg(cmd);
}

void TPCLBuffer::DoSecondarySpacing(const QByteArray& cmd) {
    fCurrent.pclCharSpacing[1] = IntParam(cmd) == 1 ? bsProportional : bsFixed;
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimaryPitch(const QByteArray& cmd) {
    fCurrent.pclCharPitch[0] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
    // A pitch of 0 has no character size to derive.
    const double pitch = FloatParam(cmd);
    if (fCurrent.pclCharSpacing[0] == bsFixed && pitch != 0.0) {
        fCurrent.pclCharHeight[0] = 1.0 / (pitch * 0.008333);
        fCurrent.pclHMI = 120.0 / pitch;
    }
}

void TPCLBuffer::DoSecondaryPitch(const QByteArray& cmd) {
    fCurrent.pclCharPitch[1] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimaryHeight(const QByteArray& cmd) {
    const double h = FloatParam(cmd);
    fCurrent.pclCharHeight[0] = h == 0.0 ? 12.0 : h;
    PCLMsg(cmd);
}

void TPCLBuffer::DoSecondaryHeight(const QByteArray& cmd) {
    const double h = FloatParam(cmd);
    fCurrent.pclCharHeight[1] = h == 0.0 ? 12.0 : h;
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimaryStyle(const QByteArray& cmd) {
    fCurrent.pclCharStyle[0] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoSecondaryStyle(const QByteArray& cmd) {
    fCurrent.pclCharStyle[1] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimaryStroke(const QByteArray& cmd) {
    fCurrent.pclCharStroke[0] = std::int8_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoSecondaryStroke(const QByteArray& cmd) {
    fCurrent.pclCharStroke[1] = std::int8_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoPrimaryTypeface(const QByteArray& cmd) {
    fCurrent.pclCharTypeface[0] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoSecondaryTypeface(const QByteArray& cmd) {
    fCurrent.pclCharTypeface[1] = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoUnderlineOn(const QByteArray& cmd) {
    fCurrent.pclUnderlineMode = true;
    PCLMsg(cmd);
}

void TPCLBuffer::DoUnderlineOff(const QByteArray& cmd) {
    fCurrent.pclUnderlineMode = false;
    PCLMsg(cmd);
}

void TPCLBuffer::DoFontID(const QByteArray& cmd) {
    fCurrent.pclActiveIndex = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoFontControl(const QByteArray& cmd) {
    if (IntParam(cmd) == 2)
        fCurrent.pclActiveIndex = 0;
    PCLMsg(cmd);
}

void TPCLBuffer::DoSelectFontByID(const QByteArray& cmd) {
    PCLMsg(cmd);
    fCurrent.pclActiveIndex = std::uint16_t(IntParam(cmd));
}

void TPCLBuffer::DoFontHeader(const QByteArray& cmd) {
    IsAFontHeader = true;
    PCLMsg(cmd);
}

void TPCLBuffer::DoCharDownload(const QByteArray& cmd) {
    PCLMsg(cmd);
    DownloadingChar = true;
}

void TPCLBuffer::DoCharCode(const QByteArray& cmd) {
    PCLMsg(cmd);
    fCurrent.pclCharControlID = std::uint16_t(IntParam(cmd));
}

// A resolution of 0 (or below) would divide by zero when rows are placed: the previous one stays.
void TPCLBuffer::DoRasterResolution(const QByteArray& cmd) {
    const int v = IntParam(cmd);
    if (v > 0)
        fCurrent.pclRasterRes = std::int16_t(std::min(v, 32767));
    PCLMsg(cmd);
}

void TPCLBuffer::DoRasterPresentation(const QByteArray& cmd) {
    fCurrent.pclRasterPresentaion = std::uint16_t(IntParam(cmd, 3));
    PCLMsg(cmd);
}

// ESC*r0A starts the picture at the left edge of the page, ESC*r1A at the cursor.
void TPCLBuffer::DoStartRaster(const QByteArray& cmd) {
    if (IntParam(cmd) == 0 && fCurrent.pclOrientation == pclPortrait)
        fCurrent.pclCursorX = 0;
    fCurrent.pclRasterRow = 0;
    PCLMsg(cmd);
}

void TPCLBuffer::DoEndRaster(const QByteArray& cmd) {
    PCLMsg(cmd);
    fCurrent.pclRasterRow = 0;
}

void TPCLBuffer::DoCompression(const QByteArray& cmd) {
    fCurrent.pclCompression = std::int16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoRasterRow(const QByteArray& cmd) {
    fCurrent.pclRasterRow = std::uint16_t(fCurrent.pclRasterRow + 1);
    PCLMsg(cmd);
}

void TPCLBuffer::DoPattern(const QByteArray& cmd) {
    fCurrent.pclPatternID = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoSourceTransparency(const QByteArray& cmd) {
    fCurrent.pclSrcTransMode = IntParam(cmd) == 0;
    PCLMsg(cmd);
}

void TPCLBuffer::DoPatternTransparency(const QByteArray& cmd) {
    fCurrent.pclPatTransMode = IntParam(cmd) == 0;
    PCLMsg(cmd);
}

void TPCLBuffer::DoRectWidthDots(const QByteArray& cmd) {
    fCurrent.pclHorizRectSize = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoRectHeightDots(const QByteArray& cmd) {
    fCurrent.pclVertRectSize = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoRectWidthDecipoints(const QByteArray& cmd) {
    fCurrent.pclHorizRectSize = std::uint16_t(RoundHalfEven(IntParam(cmd) * 300.0 / 720.0));
    PCLMsg(cmd);
}

void TPCLBuffer::DoRectHeightDecipoints(const QByteArray& cmd) {
    fCurrent.pclVertRectSize = std::uint16_t(RoundHalfEven(IntParam(cmd) * 300.0 / 720.0));
    PCLMsg(cmd);
}

void TPCLBuffer::DoShading(const QByteArray& cmd) {
    fCurrent.pclFillPercent = std::uint16_t(IntParam(cmd));
    PCLMsg(cmd);
}

void TPCLBuffer::DoMacroID(const QByteArray& cmd) {
    PCLMsg(cmd);
    fCurrent.pclMacroID = std::uint16_t(IntParam(cmd));
}

void TPCLBuffer::DoMacroControl(const QByteArray& cmd) {
    PCLMsg(cmd);
    TCurrent& c = fCurrent;
    const QString id = QString::number(c.pclMacroID);
    switch (IntParam(cmd)) {
    case 0:
        c.pclRecording = true;
        if (!c.pclMacros)
            c.pclMacros = std::make_unique<TStringObjectList<TQXRMemoryStream>>();
        c.pclRecorder = std::make_unique<TQXRMemoryStream>();
        break;
    case 1:
        if (c.pclRecording && c.pclRecorder) {
            if (!c.pclMacros)
                c.pclMacros = std::make_unique<TStringObjectList<TQXRMemoryStream>>();
            const int old = c.pclMacros->IndexOf(id);
            if (old >= 0)
                c.pclMacros->Delete(old);
            c.pclMacros->Add(id, std::move(c.pclRecorder));
        }
        c.pclRecording = false;
        break;
    case 2:
    case 3:
        // A call runs the macro as an execute does.
        ExecuteMacro();
        break;
    case 4:
        c.pclOverlayID = c.pclMacroID;
        break;
    case 5:
        c.pclOverlayID = -1;
        break;
    case 8:
        if (c.pclMacros) {
            const int i = c.pclMacros->IndexOf(id);
            if (i >= 0)
                c.pclMacros->Delete(i);
        }
        break;
    default:
        break;
    }
}

void TPCLBuffer::RunOverlay() {
    if (fMacroDepth != 0 || fCurrent.pclOverlayID < 0 || fCurrent.pclRecording)
        return;
    // The overlay leaves the cursor where the page left it.
    const std::int32_t x = fCurrent.pclCursorX, y = fCurrent.pclCursorY;
    ExecuteMacro(std::uint16_t(fCurrent.pclOverlayID));
    fCurrent.pclCursorX = x;
    fCurrent.pclCursorY = y;
}

void TPCLBuffer::ExecuteMacro() { ExecuteMacro(fCurrent.pclMacroID); }

void TPCLBuffer::ExecuteMacro(std::uint16_t id) {
    TCurrent& c = fCurrent;
    if (!c.pclMacros)
        return;
    const int i = c.pclMacros->IndexOf(QString::number(id));
    if (i < 0 || !c.pclMacros->Objects(i))
        return;
    const qint64 size = c.pclMacros->Objects(i)->Size();
    if (fMacroDepth >= kMaxMacroDepth || size > fMacroBudget)
        return;
    fMacroBudget -= size;

    // The body is scanned from a copy: the macro itself may delete or redefine its own ID.
    TQXRMemoryStream body(c.pclMacros->Objects(i)->Bytes());

    struct Saved {
        TPCLBuffer& self;
        TQXRMemoryStream* working;
        std::unique_ptr<TQXRMemoryStream> output;
        int duplex;
        QByteArray pageSize, defaultPageSize;
        ~Saved() {
            self.fWorkingPCLStream = working;
            self.fOutput = std::move(output);
            self.fDuplex = duplex;
            self.fPageSize = pageSize;
            self.fDefaultPageSize = defaultPageSize;
            --self.fMacroDepth;
        }
    } saved{*this, fWorkingPCLStream, std::move(fOutput), fDuplex, fPageSize, fDefaultPageSize};
    ++fMacroDepth;
    fWorkingPCLStream = &body;
    ScanStream();
    fCurrentPageHasPrintableData = true;
}

// ---------------------------------------------------------------- HP-GL/2

void TPCLBuffer::DoEnterHPGL2(const QByteArray& cmd) {
    fInHPGL2 = true;
    PCLMsg(cmd);
}

void TPCLBuffer::DoLeaveHPGL2(const QByteArray& cmd) {
    fInHPGL2 = false;
    PCLMsg(cmd);
}

void TPCLBuffer::PassHPGL2(const QByteArray& block) {
    EmitCommand(block);
    if (fCurrent.pclRecording) {
        if (fCurrent.pclRecorder)
            fCurrent.pclRecorder->AppendStr(block);
        return;
    }
    fCurrentPageHasPrintableData = true;
}

// Text is passed on as it stands; the raster device sets it.
void TPCLBuffer::FlushTextRun(const QByteArray& run) { EmitCommand(run); }

// ---------------------------------------------------------------- transparent data and the job language

// ESC&p#X: the next # bytes are printed as characters, control codes included.
void TPCLBuffer::DoTransparentData(const QByteArray& cmd) {
    PCLMsg(cmd);
    TQXRMemoryStream* stream = fWorkingPCLStream;
    const qint64 available = std::max<qint64>(0, stream->Size() - stream->Position());
    const qint64 n = std::clamp<qint64>(IntParam(cmd), 0, available);
    const QByteArray block = stream->Bytes().mid(stream->Position(), n);
    stream->SetPosition(stream->Position() + n);
    if (block.isEmpty())
        return;
    if (!fCurrent.pclRecording)
        fCurrentPageHasPrintableData = true;
    FlushTextRun(block);
}

// ESC%-12345X: what follows up to the next escape is job language (PJL), not page text.
void TPCLBuffer::DoUniversalExit(const QByteArray& cmd) {
    fInHPGL2 = false;
    fInPJL = true;
    PCLMsg(cmd);
}
