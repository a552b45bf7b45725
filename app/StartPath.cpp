/*
 * Splits a start path into file, main script and extra arguments, and derives from them the script
 * folder, the request address and the server's arguments. resolve picks the source text and parse
 * does the splitting; the other methods work on the result.
 */
#include "app/StartPath.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type at = text.find(separator, start);
        // A text without the separator, even an empty one, still yields one piece, so front() on
        // the result is valid.
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

// The extension from the last "." on, dot included; compared exactly.
std::string extension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool endsWithLua(const std::string& path)
{
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".lua") == 0;
}

}  // namespace

StartPath StartPath::resolve(const std::vector<std::string>& args, const char* configPath)
{
    // The first argument wins even when it is empty.
    if (!args.empty())
        return parse(args.front());
    if (configPath)
        return parse(configPath);
    return parse(kDefaultPath);
}

StartPath StartPath::parse(const std::string& startPath)
{
    StartPath result;
    const std::vector<std::string> pieces = split(startPath, '?');
    result.startFile = pieces.front();
    result.packMode = extension(result.startFile) == ".pack";

    std::vector<std::string> query;
    if (pieces.size() == 1) {
        // Without a query, a .lua start file is its own main script; other files keep the default
        // one.
        if (extension(result.startFile) == ".lua")
            query.push_back(result.startFile);
    } else {
        // Text after a second "?" is dropped.
        query = split(pieces[1], '&');
    }
    // An empty first part keeps the default main script, while the parts after it still become
    // arguments: x.pack?&a=1 yields a=1.
    if (!query.empty() && !query.front().empty())
        result.mainScript = query.front();
    if (query.size() > 1)
        result.extraArgs.assign(query.begin() + 1, query.end());
    return result;
}

std::string StartPath::scriptFolder(const std::string& mainScript)
{
    if (!endsWithLua(mainScript))
        return "scripts";
    const std::string::size_type last = mainScript.rfind('/');
    if (last == std::string::npos)
        return mainScript;
    // For /main.lua the folder is empty; returning here also keeps last - 1 below from wrapping
    // around.
    if (last == 0)
        return std::string();
    const std::string::size_type before = mainScript.rfind('/', last - 1);
    const std::string::size_type start = before == std::string::npos ? 0 : before + 1;
    // Yields only the innermost folder: ./game/scripts/main.lua gives scripts.
    return mainScript.substr(start, last - start);
}

std::string StartPath::requestUrl(const std::string& packBaseUrl) const
{
    if (!packMode || packBaseUrl.empty())
        return startFile;
    if (packBaseUrl.back() == '/')
        return packBaseUrl + startFile;
    return packBaseUrl + "/" + startFile;
}

std::vector<std::string> StartPath::serverArguments() const
{
    const std::string::size_type slash = mainScript.rfind('/');
    // The slash is kept, so scripts/main.lua leads to scripts/server/Server.lua, and a bare
    // main.lua to server/Server.lua.
    const std::string folder = slash == std::string::npos ? std::string() : mainScript.substr(0, slash + 1);
    return {std::string(), folder + "server/Server.lua", folder + "server/Renew.lua"};
}
