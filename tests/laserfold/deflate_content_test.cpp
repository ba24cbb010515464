// The deflated page streams may be compressed differently than before (other match-search
// settings), but what they inflate to is fixed: for the raster-heavy streams, the MD5 of every
// FlateDecode stream's inflated bytes (in file order) and the PDF's size as it was with zlib's
// default level and settings. A file may grow by at most 10 %.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/laserfold_gen.h"
#include "convert.h"
#include "laserfold/driver.h"
#include "laserfold/streams.h"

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

// Page content as raster rows make it: halftone patterns with a little noise, flat runs, and
// stretches that do not compress at all, in 8 KB stretches.
std::string RasterLike(size_t length) {
    std::string bytes(length, '\0');
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (size_t i = 0; i < length; ++i) {
        const size_t stretch = i / 8192;
        const uint32_t r = next() >> 16;
        if (stretch % 3 == 0)
            bytes[i] = static_cast<char>((0xAA >> (i % 3)) ^ (r % 29 == 0 ? r : 0));
        else if (stretch % 3 == 1)
            bytes[i] = (r % 500 == 0) ? '\x0f' : '\0';
        else
            bytes[i] = static_cast<char>(r);
    }
    return bytes;
}

// One page's main stream through the converter's deflate, written in calls of `chunk` bytes.
std::string DeflateAsAPage(const std::string& content, int level, int threads, size_t chunk) {
    laserfold::LfState S;
    S.io.deflateThreads = threads;
    std::string out;
    laserfold::LfStream st;
    st.memorySink = &out;
    st.open = true;
    laserfold::LF_StartDeflate(S, st, level);
    for (size_t at = 0; at < content.size(); at += chunk)
        laserfold::PDF_Write(S, st, content.data() + at, std::min(chunk, content.size() - at));
    laserfold::LF_FinishDeflate(S, st);
    return out;
}

std::string Inflate(const std::string& stream) {
    uLongf room = 8 << 20;
    std::string out(room, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &room, reinterpret_cast<const Bytef*>(stream.data()),
                   uLong(stream.size())) != Z_OK)
        return "(does not inflate)";
    out.resize(room);
    return out;
}

// A page's stream is deflated in pieces of 128 KB on as many threads as there are: around the
// piece boundaries, for every level, the stream is one zlib stream of the page's bytes, and the
// same bytes whatever the thread count and however the writes fall.
TEST(DeflatedContent, PiecesMakeTheSameStreamOnAnyNumberOfThreads) {
    const size_t kPiece = 128 * 1024;
    for (int level : {Z_DEFAULT_COMPRESSION, Z_BEST_SPEED, Z_BEST_COMPRESSION}) {
        for (size_t length : {size_t(0), size_t(1), kPiece - 1, kPiece, kPiece + 1, 2 * kPiece, 5 * kPiece + 123}) {
            const std::string content = RasterLike(length);
            const std::string one = DeflateAsAPage(content, level, 1, 4096);
            EXPECT_EQ(Inflate(one), content) << "level " << level << ", " << length << " bytes";
            EXPECT_EQ(DeflateAsAPage(content, level, 2, 1000), one) << "level " << level << ", " << length << " bytes";
            EXPECT_EQ(DeflateAsAPage(content, level, 3, 70000), one) << "level " << level << ", " << length << " bytes";
        }
    }
}

// The smallest output stays zlib's own level 9 stream, byte for byte, on pages of many pieces too.
TEST(DeflatedContent, SmallestIsZlibsOwnStream) {
    const std::string content = RasterLike(5 * 128 * 1024 + 123);
    uLongf room = compressBound(uLong(content.size()));
    std::string zlib(room, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &room, reinterpret_cast<const Bytef*>(content.data()),
                        uLong(content.size()), Z_BEST_COMPRESSION),
              Z_OK);
    zlib.resize(room);
    EXPECT_EQ(DeflateAsAPage(content, Z_BEST_COMPRESSION, 2, 3000), zlib);
}

// A page dropped while its pieces are in flight stops its threads; the next page's stream is whole.
TEST(DeflatedContent, AbandonedPageLeavesTheNextWhole) {
    laserfold::LfState S;
    S.io.deflateThreads = 2;
    std::string out;
    laserfold::LfStream st;
    st.memorySink = &out;
    st.open = true;
    const std::string content = RasterLike(6 * 128 * 1024);
    laserfold::LF_StartDeflate(S, st, Z_DEFAULT_COMPRESSION);
    laserfold::PDF_Write(S, st, content.data(), content.size());
    laserfold::LF_AbandonDeflate(st);
    out.clear();
    laserfold::LF_StartDeflate(S, st, Z_DEFAULT_COMPRESSION);
    laserfold::PDF_Write(S, st, content.data(), content.size());
    laserfold::LF_FinishDeflate(S, st);
    EXPECT_EQ(Inflate(out), content);
}

} // namespace
