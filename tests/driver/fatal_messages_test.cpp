// Every fatal message the program can give is seen by some test: a message text of the
// program's sources that no test names is a path no test has taken.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> sourcesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& p = entry.path();
        if (entry.is_regular_file() && (p.extension() == ".cpp" || p.extension() == ".hpp"))
            files.push_back(p);
    }
    return files;
}

// The texts of the string literals that begin "! ", whole messages or the fixed start of
// one built from parts.
std::set<std::string> fatalTextsOfTheProgram(const fs::path& root) {
    static const std::regex literal(R"re("(! [^"\\]*)")re");
    std::set<std::string> texts;
    for (const char* layer :
         {"platform", "core", "input", "structure", "layout", "output", "driver"}) {
        for (const fs::path& file : sourcesUnder(root / layer)) {
            const std::string text = contentsOf(file);
            for (auto m = std::sregex_iterator(text.begin(), text.end(), literal);
                 m != std::sregex_iterator(); ++m)
                texts.insert((*m)[1].str());
        }
    }
    return texts;
}

TEST(FatalMessages, EachAppearsInSomeTest) {
    const fs::path root = FOLIMAR_SOURCE_DIR;
    const std::set<std::string> texts = fatalTextsOfTheProgram(root);
    // The scan must see the messages at all, or the test would pass on nothing.
    ASSERT_TRUE(texts.count("! can't open input file")) << "no messages found under " << root;
    ASSERT_TRUE(texts.count("! Can't allocate buffer"));

    std::string tests;
    for (const fs::path& file : sourcesUnder(root / "tests"))
        if (file.filename() != "fatal_messages_test.cpp") tests += contentsOf(file);
    for (const std::string& text : texts)
        EXPECT_NE(tests.find(text), std::string::npos) << "no test names \"" << text << "\"";
}

} // namespace
} // namespace folimar::test
