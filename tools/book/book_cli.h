#pragma once
// The command line of veltrane-book:
//   download --data-dir DIR NAME KEYWORD [--book N]
//   export   --data-dir DIR NAME BOOKNAME --epub FILE | --txt FILE
//   list     --data-dir DIR
//   check-updates --data-dir DIR [--json]
//   update   --data-dir DIR [BOOKNAME]
//   import   --data-dir DIR FILE... [--title-pattern REGEX] [--encoding NAME] [--json]
//   speak    --data-dir DIR NAME BOOKNAME [--chapters A-B] --out DIR
// DIR holds sk.mdb, db1.mdb and books.db; NAME is a site name of sk.mdb. Arguments are UTF-8.

#include <ostream>
#include <string>
#include <vector>

namespace veltrane::book {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // chapters failed, or the book could not be had at all
inline constexpr int kExitUsage = 2;

[[nodiscard]] int RunBookTool(const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err);

} // namespace veltrane::book
