#include "core/QXConfigFile.h"

#include "core/QXByteArray.h"
#include "core/QXStringVector.h"
#include "core/QXUtils.h"

#include <algorithm>

bool QXConfigFile::isHeader(const std::string& line)
{
    return !line.empty() && line.front() == '[' && line.back() == ']';
}

void QXConfigFile::parse(const std::vector<std::string>& lines, const std::string& fromUrl,
                         const std::string& extraText)
{
    url = fromUrl;
    extra = extraText;
    bool open = false;
    std::string current;
    for (const std::string& line : lines) {
        if (isHeader(line)) {
            // "[]" names no section and closes the current one.
            open = line.size() >= 3;
            if (open) {
                current = line.substr(1, line.size() - 2);
                addItem(current);
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || !open)
            continue;
        setItemVal(current, line.substr(0, eq), line.substr(eq + 1));
    }
}

void QXConfigFile::parse(const QXStringVector& lines, const std::string& fromUrl, const std::string& extraText)
{
    parse(lines.items(), fromUrl, extraText);
}

bool QXConfigFile::parseText(const std::string& text, const std::string& fromUrl)
{
    QXStringVector raw;
    QXUtils::splitString(text, "\r\n", &raw);
    std::vector<std::string> lines;
    for (const std::string& line : raw.items()) {
        std::string cleaned = QXUtils::eraseSpace(line);
        if (cleaned.empty() || cleaned.front() == '#')
            continue;
        lines.push_back(std::move(cleaned));
    }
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
