#include <string>

#include <gtest/gtest.h>

#include "server/core/ServerFileName.h"

// Both rules read a name as the client's conversions do: 0x5C after a lead
// byte (0x81-0xFE) is the second byte of one character, elsewhere a back
// slash that separates folders.
TEST(ServerFileName, ABackSlashThatIsASecondByteSeparatesNothing)
{
    struct Case {
        std::string name;
        bool plain;
        bool inside;
    };
    const Case cases[] = {
        {"\x81\x5C", true, true},
        {"ab\x81\x5C"
         "cd",
         true, true},
        {"\xFE\x5C\x81\x5C", true, true},
        {"a\\b", false, true},
        // 0x80 and 0xFF lead nothing; 0x7F is no second byte.
        {"\x80\x5C", false, true},
        {"\xFF\x5C", false, true},
        {"\x81\x7F\x5C", false, true},
        // The pair ends with its second byte: the back slash after it is one.
        {"\x81\x81\x5C", false, true},
        {"\x81\x5C\x5C", false, true},
        {"\x5C"
         "x",
         false, false},
        {"\x81\x5C"
         "x",
         true, true},
        // Read byte by byte this climbs out ("\x81", "..", ".."); as the
        // client reads it, the first ".." is part of a name.
        {"\x81\x5C..\x5C..\x5C"
         "x",
         false, true},
        {"..\\x", false, false},
        {"./log/..\\..\\x", false, false},
        {"a/b", false, true},
        {"c:x", false, false},
        {"c:\\x", false, false},
        {std::string("x\0y", 3), false, false},
        {"..", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(ServerFileName::isPlainName(c.name), c.plain);
        EXPECT_EQ(ServerFileName::staysInside(c.name), c.inside);
    }
}
