#pragma once
// The reader's own reading choices beyond font size and background: the page's style and theme
// and the script the text is shown in. They live in comfort.db in the data directory, in tables
// of their own, so db1.mdb keeps exactly its tables and bytes; the file is made only when the
// reader first changes a choice, and without it every choice is its default.

#include "reading/preferences/reading_style.h"
#include "store/data_files.h"
#include "text/script_conversion.h"

#include <string>

namespace veltrane {

struct ReadingComfort {
    ReadingStyle style;
    ScriptConversion script = ScriptConversion::None;

    bool operator==(const ReadingComfort&) const = default;
};

// The stored choices, each brought into its range; the defaults for a missing or unreadable file
// and for every value it lacks.
[[nodiscard]] ReadingComfort LoadReadingComfort(const std::string& databasePath);
// False when the file could not be written; the choices then hold for this run only.
[[nodiscard]] bool SaveReadingComfort(const std::string& databasePath,
                                      const ReadingComfort& comfort);

} // namespace veltrane
