#include "library/database_files.h"
#include "profile_json.h"
#include "reading/site_profile.h"
#include "web/codepage.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace veltrane::sites {
namespace {

QJsonObject ValidObject(const char* name) {
    QJsonObject object;
    for (const SiteProfileField& field : kSiteProfileFields)
        object.insert(QString::fromUtf8(field.name), QString());
    object.insert("书库名称", QString::fromUtf8(name));
    object.insert("作者正则", "<i>([^<]+)</i>");
    return object;
}

QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson();
}

TEST(ProfileJsonTest, FieldTableIsTheStoredTable) {
    ASSERT_EQ(kSiteProfileColumns.size(), kSiteProfileFieldCount);
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        EXPECT_EQ(Gb(kSiteProfileFields[i].name), kSiteProfileColumns[i]) << i;
}

TEST(ProfileJsonTest, AcceptsOneObjectOrAnArrayAndRoundTrips) {
    SiteProfile profile;
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        profile.*kSiteProfileFields[i].member = Gb("值'%_\"\\") + std::to_string(i);
    profile.authorPattern = "(a)";
    profile.bookIdPattern = "(\\d+)";
    profile.bookSubIdPattern = "";
    profile.bookNamePattern = Gb("书名：(.+?)<");
    profile.chapterPattern = "<a href=\"([^\"]+)\">([^<]+)</a>";

    std::vector<SiteProfile> read;
    std::string error;
    const QByteArray json = ProfilesToJson({profile, profile});
    ASSERT_TRUE(ProfilesFromJson(json, read, error)) << error;
    EXPECT_EQ(read, (std::vector<SiteProfile>{profile, profile}));
    EXPECT_EQ(ProfilesToJson(read), json);

    ASSERT_TRUE(ProfilesFromJson(Json(ValidObject("单个")), read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].siteName, Gb("单个"));
    EXPECT_EQ(read[0].authorPattern, "<i>([^<]+)</i>");

    ASSERT_TRUE(ProfilesFromJson("[]", read, error)) << error;
    EXPECT_TRUE(read.empty());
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
    QJsonObject zero = ValidObject("甲站");
    zero.insert("小说内容前过滤文本", QString(QChar(0)));

    struct Case {
        const char* what;
        QByteArray json;
        std::vector<std::string> said;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SiteProfile> read(1);
        read[0].siteName = "kept";
        std::string error;
        EXPECT_FALSE(ProfilesFromJson(c.json, read, error));
        for (const std::string& part : c.said)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].siteName, "kept");
    }
}

} // namespace
} // namespace veltrane::sites
