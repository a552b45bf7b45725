#include "server/db/DBMemberList.h"

#include "server/db/DBValue.h"

#include <algorithm>
#include <iterator>

namespace {

// Byte order, as std::string compares (unsigned bytes, a shorter prefix
// first). Keys mostly differ in their first byte, which settles it here;
// short keys that share it are compared byte by byte rather than by a call.
bool keysAfterFirstByte(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    if (common > 16)
        return a < b;
    for (size_t i = 1; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

inline bool keyBefore(std::string_view a, std::string_view b)
{
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    if (a.empty() || b.empty())
        return a.size() < b.size();
    return keysAfterFirstByte(a, b);
}

bool keyLess(const DBMemberList::Entry& a, const DBMemberList::Entry& b)
{
    return keyBefore(a.first, b.first);
}

}  // namespace

DBMemberList::DBMemberList() = default;
DBMemberList::~DBMemberList() = default;
DBMemberList::DBMemberList(DBMemberList&&) noexcept = default;
DBMemberList& DBMemberList::operator=(DBMemberList&&) noexcept = default;

std::vector<DBMemberList::Entry>::iterator DBMemberList::lowerBound(std::string_view key)
{
    return std::lower_bound(mEntries.begin(), mEntries.end(), key,
                            [](const Entry& e, std::string_view k) { return e.first.view() < k; });
}

std::vector<DBMemberList::Entry>::const_iterator DBMemberList::lowerBound(std::string_view key) const
{
    return std::lower_bound(mEntries.begin(), mEntries.end(), key,
                            [](const Entry& e, std::string_view k) { return e.first.view() < k; });
}

const DBValue* DBMemberList::find(std::string_view key) const
{
    auto it = lowerBound(key);
    return it != mEntries.end() && it->first.view() == key ? &it->second : nullptr;
}

DBValue* DBMemberList::find(std::string_view key)
{
    auto it = lowerBound(key);
    return it != mEntries.end() && it->first.view() == key ? &it->second : nullptr;
}

bool DBMemberList::insert(std::string_view key, DBValue value)
{
    // Written files hold keys in order, so reading one appends at the end.
    if (mEntries.empty() || keyBefore(mEntries.back().first, key)) {
        mEntries.emplace_back(DBText(key), std::move(value));
        return true;
    }
    auto it = lowerBound(key);
    if (it != mEntries.end() && it->first.view() == key)
        return false;
    mEntries.emplace(it, DBText(key), std::move(value));
    return true;
}

bool DBMemberList::erase(std::string_view key)
{
    auto it = lowerBound(key);
    if (it == mEntries.end() || it->first.view() != key)
        return false;
    mEntries.erase(it);
    return true;
}

void DBMemberList::reserve(size_t n)
{
    mEntries.reserve(n);
}

void DBMemberList::clear()
{
    mEntries.clear();
}

void DBMemberList::insertAll(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last)
{
    if (first == last)
        return;
    bool ascending = mEntries.empty() || keyBefore(mEntries.back().first, first->first);
    for (auto it = first; ascending && std::next(it) != last; ++it)
        ascending = keyBefore(it->first, std::next(it)->first);
    if (ascending) {
        // One insertion of the whole range: sized once, moved without a
        // room check per entry.
        mEntries.insert(mEntries.end(), std::make_move_iterator(first), std::make_move_iterator(last));
        return;
    }

    // Stable, so that of equal keys the one given first comes first and wins.
    std::stable_sort(first, last, keyLess);
    std::vector<Entry> merged;
    merged.reserve(mEntries.size() + static_cast<size_t>(last - first));
    auto old = mEntries.begin();
    for (auto it = first; it != last; ++it) {
        while (old != mEntries.end() && old->first < it->first)
            merged.push_back(std::move(*old++));
        const bool taken =
            (old != mEntries.end() && old->first == it->first) || (!merged.empty() && merged.back().first == it->first);
        if (!taken)
            merged.push_back(std::move(*it));
    }
    std::move(old, mEntries.end(), std::back_inserter(merged));
    mEntries = std::move(merged);
}
