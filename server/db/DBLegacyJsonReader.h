#pragma once

#include <string>
#include <string_view>

class DBLoadBudget;
class DBValue;

// Reader of the unescaped dialect: unquoted keys and words, only the space
// protected inside quotes, tab/CR/LF always dropped, numbers by atof. Files
// written before the escaped format and JSON text given by scripts use it.
// It never rejects malformed text (whatever members were completed are
// kept); the only failure is nesting deeper than kDBMaxDepth.
class DBLegacyJsonReader {
public:
    // With a budget, what the tree takes is charged to it before it is
    // allocated; past it the reader fails (see DBJsonReader).
    explicit DBLegacyJsonReader(std::string_view text, DBLoadBudget* budget = nullptr) : mText(text), mBudget(budget) {}

    // Parses members or elements into `container` (an object or an array)
    // from `offset` until its closing bracket or the end of the text.
    // Answers the number of characters consumed, counting the bracket.
    size_t parseInto(size_t offset, DBValue& container) { return parseInto(offset, container, 1); }

    bool failed() const { return !mError.empty(); }
    const std::string& error() const { return mError; }

private:
    size_t parseInto(size_t offset, DBValue& container, int depth);
    bool charge(size_t bytes);
    // Room for one more entry in a list, its growth charged first.
    template <typename List>
    bool roomIn(List& list);

    std::string_view mText;
    std::string mError;
    DBLoadBudget* mBudget;
};
