#include "pcl/PCLBuffer.h"

#include "pcl/SoftFont.h"
#include "codec/PclScanner.h"
#include "codec/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
bool ToInt32(QByteArrayView s, int& value) {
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

// Appends a long piece (a page's bytes to everything emitted).
void AppendBytes(QByteArray& to, const char* bytes, qsizetype n) {
    const qsizetype at = to.size();
    to.resize(at + n);
    std::memcpy(to.data() + at, bytes, size_t(n));
}

// 32-bit addition that wraps the way the printer state's fields do.
std::int32_t Add32(std::int32_t a, qint64 b) { return std::int32_t(std::uint32_t(qint64(a) + b)); }

} // namespace

// ---------------------------------------------------------------- command table

namespace {

// The key characters of a command: the command without ESC, blanks, signs, points and digits.
// Answers how many there are; only the first `room` are kept.
int KeyChars(QByteArrayView command, char* key, int room) {
    int n = 0;
    for (char c : command) {
        if (c == 27 || c == ' ' || IsParamChar(c))
            continue;
        if (n < room)
            key[n] = c;
        ++n;
    }
    return n;
}

} // namespace

void TPCLStringList::Add(const QByteArray& PCLCommand, TPCLHandler PCLFunctionPointer) {
    fPCLCommand.push_back(PCLCommand);
    fPCLFunction.push_back(PCLFunctionPointer);
    char key[3];
    const int n = KeyChars(PCLCommand, key, 3);
    if (n < 1 || n > 3)
        return; // no command has such a key: the entry is never found
    const std::size_t group = GroupCode(key, n - 1);
    const unsigned final = Upper(key[n - 1]) - 32u;
    if (group == kNoGroup || final >= kFinals)
        return;
    if (fGroupRow[group] == 0) {
        const std::size_t rows = fFirstIndex.size() / kFinals;
        if (rows > 255)
            return;
        fGroupRow[group] = std::uint8_t(rows);
        fFirstIndex.resize(fFirstIndex.size() + kFinals);
    }
    std::uint16_t& cell = fFirstIndex[std::size_t(fGroupRow[group]) * kFinals + final];
    if (cell == 0 && fPCLFunction.size() < 0xFFFF)
        cell = std::uint16_t(fPCLFunction.size()); // the first entry with this key answers
}

TPCLHandler TPCLStringList::GetPCLCommandFunction(QByteArrayView PCLCommand) const {
    char key[3];
    const int n = KeyChars(PCLCommand, key, 3);
    if (n < 1 || n > 3)
        return nullptr;
    return GetPCLCommandFunction(GroupRow(key, n - 1), char(Upper(key[n - 1])));
}

// ---------------------------------------------------------------- construction

TPCLBuffer::TPCLBuffer()
    : fEntire(std::make_unique<TQXRMemoryStream>()), fEntireExpandedPCL(std::make_unique<TQXRMemoryStream>()),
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
    FlushOutput();
    fEntireExpandedPCL->SetBytes(fExpanded); // shared, not copied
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
    FlushOutput();
    // The next page is likely about as long as this one.
    const qsizetype last = fOutput ? fOutput->Size() : 0;
    if (fWorkingPCLStream == fEntire.get() && fOutput) {
        if (fCurrentPageHasPrintableData) {
            QByteArray bytes = fOutput->Take();
            bytes.squeeze(); // a kept page holds what it needs, not the room grown for it
            auto page = std::make_unique<TQXRMemoryStream>();
            page->SetBytes(std::move(bytes));
            fPCLPages.Add(QString::number(fPCLPages.Count() + 1), std::move(page));
        }
        fCurrentPageHasPrintableData = false;
    }
    fOutput.emplace();
    fOutput->Reserve(last);
    fOutputFlushed = 0;
}

// ---------------------------------------------------------------- the scan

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
    fOutput.emplace();
    fOutputFlushed = 0;
    if (fMacroDepth == 0)
        fExpanded.reserve(fExpanded.size() + stream->Size() + 4096);
    stream->SetPosition(0);

    // Read in place: the bytes are held for the scan, whatever the handlers do to the stream.
    const QByteArray bytes = stream->Bytes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    pclscan::TSpanInput in{data, size, 0};
    struct Reading {
        pclscan::TSpanInput*& current;
        pclscan::TSpanInput* outer;
        ~Reading() { current = outer; }
    } reading{fInput, fInput};
    fInput = &in;

    while (in.pos < size) {
        const std::size_t pos = in.pos;
        if (data[pos] == pclscan::kEsc) {
            in.pos = pos + 1;
            fInPJL = false;
            ParseSubCommand(in);
            continue;
        }
        if (fInPJL) {
            // Job-language lines are for the printer's job handling, not the page.
            in.pos = pclscan::FindEscape(data, size, pos);
            EmitCommand(QByteArray::fromRawData(bytes.constData() + pos, qsizetype(in.pos - pos)));
        } else if (fInHPGL2) {
            in.pos = pclscan::FindHpgl2End(data, size, pos);
            PassHPGL2(QByteArray::fromRawData(bytes.constData() + pos, qsizetype(in.pos - pos)));
        } else {
            in.pos = pclscan::FindEscape(data, size, pos);
            ScanText(bytes.constData() + pos, qsizetype(in.pos - pos));
        }
    }
    stream->SetPosition(stream->Size());

    if (fOutput && fOutput->Size() > 0 && stream == fEntire.get() && fCurrentPageHasPrintableData) {
        RunOverlay();
        EndPage();
    }
    FlushOutput();
    fOutput.reset();
}

namespace {

// No byte below 32 among the n bytes (at least 8): eight at a time, the last eight overlapping.
// The word test flags a byte below 32; bytes from 128 up are never flagged.
bool NoControlCode(const char* text, qsizetype n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    std::uint64_t word;
    auto clean = [&](qsizetype at) {
        std::memcpy(&word, text + at, 8);
        return ((word - 32 * kOnes) & ~word & kHighs) == 0;
    };
    for (qsizetype at = 0; at + 8 <= n; at += 8)
        if (!clean(at))
            return false;
    return clean(n - 8);
}

} // namespace

void TPCLBuffer::ScanText(const char* text, qsizetype length) {
    // Most runs are printable characters only: passed on whole.
    if (length >= 8 && NoControlCode(text, length)) {
        if (!fCurrent.pclRecording)
            fCurrentPageHasPrintableData = true;
        FlushTextRun(QByteArray::fromRawData(text, length));
        return;
    }
    // Emitted piece by piece as it stands: only NUL bytes and form feeds are left out.
    bool printable = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < length; ++i) {
        // Eight bytes at a time while none is a control code (the word test flags a byte below
        // 32; bytes from 128 up are never flagged).
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
        std::uint64_t word;
        while (i + 8 <= length && (std::memcpy(&word, text + i, 8), ((word - 32 * kOnes) & ~word & kHighs) == 0)) {
            printable = true;
            i += 8;
        }
        if (i >= length)
            break;
        const std::uint8_t b = std::uint8_t(text[i]);
        if (b >= 32) {
            printable = true;
            continue;
        }
        if (b == 13) {
            fCurrent.pclCursorX = fCurrent.pclTextLeft;
            continue;
        }
        if (b != 0 && b != 12)
            continue;
        if (printable && !fCurrent.pclRecording)
            fCurrentPageHasPrintableData = true;
        printable = false;
        FlushTextRun(QByteArray::fromRawData(text + start, i - start));
        start = i + 1;
        if (b == 12) {
            RunOverlay();
            EndPage();
            // The next page starts at its first line.
            fCurrent.pclCursorX = fCurrent.pclTextLeft;
            fCurrent.pclCursorY = RoundHalfEven(0.75 * (fCurrent.lpi > 0 ? 300.0 / fCurrent.lpi : 50.0));
        }
    }
    if (printable && !fCurrent.pclRecording)
        fCurrentPageHasPrintableData = true;
    FlushTextRun(QByteArray::fromRawData(text + start, length - start));
}

void TPCLBuffer::ParseSubCommand(pclscan::TSpanInput& in) {
    DownloadingChar = false;
    IsAFontHeader = false;
    pclscan::TEscapeReader reader;
    pclscan::TEscape e;
    // The command as it is passed on: ESC, the group, the value as it came, the parameter in
    // upper case. Built on the stack unless a long value needs more.
    char small[48];
    QByteArray large;
    const std::size_t start = in.pos - 1; // the ESC
    const std::uint16_t* row = nullptr;
    bool first = true;
    while (reader.Next(in, e)) {
        if (e.kind == pclscan::TEscapeKind::NotASequence || e.kind == pclscan::TEscapeKind::GroupMismatch)
            return;
        const int p = e.kind == pclscan::TEscapeKind::TwoCharacter ? e.parameter : e.Final();
        const bool letter = p == '@' || (p >= 'A' && p <= 'Z');
        if (e.kind == pclscan::TEscapeKind::TwoCharacter) {
            // A two-character command whose final is no letter (ESC = half-line feed, ESC 9
            // margins cleared) is passed on as it came; a letter is taken in upper case.
            const int second = letter || !(p >= 'a' && p <= 'z') ? p : p - 32;
            const char two[2] = {char(27), char(second)};
            DecipherPCLCommandToEnglish(QByteArray::fromRawData(two, 2));
            if (second == 'W')
                ReadDataBlock(0);
            return;
        }
        // Only the first command's bytes stand in the input as they are passed on.
        const bool asItStands = first && !e.combined;
        if (first)
            row = fPCLFunctions->Row(fPCLFunctions->GroupRow(e.group, e.groupLength));
        first = false;
        if (!letter)
            continue; // no command the splitter knows ends this way: nothing is passed on
        const auto* rawValue = reinterpret_cast<const char*>(in.data + e.valueBegin);
        const qsizetype rawLength = qsizetype(e.valueEnd - e.valueBegin);
        const qsizetype n = 1 + e.groupLength + rawLength + 1;
        const char* text = reinterpret_cast<const char*>(in.data + start);
        if (!asItStands) {
            // Not the bytes as they stand: the group goes in front again, or the parameter
            // into upper case.
            char* built = small;
            if (n > qsizetype(sizeof small)) {
                large.resize(n);
                built = large.data();
            }
            built[0] = char(27);
            built[1] = e.group[0];
            built[2] = e.group[1]; // overwritten by the value when the group is one character
            // Values are short: one fixed copy while the input has the bytes to read.
            if (rawLength <= 16 && e.valueBegin + 16 <= in.size)
                std::memcpy(built + 1 + e.groupLength, rawValue, 16);
            else
                TAppendBuffer::Copy(built + 1 + e.groupLength, rawValue, rawLength);
            built[n - 1] = char(p);
            text = built;
        }
        // The key is the group and the parameter, unless the value holds characters the key
        // keeps ("#", ","): then it is taken from the text, as for any command.
        const TPCLCommand command{QByteArray::fromRawData(text, n), rawValue, rawLength};
        Dispatch(command, e.verbatim ? TPCLStringList::Handler(row, char(p), *fPCLFunctions)
                                     : fPCLFunctions->GetPCLCommandFunction(command.text));
        if (p == 'W') {
            // The byte count: the value as an integer, 0 unless it is one (1.5W reads none).
            int count = 0;
            if (!ToInt32(QByteArrayView(rawValue, rawLength), count))
                count = 0;
            ReadDataBlock(count);
        }
    }
}

void TPCLBuffer::ReadDataBlock(int count) {
    fCurrentPageHasPrintableData = true;
    const std::size_t start = fInput->pos;
    const std::size_t n = fInput->Take(std::size_t(std::max(count, 0)));
    const QByteArray block = QByteArray::fromRawData(reinterpret_cast<const char*>(fInput->data + start), qsizetype(n));

    if (fCurrent.pclRecording && fCurrent.pclRecorder)
        fCurrent.pclRecorder->AppendStr(block);

    const bool fontHeader = IsAFontHeader;
    EmitCommand(fontHeader ? AdjustedFontHeader(block) : block);
}

void TPCLBuffer::DecipherPCLCommandToEnglish(const QByteArray& command) {
    // The group and the parameter are no value characters: the whole text reads as the value.
    Dispatch({command, command.constData(), command.size()}, fPCLFunctions->GetPCLCommandFunction(command));
}

inline void TPCLBuffer::Dispatch(const TPCLCommand& command, TPCLHandler handler) {
    if (fCurrent.pclRecording && fCurrent.pclRecorder)
        fCurrent.pclRecorder->AppendStr(command.text);
    (this->*(handler ? handler : &TPCLBuffer::DoDefault))(command);
}

// Outside a scan there is no page: the bytes go straight to everything emitted.
void TPCLBuffer::EmitPastPages(const char* bytes, qsizetype n) {
    if (n > 0)
        AppendBytes(fExpanded, bytes, n);
}

void TPCLBuffer::FlushOutput() {
    if (!fOutput || fOutput->Size() <= fOutputFlushed)
        return;
    AppendBytes(fExpanded, fOutput->Data() + fOutputFlushed, fOutput->Size() - fOutputFlushed);
    fOutputFlushed = fOutput->Size();
}

void TPCLBuffer::EmitReplaced(const QByteArray& Cmd) {
    const QByteArray key = CommandKey(Cmd);
    for (qsizetype i = 0; i < fReplaceCmd.size(); ++i)
        if (fReplaceCmd[i].compare(key, Qt::CaseInsensitive) == 0) {
            EmitCommand(fWithThisCommand[i]);
            return;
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

namespace {

int ReadInt(QByteArrayView command, int defaultValue) {
    int plain = 0;
    if (TPCLCommand::PlainDigits(command.data(), command.size(), plain))
        return plain;
    // The parameter characters up to the first point, read as a strict integer: a sign only
    // in front, at least one digit, within 32 bits.
    bool negative = false, digits = false, first = true;
    qint64 v = 0;
    for (char c : command) {
        if (!IsParamChar(c))
            continue;
        if (c == '.')
            break; // the integer part only
        if (c == '+' || c == '-') {
            if (!first)
                return defaultValue;
            negative = c == '-';
        } else {
            digits = true;
            v = v * 10 + (c - '0');
            if (v > qint64(std::numeric_limits<int>::max()) + 1)
                return defaultValue;
        }
        first = false;
    }
    if (!digits || (!negative && v > std::numeric_limits<int>::max()))
        return defaultValue;
    return int(negative ? -v : v);
}

double ReadFloat(QByteArrayView command) {
    // Most values are a few digits with a point or none: read exactly as a whole number over a
    // power of ten, which rounds as the full decimal reading does while both fit a double.
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    std::int64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool negative = false, point = false, first = true, simple = true;
    for (char c : command) {
        if (!IsParamChar(c))
            continue;
        if (c == '+' || c == '-') {
            simple = simple && first;
            negative = c == '-';
        } else if (c == '.') {
            simple = simple && !point;
            point = true;
        } else {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            fraction += point;
            simple = simple && digits <= 15;
        }
        first = false;
        if (!simple)
            break;
    }
    // Digits on both sides of a point: "5." and ".5" take the general reading.
    if (simple && digits > fraction && (!point || fraction > 0) && fraction < int(std::size(kPowers)))
        return (negative ? -double(mantissa) : double(mantissa)) / kPowers[fraction];
    const QByteArray p = ParamChars(command.toByteArray());
    bool ok = false;
    const double v = p.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

int TPCLBuffer::IntParam(const QByteArray& command, int defaultValue) { return ReadInt(command, defaultValue); }

double TPCLBuffer::FloatParam(const QByteArray& command) { return ReadFloat(command); }

int TPCLCommand::AnyInt(int defaultValue) const { return ReadInt(QByteArrayView(value, valueLength), defaultValue); }

double TPCLCommand::AnyFloat() const { return ReadFloat(QByteArrayView(value, valueLength)); }

bool TPCLBuffer::IsRelativeMove(const QByteArray& command) { return command.contains('+') || command.contains('-'); }

void TPCLBuffer::DoDefault(const TPCLCommand& cmd) { PCLMsg(cmd.text); }

void TPCLBuffer::DoReset(const TPCLCommand& cmd) {
    fCurrent.pclMacros.reset();
    fInHPGL2 = false;
    fInPJL = false;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoDuplex(const TPCLCommand& cmd) {
    fDuplex = cmd.Int();
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoUnitOfMeasure(const TPCLCommand& cmd) {
    fCurrent.pclUnitOfMeasure = std::int16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPageSize(const TPCLCommand& cmd) {
    const int v = cmd.Int();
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
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoOrientation(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    // Values the printer does not know select neither portrait nor landscape.
    fCurrent.pclOrientation = v >= pclPortrait && v <= pclNoOrientationSpecified ? TpclOrientation(v)
                                                                                 : pclNoOrientationSpecified;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoTopMargin(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclTopMargin = std::int16_t(v);
    PCLMsg(cmd.text);
    if (fCurrent.lpi != 0)
        fCurrent.pclTopMargin = std::int16_t(RoundHalfEven(double(v) / fCurrent.lpi * 300.0));
    fCurrent.pclTopMargin = std::int16_t(std::clamp(fCurrent.pclTopMargin + fCurrent.pclTopOffset, -32768, 32767));
}

// Registration in decipoints moves the whole page, margins and all.
void TPCLBuffer::DoLeftOffset(const TPCLCommand& cmd) {
    const int dots = std::clamp(RoundHalfEven(cmd.Float() * 300.0 / 720.0), -3000, 3000);
    fCurrent.pclLftMargin = std::int16_t(fCurrent.pclLftMargin + dots - fCurrent.pclLeftOffset);
    fCurrent.pclLeftOffset = dots;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoTopOffset(const TPCLCommand& cmd) {
    const int dots = std::clamp(RoundHalfEven(cmd.Float() * 300.0 / 720.0), -3000, 3000);
    fCurrent.pclTopMargin = std::int16_t(fCurrent.pclTopMargin + dots - fCurrent.pclTopOffset);
    fCurrent.pclTopOffset = dots;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoTextLength(const TPCLCommand& cmd) {
    fCurrent.pclPageLen = std::int16_t(cmd.Int());
    PCLMsg(cmd.text);
}

// Columns are converted to dots by the current HMI, so that a left margin set in columns
// moves text the way the printer moves it.
void TPCLBuffer::DoLeftMargin(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclTextLeft = std::clamp(RoundHalfEven(v * fCurrent.pclHMI / 120.0 * 300.0), -30000, 30000);
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRightMargin(const TPCLCommand& cmd) {
    fCurrent.pclRgtMargin = std::int16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoHMI(const TPCLCommand& cmd) {
    fCurrent.pclHMI = cmd.Float();
    fCurrent.pclCharSpacing[0] = bsFixed;
    fCurrent.pclActiveIndex = 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoVMI(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclVMI = std::int16_t(v);
    if (v != 0)
        fCurrent.lpi = 48 / v;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoLinesPerInch(const TPCLCommand& cmd) {
    fCurrent.lpi = cmd.Int();
    PCLMsg(cmd.text);
}

// Rows of the current line spacing; row 0 is the first line of the reset state.
void TPCLBuffer::DoVertRows(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    const int row = fCurrent.lpi > 0 ? 300 / fCurrent.lpi : 0;
    fCurrent.pclRasterRow = 0;
    if (cmd.Relative())
        fCurrent.pclCursorY = Add32(fCurrent.pclCursorY, qint64(v) * row);
    else
        fCurrent.pclCursorY = Add32(RoundHalfEven(0.75 * row), qint64(v) * row);
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoVertDots(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclRasterRow = 0;
    fCurrent.pclCursorY = cmd.Relative() ? Add32(fCurrent.pclCursorY, v) : v;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoVertDecipoints(const TPCLCommand& cmd) {
    const int d = RoundHalfEven(cmd.Int() * 300.0 / 720.0);
    fCurrent.pclRasterRow = 0;
    fCurrent.pclCursorY = cmd.Relative() ? Add32(fCurrent.pclCursorY, d) : d;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoHorizDots(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclCursorX = cmd.Relative() ? Add32(fCurrent.pclCursorX, v) : v;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoHorizDecipoints(const TPCLCommand& cmd) {
    const int d = RoundHalfEven(cmd.Int() * 300.0 / 720.0);
    fCurrent.pclCursorX = cmd.Relative() ? Add32(fCurrent.pclCursorX, d) : d;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPushPop(const TPCLCommand& cmd) {
    const int v = cmd.Int();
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
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimarySymbolSet(const TPCLCommand& cmd) {
    fCurrent.pclCharSymbolSet[0] = std::uint16_t(cmd.Int());
    fCurrent.pclCharSymbolLetter[0] = cmd.text.isEmpty() ? 0 : cmd.text.back();
    PCLMsg(cmd.text);
    fCurrent.pclActiveIndex = 0;
}

void TPCLBuffer::DoSecondarySymbolSet(const TPCLCommand& cmd) {
    fCurrent.pclCharSymbolSet[1] = std::uint16_t(cmd.Int());
    fCurrent.pclCharSymbolLetter[1] = cmd.text.isEmpty() ? 0 : cmd.text.back();
    PCLMsg(cmd.text);
    fCurrent.pclActiveIndex = 0;
}

void TPCLBuffer::DoPrimarySpacing(const TPCLCommand& cmd) {
    fCurrent.pclCharSpacing[0] = cmd.Int() == 1 ? bsProportional : bsFixed;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSecondarySpacing(const TPCLCommand& cmd) {
    fCurrent.pclCharSpacing[1] = cmd.Int() == 1 ? bsProportional : bsFixed;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryPitch(const TPCLCommand& cmd) {
    fCurrent.pclCharPitch[0] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
    // A pitch of 0 has no character size to derive.
    const double pitch = cmd.Float();
    if (fCurrent.pclCharSpacing[0] == bsFixed && pitch != 0.0) {
        fCurrent.pclCharHeight[0] = 1.0 / (pitch * 0.008333);
        fCurrent.pclHMI = 120.0 / pitch;
    }
}

void TPCLBuffer::DoSecondaryPitch(const TPCLCommand& cmd) {
    fCurrent.pclCharPitch[1] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryHeight(const TPCLCommand& cmd) {
    const double h = cmd.Float();
    fCurrent.pclCharHeight[0] = h == 0.0 ? 12.0 : h;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSecondaryHeight(const TPCLCommand& cmd) {
    const double h = cmd.Float();
    fCurrent.pclCharHeight[1] = h == 0.0 ? 12.0 : h;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryStyle(const TPCLCommand& cmd) {
    fCurrent.pclCharStyle[0] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSecondaryStyle(const TPCLCommand& cmd) {
    fCurrent.pclCharStyle[1] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryStroke(const TPCLCommand& cmd) {
    fCurrent.pclCharStroke[0] = std::int8_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSecondaryStroke(const TPCLCommand& cmd) {
    fCurrent.pclCharStroke[1] = std::int8_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryTypeface(const TPCLCommand& cmd) {
    fCurrent.pclCharTypeface[0] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSecondaryTypeface(const TPCLCommand& cmd) {
    fCurrent.pclCharTypeface[1] = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoUnderlineOn(const TPCLCommand& cmd) {
    fCurrent.pclUnderlineMode = true;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoUnderlineOff(const TPCLCommand& cmd) {
    fCurrent.pclUnderlineMode = false;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoFontID(const TPCLCommand& cmd) {
    fCurrent.pclActiveIndex = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoFontControl(const TPCLCommand& cmd) {
    if (cmd.Int() == 2)
        fCurrent.pclActiveIndex = 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSelectFontByID(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    fCurrent.pclActiveIndex = std::uint16_t(cmd.Int());
}

void TPCLBuffer::DoFontHeader(const TPCLCommand& cmd) {
    IsAFontHeader = true;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoCharDownload(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    DownloadingChar = true;
}

void TPCLBuffer::DoCharCode(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    fCurrent.pclCharControlID = std::uint16_t(cmd.Int());
}

// A resolution of 0 (or below) would divide by zero when rows are placed: the previous one stays.
void TPCLBuffer::DoRasterResolution(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    if (v > 0)
        fCurrent.pclRasterRes = std::int16_t(std::min(v, 32767));
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRasterPresentation(const TPCLCommand& cmd) {
    fCurrent.pclRasterPresentaion = std::uint16_t(cmd.Int(3));
    PCLMsg(cmd.text);
}

// ESC*r0A starts the picture at the left edge of the page, ESC*r1A at the cursor.
void TPCLBuffer::DoStartRaster(const TPCLCommand& cmd) {
    if (cmd.Int() == 0 && fCurrent.pclOrientation == pclPortrait)
        fCurrent.pclCursorX = 0;
    fCurrent.pclRasterRow = 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoEndRaster(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    fCurrent.pclRasterRow = 0;
}

void TPCLBuffer::DoCompression(const TPCLCommand& cmd) {
    fCurrent.pclCompression = std::int16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRasterRow(const TPCLCommand& cmd) {
    fCurrent.pclRasterRow = std::uint16_t(fCurrent.pclRasterRow + 1);
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPattern(const TPCLCommand& cmd) {
    fCurrent.pclPatternID = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoSourceTransparency(const TPCLCommand& cmd) {
    fCurrent.pclSrcTransMode = cmd.Int() == 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPatternTransparency(const TPCLCommand& cmd) {
    fCurrent.pclPatTransMode = cmd.Int() == 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRectWidthDots(const TPCLCommand& cmd) {
    fCurrent.pclHorizRectSize = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRectHeightDots(const TPCLCommand& cmd) {
    fCurrent.pclVertRectSize = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRectWidthDecipoints(const TPCLCommand& cmd) {
    fCurrent.pclHorizRectSize = std::uint16_t(RoundHalfEven(cmd.Int() * 300.0 / 720.0));
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoRectHeightDecipoints(const TPCLCommand& cmd) {
    fCurrent.pclVertRectSize = std::uint16_t(RoundHalfEven(cmd.Int() * 300.0 / 720.0));
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoShading(const TPCLCommand& cmd) {
    fCurrent.pclFillPercent = std::uint16_t(cmd.Int());
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoMacroID(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    fCurrent.pclMacroID = std::uint16_t(cmd.Int());
}

void TPCLBuffer::DoMacroControl(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    TCurrent& c = fCurrent;
    const QString id = QString::number(c.pclMacroID);
    switch (cmd.Int()) {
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
        std::optional<TAppendBuffer> output;
        qsizetype flushed;
        int duplex;
        QByteArray pageSize, defaultPageSize;
        ~Saved() {
            self.FlushOutput();
            self.fWorkingPCLStream = working;
            self.fOutput = std::move(output);
            self.fOutputFlushed = flushed;
            self.fDuplex = duplex;
            self.fPageSize = pageSize;
            self.fDefaultPageSize = defaultPageSize;
            --self.fMacroDepth;
        }
    } saved{*this,     fWorkingPCLStream, (FlushOutput(), std::move(fOutput)), fOutputFlushed, fDuplex,
            fPageSize, fDefaultPageSize};
    fOutput.reset();
    ++fMacroDepth;
    fWorkingPCLStream = &body;
    ScanStream();
    fCurrentPageHasPrintableData = true;
}

// ---------------------------------------------------------------- HP-GL/2

void TPCLBuffer::DoEnterHPGL2(const TPCLCommand& cmd) {
    fInHPGL2 = true;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoLeaveHPGL2(const TPCLCommand& cmd) {
    fInHPGL2 = false;
    PCLMsg(cmd.text);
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
void TPCLBuffer::DoTransparentData(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    if (!fInput)
        return; // dispatched outside a scan: there are no bytes to take
    const std::size_t start = fInput->pos;
    const std::size_t n = fInput->Take(std::size_t(std::max(cmd.Int(), 0)));
    const QByteArray block = QByteArray::fromRawData(reinterpret_cast<const char*>(fInput->data + start), qsizetype(n));
    if (block.isEmpty())
        return;
    if (!fCurrent.pclRecording)
        fCurrentPageHasPrintableData = true;
    FlushTextRun(block);
}

// ESC%-12345X: what follows up to the next escape is job language (PJL), not page text.
void TPCLBuffer::DoUniversalExit(const TPCLCommand& cmd) {
    fInHPGL2 = false;
    fInPJL = true;
    PCLMsg(cmd.text);
}
