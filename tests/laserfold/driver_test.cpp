#include <gtest/gtest.h>

#include <filesystem>

#include "convert.h"
#include "laserfold/driver.h"
#include "laserfold/state.h"

using namespace lftest;

namespace {

// Runs with files on disk; the log is captured.
Result RunFiles(std::vector<std::string> args)
{
    Result r;
    laserfold::LfRunIO io;
    io.log = &r.log;
    io.clock = [] { return FixedTime(); };
    r.rc = laserfold::LaserfoldRun(args, io);
    return r;
}

} // namespace

TEST(Driver, SwitchesIgnoreCaseAndIntroducer)
{
    laserfold::LfState a, b;
    for (const char* s : {"in.pcl", "out.pdf", "-legal", "-mm"}) laserfold::ProcessArgument(a, s);
    for (const char* s : {"in.pcl", "out.pdf", "/LEGAL", "-MM"}) laserfold::ProcessArgument(b, s);
    EXPECT_EQ(a.opt.defaultSize, 2);
    EXPECT_EQ(b.opt.defaultSize, 2);
    EXPECT_TRUE(a.opt.mm && b.opt.mm);
    EXPECT_EQ(a.opt.inputName, "in.pcl");
    EXPECT_EQ(a.opt.outputName, "out.pdf");

    laserfold::LfState c;
    std::string log;
    c.io.log = &log;
    for (const char* s : {"/S", "-s:xyz", "-FLAT", "one", "two", "three", "-M:2", "-BM:12.5", "-T:\"Quoted\"",
                          "-EF:pm", "-RA", "-Q:4"})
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

TEST(Driver, ScaleMustBePositive)
{
    Result bad = Convert("x", {"-SC:0", "-CNONE"});
    EXPECT_NE(bad.log.find("WARNING: Scale factor 0 ignored!"), std::string::npos);
    EXPECT_EQ(bad.pdf.find(" cm\r\n"), std::string::npos);
    ExpectQpdfAccepts(bad.pdf);
}

TEST(Driver, AbsolutePathsAreFileNames)
{
    auto dir = TempDir();
    auto in = WriteFile(dir / "in.pcl", "Absolute");
    std::string out = (dir / "out.pdf").string();
    Result r = RunFiles({in, out, "-S"});
    EXPECT_EQ(r.rc, 0) << r.log;
    std::string pdf = ReadFile(out);
    EXPECT_NE(pdf.find("/Title (Converted from " + in + ")"), std::string::npos);
    ExpectQpdfAccepts(pdf);
}

TEST(Driver, ExitCodes)
{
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

TEST(Driver, BannerAndUsageOnStandardInput)
{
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

TEST(Driver, PageLimit)
{
    Result r = Convert("1\f2\f3\f4\f5\f", {"-M:2"});
    EXPECT_EQ(PageCount(r.pdf), 2);
    ExpectQpdfAccepts(r.pdf);
}

TEST(Driver, CommandFileAndLoadFile)
{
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

TEST(Driver, TemporaryFilesAreUniqueAndRemoved)
{
    auto dir = TempDir() / "tmp";
    std::filesystem::create_directories(dir);
    ::setenv("PDFTMP", dir.c_str(), 1);
    Result r = Convert("x", {"-R:0"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    Result kept = Convert("x", {"-NOUNLINK", "-R:0"});
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string().rfind("pdf", 0), 0u);
        ++files;
    }
    EXPECT_EQ(files, 2); // the main and the underlay stream, each under its own name
    ::unsetenv("PDFTMP");
}

TEST(Driver, NoTemporaryFolderKeepsContentInMemory)
{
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

TEST(Driver, DebugStatisticsAndPageLog)
{
    Result r = Convert("a\fb", {"-DEBUG", "-PAGES"});
    EXPECT_NE(r.log.find("] End of page 1\n"), std::string::npos);
    EXPECT_NE(r.log.find("] End of page 2\n"), std::string::npos);
    EXPECT_NE(r.log.find("    Maximum memory allocated "), std::string::npos);
    EXPECT_NE(r.log.find("               Leaked memory        0 bytes"), std::string::npos);
    EXPECT_NE(r.log.find(" File handles remaining open        0"), std::string::npos);
    EXPECT_NE(r.log.find("     Maximum fonts allocated       50"), std::string::npos);
}

TEST(Driver, RunsAreIndependentInOneProcess)
{
    std::string pcl = Esc("~*c5D~)s10W0123456789~(s1P~&l1OText~*c300a300b2P\f~EMore");
    Result first = Convert(pcl);
    Result second = Convert(pcl);
    EXPECT_EQ(first.pdf, second.pdf);
    EXPECT_EQ(first.log, second.log);
}
