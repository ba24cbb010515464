#include "conversion.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "laserfold/driver.h"

namespace lftest {

namespace {
struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/lfgraphicsXXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
} // namespace

std::string ScratchDir() {
    static Scratch scratch;
    return scratch.path;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

Conversion Convert(const std::string& pcl, std::vector<std::string> switches) {
    Conversion c;
    laserfold::LfRunIO io;
    io.input = &pcl;
    io.output = &c.pdf;
    io.log = &c.log;
    switches.insert(switches.begin(), "-S");
    c.exitCode = laserfold::LaserfoldRun(switches, io);
    return c;
}

ToolResult Run(const std::string& command) {
    ToolResult r;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

namespace {
int counter = 0;
std::string Temp(const std::string& pdf) { return WriteFile("out" + std::to_string(++counter) + ".pdf", pdf); }
} // namespace

ToolResult QpdfCheck(const std::string& pdf) { return Run("qpdf --check " + Temp(pdf)); }

std::string PdfText(const std::string& pdf, int page) {
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Run("pdftotext -layout" + range + " " + Temp(pdf) + " -").output;
}

int PdfPages(const std::string& pdf) {
    const std::string info = Run("pdfinfo " + Temp(pdf)).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

Gray Render(const std::string& pdf, int dpi, int page) {
    Gray g;
    const std::string file = Temp(pdf);
    const std::string base = ScratchDir() + "/render" + std::to_string(++counter);
    Run("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
        " -singlefile " + file + " " + base);
    std::ifstream in(base + ".pgm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> g.width >> g.height >> maxval;
    in.get();
    if (magic != "P5" || g.width <= 0 || g.height <= 0)
        return Gray{};
    g.pixels.resize(std::size_t(g.width) * std::size_t(g.height));
    in.read(reinterpret_cast<char*>(g.pixels.data()), std::streamsize(g.pixels.size()));
    return g;
}

std::string Contents(const std::string& pdf) {
    std::string all;
    std::size_t at = 0;
    while ((at = pdf.find("stream\r\n", at)) != std::string::npos) {
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) {
            at += 8;
            continue;
        }
        const std::size_t start = at + 8;
        const std::size_t end = pdf.find("endstream", start);
        if (end == std::string::npos)
            break;
        all += pdf.substr(start, end - start);
        at = end + 9;
    }
    return all;
}

std::string Esc(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '~')
            c = '\x1b';
    return out;
}

} // namespace lftest
