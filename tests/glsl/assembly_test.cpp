// The shared GLSL texts as texts, and how a fragment stage is put together.
#include "framework/Shaders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvaro::assembleFragmentText;
using kelvaro::commonPrelude;
using kelvaro::noisePrelude;
using kelvaro::sharedVertexStage;

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(GlslTexts, ShapeOfEachText) {
    struct Case {
        const char* name;
        std::string text;
        bool hasVersion;
    };
    const Case cases[] = {
        {"sharedVertexStage", sharedVertexStage, true},
        {"commonPrelude", commonPrelude, false},
        {"noisePrelude", noisePrelude, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(endsWith(c.text, "}\n"));
        // The assembly adds the one version line; a second would not compile.
        EXPECT_EQ(countOf(c.text, "#version"), c.hasVersion ? 1u : 0u);
        if (c.hasVersion) {
            EXPECT_EQ(c.text.rfind("#version 410 core\n", 0), 0u);
        } else {
            EXPECT_EQ(c.text.rfind("//", 0), 0u) << "a prelude starts with its comment header";
        }
        // Some drivers reject bytes outside ASCII even in comments.
        for (unsigned char ch : c.text) {
            ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "byte " << int(ch);
        }
    }
}

TEST(FragmentAssembly, PiecesInOrderWithBlankLinesBetween) {
    const std::string text = assembleFragmentText("KIND PRELUDE\n", "BODY");
    const std::string common = commonPrelude;
    const std::string noise = noisePrelude;

    ASSERT_EQ(text.rfind("#version 410 core\n", 0), 0u);
    EXPECT_EQ(countOf(text, "#version"), 1u);
    const size_t atCommon = text.find(common);
    const size_t atNoise = text.find(noise);
    const size_t atKind = text.find("KIND PRELUDE\n");
    ASSERT_NE(atCommon, std::string::npos);
    ASSERT_NE(atNoise, std::string::npos);
    ASSERT_NE(atKind, std::string::npos);
    EXPECT_EQ(atCommon, std::string("#version 410 core\n").size());
    // Each prelude ends with its own newline, so one more leaves an empty line.
    EXPECT_EQ(atNoise, atCommon + common.size() + 1);
    EXPECT_EQ(text.substr(atNoise - 2, 2), "\n\n");
    EXPECT_EQ(atKind, atNoise + noise.size() + 1);
    EXPECT_EQ(text.substr(atKind - 2, 2), "\n\n");
    // The body starts right after the directive, so its first line is line 1.
    EXPECT_TRUE(endsWith(text, "KIND PRELUDE\n\n#line 1\nBODY"));
    EXPECT_EQ(countOf(text, "#line"), 1u);
}

TEST(FragmentAssembly, MissingTextsCountAsEmpty) {
    const std::string withEmpty = assembleFragmentText("", "");
    EXPECT_EQ(assembleFragmentText(nullptr, nullptr), withEmpty);
    // A kind prelude without a final newline still leaves the directive on a
    // line of its own.
    EXPECT_TRUE(endsWith(assembleFragmentText("float k;", "B"), "float k;\n#line 1\nB"));
    EXPECT_TRUE(endsWith(withEmpty, std::string(noisePrelude) + "\n\n#line 1\n"));
}

}  // namespace
