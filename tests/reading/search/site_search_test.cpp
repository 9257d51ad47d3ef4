// How a profile's optional search columns shape the request: a GET with the keyword in the query
// or in the path, a POST with a form of the site's own, the keyword in GBK or UTF-8; and a
// UTF-8 answer that declares no charset read in the site's encoding.

#include "reading_fixture.h"

#include "reading/search/search_request.h"

namespace veltrane::test {
namespace {

class SiteSearchTest : public ReadingTest {
protected:
    // The test site's profile with the search columns set.
    void AddSearchSite(const char* url, const char* method, const char* parameters,
                       const char* encoding) {
        SiteProfile profile =
            TestProfile(Gb("搜索站") + NumberToText(view.siteChooser.ItemCount()), Base());
        profile.searchUrl = Base() + Gb(url);
        profile.searchMethod = method;
        profile.searchParameters = Gb(parameters);
        profile.siteEncoding = encoding;
        AddSite(profile);
    }
};

TEST_F(SiteSearchTest, TheRequestFollowsTheSearchColumns) {
    struct Case {
        const char* url;
        const char* method;
        const char* parameters;
        const char* encoding;
        Text keyword;
        std::string sentMethod;
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        // Empty columns: today's form POST in GBK.
        {"/search", "", "", "", Gb("天 地"), "POST", "/search",
         "searchclass=1&searchkey=%CC%EC+%B5%D8"},
        {"/search", "POST", "kw=搜索关键字&t=1", "UTF-8", Gb("天 地"), "POST", "/search",
         "kw=%E5%A4%A9+%E5%9C%B0&t=1"},
        {"/s", "GET", "q=搜索关键字", "UTF-8", Gb("天&地"), "GET", "/s?q=%E5%A4%A9%26%E5%9C%B0",
         ""},
        {"/s?type=book", "get", "q=搜索关键字", "", Gb("天"), "GET", "/s?type=book&q=%CC%EC", ""},
        // The keyword in the path: '/', '?' and '#' cannot leave their segment.
        {"/search/搜索关键字/", "GET", "", "", Gb("天/地?#"), "GET",
         "/search/%CC%EC%2F%B5%D8%3F%23/", ""},
        {"/search/搜索关键字/", "GET", "", "UTF-8", Gb("a b"), "GET", "/search/a%20b/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        AddSearchSite(c.url, c.method, c.parameters, c.encoding);
        view.siteChooser.SelectItem(reader.Sites().SiteCount() - 1);
        Search(c.keyword);
        const auto requests = site.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, c.sentMethod);
        EXPECT_EQ(requests.back().target, c.target);
        EXPECT_EQ(requests.back().body, c.body);
    }
}

TEST_F(SiteSearchTest, AUtf8AnswerWithoutCharsetIsReadInTheSiteEncoding) {
    AddSearchSite("/s", "GET", "q=搜索关键字", "UTF-8");
    const Text rows = BookRow(Gb("云岭剑歌"), Gb("南山客"), "1024", "1");
    site.Put("/s?q=%E4%BA%91", Gb18030ToUtf8(rows));
    Search(Gb("云"));
    ASSERT_EQ(view.searchResults.RowCount(), 1);
    EXPECT_EQ(view.searchResults.CellText(0, 0), Gb("云岭剑歌"));
    EXPECT_EQ(view.searchResults.CellText(0, 1), Gb("南山客"));
    EXPECT_TRUE(TakeMessages().empty());

    // The same answer declaring GBK in a meta tag is taken as GBK: a declared charset wins.
    site.Put("/s?q=%E4%BA%91", "<meta charset=\"gbk\">" + rows);
    Search(Gb("云"));
    ASSERT_EQ(view.searchResults.RowCount(), 1);
    EXPECT_EQ(view.searchResults.CellText(0, 1), Gb("南山客"));
}

TEST(BuildSearchRequest, APlaceholderInTheAddressAndTheFormTakesTheKeywordBothWays) {
    SiteProfile profile;
    profile.searchUrl = Gb("http://s/搜索关键字/");
    profile.searchParameters = Gb("k=搜索关键字");
    EXPECT_EQ(BuildSearchRequest(profile, "a b"),
              (SearchRequest{"http://s/a%20b/", "POST", Text("k=a+b")}));
}

} // namespace
} // namespace veltrane::test
