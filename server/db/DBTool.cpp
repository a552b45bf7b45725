#include "server/db/DBTool.h"

#include "core/QXFileWriter.h"
#include "core/QXStoreLock.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJson.h"
#include "server/db/DBLoader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

// The files of the database at `dbPath` ("x.db": "x_w.db", "x.journal")
// and its name ("x").
DBLoader::Paths pathsOf(const std::string& dbPath)
{
    const bool named = dbPath.size() > 3 && dbPath.compare(dbPath.size() - 3, 3, ".db") == 0;
    const std::string stem = named ? dbPath.substr(0, dbPath.size() - 3) : dbPath;
    const size_t slash = stem.rfind('/');
    return DBLoader::Paths{dbPath, stem + "_w.db", stem + ".journal",
                           slash == std::string::npos ? stem : stem.substr(slash + 1)};
}

std::string lockPathOf(const std::string& dbPath)
{
    const DBLoader::Paths paths = pathsOf(dbPath);
    return paths.journal.substr(0, paths.journal.size() - std::string(".journal").size()) + ".lock";
}

const char* const kUsage =
    "usage: qx_dbtool export <file.db> [<out.json>]\n"
    "       qx_dbtool import <in.json> <file.db>\n";

}  // namespace

int DBTool::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() >= 2 && args.size() <= 3 && args[0] == "export")
        return exportFile(args[1], args.size() == 3 ? &args[2] : nullptr, out, err);
    if (args.size() == 3 && args[0] == "import")
        return importFile(args[1], args[2], err);
    err << kUsage;
    return 2;
}

int DBTool::exportFile(const std::string& dbPath, const std::string* jsonPath, std::ostream& out, std::ostream& err)
{
    // The file and the journal beside it, as a store would load them, with
    // nothing changed on disk (a running server may hold them).
    const DBLoader::Paths paths = pathsOf(dbPath);
    struct stat st {};
    if (::stat(paths.database.c_str(), &st) != 0 && ::stat(paths.temporary.c_str(), &st) != 0 &&
        ::stat(paths.journal.c_str(), &st) != 0) {
        err << dbPath << ": no such file\n";
        return 1;
    }
    DBLoader::Result loaded = DBLoader::load(paths, false);
    if (loaded.status != DBLoader::Status::Ok) {
        err << dbPath << ": " << loaded.error << "\n";
        return 1;
    }
    if (!loaded.notes.empty())
        err << loaded.notes;
    std::string json;
    writePlainJson(*loaded.root, json, true);
    json += '\n';
    if (!jsonPath) {
        out << json;
        return out ? 0 : 1;
    }
    std::string error;
    if (!QXFileWriter::replace(*jsonPath, json, error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

int DBTool::importFile(const std::string& jsonPath, const std::string& dbPath, std::ostream& err)
{
    std::ifstream file(jsonPath, std::ios::binary);
    if (!file) {
        err << jsonPath << ": cannot open\n";
        return 1;
    }
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DBJsonParseResult parsed = parsePlainJsonDocument(json);
    if (!parsed.document) {
        err << jsonPath << ": " << parsed.error << "\n";
        return 1;
    }
    std::string text;
    if (!writeJsonDocument(*parsed.document, text)) {
        err << jsonPath << ": nested too deeply\n";
        return 1;
    }
    std::string error;
    // A running server holding the database would go on with its own tree
    // and journal over the import.
    QXStoreLock lock;
    const QXStoreLock::State locked = lock.tryLock(lockPathOf(dbPath));
    if (locked != QXStoreLock::State::Held) {
        err << dbPath
            << (locked == QXStoreLock::State::Busy ? ": the database is in use by a running server"
                                                   : ": " + lock.error())
            << "\n";
        return 1;
    }
    const DBLoader::Paths paths = pathsOf(dbPath);
    if (!DBFile::replace(dbPath, paths.temporary, DBCodec::encode(text), error)) {
        err << error << "\n";
        return 1;
    }
    // The journal's changes were made to the database replaced: they go.
    // Were this stopped before, the journal would name the old file and be
    // set aside at the next connect, never replayed onto the import.
    if (std::remove(paths.journal.c_str()) != 0 && errno != ENOENT) {
        err << "cannot remove " << paths.journal << "\n";
        return 1;
    }
    return 0;
}
