// Laserfold's PDFs byte for byte: the MD5 of the PDF for every recorded pair of stream and
// switches (pdf-hashes.tsv). The streams are the ones the tests convert (pdf-hash-fixtures.txt),
// the fuzz seeds, the shared corpus and the benchmark's generated text. A change that alters a PDF
// on purpose updates the rows of the streams it changes in the same commit and says why; a
// mismatch reports each row as it now reads, ready to be pasted into the table.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/laserfold_gen.h"
#include "convert.h"
#include "fixture_streams.h"
#include "laserfold/driver.h"

namespace {

namespace fs = std::filesystem;
using lftest::FixtureStreams;
using lftest::UnescapeFixture;

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!line.empty() && line.back() == sep)
        parts.emplace_back();
    return parts;
}

struct Row {
    std::string stream, switches, md5;
};

std::vector<Row> Table() {
    std::vector<Row> rows;
    std::ifstream in(fs::path(LF_HASH_DIR) / "pdf-hashes.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto cols = Split(line, '\t');
        if (cols.size() == 3)
            rows.push_back({cols[0], cols[1], cols[2]});
        else
            ADD_FAILURE() << "malformed row: " << line;
    }
    return rows;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private folder for the run's temporary files (some rows keep them with -NOUNLINK) and the
// files that -LOAD names.
class PdfHashes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lfhashXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("PDFTMP");
        if (old)
            oldPdfTmp_ = old;
        hadPdfTmp_ = old != nullptr;
        ::setenv("PDFTMP", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadPdfTmp_)
            ::setenv("PDFTMP", oldPdfTmp_.c_str(), 1);
        else
            ::unsetenv("PDFTMP");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    bool Stream(const std::string& name, std::string& bytes) {
        const auto slash = name.find('/');
        const std::string kind = name.substr(0, slash), rest = name.substr(slash + 1);
        if (kind == "fixture") {
            const auto it = FixtureStreams().find(rest);
            if (it == FixtureStreams().end())
                return false;
            bytes = it->second;
        } else if (kind == "corpus" || kind == "tests") {
            const fs::path file = kind == "corpus" ? fs::path(FOLIO_SHARED_DIR) / "corpus" / rest
                                                   : fs::path(FOLIO_SOURCE_DIR) / "tests" / rest;
            if (!fs::is_regular_file(file))
                return false;
            bytes = ReadAll(file);
        } else if (kind == "generator") {
            bytes = LaserfoldTextStream(std::stoul(rest.substr(rest.find(':') + 1)));
        } else {
            return false;
        }
        return true;
    }

    std::vector<std::string> Switches(const std::string& text) {
        std::vector<std::string> args;
        for (const std::string& s : Split(text, ' ')) {
            if (s.empty())
                continue;
            std::string arg = UnescapeFixture(s);
            if (arg.rfind("-LOAD:@", 0) == 0) {
                const std::string file = (fs::path(dir_) / "load.pcl").string();
                std::ofstream(file, std::ios::binary) << FixtureStreams().at(arg.substr(7));
                arg = "-LOAD:" + file;
            }
            args.push_back(arg);
        }
        return args;
    }

    std::string Md5OfPdf(const std::string& pcl, const std::vector<std::string>& args) {
        std::string pdf, log;
        laserfold::LfRunIO io;
        io.input = &pcl;
        io.output = &pdf;
        io.log = &log;
        io.clock = [] { return lftest::FixedTime(); };
        laserfold::LaserfoldRun(args, io);
        return QCryptographicHash::hash(QByteArray::fromRawData(pdf.data(), qsizetype(pdf.size())),
                                        QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    }

    // Checks every row whose stream starts with one of the prefixes; returns how many ran.
    int Check(std::initializer_list<const char*> prefixes) {
        int ran = 0;
        for (const Row& row : Table()) {
            bool wanted = false;
            for (const char* p : prefixes)
                wanted = wanted || row.stream.rfind(p, 0) == 0;
            if (!wanted)
                continue;
            std::string pcl;
            if (!Stream(row.stream, pcl)) {
                ADD_FAILURE() << "no such stream: " << row.stream;
                continue;
            }
            const std::string md5 = Md5OfPdf(pcl, Switches(row.switches));
            EXPECT_EQ(md5, row.md5) << "now: " << row.stream << '\t' << row.switches << '\t' << md5;
            ++ran;
        }
        return ran;
    }

    std::string dir_, oldPdfTmp_;
    bool hadPdfTmp_ = false;
};

TEST_F(PdfHashes, TestStreamsKeepTheirBytes) { EXPECT_GT(Check({"fixture/", "tests/"}), 0); }

TEST_F(PdfHashes, GeneratedStreamsKeepTheirBytes) { EXPECT_GT(Check({"generator/"}), 0); }

TEST_F(PdfHashes, CorpusStreamsKeepTheirBytes) {
    if (!fs::is_directory(fs::path(FOLIO_SHARED_DIR) / "corpus"))
        GTEST_SKIP() << "no shared corpus";
    EXPECT_GT(Check({"corpus/"}), 0);
}

} // namespace
