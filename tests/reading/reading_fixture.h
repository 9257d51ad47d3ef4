#pragma once
// The ground every reading workflow test stands on: a test site served on loopback (a search
// page that answers the POST, chapter-list pages and GBK chapter pages with title and body
// markers), real db1.mdb and sk.mdb files in a temporary directory, and the in-memory window.
// Pending window events are simulated by actions the test queues; the workflows dispatch them
// exactly where the window would run its handlers.

#include "loopback/loopback_server.h"
#include "reading/reader.h"
#include "reading/site/site_profile.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "support/memory_view.h"
#include "support/shelf_records.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace veltrane::test {

// Chapter k (0-based) of book `id` as the test site serves it.
inline Text ChapterTitle(const std::string& id, int k) {
    return Gb("第") + NumberToText(k + 1) + Gb("章 风起") + id;
}
inline Text ChapterBody(const std::string& id, int k) {
    return Gb("正文") + id + "-" + NumberToText(k) + Gb("<br>&nbsp;&nbsp;第二段");
}
inline Text ChapterPage(const std::string& id, int k) {
    return "<html><head><title>x</title></head><body><h1>" + ChapterTitle(id, k) +
           "</h1><div id=\"content\">" + ChapterBody(id, k) + "</div></body></html>";
}
inline Text CataloguePage(const std::string& id, int chapters) {
    std::string page = "<html><body><ul>\n";
    for (int k = 0; k < chapters; ++k)
        page += "<li><a href=\"c" + std::to_string(k) + ".html\">" + ChapterTitle(id, k) +
                "</a></li>\n";
    return page + "</ul></body></html>";
}

// Pieces of a search answer; a test strings them together in whatever number it needs.
inline Text NameCell(const Text& name) {
    return "<td class=\"name\">" + name + "</td>";
}
inline Text AuthorCell(const Text& author) {
    return "<td class=\"author\">" + author + "</td>";
}
inline Text IdCell(const std::string& id) {
    return "<td class=\"id\">" + id + "</td>";
}
inline Text SubCell(const std::string& sub) {
    return "<td class=\"sub\">" + sub + "</td>";
}
inline Text BookRow(const Text& name, const Text& author, const std::string& id,
                    const std::string& sub) {
    return "<tr>" + NameCell(name) + AuthorCell(author) + IdCell(id) + SubCell(sub) + "</tr>\n";
}

// The site: fixed pages put by the test, and books generated under /book/<sub>/<id>/ with
// index.html (the catalogue) and c<k>.html (chapter k).
class TestSite {
public:
    TestSite() = default;

    void Put(const std::string& path, const Text& body,
             std::chrono::milliseconds stall = std::chrono::milliseconds(0)) {
        std::lock_guard lock(mutex_);
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = body;
        response.stallBeforeHeaders = stall;
        pages_[path] = response;
    }
    void SetChapterCount(const std::string& id, int chapters) {
        std::lock_guard lock(mutex_);
        chapterCounts_[id] = chapters;
    }
    // Answers for this path wait before sending anything: a slow page.
    void Slow(const std::string& path, std::chrono::milliseconds stall) {
        std::lock_guard lock(mutex_);
        stalls_[path] = stall;
    }
    [[nodiscard]] std::string Url(const std::string& path = "/") const { return server_.Url(path); }
    // From now on the site is unreachable: connections are refused.
    void Stop() { server_.Stop(); }
    [[nodiscard]] std::vector<HttpRequest> Requests() const { return server_.Requests(); }
    [[nodiscard]] int RequestsFor(const std::string& path) const {
        int n = 0;
        for (const auto& request : server_.Requests())
            n += request.target == path ? 1 : 0;
        return n;
    }
    [[nodiscard]] std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.Requests())
            targets.push_back(request.target);
        return targets;
    }

private:
    HttpResponse Answer(const HttpRequest& request) {
        std::lock_guard lock(mutex_);
        HttpResponse response;
        if (auto it = pages_.find(request.target); it != pages_.end()) {
            response = it->second;
        } else if (!Generate(request.target, response)) {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "missing";
        }
        if (auto it = stalls_.find(request.target); it != stalls_.end())
            response.stallBeforeHeaders = it->second;
        return response;
    }
    bool Generate(const std::string& target, HttpResponse& response) {
        // /book/<sub>/<id>/<file>
        std::istringstream parts(target);
        std::string empty, book, sub, id, file;
        if (!std::getline(parts, empty, '/') || !std::getline(parts, book, '/') || book != "book" ||
            !std::getline(parts, sub, '/') || !std::getline(parts, id, '/') ||
            !std::getline(parts, file))
            return false;
        const auto count = chapterCounts_.count(id) ? chapterCounts_[id] : 20;
        response.headers = {{"Content-Type", "text/html"}};
        if (file == "index.html") {
            response.body = CataloguePage(id, count);
            return true;
        }
        if (file.size() > 6 && file[0] == 'c' && file.ends_with(".html")) {
            const int k = std::stoi(file.substr(1));
            if (k >= 0 && k < count) {
                response.body = ChapterPage(id, k);
                return true;
            }
        }
        return false;
    }

    mutable std::mutex mutex_;
    std::map<std::string, HttpResponse> pages_;
    std::map<std::string, std::chrono::milliseconds> stalls_;
    std::map<std::string, int> chapterCounts_;
    LoopbackServer server_{[this](const HttpRequest& request) { return Answer(request); }};
};

// A profile for the test site: search at /search, books under /book/文章子序号/文章序号/.
inline SiteProfile TestProfile(const Text& name, const std::string& base) {
    SiteProfile p;
    p.siteName = name;
    p.searchUrl = base + "/search";
    p.authorPattern = "<td class=\"author\">(.*?)</td>";
    p.bookIdPattern = "<td class=\"id\">(\\d+)</td>";
    p.bookSubIdPattern = "<td class=\"sub\">(\\d+)</td>";
    p.bookNamePattern = "<td class=\"name\">(.*?)</td>";
    p.bookNamePreFilter = "ignored";
    p.chapterListUrlTemplate = base + Gb("/book/文章子序号/文章序号/index.html");
    p.chapterUrlPrefixTemplate = base + Gb("/book/文章子序号/文章序号/");
    p.chapterPattern = "<li><a href=\"(c\\d+\\.html)\">(.*?)</a></li>";
    p.titleOpening = "<h1>";
    p.titleClosing = "</h1>";
    p.bodyOpening = "<div id=\"content\">";
    p.bodyClosing = "</div>";
    return p;
}

// The fields of a profile in the column order of 书库信息.
inline std::vector<Text> ProfileColumns(const SiteProfile& p) {
    std::vector<Text> columns;
    for (const SiteProfileField& field : kSiteProfileFields)
        columns.push_back(p.*field.member);
    return columns;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ReadingTest : public ::testing::Test {
protected:
    ReadingTest() {
        (void)EnsureReaderDatabase(dir.File("db1.mdb"));
        (void)EnsureSiteDatabase(dir.File("sk.mdb"));
        readerStore.Connect(dir.File("db1.mdb"));
        siteStore.Connect(dir.File("sk.mdb"));
        SetPendingEventsHook([this] { DispatchPending(); });
    }
    ~ReadingTest() override { SetPendingEventsHook({}); }

    // Stores the profile in sk.mdb and lists the sites in the chooser again, as start-up does.
    void AddSite(const SiteProfile& profile) {
        RecordSetStore store;
        store.Connect(dir.File("sk.mdb"));
        store.OpenTable(Gb("书库信息"));
        store.AddRecord();
        const auto columns = ProfileColumns(profile);
        for (size_t i = 0; i < columns.size(); ++i)
            store.WriteText(static_cast<int>(i), columns[i]);
        store.Update();
        reader.LoadSites();
    }
    void AddTestSite(const Text& name = Gb("测试书库")) { AddSite(TestProfile(name, Base())); }
    // db1.mdb's 设置 holds exactly these choices, loaded as start-up loads them.
    void UseSettings(long long fontSize, long long background) {
        RecordSetStore store;
        store.Connect(dir.File("db1.mdb"));
        store.OpenTable(Gb("设置"));
        store.DeleteEveryRow();
        store.AddRecord();
        store.WriteInteger(0, fontSize);
        store.WriteInteger(1, background);
        store.Update();
        reader.LoadReaderSettings();
    }
    [[nodiscard]] std::string Base() const {
        std::string url = site.Url("/");
        return url.substr(0, url.size() - 1);
    }

    void Search(const Text& name) {
        view.bookName = name;
        reader.SearchBooks();
    }
    // Searches a page of the given books (name, author, id, sub) and opens result row `row`.
    void OpenBook(const std::string& id = "100", const std::string& sub = "1", int row = 0) {
        Text page;
        for (int i = 0; i <= row; ++i)
            page += BookRow(Gb("书") + NumberToText(i), Gb("作者") + NumberToText(i),
                            i == row ? id : "9" + std::to_string(i), sub);
        site.Put("/search", page);
        Search(Gb("书"));
        view.searchResults.SelectRow(row);
        reader.OpenSelectedBook();
    }
    [[nodiscard]] std::string ChapterFile() const { return dir.File("1.html"); }
    [[nodiscard]] Text ShownPage() const { return ReadFileBytes(dir.File("1.html")); }

    // Pending events: actions that run the next time a workflow dispatches events, once `when`
    // holds (always, when unset).
    void WhenDispatched(std::vector<std::function<void()>> actions,
                        std::function<bool()> when = {}) {
        pending_ = std::move(actions);
        when_ = std::move(when);
    }
    [[nodiscard]] bool PendingFired() const { return pending_.empty(); }

    // The messages shown so far, as (text, title) pairs, then forgotten.
    std::vector<std::pair<Text, Text>> TakeMessages() {
        std::vector<std::pair<Text, Text>> out;
        for (const auto& m : view.messages.shown)
            out.emplace_back(m.text, m.title);
        view.messages.shown.clear();
        return out;
    }

    std::vector<std::vector<Text>> ShelfRows() const {
        std::vector<std::vector<Text>> rows;
        for (int r = 0; r < view.bookshelf.RowCount(); ++r)
            rows.push_back({view.bookshelf.CellText(r, 0), view.bookshelf.CellText(r, 1),
                            view.bookshelf.CellText(r, 2), view.bookshelf.CellText(r, 3)});
        return rows;
    }
    std::vector<std::vector<Text>> ShelfRecords() const {
        return ReadShelfRecords(dir.File("db1.mdb"));
    }

    TempDir dir;
    TestSite site;
    std::vector<Text> storeErrors;
    RecordSetStore readerStore{[this](const Text& e) { storeErrors.push_back(e); }};
    RecordSetStore siteStore{[this](const Text& e) { storeErrors.push_back(e); }};
    MemoryReaderView view;
    Reader reader{view, readerStore, siteStore, dir.File("1.html")};

private:
    void DispatchPending() {
        if (pending_.empty() || (when_ && !when_()))
            return;
        auto actions = std::move(pending_);
        pending_.clear();
        for (auto& action : actions)
            action();
    }
    std::vector<std::function<void()>> pending_;
    std::function<bool()> when_;
};

} // namespace veltrane::test
