// In-process conversions and the outside tools that check their PDFs.
#pragma once

#include <string>
#include <vector>

namespace lftest {

struct Conversion {
    int exitCode = -1;
    std::string pdf;
    std::string log;
};

// Converts `pcl` (read as standard input) with the given switches; -S is always added.
Conversion Convert(const std::string& pcl, std::vector<std::string> switches = {});

// A scratch directory for this test process, removed at exit.
std::string ScratchDir();
std::string WriteFile(const std::string& name, const std::string& bytes);
bool ReadFile(const std::string& path, std::string& bytes);

struct ToolResult {
    int status = -1;
    std::string output;
};
ToolResult Run(const std::string& command);

// qpdf --check; status 0 when the file is accepted.
ToolResult QpdfCheck(const std::string& pdf);
// pdftotext of one page (1-based), layout kept.
std::string PdfText(const std::string& pdf, int page = 0);
int PdfPages(const std::string& pdf);

// A grey render of one page by pdftoppm.
struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    int At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
Gray Render(const std::string& pdf, int dpi, int page = 1);

// Text between the first "stream" and "endstream" of every page content stream (use -CNONE).
std::string Contents(const std::string& pdf);

std::string Esc(const std::string& s); // "~" stands for ESC

} // namespace lftest
