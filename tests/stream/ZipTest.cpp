/*
 * Checks the memory stream's Zip and Unzip against archives that libzip builds or reads directly.
 * A round trip keeps the entry name, date and bytes, and the written entry is deflated with DOS
 * attributes. Unzip takes the first file entry after any folders, leaves the stream as it was when
 * there is no file entry, and throws EFolioError on damaged input.
 */
#include "platform/MemoryStream.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QTimeZone>

namespace {

// Builds an archive with libzip directly: entries as (name, content); names ending in "/" are
// folders.
QByteArray MakeArchive(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    // Keeps an extra reference on the source so that it outlives zip_close, which writes the
    // finished archive into it; the bytes are read back from it below.
    zip_source_keep(src);
    for (const auto& [name, content] : entries) {
        if (name.endsWith('/')) {
            // The trailing slash is only this helper's folder marker and is cut off before the
            // name goes to zip_dir_add.
            zip_dir_add(za, name.left(name.size() - 1).constData(), 0);
        } else {
            // With freep 0 the source reads straight from content, which the caller's entries keep
            // alive up to zip_close.
            zip_source_t* data = zip_source_buffer(za, content.constData(), content.size(), 0);
            zip_file_add(za, name.constData(), data, 0);
        }
    }
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(src, &st);
    // After zip_close the source holds the whole archive, and its stat size sizes the output
    // buffer.
    QByteArray out(qsizetype(st.size), '\0');
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

} // namespace

TEST(MemoryStreamZip, RoundTripKeepsNameDateAndBytes) {
    // 3000 chunks of 8 bytes make 24000 in all, and each chunk starts with a different byte. Since
    // 7 and 256 share no factor, i * 7 runs through every byte value, zero included.
    QByteArray payload;
    for (int i = 0; i < 3000; ++i)
        payload += char(i * 7) + QByteArray("payload");
    const QDateTime when(QDate(2024, 3, 15), QTime(14, 30, 10));
    TQXRMemoryStream s(payload);
    s.Zip("letter.pdf", "not stored", when);
    // Zip rewinds, so the stream holds the archive with its position at 0.
    EXPECT_EQ(s.Position(), 0);
    EXPECT_TRUE(s.Bytes().startsWith("PK\x03\x04"));

    QString name, comment;
    QDateTime date;
    ASSERT_TRUE(s.Unzip(name, comment, date));
    EXPECT_EQ(s.Bytes(), payload);
    EXPECT_EQ(name, "letter.pdf");
    // The comment passed to Zip is not read back, so it comes out empty.
    EXPECT_EQ(comment, "");
    EXPECT_EQ(date, when); // DOS time keeps even seconds
}

TEST(MemoryStreamZip, EntryIsDeflatedWithTheArchiveAttribute) {
    TQXRMemoryStream s(QByteArray(10000, 'a'));
    s.Zip("", "", QDateTime::currentDateTime());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(s.Bytes().constData(), s.Size(), 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 1);
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    // An empty name makes Zip store the entry as zip.
    EXPECT_STREQ(st.name, "zip");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, 0, 0, &opsys, &attributes);
    EXPECT_EQ(opsys, ZIP_OPSYS_DOS);
    // Only the low byte is checked; 0x20 is the archive flag.
    EXPECT_EQ(attributes & 0xFF, 0x20u);
    zip_discard(za);
    zip_error_fini(&error);
}

TEST(MemoryStreamZip, UnzipSkipsFolderEntries) {
    TQXRMemoryStream s(MakeArchive({{"docs/", ""}, {"docs/first.txt", "first"}, {"second.txt", "second"}}));
    QString name, comment;
    QDateTime date;
    ASSERT_TRUE(s.Unzip(name, comment, date));
    EXPECT_EQ(name, "docs/first.txt");
    // Unzip replaces the stream with the first file entry, and second.txt is never read.
    EXPECT_EQ(s.Bytes(), "first");
}

TEST(MemoryStreamZip, ArchiveWithOnlyFoldersLeavesEverythingAsItWas) {
    const QByteArray archive = MakeArchive({{"a/", ""}, {"b/", ""}});
    TQXRMemoryStream s(archive);
    QString name = "unchanged", comment = "unchanged";
    QDateTime date;
    EXPECT_FALSE(s.Unzip(name, comment, date));
    // With no file entry, both the stream and the out-parameters keep their earlier values.
    EXPECT_EQ(s.Bytes(), archive);
    EXPECT_EQ(name, "unchanged");
}

TEST(MemoryStreamZip, DamagedArchivesRaise) {
    TQXRMemoryStream plain("this is not an archive");
    EXPECT_THROW(plain.Unzip(), EFolioError);
    // A failed Unzip leaves the bytes as they were.
    EXPECT_EQ(plain.Bytes(), "this is not an archive");

    TQXRMemoryStream good(QByteArray(5000, 'z'));
    good.Zip();
    QByteArray damaged = good.Bytes();
    damaged.truncate(damaged.size() - 10); // central directory cut
    TQXRMemoryStream s(damaged);
    EXPECT_THROW(s.Unzip(), EFolioError);
}
