#include "server/db/DBValue.h"

#include <cmath>

DBValue::Ptr DBValue::makeNumber(double v)
{
    auto node = std::make_unique<DBValue>(Number);
    node->number = v;
    return node;
}

DBValue::Ptr DBValue::makeString(std::string v)
{
    auto node = std::make_unique<DBValue>(String);
    node->text = std::move(v);
    return node;
}

DBValue::Ptr DBValue::makeBoolean(bool v)
{
    auto node = std::make_unique<DBValue>(Boolean);
    node->flag = v;
    return node;
}

bool DBValue::insertMember(std::string key, Ptr value)
{
    return members.insert(std::move(key), std::move(value));
}

const DBValue* DBValue::member(const std::string& key) const
{
    return members.find(key);
}

DBValue* DBValue::member(const std::string& key)
{
    return members.find(key);
}

DBValue::Ptr DBValue::clone() const
{
    auto copy = std::make_unique<DBValue>(type);
    copy->number = number;
    copy->text = text;
    copy->flag = flag;
    copy->elements.reserve(elements.size());
    for (const auto& e : elements)
        copy->elements.push_back(e->clone());
    copy->members.reserve(members.size());
    for (const auto& [key, value] : members)
        copy->members.insert(key, value->clone());
    return copy;
}

bool DBValue::deepEquals(const DBValue& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case Number:
        if (std::isnan(number) || std::isnan(other.number))
            return std::isnan(number) && std::isnan(other.number);
        return number == other.number && std::signbit(number) == std::signbit(other.number);
    case String:
        return text == other.text;
    case Boolean:
        return flag == other.flag;
    case Array:
        if (elements.size() != other.elements.size())
            return false;
        for (size_t i = 0; i < elements.size(); ++i)
            if (!elements[i]->deepEquals(*other.elements[i]))
                return false;
        return true;
    case Object: {
        if (members.size() != other.members.size())
            return false;
        auto a = members.begin();
        auto b = other.members.begin();
        for (; a != members.end(); ++a, ++b)
            if (a->first != b->first || !a->second->deepEquals(*b->second))
                return false;
        return true;
    }
    default:
        return true;
    }
}
