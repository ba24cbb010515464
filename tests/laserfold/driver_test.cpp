#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QProcess>

#include "FileSizeLimit.h"
#include "convert.h"
#include "laserfold/driver.h"
#include "laserfold/state.h"

using namespace lftest;

namespace {

// Runs with files on disk; the log is captured.
Result RunFiles(std::vector<std::string> args) {
    Result r;
    laserfold::LfRunIO io;
    io.log = &r.log;
    io.clock = [] { return FixedTime(); };
    r.rc = laserfold::LaserfoldRun(args, io);
    return r;
}

} // namespace

TEST(Driver, SwitchesIgnoreCaseAndIntroducer) {
    laserfold::LfState a, b;
    for (const char* s : {"in.pcl", "out.pdf", "-legal", "-mm"})
        laserfold::ProcessArgument(a, s);
    for (const char* s : {"in.pcl", "out.pdf", "/LEGAL", "-MM"})
        laserfold::ProcessArgument(b, s);
    EXPECT_EQ(a.opt.defaultSize, 2);
    EXPECT_EQ(b.opt.defaultSize, 2);
    EXPECT_TRUE(a.opt.mm && b.opt.mm);
    EXPECT_EQ(a.opt.inputName, "in.pcl");
    EXPECT_EQ(a.opt.outputName, "out.pdf");

    laserfold::LfState c;
    std::string log;
    c.io.log = &log;
    for (const char* s :
         {"/S", "-s:xyz", "-FLAT", "one", "two", "three", "-M:2", "-BM:12.5", "-T:\"Quoted\"", "-EF:pm", "-RA", "-Q:4"})
        laserfold::ProcessArgument(c, s);
    EXPECT_TRUE(c.opt.silent);
    EXPECT_NE(log.find("WARNING: Unrecognised command line switch -s:xyz !"), std::string::npos);
    EXPECT_NE(log.find("WARNING: Unrecognised command line switch -FLAT !"), std::string::npos);
    EXPECT_EQ(c.opt.inputName, "one");
    EXPECT_EQ(c.opt.outputName, "two");
    EXPECT_EQ(c.opt.maxPages, 2);
    EXPECT_DOUBLE_EQ(c.opt.bottomMargin, 12.5);
    EXPECT_EQ(c.opt.title, "Quoted");
    EXPECT_EQ(c.opt.denied, "pm");
    EXPECT_DOUBLE_EQ(c.opt.rl, 20.0);
    EXPECT_DOUBLE_EQ(c.opt.ru, 10.0);
    EXPECT_EQ(CountOf(log, "WARNING"), 2);
}

TEST(Driver, ScaleMustBePositive) {
    Result bad = Convert("x", {"-SC:0", "-CNONE"});
    EXPECT_NE(bad.log.find("WARNING: Scale factor 0 ignored!"), std::string::npos);
    EXPECT_EQ(bad.pdf.find(" cm\r\n"), std::string::npos);
    ExpectQpdfAccepts(bad.pdf);
}

TEST(Driver, AbsolutePathsAreFileNames) {
    auto dir = TempDir();
    auto in = WriteFile(dir / "in.pcl", "Absolute");
    std::string out = (dir / "out.pdf").string();
    Result r = RunFiles({in, out, "-S"});
    EXPECT_EQ(r.rc, 0) << r.log;
    std::string pdf = ReadFile(out);
    EXPECT_NE(pdf.find("/Title (Converted from " + in + ")"), std::string::npos);
    ExpectQpdfAccepts(pdf);
}

TEST(Driver, ExitCodes) {
    auto dir = TempDir();
    Result missing = RunFiles({(dir / "none.pcl").string(), (dir / "x.pdf").string(), "-S"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_NE(missing.log.find("main/PCL.InStream"), std::string::npos);
    auto in = WriteFile(dir / "in.pcl", "x");
    Result noOut = RunFiles({in, (dir / "no" / "such" / "x.pdf").string(), "-S"});
    EXPECT_EQ(noOut.rc, 2);
    EXPECT_NE(noOut.log.find("WARNING: File open for '"), std::string::npos);
    EXPECT_NE(noOut.log.find("main/PDF.Stream"), std::string::npos);
}

TEST(Driver, BannerAndUsageOnStandardInput) {
    Result r;
    std::string pcl = "typed";
    laserfold::LfRunIO io;
    io.input = &pcl;
    io.output = &r.pdf;
    io.log = &r.log;
    r.rc = laserfold::LaserfoldRun({}, io);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.log.rfind("\nLaserfold\nLaserJet PCL Converter\n22 March 2002  V5.0.1 (Enhanced)\n", 0), 0u);
    EXPECT_NE(r.log.find("Usage:     Laserfold [PclFilename] [PdfFilename]\n"), std::string::npos);
    EXPECT_NE(r.log.find("\nPclFilename     Pathname of the input PCL file to convert\n"), std::string::npos);
    EXPECT_NE(r.log.find("To abort: type Ctrl+Break\n"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Title (Converted from LaserJet PCL)"), std::string::npos);
}

TEST(Driver, PageLimit) {
    Result r = Convert("1\f2\f3\f4\f5\f", {"-M:2"});
    EXPECT_EQ(PageCount(r.pdf), 2);
    ExpectQpdfAccepts(r.pdf);
}

TEST(Driver, CommandFileAndLoadFile) {
    auto dir = TempDir();
    auto load = WriteFile(dir / "load.pcl", "Loaded first\r\n");
    auto in = WriteFile(dir / "in.pcl", "Then the input");
    std::string out = (dir / "out.pdf").string();
    auto nested = WriteFile(dir / "nested.cmd", "-T:From nested\n-CNONE\n");
    auto cmd = WriteFile(dir / "args.cmd", in + "\n" + out + "\n-@:" + nested + "\n-LOAD:" + load + "\n-S\n");
    Result r = RunFiles({"-@:" + cmd});
    ASSERT_EQ(r.rc, 0) << r.log;
    std::string pdf = ReadFile(out);
    ExpectQpdfAccepts(pdf);
    EXPECT_NE(pdf.find("/Title (From nested)"), std::string::npos);
    EXPECT_EQ(pdf.find("/Filter"), std::string::npos);
    std::string text = PdfToText(pdf);
    EXPECT_LT(text.find("Loaded first"), text.find("Then the input"));

    // A command file that names itself stops at a fixed depth instead of looping.
    auto loop = WriteFile(dir / "loop.cmd", "-@:" + (dir / "loop.cmd").string() + "\n");
    Result l = RunFiles({"-@:" + loop, in, out, "-S"});
    EXPECT_EQ(l.rc, 0);
    EXPECT_NE(l.log.find("nested too deeply"), std::string::npos);
}

TEST(Driver, TemporaryFilesAreUniqueAndRemoved) {
    auto dir = TempDir() / "tmp";
    std::filesystem::create_directories(dir);
    ::setenv("PDFTMP", dir.c_str(), 1);
    Result r = Convert("x", {"-R:0"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    Result kept = Convert("x", {"-NOUNLINK", "-R:0"});
    // One folder of the run's own, readable by the user only, with the main and the underlay
    // stream, each under its own name.
    std::vector<std::filesystem::path> folders(std::filesystem::directory_iterator(dir), {});
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string().rfind("laserfold", 0), 0u);
    EXPECT_EQ(std::filesystem::status(folders[0]).permissions(), std::filesystem::perms::owner_all);
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(folders[0]))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"pdf1", "pdf2"}));
    ::unsetenv("PDFTMP");
}

namespace {

// A picture of rows rows of 100 bytes: as much in a temporary raster file and in the PDF.
std::string Picture(int rows) {
    std::string pcl = Esc("~*t300R~*r0A");
    for (int i = 0; i < rows; ++i)
        pcl += Esc("~*b100W") + std::string(100, 'U');
    return pcl + Esc("~*rB");
}

// Text in the main stream (about 21 KB without compression) and fills in the underlay (about
// 13 KB, in memory): every temporary file stays below 24 KB, the PDF does not.
std::string TextAndFills() {
    std::string pcl;
    for (int i = 0; i < 250; ++i)
        pcl += "Line " + std::to_string(i) + " of a long page of text\r\n";
    for (int i = 0; i < 400; ++i)
        pcl += Esc("~*p" + std::to_string(100 + i % 20 * 50) + "x" + std::to_string(100 + i / 20 * 50) +
                   "Y~*c20a20b0P");
    return pcl;
}

bool NothingIn(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }

} // namespace

// A disk that fills up during the run: exit code 2, the failed write named with its cause, and
// neither the PDF cut short nor any temporary file left behind. The limit stands for the disk.
TEST(Driver, FullDiskFailsAndLeavesNothing) {
    auto dir = TempDir();
    auto tmp = dir / "tmp";
    std::filesystem::create_directories(tmp);
    ::setenv("PDFTMP", tmp.c_str(), 1);
    const std::string text = WriteFile(dir / "text.pcl", TextAndFills());
    const std::string picture = WriteFile(dir / "picture.pcl", Picture(300)); // 30 KB of raster rows
    const std::string out = (dir / "out.pdf").string();
    const struct {
        const char* name;
        std::string input;
        bool existing;      // an older PDF stands where the new one goes
        const char* failed; // the file named in the warning
    } cases[] = {
        {"the PDF", text, false, "out.pdf"},
        {"a PDF that was there", text, true, "out.pdf"},
        {"a temporary file", picture, false, "/bin2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        if (c.existing)
            WriteFile(out, "an older PDF");
        Result r;
        {
            TFileSizeLimit full(24 * 1024);
            r = RunFiles({c.input, out, "-S", "-CNONE"});
        }
        EXPECT_EQ(r.rc, 2);
        EXPECT_NE(r.log.find("WARNING: Write to '"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.failed), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("' failed (File too large)!"), std::string::npos) << r.log;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(NothingIn(tmp));
    }
    // Without the limit the same run writes its PDF.
    EXPECT_EQ(RunFiles({text, out, "-S", "-CNONE"}).rc, 0);
    EXPECT_GT(std::filesystem::file_size(out), 24u * 1024);
    ::unsetenv("PDFTMP");
}

TEST(Driver, FullStandardOutputFails) {
    auto in = WriteFile(TempDir() / "in.pcl", TextAndFills());
    QProcess laserfold;
    laserfold.setStandardOutputFile("/dev/full");
    laserfold.start(FOLIO_BINARY_DIR "/laserfold/laserfold", {QString::fromStdString(in), "-S"});
    ASSERT_TRUE(laserfold.waitForFinished(30000));
    EXPECT_EQ(laserfold.exitCode(), 2);
    EXPECT_TRUE(laserfold.readAllStandardError().contains(
        "WARNING: Write to 'standard output' failed (No space left on device)!"));
}

// Stopped half-way (Ctrl+C, or terminated): the run's temporary files and its partial PDF go
// with it, and it ends by the signal. The input is a pipe that stays open, so the run is
// caught while it waits for more.
TEST(Driver, StoppedHalfWayLeavesNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        auto dir = TempDir() / std::to_string(signal);
        auto tmp = dir / "tmp";
        std::filesystem::create_directories(tmp);
        const std::string fifo = (dir / "in.pcl").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string out = (dir / "out.pdf").string();
        QProcess laserfold;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PDFTMP", QString::fromStdString(tmp.string()));
        laserfold.setProcessEnvironment(env);
        laserfold.start(FOLIO_BINARY_DIR "/laserfold/laserfold",
                        {QString::fromStdString(fifo), QString::fromStdString(out), "-S"});
        ASSERT_TRUE(laserfold.waitForStarted(10000));
        int writer = -1;
        for (int i = 0; i < 1000 && writer < 0; ++i) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0);
        ::fcntl(writer, F_SETFL, 0);
        // More than the converter reads at once (64 KB), so it gets to work on a picture.
        std::string started = Esc("A page~*t300R~*r0A");
        for (int i = 0; i < 700; ++i)
            started += Esc("~*b100W") + std::string(100, 'U');
        ASSERT_EQ(::write(writer, started.data(), started.size()), ssize_t(started.size()));
        // The run is under way once its raster file exists.
        bool running = false;
        for (int i = 0; i < 1000 && !running; ++i) {
            for (auto& folder : std::filesystem::directory_iterator(tmp))
                running = running || std::filesystem::exists(folder.path() / "bin2");
            if (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(running);
        ASSERT_TRUE(std::filesystem::exists(out));
        ::kill(pid_t(laserfold.processId()), signal);
        ASSERT_TRUE(laserfold.waitForFinished(10000));
        ::close(writer);
        EXPECT_EQ(laserfold.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(NothingIn(tmp));
    }
}

TEST(Driver, NoTemporaryFolderKeepsContentInMemory) {
    ::setenv("PDFTMP", "/nonexistent-laserfold-folder", 1);
    Result r = Convert(Esc("Page one~*c300a30b0P\fPage two"), {"-R:0"});
    ::unsetenv("PDFTMP");
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.log.find("WARNING: Unable to derive a new temporary filename!"), std::string::npos);
    EXPECT_NE(r.log.find("Page content kept in memory (PDF_InitEnvironment/PDF.Out)!"), std::string::npos);
    EXPECT_NE(r.log.find("Page content kept in memory (PDF_InitEnvironment/PDF.Pre)!"), std::string::npos);
    EXPECT_EQ(PageCount(r.pdf), 2);
    ExpectXrefConsistent(r.pdf);
    ExpectQpdfAccepts(r.pdf);
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("Page two"), std::string::npos);
}

TEST(Driver, DebugStatisticsAndPageLog) {
    Result r = Convert("a\fb", {"-DEBUG", "-PAGES"});
    EXPECT_NE(r.log.find("] End of page 1\n"), std::string::npos);
    EXPECT_NE(r.log.find("] End of page 2\n"), std::string::npos);
    EXPECT_NE(r.log.find("    Maximum memory allocated "), std::string::npos);
    EXPECT_NE(r.log.find("               Leaked memory        0 bytes"), std::string::npos);
    EXPECT_NE(r.log.find(" File handles remaining open        0"), std::string::npos);
    EXPECT_NE(r.log.find("     Maximum fonts allocated       50"), std::string::npos);
}

TEST(Driver, RunsAreIndependentInOneProcess) {
    std::string pcl = Esc("~*c5D~)s10W0123456789~(s1P~&l1OText~*c300a300b2P\f~EMore");
    Result first = Convert(pcl);
    Result second = Convert(pcl);
    EXPECT_EQ(first.pdf, second.pdf);
    EXPECT_EQ(first.log, second.log);
}
