#pragma once
// The two database files, made whole when missing. db1.mdb (settings and bookshelf) is read and
// written; sk.mdb (site profiles) is only read by the reader and written by the profile tool.
// Their tables are in database_schemas.h.

#include "store/data_files.h"
#include "store/database_schemas.h"
#include "store/safe_file.h"

#include <string>

namespace veltrane {

// Creates db1.mdb with its two empty tables when the file does not exist. A file that exists is
// never touched, even when it is not a readable database. The file appears whole or not at all.
// Returns false when the file is still missing afterwards.
bool EnsureReaderDatabase(const std::string& path, HardLinkCall hardLink = nullptr);
// Creates the database file `path` with the tables of `schema` when the file does not exist,
// under the same rules as EnsureReaderDatabase.
bool EnsureDatabase(const std::string& path, const std::string& schema,
                    HardLinkCall hardLink = nullptr);

} // namespace veltrane
