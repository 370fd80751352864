/*
 * Tests for the Magic folder: finding a movie by name in any case, reading durations from
 * movetime.ini with a 2000 ms fallback, listing the movies, and importing one under the first free
 * name. The page tests build the HTML page from a 32-line template, with the movie path escaped
 * into template entry 21 and encoded in the ANSI code page. A path that a browser would misread,
 * or that the code page cannot hold, is written as a percent-encoded file URL instead. Each test
 * that touches files makes its own TempProgramFolder, so magicFolder(), durationsFile() and
 * tmp.htm all point into a fresh directory.
 */
#include "MagicTestUtil.h"

#include "platform/Ansi.h"

#include <QUrl>

using namespace magic;

TEST(AnimationFiles, ResolvesNamesWithoutRegardToCase)
{
    testutil::TempProgramFolder folder(false);
    ASSERT_TRUE(testutil::writeFile(folder.file("magic/Sky.SWF"), "FWS"));
    // With only a lowercase magic folder on disk, magicFolder() returns that spelling.
    EXPECT_EQ(magicFolder(), folder.file("magic/"));
    // Names come without the extension, and either case finds the file under its own spelling on
    // disk.
    EXPECT_EQ(ResolveAnimationFile("sky"), folder.file("magic/Sky.SWF"));
    EXPECT_EQ(ResolveAnimationFile("SKY"), folder.file("magic/Sky.SWF"));
    EXPECT_TRUE(ResolveAnimationFile("sea").isEmpty());
    EXPECT_TRUE(ResolveAnimationFile("").isEmpty());
    // A folder is no movie.
    QDir().mkpath(folder.file("magic/dir.swf"));
    EXPECT_TRUE(ResolveAnimationFile("dir").isEmpty());
}

TEST(AnimationFiles, DurationFallsBackTo2000)
{
    testutil::TempProgramFolder folder(false);
    EXPECT_EQ(animationDuration("a"), 2000); // no file at all
    // CR LF lines and a [movie] section. The keys are a plain value, a zero, a leading zero, a
    // word, a Chinese key encoded in the ANSI code page, and a key in another section.
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/movetime.ini"),
                                    "[movie]\r\na=4000\r\nzero=0\r\nlead=04000\r\nword=abc\r\n"
                                    + platform::toAnsi("从天而降=3500\r\n") + "[other]\r\nb=100\r\n"));
    // Keys match in any case. 0 stays 0 rather than falling back, "04000" reads as decimal 4000,
    // and a word, the other section or a missing key all give 2000.
    const struct { const char *name; int ms; } cases[] = {
        {"a", 4000}, {"A", 4000}, {"zero", 0}, {"lead", 4000}, {"word", 2000}, {"b", 2000}, {"missing", 2000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(animationDuration(c.name), c.ms) << c.name;
    EXPECT_EQ(animationDuration(QStringLiteral("从天而降")), 3500);
}

TEST(AnimationFiles, PageFollowsTheTemplateWithTheEscapedPath)
{
    testutil::TempProgramFolder folder(false);
    // The quote, less-than, ampersand and greater-than signs must reach the page as &quot;, &lt;,
    // &amp; and &gt;.
    const QString path = QStringLiteral("/srv/抽奖/Magic/a\"b<&>.swf");
    ASSERT_TRUE(writePageFile(path));
    const QByteArray bytes = testutil::readFile(folder.file("tmp.htm"));
    ASSERT_TRUE(bytes.endsWith("</html>\r\n\r\n"));
    QByteArrayList lines = bytes.split('\n');
    // Splitting on LF gives 33 pieces: 32 lines, then the empty piece after the final LF, removed
    // next.
    ASSERT_EQ(lines.size(), 33); // 32 lines, each ended by CR LF
    lines.removeLast();
    const QStringList &tpl = pageTemplate();
    ASSERT_EQ(tpl.size(), 32);
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r')) << i;
        const QString text = platform::fromAnsi(lines[i].chopped(1));
        // Template entry 21 carries the movie parameter. Every other line must match the template
        // word for word.
        if (i == 21)
            EXPECT_EQ(text, QStringLiteral("<param   name=\"movie\"   value=\"/srv/抽奖/Magic/a&quot;b&lt;&amp;&gt;.swf\"   />"));
        else
            EXPECT_EQ(text, tpl[i]) << i;
    }
    // The ANSI code page, not UTF-8.
    EXPECT_TRUE(bytes.contains(platform::toAnsi(QStringLiteral("抽奖"))));
    // The name must appear as ANSI bytes, so its UTF-8 bytes must not appear anywhere.
    EXPECT_FALSE(bytes.contains(QStringLiteral("抽奖").toUtf8()));
    EXPECT_EQ(tpl[16], "   Call   ID1_DoFSCommand(command,   args)");
    EXPECT_EQ(tpl[31], "");
}

TEST(AnimationFiles, PathsTheBrowserWouldMisreadGoInAsFileUrls)
{
    const struct {
        QString path;
        QString inPage;
    } cases[] = {
        // Plain paths, also with Chinese names the code page holds, stay as they are.
        {"/srv/clwin/Magic/fly.swf", "/srv/clwin/Magic/fly.swf"},
        {QStringLiteral("/srv/抽奖/Magic/从天而降.swf"), QStringLiteral("/srv/抽奖/Magic/从天而降.swf")},
        // "#", "?" and "%" mean something else in a URL.
        {"/srv/clwin/Magic/a#b?c%d.swf", "file:///srv/clwin/Magic/a%23b%3Fc%25d.swf"},
        // A folder with letters outside the code page would reach the page as "?".
        {QStringLiteral("/home/한글/Magic/x.swf"), "file:///home/%ED%95%9C%EA%B8%80/Magic/x.swf"},
        {QStringLiteral("/srv/抽奖\U0001F389/Magic/x.swf"), "file:///srv/%E6%8A%BD%E5%A5%96%F0%9F%8E%89/Magic/x.swf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // moviePathInPage gives the value put in the parameter, pageLines the text lines, and
        // pageBytes the encoded bytes that go to disk.
        EXPECT_EQ(moviePathInPage(c.path), c.inPage);
        const QString line = pageLines(c.path)[21];
        EXPECT_EQ(line, "<param   name=\"movie\"   value=\"" + c.inPage + "\"   />");
        // What reaches the disk reads back the same: nothing was lost to the code page.
        const QByteArray bytes = pageBytes(c.path);
        EXPECT_TRUE(platform::fromAnsi(bytes).contains(line));
        // When a path becomes a URL, QUrl::toLocalFile must decode it back to the same path. For
        // example, "#", "?" and "%" become %23, %3F and %25, and characters are percent-encoded as
        // UTF-8.
        if (c.inPage != c.path) {
            EXPECT_EQ(QUrl(c.inPage).toLocalFile(), c.path);
        }
    }
}

TEST(AnimationFiles, PlaceholderIsReplacedWithoutRegardToCase)
{
    // The placeholder is matched in any case; only line 21 carries it.
    const QStringList lines = pageLines("/x.swf");
    EXPECT_EQ(lines[21], "<param   name=\"movie\"   value=\"/x.swf\"   />");
    // No line of the 32 may keep the placeholder in any case.
    for (int i = 0; i < 32; ++i)
        EXPECT_FALSE(lines[i].contains(":MAGICFILE", Qt::CaseInsensitive)) << i;
}

TEST(AnimationFiles, UnwritablePageFileIsReported)
{
    testutil::TempProgramFolder folder(false);
    // A directory standing where tmp.htm goes makes the write fail, so writePageFile returns false
    // and fills in the error.
    QDir().mkpath(folder.file("tmp.htm")); // a folder where the file should go
    QString error;
    EXPECT_FALSE(writePageFile("/x.swf", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AnimationFiles, ListsOrdinarySwfFilesWithoutExtension)
{
    testutil::TempProgramFolder folder(false);
    // Only regular files ending in .swf, in any case, are listed, without the extension. A .txt
    // file, a dot-file, a .swf.bak and a directory named folder.swf are all left out.
    for (const char *f : {"Magic/a.swf", "Magic/B.SWF", "Magic/notes.txt", "Magic/.hidden.swf", "Magic/a.swf.bak"})
        ASSERT_TRUE(testutil::writeFile(folder.file(f), "x"));
    ASSERT_TRUE(testutil::writeFile(folder.file(QStringLiteral("Magic/从天而降.swf")), "x"));
    QDir().mkpath(folder.file("Magic/folder.swf"));
    QStringList names = listAnimations();
    // Sorted, since the listing order is not part of the contract. "B" sorts before "a" by UTF-16
    // code unit.
    names.sort();
    EXPECT_EQ(names, (QStringList{"B", "a", QStringLiteral("从天而降")}));
}

TEST(AnimationFiles, EmptyOrMissingFolderListsNothing)
{
    testutil::TempProgramFolder folder(false);
    EXPECT_TRUE(listAnimations().isEmpty());
}

TEST(AnimationImport, FindsTheFirstFreeName)
{
    testutil::TempProgramFolder folder(false);
    // The directory part is dropped after "/", "\" or a drive colon, then the last four characters
    // go whatever they are. So "clip.flash" gives "clip.f", and three-letter "abc" gives an empty
    // name.
    const struct { const char *source; const char *base; } bases[] = {
        {"/home/u/a.swf", "a"}, {"C:\\films\\b.swf", "b"}, {"d:c.swf", "c"}, {"/x/clip.flash", "clip.f"}, {"/x/abc", ""},
    };
    for (const auto &b : bases)
        EXPECT_EQ(importBaseName(b.source), b.base) << b.source;

    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/a.swf"), "old a"));
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/A1.swf"), "old a1"));
    // "a" is taken, and "A1.swf" takes "a1" despite its case, so numbering goes on to "a2". A free
    // "b" is returned as it stands.
    EXPECT_EQ(freeImportName("a"), "a2");
    EXPECT_EQ(freeImportName("b"), "b");
}

TEST(AnimationImport, CopiesWithoutOverwritingAndWritesTheDurationAsTyped)
{
    testutil::TempProgramFolder folder(false);
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/a.swf"), "old a"));
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/a1.swf"), "old a1"));
    ASSERT_TRUE(testutil::writeFile(folder.file("in/a.swf"), "new a"));

    // The duration is written as typed ("04000") and read back as 4000. Neither the original a nor
    // a1 is touched.
    EXPECT_EQ(importAnimation(folder.file("in/a.swf"), "04000"), "a2");
    EXPECT_EQ(testutil::readFile(folder.file("Magic/a2.swf")), "new a");
    EXPECT_EQ(testutil::readFile(folder.file("Magic/a.swf")), "old a");
    EXPECT_EQ(testutil::readFile(folder.file("Magic/a1.swf")), "old a1");
    EXPECT_TRUE(testutil::readFile(folder.file("Magic/movetime.ini")).contains("a2=04000"));
    EXPECT_EQ(animationDuration("a2"), 4000);

    // A file from the folder itself gets a numbered copy beside it.
    EXPECT_EQ(importAnimation(folder.file("Magic/a.swf"), "100"), "a3");
    EXPECT_EQ(testutil::readFile(folder.file("Magic/a3.swf")), "old a");

    // Any name loses its last four characters and the copy is a .swf.
    ASSERT_TRUE(testutil::writeFile(folder.file("in/clip.flash"), "clip"));
    EXPECT_EQ(importAnimation(folder.file("in/clip.flash"), "500"), "clip.f");
    EXPECT_EQ(testutil::readFile(folder.file("Magic/clip.f.swf")), "clip");

    // A failed copy still records the duration; the animation just does not appear.
    EXPECT_EQ(importAnimation(folder.file("in/gone.swf"), "700"), "gone");
    EXPECT_EQ(animationDuration("gone"), 700);
    EXPECT_FALSE(listAnimations().contains("gone"));
}
