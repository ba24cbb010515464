// The deflated page streams may be compressed differently than before (other match-search
// settings), but what they inflate to is fixed: for the raster-heavy streams, the MD5 of every
// FlateDecode stream's inflated bytes (in file order) and the PDF's size as it was with zlib's
// default level and settings. A file may grow by at most 10 %.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/laserfold_gen.h"
#include "convert.h"
#include "laserfold/driver.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* stream; // corpus/FILE or generator/raster:PAGES
    const char* contentMd5;
    size_t zlibSize; // the PDF's size with zlib at its default level
};

// Recorded with zlib 1.2.13 at Z_DEFAULT_COMPRESSION. The content of owl and form_1003 changed
// since (text past the page's right edge is no longer drawn; letters drawn with a stand-in carry
// their character for text extraction; owl's underline spans the moves along its line; form_1003's
// minus is named in its face's second font); form_1003 keeps its recorded size. owl's labels became strokes of the stick font, which added content:
// its size is that content's at the default level again (inflated and deflated anew at level 6).
const Case kCases[] = {
    {"corpus/gs_ljet3_snowflak.pcl", "2a8be9b140063390d2236f6c6e546974", 170531},
    {"corpus/gs_ljet4_golfer.pcl", "4c283376d69e4d0cd80a9cc7a75148cc", 55675},
    {"corpus/gs_laserjet_waterfal.pcl", "51488364ff0e5b17dea3282856d3e339", 22520},
    {"corpus/owl.pcl", "243a73633897d0a5114d872aab811f47", 32518},
    {"corpus/raster_modes.pcl", "d5e500267d0e2f9d65643703be2f61d7", 18603},
    {"corpus/softfont_signature.pcl", "fe2ad131ed0f3dd1f3c0e9b606a2b0ce", 3202},
    {"corpus/form_1003.pcl", "b257bbd7fbdf5b4cef3cd516b46402a7", 13160},
    {"generator/raster:2", "727865a9c56d531653705f7e56e68319", 15970},
};

// Inflates every stream whose dictionary names /FlateDecode; each stream's bytes are preceded by
// their count so that a byte moved across a stream boundary shows.
bool InflatedStreams(const std::string& pdf, std::string& content, std::string& error) {
    size_t at = 0;
    int streams = 0;
    while ((at = pdf.find(">> stream\r\n", at)) != std::string::npos) {
        const size_t dict = pdf.rfind(" obj", at);
        const size_t data = at + 11;
        at = data;
        if (dict == std::string::npos)
            continue;
        if (pdf.substr(dict, data - dict).find("/FlateDecode") == std::string::npos)
            continue;
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return error = "inflateInit", false;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + data));
        z.avail_in = uInt(pdf.size() - data);
        std::string out;
        unsigned char buf[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return error = "stream " + std::to_string(streams) + " does not inflate", false;
        content += std::to_string(out.size()) + ':' + out;
        ++streams;
    }
    if (streams == 0)
        return error = "no deflated stream", false;
    return true;
}

std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

TEST(DeflatedContent, InflatesToTheContentZlibMadeAndStaysSmall) {
    const fs::path corpus = fs::path(FOLIO_SHARED_DIR) / "corpus";
    for (const Case& c : kCases) {
        const std::string name = c.stream;
        std::string pcl;
        if (name.rfind("corpus/", 0) == 0) {
            if (!fs::is_directory(corpus))
                continue;
            std::ifstream in(corpus / name.substr(7), std::ios::binary);
            pcl.assign(std::istreambuf_iterator<char>(in), {});
            ASSERT_FALSE(pcl.empty()) << name;
        } else {
            pcl = LaserfoldRasterStream(std::stoi(name.substr(name.find(':') + 1)));
        }
        const lftest::Result r = lftest::Convert(pcl);
        ASSERT_EQ(r.rc, 0) << name << '\n' << r.log;
        std::string content, error;
        ASSERT_TRUE(InflatedStreams(r.pdf, content, error)) << name << ": " << error;
        EXPECT_EQ(Md5(content), c.contentMd5)
            << "now: {\"" << name << "\", \"" << Md5(content) << "\", " << r.pdf.size() << "},";
        EXPECT_LE(r.pdf.size() * 10, c.zlibSize * 11) << name << " grew from " << c.zlibSize;
    }
}

} // namespace
