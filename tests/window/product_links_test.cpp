// The product's links and files open through the desktop's opener with the
// product record's values; a missing value opens nothing.

#include "window/kx_product_links.h"

#include "files/paths/kx_drive.h"
#include "platform/shell/pf_shell.h"
#include "platform/runtime/pf_process.h"

#include "tests/support/fake_opener.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

// The program's folder as a standard string. It is built from data and length, and an empty String
// gives an empty result without its data being read.
std::string folder()
{
    const String f = app_folder();
    return f.length > 0 ? std::string(f.data, f.length) : std::string();
}

// A fake xdg-open first on PATH records each call's arguments.
class ProductLinks : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(opener_.folder.empty());
        // product_info is shared by the whole process and the tests overwrite it, so TearDown puts
        // this copy back for the tests that follow.
        saved_ = product_info;
    }
    void TearDown() override { product_info = saved_; }

    // The comparisons below expect one call at a time, so a read must give only what was opened
    // since the read before.
    std::vector<std::string> recorded() { return opener_.recorded(); }

    test_world::FakeOpener opener_{"links"};
    ProductInfo saved_;
};

TEST_F(ProductLinks, EachOpensItsOwnValue)
{
    // The two page functions take their record as an argument; the speller page and the revision
    // history read the shared product_info.
    ProductInfo product;
    product.maker_web_site = "https://www.quorvanta.example/";
    product.product_page_address = "https://www.quorvanta.example/ostrel/";
    EXPECT_TRUE(home_page_open(product));
    EXPECT_EQ(recorded(), std::vector<std::string>{"https://www.quorvanta.example/"});
    EXPECT_TRUE(product_page_open(product));
    EXPECT_EQ(recorded(), std::vector<std::string>{"https://www.quorvanta.example/ostrel/"});
    product_info.speller_download_page = "https://www.quorvanta.example/speller/";
    EXPECT_TRUE(speller_info_page_open());
    EXPECT_EQ(recorded(), std::vector<std::string>{"https://www.quorvanta.example/speller/"});
    // The revision history is a text file in the program's folder.
    const std::string name = "revision history " + std::to_string(getpid()) + ".txt";
    // The file must exist, since a missing one opens nothing. The process id keeps parallel runs
    // apart, and the blanks in the name show that the path arrives as one argument.
    const std::string history = folder() + "/" + name;
    {
        std::ofstream out(history);
        out << "1.0 first\n";
    }
    product_info.revision_history_file = name.c_str();
    EXPECT_TRUE(revision_history_open());
    std::remove(history.c_str());
    EXPECT_EQ(recorded(), std::vector<std::string>{history});
}

TEST_F(ProductLinks, MissingValuesOpenNothing)
{
    // A fresh record has no maker's web site, so nothing needs to be cleared for the first check.
    ProductInfo product;
    EXPECT_FALSE(home_page_open(product));
    product.product_page_address = "";
    EXPECT_FALSE(product_page_open(product));
    product_info.speller_download_page = nullptr;
    EXPECT_FALSE(speller_info_page_open());
    product_info.revision_history_file = nullptr;
    EXPECT_FALSE(revision_history_open());
    // A name is given this time, but no such file is in the folder.
    product_info.revision_history_file = "no such history.txt";
    EXPECT_FALSE(revision_history_open());
    // Nothing was read in between, so this one check covers the five calls above.
    EXPECT_TRUE(recorded().empty());
}

} // namespace
} // namespace kx
