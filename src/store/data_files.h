#pragma once
// The names of the files the reader keeps in its data directory, defined here only. The README's
// "Data" section says what each holds.

namespace veltrane {

inline constexpr char kReaderDatabaseFile[] = "db1.mdb";         // settings and bookshelf
inline constexpr char kSiteDatabaseFile[] = "sk.mdb";            // site profiles
inline constexpr char kChapterPageFile[] = "1.html";             // the chapter shown
inline constexpr char kBookStoreFile[] = "books.db";             // downloads and update checks
inline constexpr char kBookSearchIndexFile[] = "book_search.db"; // the books' words
inline constexpr char kReadingTimeFile[] = "reading_time.db";    // time read, per book and day
inline constexpr char kComfortDatabaseFile[] = "comfort.db";     // style, rules, places
inline constexpr char kSiteHealthFile[] = "site_health.db";      // the sites' last checks
inline constexpr char kReaderIniFile[] = "reader.ini";           // the reader's own settings
inline constexpr char kReaderSettingsFile[] = "veltrane.ini";    // the export folder
inline constexpr char kCookieFile[] = "cookies.txt";             // what the browser window earned
inline constexpr char kBrowserDataFolder[] = "browser";          // the browser window's own data

} // namespace veltrane
