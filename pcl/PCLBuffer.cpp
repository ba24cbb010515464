#include "pcl/PCLBuffer.h"

#include "pcl/SoftFont.h"
#include "codec/PclScanner.h"
#include "codec/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Macro executions nest; a macro may call itself. The bytes scanned by executions are bounded
// per top-level scan so that such streams end.
constexpr std::uint64_t kMacroScanAllowance = 64 * 1024;
constexpr std::uint64_t kMacroScanFactor = 16;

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
        {"&uD", D},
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
        {"&aM", D},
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
        {"(D", D},
        {")D", D},
        {"(E", D},
        {")E", D},
        {"(F", D},
        {")F", D},
        {"(G", D},
        {")G", D},
        {"(I", D},
        {")I", D},
        {"(J", D},
        {")J", D},
        {"(L", D},
        {")L", D},
        {"(M", D},
        {")M", D},
        {"(N", D},
        {")N", D},
        {"(S", D},
        {")S", D},
        {"(T", D},
        {")T", D},
        {"(U", D},
        {")U", D},
        {"(K", D},
        {")K", D},
        {"(sP", &TPCLBuffer::DoPrimarySpacing},
        {")sP", D},
        {"(sH", &TPCLBuffer::DoPrimaryPitch},
        {")sH", D},
        {"&kS", D},
        {"(sV", D},
        {")sV", D},
        {"(sS", D},
        {")sS", D},
        {"(sB", D},
        {")sB", D},
        {"(sT", D},
        {")sT", D},
        {"(@", D},
        {")@", D},
        {"&dD", D},
        {"&d@", D},
        {"&tP", D},
        {"&pX", &TPCLBuffer::DoTransparentData},
        {"*cD", D},
        {"*cF", D},
        {"*cR", D},
        {"(fW", D},
        {"*cS", D},
        {"(X", D},
        {")X", D},
        {")sW", &TPCLBuffer::DoFontHeader},
        {"(sW", &TPCLBuffer::DoCharDownload},
        {"*cE", D},
        {"*tR", D},
        {"*rF", D},
        {"*rA", &TPCLBuffer::DoStartRaster},
        {"*bY", D},
        {"*bM", D},
        {"*bW", D},
        {"*bV", D},
        {"*rB", D},
        {"*rC", D},
        {"*rT", D},
        {"*rS", D},
        {"*tH", D},
        {"*tV", D},
        {"*tK", D},
        {"*vT", D},
        {"*vN", D},
        {"*vO", D},
        {"*lO", D},
        {"*vR", D},
        {"*cA", D},
        {"*cH", D},
        {"*cB", D},
        {"*cV", D},
        {"*cP", D},
        {"*cG", D},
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
    const bool topLevel = fMacroNesting.Depth() == 0;
    if (topLevel) {
        std::uint64_t bodies = 0;
        for (const auto& macro : fCurrent.pclMacros)
            if (macro.body)
                bodies += std::uint64_t(macro.body->Size());
        fMacroNesting.SetBudget(kMacroScanAllowance + kMacroScanFactor * (std::uint64_t(stream->Size()) + bodies));
    }
    fDuplex = -1;
    if (topLevel) {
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
    if (topLevel)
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
    const TSheetDots& sheet = SheetOfPageSize(c.pclPageSize);
    c.pclTopMargin = sheet.topMargin;
    c.pclBotMargin = sheet.bottomMargin;
    c.pclLftMargin = sheet.leftMargin;
    c.pclPageLen = sheet.length;
    c.pclPageSize = sheet.pageSizeCode;
    c.pclVMI = 50;
    c.pclCursorY = RoundHalfEven(0.75 * c.pclVMI);
    c.pclCursorX = 0;
    c.pclTextLeft = 0;
    c.pclLeftOffset = 0;
    c.pclTopOffset = 0;
    c.pclCursorStack.reset();
    c.pclHMI = 12.0;
    c.lpi = 6;
    c.pclCharSpacing = bsFixed;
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
    fCurrent.pclMacros.DeleteAll();
    fInHPGL2 = false;
    fInPJL = false;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoDuplex(const TPCLCommand& cmd) {
    fDuplex = cmd.Int();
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

void TPCLBuffer::DoHMI(const TPCLCommand& cmd) {
    fCurrent.pclHMI = cmd.Float();
    fCurrent.pclCharSpacing = bsFixed;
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
    if (cmd.Relative())
        fCurrent.pclCursorY = Add32(fCurrent.pclCursorY, qint64(v) * row);
    else
        fCurrent.pclCursorY = Add32(RoundHalfEven(0.75 * row), qint64(v) * row);
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoVertDots(const TPCLCommand& cmd) {
    const int v = cmd.Int();
    fCurrent.pclCursorY = cmd.Relative() ? Add32(fCurrent.pclCursorY, v) : v;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoVertDecipoints(const TPCLCommand& cmd) {
    const int d = RoundHalfEven(cmd.Int() * 300.0 / 720.0);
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

void TPCLBuffer::DoPrimarySpacing(const TPCLCommand& cmd) {
    fCurrent.pclCharSpacing = cmd.Int() == 1 ? bsProportional : bsFixed;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoPrimaryPitch(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    // A fixed pitch sets the HMI; a pitch of 0 has none to give.
    const double pitch = cmd.Float();
    if (fCurrent.pclCharSpacing == bsFixed && pitch != 0.0)
        fCurrent.pclHMI = 120.0 / pitch;
}

void TPCLBuffer::DoFontHeader(const TPCLCommand& cmd) {
    IsAFontHeader = true;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoCharDownload(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    DownloadingChar = true;
}

// ESC*r0A starts the picture at the left edge of the page, ESC*r1A at the cursor.
void TPCLBuffer::DoStartRaster(const TPCLCommand& cmd) {
    if (cmd.Int() == 0 && fCurrent.pclOrientation == pclPortrait)
        fCurrent.pclCursorX = 0;
    PCLMsg(cmd.text);
}

void TPCLBuffer::DoMacroID(const TPCLCommand& cmd) {
    PCLMsg(cmd.text);
    fCurrent.pclMacroID = std::uint16_t(cmd.Int());
}

void TPCLBuffer::DoMacroControl(const TPCLCommand& cmd) {
    using pclmacro::TMacroOp;
    PCLMsg(cmd.text);
    TCurrent& c = fCurrent;
    const auto op = pclmacro::DecodeOp(cmd.Int());
    if (!op)
        return;
    switch (*op) {
    case TMacroOp::StartDefinition:
        c.pclRecording = true;
        c.pclRecorder = std::make_unique<TQXRMemoryStream>();
        break;
    case TMacroOp::StopDefinition:
        if (c.pclRecording && c.pclRecorder)
            c.pclMacros.Define(c.pclMacroID, std::move(c.pclRecorder));
        c.pclRecording = false;
        break;
    case TMacroOp::Execute:
    case TMacroOp::Call:
        // A call runs the macro as an execute does.
        ExecuteMacro();
        break;
    case TMacroOp::EnableOverlay:
        c.pclOverlayID = c.pclMacroID;
        break;
    case TMacroOp::DisableOverlay:
        c.pclOverlayID = -1;
        break;
    case TMacroOp::Delete:
        c.pclMacros.Delete(c.pclMacroID);
        break;
    default:
        // Deleting all or the temporary macros and the permanent flag are the printer's; the
        // pages do not depend on them.
        break;
    }
}

void TPCLBuffer::RunOverlay() {
    if (fMacroNesting.Depth() != 0 || fCurrent.pclOverlayID < 0 || fCurrent.pclRecording)
        return;
    // The overlay leaves the cursor where the page left it.
    const std::int32_t x = fCurrent.pclCursorX, y = fCurrent.pclCursorY;
    ExecuteMacro(std::uint16_t(fCurrent.pclOverlayID));
    fCurrent.pclCursorX = x;
    fCurrent.pclCursorY = y;
}

void TPCLBuffer::ExecuteMacro() { ExecuteMacro(fCurrent.pclMacroID); }

void TPCLBuffer::ExecuteMacro(std::uint16_t id) {
    const auto* macro = fCurrent.pclMacros.Find(id);
    if (!macro || !macro->body)
        return;
    if (fMacroNesting.Enter(std::uint64_t(macro->body->Size())) != pclmacro::TAdmission::Admitted)
        return;
    // The body is scanned from a copy: the macro itself may delete or redefine its own ID.
    TQXRMemoryStream body(macro->body->Bytes());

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
            self.fMacroNesting.Leave();
        }
    } saved{*this,     fWorkingPCLStream, (FlushOutput(), std::move(fOutput)), fOutputFlushed, fDuplex,
            fPageSize, fDefaultPageSize};
    fOutput.reset();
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
