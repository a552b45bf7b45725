#include "core/QXXML.h"

#include "core/QXUtils.h"

#include <cstdio>
#include <cstdlib>

float QXXML::textToNumber(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

int QXXML::textToInt(const std::string& text)
{
    int value = 0;
    if (!text.empty())
        std::sscanf(text.c_str(), "%d", &value);
    return value;
}

void QXXML::writeNumber(const std::string& name, float value)
{
    write(name, QXUtils::toText(value));
}

void QXXML::writeInt(const std::string& name, int value)
{
    write(name, QXUtils::toString(value, 10, 2));
}

void QXXML::setNumber(const std::string& name, float value)
{
    set(name, QXUtils::toText(value));
}

void QXXML::setInt(const std::string& name, int value)
{
    set(name, QXUtils::toString(value, 10, 2));
}

float QXXML::readNumber(const std::string& name)
{
    return textToNumber(read(name));
}

int QXXML::readInt(const std::string& name)
{
    return textToInt(read(name));
}

float QXXML::getNumber(const std::string& name)
{
    return textToNumber(get(name));
}

int QXXML::getInt(const std::string& name)
{
    return textToInt(get(name));
}
