#pragma once

#include <string>
#include <utility>
#include <vector>

class QXByteArray;
class QXStringVector;

// An INI-style text: ordered sections of ordered key=value pairs. Names and
// keys compare byte for byte; all values are text.
class QXConfigFile {
public:
    struct Item {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

    std::string url;
    std::string extra;
    std::vector<Item> items;

    // Applies the header and key rules to lines whose blanks have already
    // been dealt with; keys before any valid header are ignored.
    void parse(const std::vector<std::string>& lines, const std::string& url, const std::string& extra = "");
    void parse(const QXStringVector& lines, const std::string& url, const std::string& extra = "");
    // Loaded-file form: split at CR LF, blanks outside double quotes removed
    // (the quotes dropped), empty and "#" lines skipped. Parses and answers
    // true only when the first remaining line is a section header.
    bool parseText(const std::string& text, const std::string& url);
    // The lines parseText reads: split at CR LF, blanks outside double
    // quotes removed (the quotes dropped), empty and "#" lines left out.
    static std::vector<std::string> textLines(const std::string& text);
    // The config.ini form: the array's lines from its position (LF or CR LF
    // ends), blanks outside double quotes removed, no comment lines.
    void parseLines(QXByteArray& bytes, const std::string& url);
    static bool isHeader(const std::string& line);

    // The written form: "[name]" CR LF, "key=value" CR LF per pair, then an
    // empty CR LF line after each section. A name, key or value holding a
    // blank is written in double quotes so that it reads back unchanged.
    std::string toText() const;

    // Shared result vectors, refilled by each call.
    QXStringVector* getItems() const;
    QXStringVector* getItemKeys(const std::string& section) const;

    bool hasItem(const std::string& name) const;
    bool addItem(const std::string& name);
    bool sortItem(const std::string& name, int index);
    bool setItem(const std::string& oldName, const std::string& newName);
    bool removeItem(const std::string& name);
    // Null when the section or the key is missing.
    const char* getItemVal(const std::string& section, const std::string& key) const;
    bool setItemVal(const std::string& section, const std::string& key, const std::string& value);
    bool removeItemVal(const std::string& section, const std::string& key);
    int numItems() const { return static_cast<int>(items.size()); }
    void clearItems() { items.clear(); }

private:
    Item* findItem(const std::string& name);
    const Item* findItem(const std::string& name) const;
};
