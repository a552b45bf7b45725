#pragma once

#include <string>
#include <vector>

// The ordered string list that scripts and engine readers exchange.
class QXStringVector {
public:
    void push(const std::string& text) { mItems.push_back(text); }
    // Inserts before index (0 to size); an index outside that range appends
    // at the nearest end rather than corrupting the list.
    void insert(int index, const std::string& text);
    // The text at index, or null outside 0 .. size - 1.
    const char* get(int index) const;

    void pop()
    {
        if (!mItems.empty())
            mItems.pop_back();
    }
    void erase(int index);
    void clear() { mItems.clear(); }
    int size() const { return static_cast<int>(mItems.size()); }
    bool empty() const { return mItems.empty(); }

    const std::string& operator[](size_t i) const { return mItems[i]; }
    const std::vector<std::string>& items() const { return mItems; }

private:
    std::vector<std::string> mItems;
};
