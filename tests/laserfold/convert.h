// Runs the converter in-process and checks its output with outside tools.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "laserfold/driver.h"

namespace lftest {

struct Result {
    int rc = -1;
    std::string pdf;
    std::string log;
};

inline std::tm FixedTime(int second = 5) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = 10;
    t.tm_min = 30;
    t.tm_sec = second;
    return t;
}

inline void ExpectQpdfAccepts(const std::string& pdf, const std::string& name, const std::string& password);

// Every PDF a test makes this way is also checked by qpdf.
inline Result Convert(const std::string& pcl, std::vector<std::string> args = {}, int second = 5) {
    Result r;
    laserfold::LfRunIO io;
    io.input = &pcl;
    io.output = &r.pdf;
    io.log = &r.log;
    io.clock = [second] { return FixedTime(second); };
    args.push_back("-S");
    r.rc = laserfold::LaserfoldRun(args, io);
    std::string password;
    for (auto& a : args)
        if (a.rfind("-EU:", 0) == 0)
            password = a.substr(4, 32);
    if (r.rc == 0)
        ExpectQpdfAccepts(r.pdf, "converted.pdf", password);
    return r;
}

inline std::string Esc(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '~' ? '\x1b' : c;
    return out;
}

// Folders made by the tests, removed when the test program ends.
struct TempDirs {
    std::vector<std::filesystem::path> made;
    ~TempDirs() {
        std::error_code ec;
        for (auto& d : made)
            std::filesystem::remove_all(d, ec);
    }
};
inline TempDirs tempDirs;

inline std::filesystem::path TempDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("lftest-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (!std::filesystem::exists(dir))
        tempDirs.made.push_back(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output of a shell command (stdout and stderr) and its exit status.
inline std::pair<int, std::string> Run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return {-1, out};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WEXITSTATUS(status), out};
}

inline void ExpectQpdfAccepts(const std::string& pdf, const std::string& name = "out.pdf",
                              const std::string& password = "");
inline void ExpectQpdfAccepts(const std::string& pdf, const std::string& name, const std::string& password) {
    auto path = WriteFile(TempDir() / name, pdf);
    std::string pw = password.empty() ? std::string() : " '--password=" + password + "'";
    auto [rc, out] = Run("qpdf" + pw + " --check '" + path + "'");
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
}

inline std::string PdfToText(const std::string& pdf, const std::string& extra = "") {
    auto path = WriteFile(TempDir() / "text.pdf", pdf);
    return Run("pdftotext " + extra + " '" + path + "' -").second;
}

// Every cross-reference entry is 20 bytes and points at its object; startxref points at xref.
inline void ExpectXrefConsistent(const std::string& pdf) {
    size_t xref = pdf.rfind("\r\nxref\r\n");
    ASSERT_NE(xref, std::string::npos);
    xref += 2;
    size_t sx = pdf.find("startxref\r\n", xref);
    ASSERT_NE(sx, std::string::npos);
    EXPECT_EQ(std::stoul(pdf.substr(sx + 11)), xref);
    size_t p = xref + 6;
    int count = std::stoi(pdf.substr(p + 2));
    p = pdf.find("\r\n", p) + 2;
    EXPECT_EQ(pdf.substr(p, 20), "0000000000 65535 f\r\n");
    p += 20;
    for (int obj = 1; obj < count; ++obj, p += 20) {
        std::string entry = pdf.substr(p, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "object " << obj;
        size_t off = std::stoul(entry.substr(0, 10));
        std::string head = std::to_string(obj) + " 0 obj";
        EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << obj << " at " << off;
    }
    EXPECT_EQ(pdf.compare(p, 8, "trailer "), 0);
    EXPECT_NE(pdf.find("/Size " + std::to_string(count) + " "), std::string::npos);
}

inline int CountOf(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

inline int PageCount(const std::string& pdf) {
    std::smatch m;
    static const std::regex re("/Type /Pages /Count (\\d+)");
    if (!std::regex_search(pdf, m, re))
        return -1;
    return std::stoi(m[1]);
}

} // namespace lftest
