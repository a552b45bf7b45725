#include "core/QXConfigFile.h"

#include "core/QXByteArray.h"
#include "core/QXStringVector.h"
#include "core/QXUtils.h"

#include <algorithm>
#include <unordered_map>

bool QXConfigFile::isHeader(const std::string& line)
{
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

void QXConfigFile::parse(const std::vector<std::string>& lines, const std::string& fromUrl,
                         const std::string& extraText)
{
    url = fromUrl;
    extra = extraText;
    // A downloaded config may hold hundreds of thousands of lines: sections
    // and keys are found through indexes made for this parse, so the work
    // stays linear in the text. The rules are those of addItem and
    // setItemVal: a repeated header reopens its section, a repeated key
    // replaces the value of its first occurrence.
    std::unordered_map<std::string, std::size_t> sections;
    sections.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        sections.emplace(items[i].name, i);
    std::unordered_map<std::size_t, std::unordered_map<std::string, std::size_t>> keysOf;
    std::unordered_map<std::string, std::size_t>* keys = nullptr;
    std::size_t current = 0;
    for (const std::string& line : lines) {
        if (isHeader(line)) {
            // "[]" names no section and closes the current one.
            keys = nullptr;
            if (line.size() < 3)
                continue;
            auto found = sections.emplace(line.substr(1, line.size() - 2), items.size());
            if (found.second)
                items.push_back(Item{found.first->first, {}});
            current = found.first->second;
            auto made = keysOf.emplace(current, std::unordered_map<std::string, std::size_t>());
            keys = &made.first->second;
            if (made.second) {
                const auto& values = items[current].values;
                for (std::size_t k = 0; k < values.size(); ++k)
                    keys->emplace(values[k].first, k);
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || !keys)
            continue;
        auto& values = items[current].values;
        auto found = keys->emplace(line.substr(0, eq), values.size());
        if (found.second)
            values.emplace_back(found.first->first, line.substr(eq + 1));
        else
            values[found.first->second].second = line.substr(eq + 1);
    }
}

void QXConfigFile::parse(const QXStringVector& lines, const std::string& fromUrl, const std::string& extraText)
{
    parse(lines.items(), fromUrl, extraText);
}

std::vector<std::string> QXConfigFile::textLines(const std::string& text)
{
    QXStringVector raw;
    QXUtils::splitString(text, "\r\n", &raw);
    std::vector<std::string> lines;
    lines.reserve(raw.items().size());
    for (const std::string& line : raw.items()) {
        std::string cleaned = QXUtils::eraseSpace(line);
        if (cleaned.empty() || cleaned.front() == '#')
            continue;
        lines.push_back(std::move(cleaned));
    }
    return lines;
}

bool QXConfigFile::parseText(const std::string& text, const std::string& fromUrl)
{
    const std::vector<std::string> lines = textLines(text);
    if (lines.empty() || !isHeader(lines.front()))
        return false;
    parse(lines, fromUrl);
    return true;
}

namespace {

// Readers drop every blank outside double quotes, so a text with a blank is
// written quoted to read back unchanged; everything else is written as is.
std::string quoteIfBlank(const std::string& text)
{
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace

void QXConfigFile::parseLines(QXByteArray& bytes, const std::string& fromUrl)
{
    std::vector<std::string> lines;
    while (bytes.getPosition() < bytes.getLength())
        lines.push_back(QXUtils::eraseSpace(bytes.readLine()));
    parse(lines, fromUrl);
}

std::string QXConfigFile::toText() const
{
    std::string out;
    for (const Item& item : items) {
        out += "[" + quoteIfBlank(item.name) + "]\r\n";
        for (const auto& kv : item.values)
            out += quoteIfBlank(kv.first) + "=" + quoteIfBlank(kv.second) + "\r\n";
        out += "\r\n";
    }
    return out;
}

QXStringVector* QXConfigFile::getItems() const
{
    static QXStringVector sItems;
    sItems.clear();
    for (const Item& item : items)
        sItems.push(item.name);
    return &sItems;
}

QXStringVector* QXConfigFile::getItemKeys(const std::string& section) const
{
    static QXStringVector sKeys;
    sKeys.clear();
    if (const Item* item = findItem(section)) {
        for (const auto& kv : item->values)
            sKeys.push(kv.first);
    }
    return &sKeys;
}

QXConfigFile::Item* QXConfigFile::findItem(const std::string& name)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
    return it == items.end() ? nullptr : &*it;
}

const QXConfigFile::Item* QXConfigFile::findItem(const std::string& name) const
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
    return it == items.end() ? nullptr : &*it;
}

bool QXConfigFile::hasItem(const std::string& name) const
{
    return findItem(name) != nullptr;
}

bool QXConfigFile::addItem(const std::string& name)
{
    if (hasItem(name))
        return false;
    items.push_back(Item{name, {}});
    return true;
}

bool QXConfigFile::sortItem(const std::string& name, int index)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
    if (it == items.end())
        return false;
    const int from = static_cast<int>(it - items.begin());
    if (from == index)
        return false;
    Item moved = std::move(*it);
    items.erase(it);
    // Callers keep index within the list; clamp so a stray one cannot corrupt it.
    const int to = std::clamp(index, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + to, std::move(moved));
    return true;
}

bool QXConfigFile::setItem(const std::string& oldName, const std::string& newName)
{
    if (oldName == newName || hasItem(newName))
        return false;
    Item* item = findItem(oldName);
    if (!item)
        return false;
    item->name = newName;
    return true;
}

bool QXConfigFile::removeItem(const std::string& name)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

const char* QXConfigFile::getItemVal(const std::string& section, const std::string& key) const
{
    const Item* item = findItem(section);
    if (!item)
        return nullptr;
    for (const auto& kv : item->values) {
        if (kv.first == key)
            return kv.second.c_str();
    }
    return nullptr;
}

bool QXConfigFile::setItemVal(const std::string& section, const std::string& key, const std::string& value)
{
    Item* item = findItem(section);
    if (!item)
        return false;
    for (auto& kv : item->values) {
        if (kv.first == key) {
            kv.second = value;
            return true;
        }
    }
    item->values.emplace_back(key, value);
    return true;
}

bool QXConfigFile::removeItemVal(const std::string& section, const std::string& key)
{
    Item* item = findItem(section);
    if (!item)
        return false;
    auto it = std::find_if(item->values.begin(), item->values.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == item->values.end())
        return false;
    item->values.erase(it);
    return true;
}
