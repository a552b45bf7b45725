#include "server/db/DBTool.h"

#include "core/QXFileWriter.h"

#include "server/db/DBCodec.h"
#include "server/db/DBFile.h"
#include "server/db/DBJson.h"

#include <fstream>
#include <iterator>
#include <ostream>

namespace {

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
    std::vector<uint8_t> bytes;
    std::string error;
    if (DBFile::readAll(dbPath, bytes, error) != DBFile::ReadStatus::Ok) {
        err << (error.empty() ? dbPath + ": no such file" : error) << "\n";
        return 1;
    }
    std::string text;
    if (!DBCodec::decode(bytes.data(), bytes.size(), text, error)) {
        err << dbPath << ": " << error << "\n";
        return 1;
    }
    DBJsonParseResult parsed = parseJsonDocument(text);
    if (!parsed.document) {
        err << dbPath << ": " << parsed.error << "\n";
        return 1;
    }
    std::string json;
    writePlainJson(*parsed.document, json, true);
    json += '\n';
    if (!jsonPath) {
        out << json;
        return out ? 0 : 1;
    }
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
    const std::string tempPath =
        (dbPath.size() > 3 && dbPath.compare(dbPath.size() - 3, 3, ".db") == 0 ? dbPath.substr(0, dbPath.size() - 3)
                                                                               : dbPath) +
        "_w.db";
    if (!DBFile::replace(dbPath, tempPath, DBCodec::encode(text), error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}
