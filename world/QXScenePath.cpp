#include "world/QXScenePath.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "assets/QXAssets.h"
#include "win32/Io.h"

namespace {

// "." and empty segments dropped, ".." takes one segment off and nothing at
// the root.
std::string normalise(const std::string& root, const std::string& rest)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('/', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

// "http://host/" of an url with a scheme, else "". Only letters, digits and
// "+-." before the "://" make a scheme: "/../a://b" is a path, whose ".."
// must still be resolved.
std::string siteOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::string();
    for (std::size_t i = 1; i < scheme; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::string();
    }
    const std::size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url + "/" : url.substr(0, slash + 1);
}

bool refused(const std::string& path)
{
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return true;
    std::string lower = path.substr(0, 5);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "file:";
}

// What a path resolved to, or "" when that names no file (nothing, or a
// folder: "a/.." is the document's own) or is refused.
std::string fileOrNothing(const std::string& resolved)
{
    return resolved.empty() || resolved.back() == '/' || refused(resolved) ? std::string() : resolved;
}

// Separators as the files are opened: a back slash that ends a double-byte
// character is part of a name.
std::string slashed(const std::string& text)
{
    return Win32Shim_NativePath(text.c_str());
}

// Everything but a path relative to the document; relative: false when
// path is one.
std::string rooted(const std::string& document, const std::string& p, bool& relative)
{
    relative = false;
    const std::string site = siteOf(p);
    // An url of a site alone ("http://host") has no "/" after the host.
    if (!site.empty())
        return normalise(site, site.size() < p.size() ? p.substr(site.size()) : std::string());
    if (p[0] != '/') {
        relative = true;
        return std::string();
    }
    if (!QXAssets::ASSETS_URL.empty())
        return normalise("/", p);
    const std::string documentSite = siteOf(document);
    if (!documentSite.empty())
        return normalise(documentSite, p);
    return normalise(!document.empty() && document[0] == '/' ? "/" : "", p);
}

}  // namespace

namespace QXScenePath {

std::string confine(const std::string& documentUrl, const std::string& path)
{
    const std::string p = slashed(path);
    if (p.empty() || p.back() == '/' || refused(p))
        return std::string();
    bool relative = false;
    const std::string out = rooted(slashed(documentUrl), p, relative);
    // Checked again once resolved: "/../file:/x", "./c:/x" and "a/.." only
    // show what they name after their dots are gone.
    return fileOrNothing(relative ? normalise("", p) : out);
}

std::string resolve(const std::string& documentUrl, const std::string& path)
{
    const std::string p = slashed(path);
    if (p.empty() || p.back() == '/' || refused(p))
        return std::string();
    const std::string document = slashed(documentUrl);
    bool relative = false;
    const std::string out = rooted(document, p, relative);
    if (!relative)
        return fileOrNothing(out);
    // The engine writes only plain names here; a path that climbs out of
    // the document's folder is held at it.
    const std::size_t slash = document.find_last_of('/');
    return fileOrNothing(normalise(slash == std::string::npos ? std::string() : document.substr(0, slash + 1), p));
}

}  // namespace QXScenePath
