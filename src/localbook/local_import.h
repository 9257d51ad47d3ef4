#pragma once
// Importing local files into a data directory: each file read as a book (local_file.h), stored
// as a complete copy in books.db and put on the shelf of db1.mdb. The file itself is only read.
// This is plain blocking work for a worker thread or a tool; the window runs it through
// ImportInBackground (import_task.h).

#include "localbook/local_book.h"
#include "localbook/local_file.h"

#include <string>
#include <vector>

namespace veltrane::localbook {

struct ImportOutcome {
    std::string file;
    std::string book; // the book's name, empty when refused
    std::string encoding;
    double confidence = 0;
    std::vector<std::string> titles;
    bool titlesFound = false;
    std::string error; // why the file was refused; empty when imported
};

// The options for reading `file`: those asked for, the empty ones filled with what the last
// import of the same book kept.
[[nodiscard]] ReadOptions OptionsForFile(const std::string& dataDir, const std::string& file,
                                         const ReadOptions& asked);

// `options` left empty take what the last import of the same book kept.
[[nodiscard]] ImportOutcome ImportLocalFile(const std::string& dataDir, const std::string& file,
                                            const ReadOptions& options);

} // namespace veltrane::localbook
