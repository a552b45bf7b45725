#pragma once

// One fuzz input as several named files: the first file, then any number of
// records, each a line "@<url>" followed by the file's bytes up to the next
// such line:
//
//   <effect>...<particle file="spark.particle"/></effect>
//   @fx/spark.particle
//   <particle>...entity_file="fx/fuzz.effect"...</particle>
//
// The files name each other by url, so one input carries chains and cycles
// of references.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzz_assets {

// More records only make each run slower: a chain this long already
// passes every nesting bound the readers keep.
constexpr size_t kMaxFiles = 16;
constexpr size_t kMaxUrl = 128;

struct Archive {
    std::map<std::string, std::string> files;
    // The urls in input order, the first one the root's.
    std::vector<std::string> order;

    // The first url of a name wins: a later record of the same name is
    // dropped, as a pack keeps the first entry of a name.
    void add(const std::string& url, std::string bytes)
    {
        if (files.size() >= kMaxFiles || url.empty() || url.size() > kMaxUrl || files.count(url))
            return;
        files.emplace(url, std::move(bytes));
        order.push_back(url);
    }
    const std::string* find(const std::string& url) const
    {
        auto it = files.find(url);
        return it == files.end() ? nullptr : &it->second;
    }
};

// The root file goes under rootUrl.
inline Archive split(const uint8_t* data, size_t size, const std::string& rootUrl)
{
    Archive archive;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string url = rootUrl;
    size_t body = 0;
    while (archive.files.size() < kMaxFiles) {
        // The '@' of the next record's line; the input may start with one.
        size_t header = std::string::npos;
        if (body == 0 && !text.empty() && text[0] == '@') {
            header = 0;
        } else {
            const size_t mark = text.find("\n@", body == 0 ? 0 : body - 1);
            header = mark == std::string::npos ? mark : mark + 1;
        }
        // The line break before a record's line is not the file's.
        const size_t bodyEnd = header == std::string::npos ? text.size() : std::max(body, header - (header > 0));
        archive.add(url, text.substr(body, bodyEnd - body));
        if (header == std::string::npos)
            break;
        size_t lineEnd = text.find('\n', header);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        url = text.substr(header + 1, lineEnd - header - 1);
        if (!url.empty() && url.back() == '\r')
            url.pop_back();
        if (lineEnd == text.size()) {
            archive.add(url, std::string());
            break;
        }
        body = lineEnd + 1;
    }
    return archive;
}

}  // namespace fuzz_assets
