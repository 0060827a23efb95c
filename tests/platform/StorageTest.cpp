/*
 * Checks the storage layer against files and text. Property lists must round-trip in XML and
 * binary, and refuse values, text and nesting they cannot handle. User defaults go under the app
 * home's Preferences folder with nothing left beside them, and a corrupt file reads as empty. The
 * app home, its identifier and the bundle must keep paths inside their folders, and a framework
 * that fails to load names itself in the error. The JSON reader takes only whole top-level
 * containers, and the writer gives stable numbers and a fixed layout.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "platform/bundle/AppHome.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestApp.h"

using talvor::Array;
using talvor::Dictionary;
using talvor::Value;

namespace {

// One value of each kind a property list holds: non-ASCII text, a negative integer, a real, a
// bool, data with 0 and 255, and nesting of an array within a dictionary and a dictionary within
// that array.
const Value kSample(Dictionary{{"text", "Zoë"},
                               {"int", -5},
                               {"real", 2.25},
                               {"bool", true},
                               {"data", talvor::Data{0, 255, 7}},
                               {"list", Value(Array{"a", Value(Dictionary{{"k", 1}})})}});

TEST(PropertyList, RoundTripsXmlAndBinary) {
    for (auto format : {talvor::plist::Format::Xml, talvor::plist::Format::Binary}) {
        auto bytes = talvor::plist::serialize(kSample, format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(talvor::plist::parse(*bytes), kSample);
    }
}

TEST(PropertyList, RefusesWhatItCannotHold) {
    // A null Value has no property-list form, so serializing fails rather than dropping the
    // member.
    EXPECT_EQ(talvor::plist::serialize(Value(Dictionary{{"n", Value()}})), std::nullopt);
    EXPECT_EQ(talvor::plist::parse("not a plist"), std::nullopt);
    EXPECT_EQ(talvor::plist::parse(""), std::nullopt);
}

TEST(PropertyList, DeepDocumentsAreRefused) {
    // The document is 100000 arrays deep and well formed, yet parse must return nullopt.
    std::string deep = "<plist><array>";
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    for (int i = 0; i < 100000; ++i)
        deep += "</array>";
    deep += "</array></plist>";
    EXPECT_EQ(talvor::plist::parse(deep), std::nullopt);
}

// A binary property list of `depth` nested one-element arrays; the innermost refers to `last`.
std::string nestedBinaryPlist(std::uint32_t depth, std::uint32_t last) {
    // Writes v big-endian in `width` bytes: 4 for offsets and references, 8 for the trailer's
    // counts.
    auto be32 = [](std::string& out, std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string body = "bplist00";
    std::vector<std::uint64_t> offsets;
    // Object i refers to object i + 1 by a 4-byte reference, except the innermost, which refers to
    // `last`.
    for (std::uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(body.size());
        body += '\xA1';
        be32(body, i + 1 < depth ? i + 1 : last, 4);
    }
    offsets.push_back(body.size());
    // The empty array sits at index depth, so passing last == depth ends the chain there.
    body += '\xA0';
    const std::uint64_t table = body.size();
    for (auto o : offsets)
        be32(body, o, 4);
    // Trailer: six zero bytes, offset and reference sizes of 4, the object count depth + 1, top
    // object 0, then the offset table's position.
    body += std::string(6, '\0');
    body += '\x04';
    body += '\x04';
    be32(body, offsets.size(), 8);
    be32(body, 0, 8);
    be32(body, table, 8);
    return body;
}

TEST(PropertyList, HostileBinaryNestingIsRefusedNotCrashed) {
    // A chain of 10 that ends at the empty array parses. With depth 3 and last 0, object 2 points
    // back to object 0, so following references never ends.
    EXPECT_TRUE(talvor::plist::parse(nestedBinaryPlist(10, 10)));
    EXPECT_EQ(talvor::plist::parse(nestedBinaryPlist(100000, 100000)), std::nullopt);
    EXPECT_EQ(talvor::plist::parse(nestedBinaryPlist(3, 0)), std::nullopt);  // refers to itself
}

TEST(UserDefaults, SynchronizeWritesAtomicallyAndRereads) {
    talvor::testing::TestApp app;
    auto& defaults = talvor::UserDefaults::standard();
    // The standard defaults live at a fixed place under the test app's home, named after the
    // bundle identifier.
    EXPECT_EQ(defaults.path(), app.homePath() + "/Library/Preferences/com.talvor.testgame.plist");
    defaults.setObject("key", "value");
    ASSERT_TRUE(defaults.synchronize());
    talvor::UserDefaults reread(defaults.path());
    EXPECT_EQ(reread.stringForKey("key"), "value");
    // No temporary file is left beside it.
    int files = 0;
    // Every entry in the folder is counted, so a leftover temporary of any name breaks the count
    // of 1.
    for ([[maybe_unused]] auto& e :
         std::filesystem::directory_iterator(talvor::fs::dirName(defaults.path())))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(UserDefaults, CorruptFileReadsAsEmpty) {
    talvor::testing::TestApp app;
    std::string path = app.root() + "/prefs.plist";
    // The "garbage" file yields no keys, and synchronize then replaces it with a file a fresh
    // reader can parse.
    ASSERT_TRUE(talvor::fs::writeFileAtomically(path, "garbage"));
    talvor::UserDefaults defaults(path);
    EXPECT_EQ(defaults.objectForKey("anything"), std::nullopt);
    defaults.setObject("a", 1);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(talvor::UserDefaults(path).objectForKey("a"), Value(1));
}

TEST(AppHome, IsPrivateToTheUser) {
    talvor::testing::TestApp app;
    EXPECT_EQ(talvor::appHomeDirectory(), app.homePath());
    struct stat st {};
    ASSERT_EQ(::stat(talvor::appTemporaryDirectory().c_str(), &st), 0);
    // Only the owner may read, write or enter the temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AppHome, BundleIdentifierCannotLeaveTheHomeFolder) {
    // Slashes become underscores, so the identifier stays a single path component under the home
    // folder.
    talvor::testing::TestApp app(Dictionary{{"CFBundleIdentifier", "../../etc"}});
    EXPECT_EQ(talvor::appBundleIdentifierForFiles(), ".._.._etc");
}

TEST(Bundle, ResourcesStayInsideTheBundle) {
    talvor::testing::TestApp app;
    app.writeFile("config.plist", "x");
    auto main = talvor::Bundle::mainBundle();
    // The bundle path is compared with its canonical form, so mainBundle reports the resolved
    // path.
    EXPECT_EQ(main->bundlePath(), std::filesystem::canonical(app.bundlePath()).string());
    EXPECT_TRUE(main->pathForResource("config", "plist"));
    EXPECT_FALSE(main->pathForResource("missing", "plist"));
    // Names that climb out with ".." give no path.
    EXPECT_FALSE(main->pathForResource("../home/x", "plist"));
    EXPECT_FALSE(main->pathForResource("..", ""));
    EXPECT_EQ(main->bundleIdentifier(), "com.talvor.testgame");
}

TEST(Bundle, LoadReportsWhyAFrameworkCannotLoad) {
    talvor::testing::TestApp app;
    // The Info.plist names an executable whose content is not ELF, so load fails, and the error
    // must mention "Broken".
    app.writePlist("Broken.framework/Info.plist",
                   Value(Dictionary{{"CFBundleExecutable", "Broken"}}));
    app.writeFile("Broken.framework/Broken", "not an ELF file");
    auto bundle = talvor::Bundle::bundleWithPath(app.bundlePath() + "/Broken.framework");
    ASSERT_TRUE(bundle);
    std::string error;
    EXPECT_FALSE(bundle->load(&error));
    EXPECT_NE(error.find("Broken"), std::string::npos) << error;
}

TEST(Json, ParsesOnlyContainersAtTheTop) {
    EXPECT_TRUE(talvor::json::parse("{}"));
    EXPECT_TRUE(talvor::json::parse("[]"));
    EXPECT_FALSE(talvor::json::parse("1"));
    EXPECT_FALSE(talvor::json::parse("\"s\""));
    EXPECT_FALSE(talvor::json::parse("{} extra"));
    // A string holding a byte that is not valid UTF-8 is refused.
    EXPECT_FALSE(talvor::json::parse("{\"a\":\"\xff\"}"));
}

// What a number is written as, and that the written text writes again the same. A negative zero
// keeps its sign as a real: "-0" would come back as the integer 0.
TEST(Json, NumbersWriteStably) {
    struct Case {
        const char* in;
        const char* out;
    };
    // -0e9 and the underflowing -1e-400 become the real -0.0. The integer -0 and 0.0 become 0, and
    // -2.5e-3 is written as plain decimal.
    for (const Case& c :
         {Case{R"({"":-0e9})", R"({"":-0.0})"}, Case{R"({"n":-0.0})", R"({"n":-0.0})"},
          Case{R"({"n":-1e-400})", R"({"n":-0.0})"}, Case{R"({"n":-0})", R"({"n":0})"},
          Case{R"({"n":0.0})", R"({"n":0})"}, Case{R"({"n":-2.5e-3})", R"({"n":-0.0025})"}}) {
        SCOPED_TRACE(c.in);
        auto value = talvor::json::parse(c.in);
        ASSERT_TRUE(value);
        auto written = talvor::json::write(*value, false);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, c.out);
        auto back = talvor::json::parse(*written);
        ASSERT_TRUE(back);
        // Writing the re-parsed text must give the same text again, so the first output is already
        // stable.
        EXPECT_EQ(talvor::json::write(*back, false), written);
    }
}

TEST(Json, PrettyLayoutMatchesTheDevice) {
    // Keys keep insertion order rather than sorted order, and "/" is escaped as "\/".
    Value v(Dictionary{{"y_status", false}, {"list", Value(Array{1, 2})}, {"u", "a/b"}});
    // The pretty form indents by two spaces per level and puts " : " between key and value.
    EXPECT_EQ(
        *talvor::json::write(v, true),
        "{\n  \"y_status\" : false,\n  \"list\" : [\n    1,\n    2\n  ],\n  \"u\" : \"a\\/b\"\n}");
    EXPECT_EQ(*talvor::json::write(v, false), R"({"y_status":false,"list":[1,2],"u":"a\/b"})");
}

}  // namespace
