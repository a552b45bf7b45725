/*
 * Checks how the type and point lists treat positions outside their range, and how a type list
 * matches a type through its parents.
 */
#include "core/QXObjectVector.h"
#include "core/QXPointVector.h"
#include "core/QXTypeVector.h"

#include <gtest/gtest.h>

TEST(TypeVector, MatchesTheRecordOrAParent)
{
    QXTypeVector types;
    EXPECT_FALSE(types.containsChainOf(&QXObjectVector::sType));
    types.push(&QXObject::sType);
    EXPECT_TRUE(types.contains(&QXObject::sType));
    EXPECT_FALSE(types.contains(&QXObjectVector::sType));
    // Only QXObject is listed; the match comes from walking up from QXObjectVector, while contains
    // compares the record itself.
    EXPECT_TRUE(types.containsChainOf(&QXObjectVector::sType));
    EXPECT_FALSE(types.containsChainOf(nullptr));
    types.insert(0, &QXObjectVector::sType);
    EXPECT_EQ(types.get(0), &QXObjectVector::sType);
    EXPECT_EQ(types.get(2), nullptr);
    types.erase(0);
    // Erasing past the end changes nothing.
    types.erase(5);
    EXPECT_EQ(types.size(), 1);
}

TEST(PointVector, InsertEraseGet)
{
    QXPointVector points;
    points.push(1, 2);
    points.insert(0, QXPoint(0, 0));
    // An index past the end appends, so this point lands at 2.
    points.insert(99, QXPoint(9, 9));
    ASSERT_EQ(points.size(), 3);
    EXPECT_FLOAT_EQ(points.get(1)->y, 2);
    EXPECT_FLOAT_EQ(points.get(2)->x, 9);
    EXPECT_EQ(points.get(3), nullptr);
    EXPECT_EQ(points.get(-1), nullptr);
    points.erase(0);
    EXPECT_FLOAT_EQ(points.get(0)->x, 1);
}
