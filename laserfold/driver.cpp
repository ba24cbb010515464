/*
 * Reads the command line, including nested command files, into the run's options, then drives one
 * conversion. It opens the input (a named file, a memory buffer or stdin) and the output (a named
 * file, a memory sink or stdout), and feeds an optional load file and then the main input through
 * the PCL interpreter. It then tears everything down in a fixed order. ProcessArgument tries the
 * keyword table first and the value-switch table second, and the index that matches picks the case
 * in Keyword or Value, so each table and its switch must stay in step. LfState carries the
 * file-handle counters, log ownership and write-failure record that these steps share.
 */
#include "laserfold/driver.h"
#include "laserfold/version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "laserfold/fonts.h"
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"
#include "laserfold/pdf_writer.h"
#include "laserfold/security.h"
#include "laserfold/streams.h"

namespace laserfold {

LfState::LfState() = default;
LfState::~LfState() = default;

namespace {

// Each entry's index is its case number in Keyword, so inserting or reordering entries changes
// what every later switch does; for example "LOG" is index 24.
const char* const kKeywords[] = {"S",  "DEBUG", "PAGES", "NOUNLINK", "SYM",   "NOWIN", "NOUNI", "OUTLINE", "P",
                                 "L",  "A3",    "A4",    "LETTER",   "LEGAL", "NOPRE", "MM",    "LM",      "I2",
                                 "BT", "RUF",   "CNONE", "CSPEED",   "CSIZE", "RA",    "LOG"};
// Each entry's index is its case number in Value, so "T" (1) and "DIT" (2) both set the title.
// ValueSwitch needs a ':' directly after the name, so "F" never swallows "FR:3" or "FC:3".
const char* const kValueSwitches[] = {"@", "T",  "DIT", "DIA", "DIC", "DIS", "DIK", "LOAD", "M",  "Q",  "R",
                                      "F", "FR", "FC",  "LT",  "RL",  "RU",  "BM",  "SC",   "EO", "EU", "EF"};

// Bounds recursion through -@ command files, such as a file that names itself.
constexpr int kMaxCommandFileDepth = 16;

// Only a to z are folded to upper case, so b must already be upper case; the lengths must match
// exactly, so "nowin" matches "NOWIN" but "nowin2" does not.
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != b[i])
            return false;
    }
    return true;
}

// "NAME:value" with NAME matched case-insensitively.
bool ValueSwitch(const std::string& body, const char* name, std::string& value) {
    // The body must be longer than the name, so "T:" gives an empty value while "T" alone is no
    // match. "T:\"My doc\"" yields My doc; a lone quote at one end is kept.
    size_t n = std::strlen(name);
    if (body.size() <= n || body[n] != ':')
        return false;
    if (!EqualsNoCase(body.substr(0, n), name))
        return false;
    value = body.substr(n + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return true;
}

// k is an index into kKeywords.
void Keyword(LfState& S, int k) {
    LfOptions& o = S.opt;
    switch (k) {
    case 0:
        o.silent = true;
        break;
    case 1:
        o.debug = true;
        break;
    case 2:
        o.pages = true;
        break;
    case 3:
        o.nounlink = true;
        break;
    case 4:
        o.sym = true;
        break;
    case 5:
        o.winBehaviour = false;
        break;
    case 6:
        o.uniBehaviour = false;
        break;
    case 7:
        o.outline = true;
        break;
    case 8:
        o.defaultOrientation = 0;
        break;
    case 9:
        o.defaultOrientation = 1;
        break;
    case 10:
        o.defaultSize = 5;
        break;
    case 11:
        o.defaultSize = 4;
        break;
    case 12:
        o.defaultSize = 1;
        break;
    case 13:
        o.defaultSize = 2;
        break;
    case 14:
        o.nopre = true;
        break;
    case 15:
        o.mm = true;
        break;
    case 16:
        o.lm = true;
        break;
    case 17:
        o.i2 = true;
        break;
    case 18:
        o.bt = true;
        break;
    case 19:
        o.ruf = true;
        break;
    case 20:
        o.compress = false;
        break;
    case 21:
        o.compress = true;
        o.compressLevel = 1;
        break;
    case 22:
        o.compress = true;
        o.compressLevel = 9;
        break;
    case 23:
        o.rl = 20.0;
        o.ru = 10.0;
        break;
    case 24: {
        // The log file has a fixed name in the current directory. If it can't be opened, logging
        // stays where it was.
        std::FILE* f = std::fopen("Laserfold.log", "w");
        if (!f) {
            LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", "Laserfold.log", "w", "main/ErrorFile");
            break;
        }
        // The old log is closed only if this code opened it, so a second -LOG never closes stderr.
        if (S.logOwned && S.logFile)
            std::fclose(S.logFile);
        S.logFile = f;
        S.logOwned = true;
        o.logToFile = true;
        if (++S.filesOpen > S.filesPeak)
            S.filesPeak = S.filesOpen;
        break;
    }
    default:
        break;
    }
}

// Text that is not a number converts to 0 without a warning, so "-M:abc" sets maxPages to 0.
int ToInt(const std::string& v) { return static_cast<int>(std::strtol(v.c_str(), nullptr, 10)); }
double ToReal(const std::string& v) { return std::strtod(v.c_str(), nullptr); }

void CommandFile(LfState& S, const std::string& name);

// k is an index into kValueSwitches.
void Value(LfState& S, int k, const std::string& v) {
    LfOptions& o = S.opt;
    switch (k) {
    case 0:
        CommandFile(S, v);
        break;
    case 1:
    case 2:
        o.title = v;
        o.titleSet = true;
        break;
    case 3:
        o.author = v;
        break;
    case 4:
        o.creator = v;
        break;
    case 5:
        o.subject = v;
        break;
    case 6:
        o.keywords = v;
        break;
    case 7:
        o.loadFile = v;
        break;
    case 8:
        o.maxPages = ToInt(v);
        break;
    case 9:
        break; // accepted, no effect
    case 10:
        o.ramKB = ToInt(v);
        break;
    case 11:
        o.overlayF = ToInt(v);
        break;
    case 12:
        o.overlayFR = ToInt(v);
        break;
    case 13:
        o.overlayFC = ToInt(v);
        break;
    case 14:
        o.lineTermination = ToInt(v);
        break;
    case 15:
        o.rl = ToReal(v);
        break;
    case 16:
        o.ru = ToReal(v);
        break;
    case 17:
        o.bottomMargin = ToReal(v);
        break;
    case 18: {
        double sc = ToReal(v);
        // A scale that is not a positive number would write a broken page transform.
        if (sc > 0 && sc < 1e6) {
            o.scale = sc;
            o.scaleOn = true;
        } else {
            LF_WARN(S, "Scale factor %s ignored!", v.c_str());
        }
        break;
    }
    case 19:
        o.ownerPassword = v;
        break;
    case 20:
        o.userPassword = v;
        break;
    case 21:
        o.denied = v;
        break;
    default:
        break;
    }
}

void CommandFile(LfState& S, const std::string& name) {
    // The depth counts only files still being read, so sibling files at the same level each get
    // the full allowance.
    if (S.commandDepth >= kMaxCommandFileDepth) {
        LF_WARN(S, "Command file '%s' nested too deeply, ignored!", name.c_str());
        return;
    }
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) {
        LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", name.c_str(), "r", "ProcessArgument/Cmd");
        return;
    }
    if (++S.filesOpen > S.filesPeak)
        S.filesPeak = S.filesOpen;
    ++S.commandDepth;
    // fgets reads into this buffer; a line that doesn't fit arrives without its newline, which is
    // how the overflow case below detects it.
    char line[145];
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        bool whole = n > 0 && line[n - 1] == '\n';
        // Trailing CR and LF are both stripped, so files with CRLF line ends behave like LF ones.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (!whole) {
            // A line longer than 143 characters: the rest is dropped.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        // Only fully empty lines are skipped; a line of spaces is passed on and taken as a file
        // name.
        if (n == 0)
            continue;
        // Each line is one whole argument, spaces included, so "-T:My title" needs no quotes. This
        // may recurse into CommandFile through Value.
        ProcessArgument(S, std::string(line, n));
    }
    --S.commandDepth;
    std::fclose(f);
    --S.filesOpen;
}

// Nothing is printed when there is neither a log file nor a log callback.
void Banner(LfState& S) {
    if (!S.logFile && !S.io.log)
        return;
    const std::string dated = std::string(kVersionDate) + "  " + kVersion;
    const char* lines[] = {"", "Laserfold", "LaserJet PCL Converter", dated.c_str(), "Laserfold from Corvane"};
    for (const char* l : lines)
        LogLine(S, logPlain, "%s", l);
}

void Usage(LfState& S) {
    const char* lines[] = {"Usage:     Laserfold [PclFilename] [PdfFilename]",
                           "                     [-PAGES] [-P] [-L] [-A3] [-A4] [-LEGAL] [-LETTER] [-LOG]",
                           "                     [-@:\"...\"] [-BM:#] [-LT:#] [-M:#] [-R:#] [-RA] [-RL:#]",
                           "                     [-RU:#] [-CSIZE] [-CSPEED] [-FLAT] [-MM] [-NOPRE] [-S]",
                           "                     [-SC:#] [-DIA:\"...\"] [-DIC:\"...\"] [-DIK:\"...\"]",
                           "                     [-DIS:\"...\"] [-DIT:\"...\"] [-T:\"...\"] [-NOWIN] [-NOUNI]",
                           "                     [-EO:\"...\"] [-EU:\"...\"] [-EF:\"PMCA\"]",
                           "                     [-LOAD:\"...\"] [-F:#] [-FC:#] [-FR:#]",
                           "Where:",
                           "PclFilename     Pathname of the input PCL file to convert",
                           "PdfFilename     Pathname of the output PDF file to create",
                           "",
                           "Now waiting for PCL to be typed in...",
                           "To end: on a new line type Ctrl+Z and press Return",
                           "To abort: type Ctrl+Break"};
    for (const char* l : lines)
        LogLine(S, logPlain, "%s", l);
}

// The leak figure is whatever memTotal holds after LaserfoldRun has subtracted the fonts, glyphs
// and pages still held.
void Statistics(LfState& S) {
    LogLine(S, logPlain, "    Maximum memory allocated %8lu bytes", static_cast<unsigned long>(S.memPeak));
    LogLine(S, logPlain, "               Leaked memory %8lu bytes", static_cast<unsigned long>(S.memTotal));
    LogLine(S, logPlain, " Maximum file handles opened %8i", S.filesPeak);
    LogLine(S, logPlain, " File handles remaining open %8i", S.filesOpen);
    LogLine(S, logPlain, "     Maximum fonts allocated %8i", static_cast<int>(S.fonts.size()));
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

} // namespace

void ProcessArgument(LfState& S, const std::string& arg) {
    // Arguments that are not switches fill the input name, then the output name; further ones are
    // counted but ignored. An empty argument takes the input slot with an empty name, which later
    // means reading from the buffer or stdin.
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
        if (S.opt.fileNames == 0)
            S.opt.inputName = arg;
        else if (S.opt.fileNames == 1)
            S.opt.outputName = arg;
        ++S.opt.fileNames;
        return;
    }
    std::string body = arg.substr(1);
    // Keywords are matched against the whole body before any value switch is tried.
    for (int k = 0; k < static_cast<int>(std::size(kKeywords)); ++k) {
        if (EqualsNoCase(body, kKeywords[k])) {
            Keyword(S, k);
            return;
        }
    }
    std::string value;
    for (int k = 0; k < static_cast<int>(std::size(kValueSwitches)); ++k) {
        if (ValueSwitch(body, kValueSwitches[k], value)) {
            Value(S, k, value);
            return;
        }
    }
    // "/tmp/in.pcl" names no switch and becomes a file name, but a path that spells a switch, such
    // as "/S", is taken as that switch.
    if (arg[0] == '/') {
        // Absolute paths start with "/" here: one that names no switch is a file name.
        if (S.opt.fileNames == 0)
            S.opt.inputName = arg;
        else if (S.opt.fileNames == 1)
            S.opt.outputName = arg;
        ++S.opt.fileNames;
        return;
    }
    // An unknown '-' switch only warns; the run goes on.
    LF_WARN(S, "Unrecognised command line switch %s !", arg.c_str());
}

int LaserfoldRun(const std::vector<std::string>& args, const LfRunIO& io) {
    // The state lives on the heap so it can be destroyed explicitly before the temporary folder is
    // removed.
    auto state = std::make_unique<LfState>();
    LfState& S = *state;
    S.io = io;
    // A caller-supplied clock lets the run use a fixed start time.
    S.startTime = io.clock ? io.clock() : LocalNow();
    // Logging goes to stderr without taking ownership, so stderr is never closed later.
    if (!io.log)
        S.logFile = stderr;
    S.opt.author = "Laserfold";

    for (const std::string& a : args)
        ProcessArgument(S, a);
    // This is copied only after every argument has been read, so the last -LT wins.
    S.lineTermination = S.opt.lineTermination;
    // Runs after all switches, including those from command files, have been applied.
    PrepareSecurity(S);
    // The banner waits for parsing, so -S anywhere on the line suppresses it.
    if (!S.opt.silent)
        Banner(S);

    // Input.
    std::unique_ptr<LfInput> input;
    std::FILE* inFile = nullptr;
    if (!S.opt.inputName.empty()) {
        inFile = std::fopen(S.opt.inputName.c_str(), "rb");
        // Exit code 1 is returned before any output has been opened, so a bad input leaves no
        // output file behind.
        if (!inFile) {
            LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", S.opt.inputName.c_str(), "rb", "main/PCL.InStream");
            if (S.logOwned)
                std::fclose(S.logFile);
            return 1;
        }
        if (++S.filesOpen > S.filesPeak)
            S.filesPeak = S.filesOpen;
        input = std::make_unique<LfFileInput>(inFile);
        // The default title applies only if no -T or -DIT was given.
        if (!S.opt.titleSet)
            S.opt.title = "Converted from " + S.opt.inputName;
    } else {
        // With no input name, the usage text is shown and the input comes from the caller's buffer
        // if there is one, otherwise from stdin.
        if (!S.opt.silent)
            Usage(S);
        if (io.input)
            input = std::make_unique<LfMemoryInput>(io.input->data(), io.input->size());
        else
            input = std::make_unique<LfFileInput>(stdin);
        if (!S.opt.titleSet)
            S.opt.title = "Converted from LaserJet PCL";
    }
    input->countsOffset = true;
    // This raw pointer is cleared before the input object is destroyed at the end of the function.
    S.mainInput = input.get();

    // Output.
    bool outputIsFile = false; // a regular file of ours: removed when the run fails
    if (!S.opt.outputName.empty()) {
        std::FILE* f = std::fopen(S.opt.outputName.c_str(), "wb");
        if (!f) {
            LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", S.opt.outputName.c_str(), "wb", "main/PDF.Stream");
            if (inFile)
                std::fclose(inFile);
            if (S.logOwned)
                std::fclose(S.logFile);
            return 2;
        }
        if (++S.filesOpen > S.filesPeak)
            S.filesPeak = S.filesOpen;
        S.out.file = f;
        S.out.path = S.opt.outputName;
        struct stat info {};
        // Only a regular file counts as ours, so a device or pipe named as the output is never
        // unlinked on failure or interrupt.
        outputIsFile = ::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode);
        // Removal on interrupt stays registered until the run finishes, when it is cleared with
        // nullptr.
        if (outputIsFile)
            LF_InterruptRemovesOutput(S.opt.outputName.c_str());
    } else if (io.output) {
        S.out.memorySink = io.output;
    } else {
        // stdout is excluded from the fclose after the run.
        S.out.file = stdout;
    }
    S.out.open = true;
    // Write errors are recorded in S.writeFailure rather than stopping the run; they are checked
    // once the output is closed.
    S.out.failure = &S.writeFailure;

    PDF_InitEnvironment(S);
    PCL_Init(S);

    // The load file goes through the same state before the main input, so what it sets up carries
    // into the conversion. Failing to open it only warns.
    if (!S.opt.loadFile.empty()) {
        std::FILE* lf = std::fopen(S.opt.loadFile.c_str(), "rb");
        if (!lf) {
            LF_WARN(S, "File open for '%s' mode '%s' failed (%s)!", S.opt.loadFile.c_str(), "rb", "main/LoadFile");
        } else {
            if (++S.filesOpen > S.filesPeak)
                S.filesPeak = S.filesOpen;
            LfFileInput load(lf);
            PCL_ByteLoop(S, load);
            std::fclose(lf);
            --S.filesOpen;
        }
    }

    // The main input runs next, then the finishing steps: finish the run, exit the PDF
    // environment, and delete the macros.
    PCL_ByteLoop(S, *input);
    PCL_FinishRun(S);
    PDF_ExitEnvironment(S);
    PCL_DeleteAllMacros(S);

    // Flushing before fclose lets buffered write errors, and fclose's own failure, reach the
    // failure record.
    LF_Flush(S.out);
    if (S.out.file && S.out.file != stdout) {
        if (std::fclose(S.out.file) != 0)
            LF_WriteFailed(S.out, errno);
        --S.filesOpen;
    }
    S.out.file = nullptr;
    // A PDF with a write missing is no PDF: none is left behind, and the exit code says so.
    int code = 0;
    // A failed write yields exit code 2 and removes a regular output file, even though the
    // conversion itself ran to its end.
    if (S.writeFailure.error) {
        LF_WARN(S, "Write to '%s' failed (%s)!", S.writeFailure.file.c_str(), std::strerror(S.writeFailure.error));
        if (outputIsFile)
            ::unlink(S.opt.outputName.c_str());
        code = 2;
    }
    LF_InterruptRemovesOutput(nullptr);
    if (inFile) {
        std::fclose(inFile);
        --S.filesOpen;
    }
    S.mainInput = nullptr;
    // Fonts, glyphs and pages still held at the end are subtracted, so the leak statistic counts
    // only other memory.
    int64_t fontBytes = static_cast<int64_t>(S.fonts.size() * sizeof(LfFont)) + S.glyphBytes;
    S.memTotal -= fontBytes;
    S.memTotal -= static_cast<int64_t>(S.pages.size() * sizeof(LfPage));
    if (S.opt.debug)
        Statistics(S);
    if (S.logOwned && S.logFile) {
        std::fclose(S.logFile);
        S.logFile = nullptr;
    }
    // The folder goes once every temporary file in it is closed, with the run's state.
    const std::string tempFolder = S.tempFolder;
    const bool keepTemporaries = S.opt.nounlink;
    state.reset();
    LF_RemoveTempFolder(tempFolder, keepTemporaries);
    return code;
}

} // namespace laserfold
