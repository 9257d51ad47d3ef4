/*
 * Opens the reader's data files under one directory: the book store when constructed, and the
 * reader and site databases when ConnectDatabases is called.
 */
#include "reading/reader_files.h"

#include "store/data_files.h"
#include "store/database_files.h"

#include <utility>

namespace veltrane {

ReaderFiles::ReaderFiles(std::string dataDirectory, RecordSetStore::ErrorReporter readerErrors,
                         RecordSetStore::ErrorReporter siteErrors)
    : directory_(std::move(dataDirectory)), readerStore_(std::move(readerErrors)),
      siteStore_(std::move(siteErrors)), logins_(directory_) {
    (void)books_.Open(directory_ + "/" + kBookStoreFile);
}

Outcome ReaderFiles::ConnectDatabases() {
    const std::string readerDatabase = directory_ + "/" + kReaderDatabaseFile;
    // The reader database is made first when missing. Both stores are connected even when that
    // fails, and the failure is returned afterwards.
    const bool made = EnsureReaderDatabase(readerDatabase);
    readerStore_.Connect(readerDatabase);
    siteStore_.Connect(directory_ + "/" + kSiteDatabaseFile);
    if (!made)
        return Outcome::Failed(FailureKind::Unwritable,
                               readerDatabase + " is missing and cannot be made");
    return {};
}

} // namespace veltrane
