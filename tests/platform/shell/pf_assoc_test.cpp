#include "platform/shell/pf_assoc.h"

#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc_internal.h"
#include "tests/support/desktop_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace kx;
using test_world::DesktopWorld;

namespace {

class AssocDesktop : public ::testing::Test {
protected:
    DesktopWorld world;

    void SetUp() override { ASSERT_TRUE(world.ready()); }

    std::string entry(const std::string& id) const { return world.data + "/applications/" + id; }
    bool exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    static PfAssocApp ostrel()
    {
        PfAssocApp app;
        app.id = "quorvanta-ostrel.desktop";
        app.name = "Ostrel";
        app.program = "/bin/cat"; // xdg-mime answers only entries whose program exists
        app.description = "Email Message";
        return app;
    }
};

TEST_F(AssocDesktop, TypesFromSharedMimeInfoGlobs)
{
    const struct {
        const char* ext;
        const char* type;
        const char* note;
    } rows[] = {
        {"eml", "message/rfc822", "standard type"},
        {"EML", "message/rfc822", "globs ignore case unless marked"},
        {"txt", "text/plain", "standard type"},
        {"c", "text/x-csrc", "*.c"},
        {"C", "text/x-c++src", "*.C is case-sensitive (cs) and wins for the capital"},
        {"qzxw", "", "no type"},
        {"", "", "empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(pf_assoc_mime_type(row.ext), row.type) << row.ext;
    }

    // The user's own database comes first and a greater weight wins.
    DesktopWorld::run({"mkdir", "-p", world.data + "/mime"});
    std::ofstream(world.data + "/mime/globs2") << "# user\n90:message/x-test:*.eml\n";
    EXPECT_EQ(pf_assoc_mime_type("eml"), "message/x-test");
}

TEST_F(AssocDesktop, NamesOfTypesAndEntries)
{
    const struct {
        const char* in;
        const char* type;
        const char* id;
    } rows[] = {
        {"msg", "application/x-extension-msg", "msg.desktop"},
        {"a+b_c-1", "application/x-extension-a+b_c-1", "a-b-c-1.desktop"},
        {"a b", "", "a-b.desktop"},
        {"\xc3\xa9t\xc3\xa9", "", "t.desktop"},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(pf_assoc_own_type(row.in), row.type);
        EXPECT_EQ(pf_assoc_desktop_id(row.in), row.id);
    }
    EXPECT_EQ(pf_assoc_desktop_id("Quorvanta Ostrel"), "quorvanta-ostrel.desktop");
    EXPECT_EQ(pf_assoc_desktop_id("  --Quorvanta..Folvane!  "), "quorvanta-folvane.desktop");
    EXPECT_EQ(pf_assoc_desktop_id(" !! "), "");
}

TEST_F(AssocDesktop, DefaultTakenOverAndGivenBack)
{
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    ASSERT_EQ(DesktopWorld::default_of("message/rfc822"), "fake-mail.desktop");

    ASSERT_EQ(pf_assoc_register(ostrel(), "eml", true), 0u);
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "quorvanta-ostrel.desktop");
    EXPECT_EQ(DesktopWorld::validate(entry("quorvanta-ostrel.desktop")), "");
    const std::string text = DesktopWorld::read(entry("quorvanta-ostrel.desktop"));
    EXPECT_NE(text.find("\nMimeType=message/rfc822;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nX-Korvex-Previous-Defaults=message/rfc822=fake-mail.desktop;\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nExec=/bin/cat %f\n"), std::string::npos) << text;

    // A second association keeps the previous opener, not our own entry.
    ASSERT_EQ(pf_assoc_register(ostrel(), "EML", true), 0u);
    EXPECT_EQ(DesktopWorld::read(entry("quorvanta-ostrel.desktop")), text);

    ASSERT_EQ(pf_assoc_unregister("quorvanta-ostrel.desktop", "eml"), 0u);
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "fake-mail.desktop");
    EXPECT_FALSE(exists(entry("quorvanta-ostrel.desktop")));
    // Nothing left to undo.
    EXPECT_EQ(pf_assoc_unregister("quorvanta-ostrel.desktop", "eml"), 0u);
}

TEST_F(AssocDesktop, WhatTheDesktopChoseBeforeComesBack)
{
    // Whatever answers for the type now (the system's own choice, or none).
    const std::string before = DesktopWorld::default_of("text/plain");
    ASSERT_NE(before, "quorvanta-ostrel.desktop");
    ASSERT_EQ(pf_assoc_register(ostrel(), "txt", true), 0u);
    EXPECT_EQ(DesktopWorld::default_of("text/plain"), "quorvanta-ostrel.desktop");
    ASSERT_EQ(pf_assoc_unregister("quorvanta-ostrel.desktop", "txt"), 0u);
    EXPECT_EQ(DesktopWorld::default_of("text/plain"), before);
}

TEST_F(AssocDesktop, UnknownExtensionGetsATypeOfOurOwn)
{
    ASSERT_EQ(pf_assoc_mime_type("qzxw"), "");
    ASSERT_EQ(pf_assoc_register(ostrel(), "qzxw", true), 0u);
    const std::string package = world.data + "/mime/packages/quorvanta-ostrel-qzxw.xml";
    ASSERT_TRUE(exists(package));
    EXPECT_NE(DesktopWorld::read(package).find("<comment>Email Message</comment>"), std::string::npos);
    // update-mime-database compiled it into the user's database.
    EXPECT_EQ(pf_assoc_mime_type("qzxw"), "application/x-extension-qzxw");
    EXPECT_EQ(DesktopWorld::default_of("application/x-extension-qzxw"), "quorvanta-ostrel.desktop");
    EXPECT_EQ(DesktopWorld::validate(entry("quorvanta-ostrel.desktop")), "");
    EXPECT_EQ(DesktopWorld::read(entry("quorvanta-ostrel.desktop")).find("X-Korvex-Previous-Defaults"),
              std::string::npos);

    ASSERT_EQ(pf_assoc_unregister("quorvanta-ostrel.desktop", "qzxw"), 0u);
    EXPECT_FALSE(exists(package));
    EXPECT_EQ(pf_assoc_mime_type("qzxw"), "");
    EXPECT_FALSE(exists(entry("quorvanta-ostrel.desktop")));
    // No opener was there before: our default line is gone, not replaced.
    const std::string list = DesktopWorld::read(world.config + "/mimeapps.list");
    EXPECT_EQ(list.find("application/x-extension-qzxw="), std::string::npos) << list;
    EXPECT_NE(list.find("[Default Applications]"), std::string::npos) << list;
}

// The type's description goes into the package XML as its comment. Control
// bytes, which XML 1.0 has no character for, are written as references to
// their pictures (U+2400 plus the byte), so xmllint and update-mime-database
// read the package; markup characters are references too.
TEST_F(AssocDesktop, PackageCommentIsXmlThatOtherReadersRead)
{
    const struct {
        const char* description;
        const char* read; // the comment as xmllint reads it (UTF-8)
        const char* note;
    } rows[] = {
        {"Email Message", "Email Message", "plain"},
        {"a\x01" "b\x1b[31mc\x7f", "a\xe2\x90\x81" "b\xe2\x90\x9b[31mc\x7f",
         "control bytes as their pictures; DEL is legal"},
        {"tab\there\nline", "tab\there\nline", "TAB and LF are characters of XML"},
        {"<b>&amp;\"quoted\"</b>", "<b>&amp;\"quoted\"</b>", "markup read back as text"},
        {"\x1f\x02", "\xe2\x90\x9f\xe2\x90\x82", "nothing but control bytes"},
    };
    const std::string package = world.data + "/mime/packages/quorvanta-ostrel-qzxw.xml";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        PfAssocApp app = ostrel();
        app.description = row.description;
        ASSERT_EQ(pf_assoc_register(app, "qzxw", true), 0u);
        int code = -1;
        const std::string lint = DesktopWorld::run({"xmllint", "--noout", package}, &code);
        EXPECT_EQ(code, 0) << "xmllint (libxml2-utils) refuses the package:\n" << DesktopWorld::read(package);
        const std::string comment =
            DesktopWorld::run({"xmllint", "--xpath", "string(//*[local-name()='comment'])", package}, &code);
        EXPECT_EQ(code, 0);
        // Newer xmllint ends what it prints with a line break.
        std::string read = comment;
        if (read.size() > std::string(row.read).size() && read.back() == '\n')
            read.pop_back();
        EXPECT_EQ(read, row.read);
        // update-mime-database took the package into the user's database.
        EXPECT_EQ(pf_assoc_mime_type("qzxw"), "application/x-extension-qzxw");
        ASSERT_EQ(pf_assoc_unregister(app.id, "qzxw"), 0u);
    }
}

TEST_F(AssocDesktop, EditorsAreListedButNotDefault)
{
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    ASSERT_EQ(pf_assoc_register(ostrel(), "eml", false), 0u);
    ASSERT_EQ(pf_assoc_register(ostrel(), "qzxw", true), 0u);
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "fake-mail.desktop");
    std::string text = DesktopWorld::read(entry("quorvanta-ostrel.desktop"));
    EXPECT_NE(text.find("\nMimeType=message/rfc822;application/x-extension-qzxw;\n"), std::string::npos) << text;

    // Taking one type away keeps the entry for the other.
    ASSERT_EQ(pf_assoc_unregister("quorvanta-ostrel.desktop", "eml"), 0u);
    text = DesktopWorld::read(entry("quorvanta-ostrel.desktop"));
    EXPECT_NE(text.find("\nMimeType=application/x-extension-qzxw;\n"), std::string::npos) << text;
    EXPECT_EQ(DesktopWorld::validate(entry("quorvanta-ostrel.desktop")), "");
    EXPECT_EQ(DesktopWorld::default_of("message/rfc822"), "fake-mail.desktop");
}

TEST_F(AssocDesktop, RefusedBeforeAnythingIsWritten)
{
    PfAssocApp bad = ostrel();
    for (const char* id : {"../x.desktop", "a b.desktop", "x", ".desktop", "A.desktop"}) {
        SCOPED_TRACE(id);
        bad.id = id;
        EXPECT_EQ(pf_assoc_register(bad, "eml", true), static_cast<uint32_t>(PF_ERROR_INVALID_PARAMETER));
        EXPECT_EQ(pf_assoc_unregister(id, "eml"), static_cast<uint32_t>(PF_ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(pf_assoc_register(ostrel(), "a/b", true), static_cast<uint32_t>(PF_ERROR_INVALID_PARAMETER));
    // No type known and none can be named: the extension is refused.
    EXPECT_EQ(pf_assoc_register(ostrel(), "a b", true), static_cast<uint32_t>(PF_ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(exists(world.data + "/applications"));
    EXPECT_FALSE(exists(world.data + "/mime"));
}

TEST_F(AssocDesktop, ExecLinesQuoteWhatTheSpecificationReserves)
{
    const char* programs[] = {"/usr/bin/ostrel", "/opt/My App/ostrel", "/opt/a\"b/$HOME/`x`", "/opt/back\\slash",
                              "/opt/100%/ostrel", "/opt/semi;colon"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string exec = assoc::exec_for(program);
        // The program comes back unchanged once field codes are undone.
        std::string undone;
        const std::string value = assoc::exec_program(assoc::unescape_value(assoc::escape_value(exec)));
        for (size_t i = 0; i < value.size(); ++i) {
            undone += value[i];
            if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%')
                ++i;
        }
        EXPECT_EQ(undone, program);

        PfAssocApp app = ostrel();
        app.program = program;
        ASSERT_EQ(pf_assoc_register(app, "eml", false), 0u);
        EXPECT_EQ(DesktopWorld::validate(entry(app.id)), "");
    }
}

TEST_F(AssocDesktop, DefaultCommandOfTheDesktopsOpener)
{
    EXPECT_EQ(pf_assoc_default_command("eml"), "");
    world.add_application("fake-mail.desktop", "Fake Mail", "/bin/true", "message/rfc822;", true);
    EXPECT_EQ(pf_assoc_default_command("eml"), "\"/bin/true\" \"%1\"");
    EXPECT_EQ(pf_assoc_default_command("qzxw"), "");
}

TEST_F(AssocDesktop, FriendlyNameThroughTheAssociationObject)
{
    world.add_application("frob.desktop", "Frobnicator", "/usr/local/bin/frobnicate", "text/plain;", false);
    DesktopWorld::run({"mkdir", "-p", world.data + "/applications/vendor"});
    std::ofstream(world.data + "/applications/vendor/hidden.desktop")
        << "[Desktop Entry]\nType=Application\nName=Hidden\nExec=hideme\nHidden=true\n";

    void* object = nullptr;
    EXPECT_EQ(pf_assoc_create(PF_IID_IQUERY_ASSOCIATIONS, PF_IID_IQUERY_ASSOCIATIONS, &object),
              static_cast<uint32_t>(PF_REGDB_E_CLASSNOTREG));
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(pf_assoc_create(PF_CLSID_QUERY_ASSOCIATIONS, PF_IID_IQUERY_ASSOCIATIONS, &object), 0u);
    auto* q = static_cast<PfQueryAssociations*>(object);

    char16_t out[64];
    uint32_t size = 64;
    EXPECT_EQ(q->get_string(0, PF_ASSOCSTR_FRIENDLYAPPNAME, u"open", out, &size), PF_HR_NO_ASSOCIATION);
    EXPECT_EQ(q->init(0, u"frobnicate"), static_cast<uint32_t>(PF_E_INVALIDARG));
    EXPECT_EQ(q->init(PF_ASSOCF_INIT_BYEXENAME, u""), static_cast<uint32_t>(PF_E_INVALIDARG));

    const struct {
        const char16_t* name;
        uint32_t hr;
        const char16_t* friendly;
    } rows[] = {
        {u"frobnicate", 0, u"Frobnicator"},
        {u"/usr/local/bin/frobnicate", 0, u"Frobnicator"},
        {u"/elsewhere/frobnicate", PF_HR_NO_ASSOCIATION, u""},
        {u"hideme", PF_HR_NO_ASSOCIATION, u""},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(q->init(PF_ASSOCF_INIT_BYEXENAME, row.name), 0u);
        size = 64;
        out[0] = 0;
        EXPECT_EQ(q->get_string(0, PF_ASSOCSTR_FRIENDLYAPPNAME, u"open", out, &size), row.hr);
        if (row.hr == 0) {
            EXPECT_EQ(std::u16string(out), row.friendly);
            EXPECT_EQ(size, std::u16string(row.friendly).size() + 1);
        }
    }
    ASSERT_EQ(q->init(PF_ASSOCF_INIT_BYEXENAME, u"frobnicate"), 0u);
    size = 5;
    EXPECT_EQ(q->get_string(0, PF_ASSOCSTR_FRIENDLYAPPNAME, u"open", out, &size), 0x8007007Au);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(q->get_string(0, 3, u"open", out, &size), static_cast<uint32_t>(PF_E_INVALIDARG));
    q->release();
}

} // namespace
