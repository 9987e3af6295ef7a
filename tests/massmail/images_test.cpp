// Embedding an HTML body's local pictures: the references left alone, the
// files found and their "cid:" names (MD5 names checked against md5sum),
// the completed dimensions, shrinking (checked with identify), what lies
// outside the Embedded Files Folder, the cache's trimming and the
// low-memory release.

#include "massmail_test_support.h"

#include "files/io/kx_file_cache.h"
#include "message/kx_email.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace massmail_test;

namespace {

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The safe name as the shell makes it: the MD5 of the name's UTF-16LE
// bytes and the name's extension.
std::string md5_name(const std::string& utf8_name, const std::string& extension)
{
    // printf %s adds no newline, which would change the digest, and the name is an argument rather
    // than the format, so a percent sign in it does no harm.
    std::string digest = test_support::command_output("printf %s " + shell_quote(utf8_name) +
                                                      " | iconv -f UTF-8 -t UTF-16LE | md5sum");
    // md5sum prints 32 hex digits followed by a file name; only the digits are wanted.
    return digest.substr(0, 32) + extension;
}

size_t count_of_text(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// Makes a plain red picture; the file extension decides its format. An ASSERT leaves only this
// function, so a failure is recorded but the caller carries on.
void picture(const std::string& path, int width, int height)
{
    const std::string cmd = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                            " xc:red " + shell_quote(path);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class ImagesOperation : public CountingOperation {
public:
    ImagesOperation() { log.collect(); }
    std::string log_text() const { return mm_text(log.collected); }
};

// The folder of pictures is made once and only added to by the tests, while the operation and its
// message are new for each test. Cache, log and embedded pictures therefore start empty every
// time.
class Images : public testing::Test {
protected:
    static std::string folder;
    static void SetUpTestSuite()
    {
        folder = test_world::temp_folder("massmail_images_");
        picture(folder + "/logo.gif", 400, 200);
        picture(folder + "/small.png", 10, 5);
        picture(folder + "/my logo.gif", 4, 4);
        // Differs from the file above only by an underscore for the space. The two must not end up
        // under one "cid:" name.
        picture(folder + "/my_logo.gif", 4, 4);
        picture(folder + "/caf\xc3\xa9.gif", 4, 4);
        picture(folder + "/my_nodot.gif", 4, 4);
        // convert chooses the format by the extension, so the GIF is made under a name with one
        // and then renamed to have none.
        ASSERT_EQ(std::rename((folder + "/my_nodot.gif").c_str(), (folder + "/my_nodot").c_str()), 0);
        // Starts with a GIF signature but holds no picture, so a check of the first bytes alone
        // would take it for one.
        test_world::write_file(folder + "/broken.gif", "GIF89a not really");
        // The link lies inside the folder and leads out of it, so comparing the path's text is not
        // enough to refuse it.
        ASSERT_EQ(symlink("/etc/hostname", (folder + "/link.gif").c_str()), 0);
    }

    ImagesOperation op;
    Email* message = nullptr;
    void SetUp() override
    {
        op.embedded_folder_set(mm_string(folder));
        message = op.email_new();
    }
    // Works on the fixture's single message, so pictures embedded by several calls in one test add
    // up there.
    std::string embed(const std::string& html)
    {
        String text = mm_string(html);
        op.html_images_embed(text, message);
        return mm_text(text);
    }
    // Keeps the order of the message's list, so a comparison with the result checks the order as
    // well.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        kx::IterState s;
        for (const kx::EmbeddedImage* i = message->embedded_images.iter_first(s); i;
             i = message->embedded_images.iter_next(s))
            out.push_back(mm_text(i->name));
        return out;
    }
    std::string content_of(const std::string& name)
    {
        kx::IterState s;
        for (const kx::EmbeddedImage* i = message->embedded_images.iter_first(s); i;
             i = message->embedded_images.iter_next(s))
            if (mm_text(i->name) == name && i->cached_file && *i->cached_file)
                return mm_text((*i->cached_file)->content);
        return std::string();
    }
};

std::string Images::folder;

} // namespace

TEST_F(Images, ReferencesAndTheirNames)
{
    struct Case {
        const char* html;
        std::string expected;
        std::vector<std::string> embedded;
    };
    // A nomodify of 1 leaves the picture alone and is itself removed, while 0 lets it be embedded
    // and stays. Folders in a reference are dropped, so images/logo.gif finds logo.gif. A space,
    // an underscore or a non-ASCII letter leads to an MD5 name; the entity &eacute; is decoded
    // before the file is looked for. A name without a dot is appended whole after the digest.
    const std::vector<Case> cases = {
        {"<img src=\"data:image/gif;base64,R0lG\" nomodify=\"0\">", "<img src=\"data:image/gif;base64,R0lG\" nomodify=\"0\">", {}},
        {"<p>x</p><img src=\"logo.gif\" nomodify=\"1\">", "<p>x</p><img src=\"logo.gif\">", {}},
        {"<img src=\"logo.gif\" nomodify=\"0\">", "<img src=\"cid:logo.gif\" nomodify=\"0\">", {"logo.gif"}},
        {"a <IMG SRC='images/logo.gif'> b", "a <img src=\"cid:logo.gif\"> b", {"logo.gif"}},
        {"<td background=\"small.png\">", "<td background=\"cid:small.png\">", {"small.png"}},
        {"<img src=\"my logo.gif\">", "<img src=\"cid:" + md5_name("my logo.gif", ".gif") + "\">",
         {md5_name("my logo.gif", ".gif")}},
        {"<img src=\"my_logo.gif\">", "<img src=\"cid:" + md5_name("my_logo.gif", ".gif") + "\">",
         {md5_name("my_logo.gif", ".gif")}},
        {"<img src=\"caf&eacute;.gif\">", "<img src=\"cid:" + md5_name("caf\xc3\xa9.gif", ".gif") + "\">",
         {md5_name("caf\xc3\xa9.gif", ".gif")}},
        {"<img src=\"my_nodot\">", "<img src=\"cid:" + md5_name("my_nodot", "my_nodot") + "\">",
         {md5_name("my_nodot", "my_nodot")}},
        {"<img src=\"nodot-at-all\">", "<img src=\"nodot-at-all\">", {}},
        {"<img src=\"missing.gif\">", "<img src=\"missing.gif\">", {}},
    };
    for (const Case& c : cases) {
        // A new operation per case keeps one case's cache and log out of the next.
        ImagesOperation fresh;
        fresh.embedded_folder_set(mm_string(folder));
        Email* m = fresh.email_new();
        String text = mm_string(c.html);
        fresh.html_images_embed(text, m);
        EXPECT_EQ(mm_text(text), c.expected) << c.html << "\n" << fresh.log_text();
        std::vector<std::string> got;
        kx::IterState s;
        for (const kx::EmbeddedImage* i = m->embedded_images.iter_first(s); i; i = m->embedded_images.iter_next(s))
            got.push_back(mm_text(i->name));
        EXPECT_EQ(got, c.embedded) << c.html;
    }
}

TEST_F(Images, NothingOutsideTheFolderAndNothingThatIsNoPicture)
{
    // The first four references lead out of the folder: by absolute path, by file address, by
    // climbing up and through the link. The last lies inside but is no picture. In each case the
    // tag must come back unchanged, with nothing embedded.
    for (const char* html : {"<img src=\"/etc/hostname\">", "<img src=\"file:///etc/hostname\">",
                             "<img src=\"../../../../../../etc/hostname\">", "<img src=\"link.gif\">",
                             "<img src=\"broken.gif\">"}) {
        EXPECT_EQ(embed(html), html) << op.log_text();
        EXPECT_TRUE(names().empty()) << html;
    }
    EXPECT_NE(op.log_text().find(">Unable to load image \"/etc/hostname\".  Error code"), std::string::npos)
        << op.log_text();
    // Only the file that is no picture was read, and is remembered as such.
    EXPECT_LE(op.image_cache.count(), 1);
    kx::FileCacheRef broken;
    // The cache need not hold an entry for the broken file. If it does, a false user_flag marks
    // the content as no picture.
    if (op.image_cache.find("broken.gif", broken)) {
        EXPECT_FALSE(broken->user_flag);
    }
}

TEST_F(Images, DimensionsAreCompletedFromThePicture)
{
    op.auto_image_dimensions = true;
    // The missing side follows the picture's proportions: 200 x 100 / 400 = 50. For the 10x5
    // picture below, a width of 3 gives 1.5, which is rounded up to 2. With both sides given, as
    // in the last case, the tag's own values win even where they distort the picture.
    EXPECT_EQ(embed("<img src=\"logo.gif\" width=\"100\">"), "<img src=\"cid:logo.gif\" width=\"100\" height=\"50\">");
    EXPECT_EQ(embed("<img src=\"small.png\" width=\"3\">"), "<img src=\"cid:small.png\" width=\"3\" height=\"2\">");
    EXPECT_EQ(embed("<img src=\"logo.gif\">"), "<img src=\"cid:logo.gif\" width=\"400\" height=\"200\">");
    EXPECT_EQ(embed("<img src=\"logo.gif\" width=\"1\" height=\"1\">"),
              "<img src=\"cid:logo.gif\" width=\"1\" height=\"1\">");
}

TEST_F(Images, ShrinkingToTheSizeTheTagAsksFor)
{
    op.shrink_images = true;
    // The 400x200 picture is wider than 300 but lower than 250. Being too large in one direction
    // is not enough to shrink it.
    EXPECT_EQ(embed("<img src=\"logo.gif\" width=\"300\" height=\"250\">"),
              "<img src=\"cid:logo.gif\" width=\"300\" height=\"250\">");
    EXPECT_EQ(op.log_text().find("downsized"), std::string::npos) << "not taller than 250: not shrunk";

    // A separate operation starts with an empty log and cache, so the messages found below belong
    // to this part alone.
    ImagesOperation other;
    other.shrink_images = true;
    other.embedded_folder_set(mm_string(folder));
    Email* m = other.email_new();
    // Only the width is given, so the target height is worked out as 200 x 200 / 400 = 100. Now
    // both sides are smaller than the picture's and it is shrunk.
    String text = mm_string("<img src=\"logo.gif\" width=\"200\">");
    other.html_images_embed(text, m);
    EXPECT_NE(other.log_text().find(">Image file \"logo.gif\" downsized from 400x200 to 200x100.\r\n"),
              std::string::npos)
        << other.log_text();
    // Writes the picture held by a message to a file and lets identify measure it, so the size
    // does not rest on the engine's own word. Each message passed in holds one picture, so keeping
    // the last content is enough.
    const auto picture_size = [&](Email* message) {
        const std::string out = folder + "/shrunk-" + std::to_string(getpid()) + ".gif";
        std::string bytes;
        kx::IterState s;
        for (const kx::EmbeddedImage* i = message->embedded_images.iter_first(s); i;
             i = message->embedded_images.iter_next(s))
            bytes = mm_text((*i->cached_file)->content);
        test_world::write_file(out, bytes);
        const std::string size = test_support::command_output("identify -format %wx%h " + shell_quote(out));
        unlink(out.c_str());
        return size;
    };
    EXPECT_EQ(picture_size(m), "200x100");
    // A message built before keeps its picture as it was; a later one
    // asking for the same size takes the shrunk picture without a new
    // resize.
    Email* whole = other.email_new();
    String plain = mm_string("<img src=\"logo.gif\">");
    other.html_images_embed(plain, whole);
    Email* again = other.email_new();
    String same = mm_string("<img src=\"logo.gif\" width=\"200\">");
    other.html_images_embed(same, again);
    // This message was built after the first shrinking and still gets the full picture, so the
    // shrunk version must not replace the original in the cache. Both sizes have to be available
    // side by side.
    EXPECT_EQ(picture_size(whole), "400x200");
    EXPECT_EQ(picture_size(again), "200x100");
    EXPECT_EQ(picture_size(m), "200x100");
    // The text is logged once per resize, so a single hit shows that the last message reused the
    // shrunk picture.
    EXPECT_EQ(count_of_text(other.log_text(), "downsized"), 1u);
}

TEST_F(Images, EachFileIsReadOncePerRunAndTheRunsCacheIsItsOwn)
{
    kx::FileCacheRef shared;
    // Puts an entry into the process-wide cache, which has to survive the clearing of the
    // operation's own. The reference is dropped at once, so it is not a user that keeps the entry
    // there.
    kx::file_cache_put_content("compose-picture.png", mm_string("bytes"), shared);
    shared.reset();
    for (int i = 0; i < 3; ++i) {
        Email* m = op.email_new();
        String text = mm_string("<img src=\"logo.gif\"><img src=\"small.png\">");
        op.html_images_embed(text, m);
        EXPECT_EQ(m->embedded_images.count, 2);
    }
    // Three messages with two pictures each still make two entries, not six.
    EXPECT_EQ(op.image_cache.count(), 2);
    op.emails_clear();
    EXPECT_EQ(op.image_cache.count(), 0) << "the run's end empties the run's cache";
    kx::FileCacheRef found;
    EXPECT_TRUE(kx::file_cache_find("compose-picture.png", found)) << "and no other";
    // Let go before the removal, so no reference is held while the entry is taken out. The shared
    // cache is then left without this test's entry for whatever runs next.
    found.reset();
    EXPECT_TRUE(kx::file_cache_remove("compose-picture.png"));
}

TEST_F(Images, TrimmingKeepsWhatMessagesUse)
{
    const String ten_mib = mm_string(std::string(10 * 1024 * 1024, 'x'));
    kx::FileCacheRef held;
    // This reference stays alive to the end of the test and marks the entry as in use. As the
    // oldest entry it would be the first to go if age alone decided.
    op.image_cache.put_content("held.gif", ten_mib, held); // the oldest, in use
    for (int i = 0; i < 4; ++i) {
        // The reference ends with each round, so these four entries have no user when the cache is
        // trimmed.
        kx::FileCacheRef ref;
        op.image_cache.put_content(("free" + std::to_string(i) + ".gif").c_str(), ten_mib, ref);
    }
    // Five entries of 10 MiB are all still there, which shows that adding does not trim; the
    // release of a message does.
    EXPECT_EQ(op.image_cache.total_size(), 50 * 1024 * 1024);
    // A released message trims the cache.
    Email* m = op.email_new();
    EXPECT_TRUE(op.email_release(m));
    EXPECT_LE(op.image_cache.total_size(), IMAGE_CACHE_LIMIT);
    // Dropping one entry brings the total to 40 MiB. The one to go is free0.gif, the oldest
    // without a user, while held.gif is passed over.
    EXPECT_EQ(op.image_cache.count(), 4);
    kx::FileCacheRef probe;
    EXPECT_TRUE(op.image_cache.find("held.gif", probe));
    EXPECT_FALSE(op.image_cache.find("free0.gif", probe));
}

TEST_F(Images, TheLowMemoryReleaseGivesBackTheCheapestFirst)
{
    // Two calls of release() are compared. The first has host statistics to give up and a single
    // cached picture; the second finds the statistics gone and turns to the pictures.
    kx::FileCacheRef ref;
    op.image_cache.put_content("only.gif", mm_string("x"), ref);
    // Without a user the entry could be discarded, so its survival below comes from the rule that
    // one entry stays.
    ref.reset();
    op.host_stats_path = mm_string("/tmp/stats.log");
    String domain = mm_string("example.test");
    // Makes sure there is a statistics entry to release; with none, the count of 0 checked below
    // would prove nothing.
    ASSERT_NE(op.host_stats_count(domain, HOST_SUCCESSES), nullptr);
    EXPECT_TRUE(op.release());
    EXPECT_EQ(op.image_cache.count(), 1) << "one entry always stays";
    EXPECT_EQ(op.host_stats.count, 0);
    EXPECT_EQ(op.host_stats_path.length, 0) << "host statistics are switched off";
    // Pictures were not touched in the first call, so nothing may be logged about them.
    EXPECT_EQ(op.log_text().find("Discarding"), std::string::npos);

    // Two more pictures make three. The second release discards two of them, as its log line says,
    // and again leaves one.
    for (const char* key : {"a.gif", "b.gif"}) {
        op.image_cache.put_content(key, mm_string("x"), ref);
        ref.reset();
    }
    EXPECT_TRUE(op.release());
    EXPECT_NE(op.log_text().find("\r\nOut of memory.  Discarding 2 images from the cache.\r\n"), std::string::npos);
    EXPECT_EQ(op.image_cache.count(), 1);
}
