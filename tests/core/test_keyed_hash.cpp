#include "core/QXKeyedHash.h"

#include <gtest/gtest.h>

#include <string>

// The published answers of the algorithm for the key 00 01 .. 0f and the
// messages 00 01 .. (len - 1): the lengths around a word's end, where a
// slip in the last block would still give a hash, only a weaker one.
TEST(KeyedHash, GivesThePublishedAnswers)
{
    const QXKeyedHash::Key key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    const struct {
        size_t length;
        uint64_t hash;
    } cases[] = {{0, 0x726fdb47dd0e0e31ull},
                 {1, 0x74f839c593dc67fdull},
                 {7, 0xab0200f58b01d137ull},
                 {8, 0x93f5f5799a932462ull},
                 {15, 0xa129ca6149be45e5ull}};
    for (const auto& c : cases) {
        std::string message;
        for (size_t i = 0; i < c.length; ++i)
            message.push_back(static_cast<char>(i));
        EXPECT_EQ(QXKeyedHash::of(message, key), c.hash) << c.length;
    }
    // The process's own key is drawn, not left at zero.
    EXPECT_NE(QXKeyedHash::of("name"), QXKeyedHash::of("name", QXKeyedHash::Key{}));
}
