/*
 * Tests CreateAssociation and AssociationsExist on the freedesktop layout kept under the fixture's
 * temporary folder. Registering writes a .desktop entry, a shared-mime-info package, an SVG icon
 * in the hicolor theme, and clears conflicting defaults in mimeapps.list. Extensions are accepted
 * in any case, with or without dots and spaces. An extension another package already claims is
 * left to it, and a failed write ends in one prompt.
 */
#include "SettingsFixture.h"

#include <QFileInfo>
#include <QXmlStreamReader>

TEST_F(SettingsFixture, FileTypesAreRegisteredForTheUser) {
    EXPECT_FALSE(store->AssociationsExist(kFileExtensionList));
    // The space in the path checks that Exec quotes it; %f passes the opened file.
    const QString exe = dir.filePath("bin/my folioview");
    ASSERT_TRUE(store->CreateAssociation(kLinkingKey, kFileExtensionList, exe));
    EXPECT_TRUE(store->AssociationsExist(kFileExtensionList));
    EXPECT_EQ(store->GetProgramPathOfAssociatedExe(), exe);

    const QByteArray desktop = ReadText(dir.filePath("data/applications/Quillory.Document.desktop"));
    EXPECT_TRUE(desktop.contains("Exec=\"" + exe.toUtf8() + "\" %f\n"));
    // Each of the four extensions gets its own MIME type, all listed in the entry.
    EXPECT_TRUE(desktop.contains("MimeType=application/x-quillory-qrb;application/x-quillory-shf;"
                                 "application/x-quillory-shz;application/x-quillory-dsp;\n"));
    const QByteArray mime = ReadText(dir.filePath("data/mime/packages/Quillory.Document.xml"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.dsp\"/>"));
    // The icon the entry names is in the user's icon theme, a whole SVG picture.
    EXPECT_TRUE(desktop.contains("\nIcon=folioview\n"));
    // The icon must parse as XML to its end with an svg root, so a truncated picture fails the
    // test.
    QXmlStreamReader icon(ReadText(dir.filePath("data/icons/hicolor/scalable/apps/folioview.svg")));
    ASSERT_TRUE(icon.readNextStartElement()) << icon.errorString().toStdString();
    EXPECT_EQ(icon.name(), QStringLiteral("svg"));
    while (!icon.atEnd())
        icon.readNext();
    EXPECT_FALSE(icon.hasError()) << icon.errorString().toStdString();
    // A successful registration shows nothing to the user.
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(SettingsFixture, AnotherProgramsExtensionIsNotTakenOver) {
    // Another package in the system data folder already claims *.SHF.
    WriteText(dir.filePath("systemdata/mime/packages/other.xml"),
              "<?xml version=\"1.0\"?><mime-info "
              "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\"><mime-type "
              "type=\"application/x-other\"><glob pattern=\"*.SHF\"/></mime-type></mime-info>");
    // "qrb, .SHF" checks that case, dots and spaces are all accepted.
    ASSERT_TRUE(store->CreateAssociation(kLinkingKey, "qrb, .SHF", "/opt/f/folioview"));
    const QByteArray mime = ReadText(dir.filePath("data/mime/packages/Quillory.Document.xml"));
    EXPECT_TRUE(mime.contains("*.qrb"));
    EXPECT_FALSE(mime.contains("*.shf"));
    // SHF counts as present because another program owns it; SHZ has no owner, so the second list
    // fails.
    EXPECT_TRUE(store->AssociationsExist("QRB,SHF")); // both have an owner
    EXPECT_FALSE(store->AssociationsExist("QRB,SHZ"));

    // Registering again keeps ours.
    ASSERT_TRUE(store->CreateAssociation(kLinkingKey, "QRB,SHF", "/opt/f/folioview"));
    EXPECT_TRUE(ReadText(dir.filePath("data/mime/packages/Quillory.Document.xml")).contains("*.qrb"));
}

TEST_F(SettingsFixture, UserOverridesOfOurTypesAreCleared) {
    const QString list = dir.filePath("config/mimeapps.list");
    // Only the Default Applications line that sends one of our types elsewhere is removed; Added
    // Associations, our own default and other types stay as written.
    WriteText(list, "[Added Associations]\napplication/x-quillory-shf=other.desktop;\n"
                    "[Default Applications]\napplication/x-quillory-shf=other.desktop;\n"
                    "application/x-quillory-qrb=Quillory.Document.desktop;\n"
                    "text/plain=gedit.desktop\n");
    ASSERT_TRUE(store->CreateAssociation(kLinkingKey, kFileExtensionList, "/opt/f/folioview"));
    EXPECT_EQ(ReadText(list), "[Added Associations]\napplication/x-quillory-shf=other.desktop;\n"
                              "[Default Applications]\napplication/x-quillory-qrb=Quillory.Document.desktop;\n"
                              "text/plain=gedit.desktop\n");
}

TEST_F(SettingsFixture, FailureToRegisterIsShown) {
    WriteText(dir.filePath("blocked"), "x");
    // dataHome is a plain file, so no folder can be made under it and registering fails.
    files.associationDirs.dataHome = dir.filePath("blocked");
    MakeStore();
    EXPECT_FALSE(store->CreateAssociation(kLinkingKey, kFileExtensionList, "/opt/f/folioview"));
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text,
              "Failed to create file associations.  The\nmost likely cause is that you do not "
              "have\nthe authority to write to the registry.\nPlease contact your system "
              "administrator.");
}
