#pragma once
// The files of one data directory that the window works with, opened here and nowhere in the
// window: db1.mdb and sk.mdb behind the reader's two record sets, and books.db. The window holds
// one of these and hands its stores on; it never opens a file or runs a statement itself.

#include "reading/site/site_logins.h"
#include "store/book_store.h"
#include "store/record_set_store.h"
#include "text/outcome.h"

#include <string>

namespace veltrane {

class ReaderFiles {
public:
    // `readerErrors` and `siteErrors` hear what the engine says when a record set cannot open
    // what it was asked for. books.db is opened at once; a books.db that cannot be opened
    // leaves every book read from its site.
    ReaderFiles(std::string dataDirectory, RecordSetStore::ErrorReporter readerErrors,
                RecordSetStore::ErrorReporter siteErrors);
    ReaderFiles(const ReaderFiles&) = delete;
    ReaderFiles& operator=(const ReaderFiles&) = delete;

    // Makes a missing db1.mdb with its two empty tables and connects both record sets. A db1.mdb
    // that is there is never touched. Fails (Unwritable) when db1.mdb is missing and cannot be
    // made; the record sets are connected all the same, so each later step reports its own
    // failure as before.
    [[nodiscard]] Outcome ConnectDatabases();

    [[nodiscard]] RecordSetStore& ReaderStore() { return readerStore_; }
    [[nodiscard]] RecordSetStore& SiteStore() { return siteStore_; }
    // books.db, open or not (its LastError says why not).
    [[nodiscard]] BookStore& Books() { return books_; }
    [[nodiscard]] const std::string& Directory() const { return directory_; }
    // cookies.txt: what the browser window earned at guarded sites (loaded by its owner).
    [[nodiscard]] SiteLogins& Logins() { return logins_; }

private:
    std::string directory_;
    RecordSetStore readerStore_;
    RecordSetStore siteStore_;
    BookStore books_;
    SiteLogins logins_;
};

} // namespace veltrane
