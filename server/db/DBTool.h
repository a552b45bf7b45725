#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The database file command: prints a database file as indented JSON and
// writes one back from JSON, so data can be inspected and repaired by hand.
//   export <file.db> [<out.json>]   (standard output without <out.json>)
//   import <in.json> <file.db>      (replaces the file through a temporary)
class DBTool {
public:
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

private:
    static int exportFile(const std::string& dbPath, const std::string* jsonPath, std::ostream& out, std::ostream& err);
    static int importFile(const std::string& jsonPath, const std::string& dbPath, std::ostream& err);
};
