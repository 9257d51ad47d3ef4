/*
 * Tests how site profiles are read from JSON and written back to it, through ProfilesFromJson and
 * ProfilesToJson. ValidObject builds a JSON object that holds every profile field and should
 * import; each test then removes, adds or changes fields in it, and Json turns the object into
 * bytes. The tests cover three things: a round trip of two full profiles, optional fields left
 * out, and a list of bad inputs. For each bad input the error text must name the profile by its
 * 1-based position and by its name, along with the field, and the output vector must come back
 * unchanged.
 */
#include "profile_json.h"
#include "reading/site/site_profile.h"
#include "store/database_files.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace veltrane::sites {
namespace {

// Starts from every entry in kSiteProfileFields, each with an empty string. A test case that
// changes one field therefore differs from an importable object in that field alone. Field names
// are held as UTF-8 bytes, hence fromUtf8.
QJsonObject ValidObject(const char* name) {
    QJsonObject object;
    for (const SiteProfileField& field : kSiteProfileFields)
        object.insert(QString::fromUtf8(field.name), QString());
    // QJsonObject keys are unique, so this insert replaces the empty value the loop gave this
    // field.
    object.insert("书库名称", QString::fromUtf8(name));
    object.insert("作者正则", "<i>([^<]+)</i>");
    return object;
}

QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson();
}

TEST(ProfileJsonTest, AcceptsOneObjectOrAnArrayAndRoundTrips) {
    SiteProfile profile;
    // Each field gets a different value: quote, percent, underscore, double-quote and backslash
    // characters, followed by the field's index. If a field were dropped, swapped with another or
    // escaped wrongly, the round trip would change.
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        profile.*kSiteProfileFields[i].member = Gb("值'%_\"\\") + std::to_string(i);
    // The assignments below overwrite the fields that import checks: patterns must compile, the
    // search method must be POST or GET, and the encoding must be GBK or UTF-8. The lower-case
    // "get" is accepted, since this import must succeed.
    profile.authorPattern = "(a)";
    profile.bookIdPattern = "(\\d+)";
    // An empty pattern is accepted.
    profile.bookSubIdPattern = "";
    profile.bookNamePattern = Gb("书名：(.+?)<");
    profile.chapterPattern = "<a href=\"([^\"]+)\">([^<]+)</a>";
    profile.searchMethod = "get";
    profile.siteEncoding = "UTF-8";
    profile.catalogueReversed = "1";
    profile.catalogueNextPagePattern = "<a href=\"([^\"]+)\">next</a>";
    profile.chapterNextPagePattern = Gb("<a href=\"([^\"]+)\">下一页</a>");
    profile.requestInterval = "250";
    profile.maxConcurrentRequests = "2";
    profile.placeholderPattern = Gb("手打中|防盗章节");
    profile.testBookName = Gb("斗破苍穹");
    profile.loginUrl = "https://books.example/login";
    profile.browserRendering = "2";
    profile.renderAwaitedSelector = "#content p";
    profile.renderTimeLimit = "8000";
    profile.bodyCleaningPatterns = Gb("广告\r\n\n本站域名.*?<br>");
    profile.titleCleaningPatterns = "\\(\\d+/\\d+\\)";

    std::vector<SiteProfile> read;
    std::string error;
    // Two copies make the output an array of two. The check below also requires that writing the
    // read profiles again gives the same bytes, so the output must not vary between runs.
    const QByteArray json = ProfilesToJson({profile, profile});
    ASSERT_TRUE(ProfilesFromJson(json, read, error)) << error;
    EXPECT_EQ(read, (std::vector<SiteProfile>{profile, profile}));
    EXPECT_EQ(ProfilesToJson(read), json);

    // A lone object, not wrapped in an array, reads as one profile. read held two profiles before
    // this call, so a successful call replaces its contents rather than adding to them.
    ASSERT_TRUE(ProfilesFromJson(Json(ValidObject("单个")), read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].siteName, Gb("单个"));
    EXPECT_EQ(read[0].authorPattern, "<i>([^<]+)</i>");

    // An empty array succeeds and yields no profiles.
    ASSERT_TRUE(ProfilesFromJson("[]", read, error)) << error;
    EXPECT_TRUE(read.empty());
}

// A file written before the optional fields existed still imports, and they read as empty.
TEST(ProfileJsonTest, OptionalFieldsMayBeLeftOut) {
    QJsonObject old = ValidObject("旧站");
    for (const SiteProfileField& field : kSiteProfileFields) {
        if (field.optional)
            old.remove(QString::fromUtf8(field.name));
    }
    // After the optional fields are removed, nineteen fields are left: the required ones.
    ASSERT_EQ(old.size(), 19);
    std::vector<SiteProfile> read;
    std::string error;
    ASSERT_TRUE(ProfilesFromJson(Json(old), read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    for (const SiteProfileField& field : kSiteProfileFields) {
        if (field.optional) {
            // Streaming field.name makes a failure say which field was not empty.
            EXPECT_EQ(read[0].*field.member, "") << field.name;
        }
    }
}

TEST(ProfileJsonTest, RefusesInvalidInputNamingProfileAndField) {
    QJsonObject missing = ValidObject("甲站");
    missing.remove("书号正则");
    QJsonObject unknown = ValidObject("甲站");
    unknown.insert("备注", "x");
    QJsonObject number = ValidObject("甲站");
    number.insert("网址章节列表页", 5);
    QJsonObject pattern = ValidObject("甲站");
    pattern.insert("书库列出全部章节正则", "(unclosed");
    QJsonObject method = ValidObject("甲站");
    method.insert("搜索方式", "PUT");
    QJsonObject encoding = ValidObject("甲站");
    encoding.insert("网站编码", "big5");
    QJsonObject cleaning = ValidObject("甲站");
    cleaning.insert("正文净化正则", "ok\n\n[unclosed");
    QJsonObject nextPage = ValidObject("甲站");
    nextPage.insert("正文下一页正则", "(unclosed");
    QJsonObject zero = ValidObject("甲站");
    // The value is a single U+0000 character.
    zero.insert("小说内容前过滤文本", QString(QChar(0)));
    // Names that `check --all` would hand its children as options.
    const QJsonObject dashAll = ValidObject("--all");
    const QJsonObject dashH = ValidObject("-h");

    struct Case {
        const char* what;
        QByteArray json;
        std::vector<std::string> said;
    };
    // Puts the bad object after an importable one, so each message must say "profile 2" and show
    // the bad object's name in parentheses.
    const auto second = [&](const QJsonObject& bad) {
        return "[" + Json(ValidObject("好站")) + "," + Json(bad) + "]";
    };
    const Case cases[] = {
        {"bad JSON", "[{\"书库名称\": }", {"not valid JSON"}},
        {"not an object", "[1]", {"profile 1", "not a JSON object"}},
        {"a bare string", "\"x\"", {"JSON"}},
        {"missing field", second(missing), {"profile 2 (甲站)", "书号正则", "missing"}},
        {"unknown field", second(unknown), {"profile 2 (甲站)", "备注"}},
        {"not a string", second(number), {"profile 2 (甲站)", "网址章节列表页", "not a string"}},
        {"pattern", second(pattern), {"profile 2 (甲站)", "书库列出全部章节正则", "compile"}},
        {"zero character", second(zero), {"profile 2 (甲站)", "小说内容前过滤文本", "zero"}},
        {"search method", second(method), {"搜索方式", "POST, GET"}},
        {"site encoding", second(encoding), {"网站编码", "GBK, UTF-8"}},
        {"cleaning line", second(cleaning), {"正文净化正则", "line 3", "compile"}},
        {"next-page pattern", second(nextPage), {"正文下一页正则", "compile"}},
        {"name --all", second(dashAll), {"profile 2 (--all)", "书库名称", "begins with '-'"}},
        {"name -h", second(dashH), {"profile 2 (-h)", "书库名称", "begins with '-'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with one entry before the call. The checks below require that a failed import
        // leaves it exactly as it was: nothing from the good first profile is added either.
        std::vector<SiteProfile> read(1);
        read[0].siteName = "kept";
        std::string error;
        EXPECT_FALSE(ProfilesFromJson(c.json, read, error));
        // Each fragment only has to appear somewhere in the error text; their order is not
        // checked.
        for (const std::string& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].siteName, "kept");
    }
}

} // namespace
} // namespace veltrane::sites
