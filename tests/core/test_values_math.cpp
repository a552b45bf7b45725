/*
 * These tests pin down the exact numbers that the vector, matrix, rectangle, color, random and
 * math helpers give, mostly through small tables of inputs worked out by hand. The matrices are
 * read as rows for row vectors, with the translation of a 3D matrix in elements 12 to 14, and this
 * fixes what append, prepend and concat mean. Two things are shared between calls: the static
 * vector that results fall back to when no output is given, and the random sequence. A result in
 * the shared vector therefore has to be checked before a later call overwrites it, and a test that
 * needs known random numbers seeds first.
 */
#include "core/QXColor.h"
#include "core/QXMath.h"
#include "core/QXMatrix2D.h"
#include "core/QXMatrix3D.h"
#include "core/QXRandom.h"
#include "core/QXRectangle.h"
#include "core/QXVector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// An absolute tolerance, fit for the small values used here; results that must match to the bit
// are compared with EXPECT_EQ instead.
constexpr float kEps = 1e-5f;

// Takes a reference, so a result in the shared temporary is read at the time of the check, not
// when it was computed.
void expectVec(const QXVector3& v, float x, float y, float z, float eps = kEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// The size check guards the indexing below. ASSERT returns from this helper only, so the calling
// test runs on after a wrong size.
void expectMatrix(const QXMatrix3D& m, const std::vector<float>& expected, float eps = kEps)
{
    ASSERT_EQ(expected.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[static_cast<size_t>(i)], eps) << "element " << i;
}

// Takes the values in storage order, four to a row. The list must hold at least 16, since it is
// indexed without a check.
QXMatrix3D fromRows(const std::vector<float>& e)
{
    QXMatrix3D m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = e[static_cast<size_t>(i)];
    return m;
}

}  // namespace

TEST(Vector3, OperationsWriteOutOrSharedTemporary)
{
    QXVector3 a(1, 2, 3), b(4, 5, 6);
    QXVector3* r = a.addvec(b);
    // With no output given, the result is the shared vector itself, so r shows the sum only until
    // a later call writes there.
    EXPECT_EQ(r, &QXVector3::sTemp);
    expectVec(*r, 5, 7, 9);
    expectVec(*a.subtract(b), -3, -3, -3);
    expectVec(*a.mulvec(b), 4, 10, 18);
    QXVector3 out;
    EXPECT_EQ(a.crossProduct(b, &out), &out);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    expectVec(out, -3, 6, -3);
    // Output may alias an operand: every component is computed first.
    a.crossProduct(b, &a);
    // Had x been stored before y was computed, y would be 3*4 - (-3)*6 = 30 instead of 6.
    expectVec(a, -3, 6, -3);
}

TEST(Matrix3D, RotationAboutStaticAndFreeAxes)
{
    QXMatrix3D r;
    r.rotation(90, &QXVector3::Z_AXIS);
    QXVector3 p(1, 0, 0);
    expectVec(*r.transformVector(p), 0, 1, 0);

    // The same direction as Z_AXIS, but another object and of length 2, so it must be brought to
    // unit length to give the same matrix.
    QXVector3 axis(0, 0, 2);
    QXMatrix3D free;
    free.rotation(90, &axis);
    // r still holds the turn about Z_AXIS here, so this comparison has to come before r is reused.
    expectMatrix(free, std::vector<float>(r.m, r.m + 16));
    // The caller's axis is normalized in place: (0, 0, 2) comes back as (0, 0, 1).
    expectVec(axis, 0, 0, 1);

    // Right-handed X and Y rotations, as rows for row vectors.
    r.rotation(90, &QXVector3::X_AXIS);
    expectVec(*r.transformVector(QXVector3(0, 1, 0)), 0, 0, 1);
    r.rotation(90, &QXVector3::Y_AXIS);
    expectVec(*r.transformVector(QXVector3(0, 0, 1)), 1, 0, 0);

    // A zero axis leaves the diagonal (c, c, c, 1).
    QXVector3 zero;
    // The cosine of 60 degrees is 0.5; the terms that depend on the axis vanish with it.
    r.rotation(60, &zero);
    expectMatrix(r, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
    // No axis at all (a script's nil): the identity rather than a crash.
    r.rotation(60, nullptr);
    // r held 0.5 on its diagonal before the call, so this also shows that the matrix is reset and
    // not merely left alone.
    EXPECT_TRUE(std::equal(r.m, r.m + 16, QXMatrix3D().m));
}

TEST(Matrix3D, AppendAppliesThisFirstPrependSecond)
{
    struct Case {
        const char* name;
        bool append;
        QXVector3 expected;
    } cases[] = {
        // rotate 90 about Z, then move by (1, 2, 3): (1,0,0) -> (0,1,0) -> (1,3,3)
        {"append", true, {1, 3, 3}},
        // move first: (1,0,0) -> (2,2,3) -> rotated (-2,2,3)
        {"prepend", false, {-2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXMatrix3D m;
        m.rotation(90, &QXVector3::Z_AXIS);
        QXMatrix3D t;
        t.translation(1, 2, 3);
        if (c.append)
            m.append(t);
        else
            m.prepend(t);
        expectVec(*m.transformVector(QXVector3(1, 0, 0)), c.expected.x, c.expected.y, c.expected.z);
    }

    QXMatrix3D s;
    s.translation(1, 2, 3);
    s.appendScale(2, 2, 2);
    // The origin moves to (1, 2, 3) and is then doubled. With prependScale below, the origin is
    // scaled first, which changes nothing, and then moved.
    expectVec(*s.transformVector(QXVector3()), 2, 4, 6);
    s.translation(1, 2, 3);
    s.prependScale(2, 2, 2);
    expectVec(*s.transformVector(QXVector3()), 1, 2, 3);
    s.identity();
    s.appendTranslation(1, 0, 0);
    s.prependTranslation(0, 5, 0);
    // On an identity the order of two moves does not matter: 1 comes from the append and 5 from
    // the prepend.
    expectMatrix(s, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 5, 0, 1});
}

TEST(Matrix3D, SelfAppendSquaresTheMatrix)
{
    QXMatrix3D m = fromRows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    // The argument is the matrix being written. If row 0 became (1, 4, 0, 0) before the last row
    // was computed, element 13 would be 3*4 + 4*1 + 4 = 20 instead of 14.
    m.append(m);
    expectMatrix(m, {1, 4, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 14, 10, 1});
}

TEST(Matrix3D, InvertTable)
{
    // The last matrix has a filled fourth column, so an inverse that took that column to be (0, 0,
    // 0, 1) would fail on it.
    const std::vector<std::vector<float>> matrices = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1},
        {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -2, 7, 1},
        {1, 2, 3, 4, 0, 1, 4, 2, 5, 6, 0, 1, 1, 0, 2, 3},
    };
    for (const auto& rows : matrices) {
        QXMatrix3D m = fromRows(rows);
        QXMatrix3D inv = m;
        EXPECT_TRUE(inv.invert());
        QXMatrix3D product = m;
        product.append(inv);
        // The tolerance is wider because the rounding of the inverse and of the product add up.
        expectMatrix(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-4f);
    }
    // Hand-computed: inverse of scale (2, 4, 8) + translation (1, 2, 3).
    QXMatrix3D m = fromRows(matrices[1]);
    m.invert();
    // The translation is negated and divided by the scale: -1/2, -2/4, -3/8.
    expectMatrix(m, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});

    // Singular: still true, elements not finite.
    QXMatrix3D singular = fromRows({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The second row is twice the first, so the determinant is 0. The return value does not tell
    // this case apart; a caller has to look at the elements.
    EXPECT_TRUE(singular.invert());
    EXPECT_FALSE(std::isfinite(singular.m[0]));
}

TEST(Matrix3D, TransformVectorProjectDividesByW)
{
    QXMatrix3D m;
    // Leaves an identity whose w comes out as 2 for every point, so projecting halves (2, 4, 6).
    m.m[15] = 2;
    QXVector3 v(2, 4, 6);
    QXVector3* r1 = m.transformVector(v, nullptr, true);
    expectVec(*r1, 1, 2, 3);
    // Both calls return the same shared vector, so r1 now shows the second result, in which w was
    // not divided out.
    EXPECT_EQ(r1, m.transformVector(v));
    expectVec(*r1, 2, 4, 6);

    // Perspective-like matrix: w = -z.
    QXMatrix3D p = fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0});
    QXVector3 q(4, 2, -2);
    // The input is also the output. w is -(-2) = 2, so (4, 2, -2) becomes (2, 1, -1).
    p.transformVector(q, &q, true);
    expectVec(q, 2, 1, -1);
}

TEST(Matrix3D, TransposeInterpolateAndBoneConversions)
{
    QXMatrix3D m = fromRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    m.transpose();
    expectMatrix(m, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15});

    QXMatrix3D a, b = fromRows(std::vector<float>(16, 3.0f));
    a.interpolateTo(b, 0.5f);
    // Each element goes halfway to 3: 1 becomes 2 on the diagonal, 0 becomes 1.5 elsewhere.
    expectMatrix(a, {2, 1.5f, 1.5f, 1.5f, 1.5f, 2, 1.5f, 1.5f, 1.5f, 1.5f, 2, 1.5f, 1.5f, 1.5f, 1.5f, 2});

    // The offset 2 counts floats and skips the two -1 entries. The twelve that follow are three
    // groups of four, each becoming a column, so 3, 7 and 11 end up as the translation; the last
    // column is filled in as (0, 0, 0, 1).
    const float bones[] = {-1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::unique_ptr<QXMatrix3D> bone(QXMatrix3D::createFromBone(bones, 2));
    expectMatrix(*bone, {0, 4, 8, 0, 1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 1});

    // Quarter turn about Z as the unit quaternion (0, 0, sin 45, cos 45).
    const float h = std::sqrt(0.5f);
    std::unique_ptr<QXMatrix3D> q(QXMatrix3D::createFromQuaternion(QXVector3(7, 8, 9), 0, 0, h, h));
    // This turns the opposite way to rotation(90, &Z_AXIS): element 1 is -1 here and 1 there.
    expectMatrix(*q, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
}

TEST(Matrix2D, ConcatMultipliesTheLinearPartsAndAddsTheTranslations)
{
    struct Case {
        const char* name;
        QXMatrix2D first, second, expected;
    } cases[] = {
        {"translations", {2, 0, 0, 2, 5, 5}, {1, 0, 0, 1, 3, 4}, {2, 0, 0, 2, 8, 9}},
        // The first translation is not scaled by the second matrix.
        {"translation then scale", {1, 0, 0, 1, 5, 5}, {2, 0, 0, 3, 0, 0}, {2, 0, 0, 3, 5, 5}},
        {"turn then turn", {0, 1, -1, 0, 1, 2}, {0, 1, -1, 0, 3, 4}, {-1, 0, 0, -1, 4, 6}},
        {"general", {1, 2, 3, 4, 5, 6}, {2, 0, 1, 3, -1, 1}, {4, 6, 10, 12, 4, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXMatrix2D m = c.first;
        // In the general case a = 1*2 + 2*1 = 4 and b = 1*0 + 2*3 = 6, while tx is just 5 - 1 = 4.
        m.concat(c.second);
        const float got[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        const float want[] = {c.expected.a, c.expected.b, c.expected.c, c.expected.d, c.expected.tx, c.expected.ty};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], kEps) << i;
    }
    // A matrix may be concatenated with itself.
    QXMatrix2D self(1, 1, 0, 1, 2, 3);
    self.concat(self);
    EXPECT_FLOAT_EQ(self.b, 2);
    EXPECT_FLOAT_EQ(self.tx, 4);
    EXPECT_FLOAT_EQ(self.ty, 6);
}

TEST(Matrix2D, ScaleRotateAndInvert)
{
    // Scale and turn change a, b, c, d as a concat with that linear part and
    // keep the translation.
    QXMatrix2D m(1, 2, 3, 4, 4, 6);
    // The x factor multiplies a and c, the y factor b and d: (1, 2, 3, 4) becomes (2, 6, 6, 12).
    m.scale(2, 3);
    EXPECT_FLOAT_EQ(m.a, 2);
    EXPECT_FLOAT_EQ(m.b, 6);
    EXPECT_FLOAT_EQ(m.c, 6);
    EXPECT_FLOAT_EQ(m.d, 12);
    EXPECT_FLOAT_EQ(m.tx, 4);
    EXPECT_FLOAT_EQ(m.ty, 6);

    QXMatrix2D r(1, 0, 0, 1, 1, 0);
    r.rotate(90);
    EXPECT_NEAR(r.a, 0, kEps);
    // The signs of b and c are the reverse of the turn {0, 1, -1, 0} used in the concat table.
    EXPECT_NEAR(r.b, -1, kEps);
    EXPECT_NEAR(r.c, 1, kEps);
    EXPECT_NEAR(r.d, 0, kEps);
    EXPECT_FLOAT_EQ(r.tx, 1);
    EXPECT_FLOAT_EQ(r.ty, 0);
    QXMatrix2D keep(2, 3, 4, 5, 6, 7);
    keep.rotate(0);
    const float kept[] = {keep.a, keep.b, keep.c, keep.d, keep.tx, keep.ty};
    const float was[] = {2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(kept[i], was[i]) << i;

    QXMatrix2D inv(2, 0, 0, 4, 6, 8);
    inv.invert();
    EXPECT_FLOAT_EQ(inv.a, 0.5f);
    EXPECT_FLOAT_EQ(inv.b, 0);
    EXPECT_FLOAT_EQ(inv.c, 0);
    EXPECT_FLOAT_EQ(inv.d, 0.25f);
    // Not -3, as dividing by the scale would give: concat adds translations unscaled, so plain
    // negation is what cancels them.
    EXPECT_FLOAT_EQ(inv.tx, -6);
    EXPECT_FLOAT_EQ(inv.ty, -8);
    // The inverse in the sense of concat.
    QXMatrix2D general(1, 2, 3, 4, 5, 6), back = general;
    // The determinant is 1*4 - 2*3 = -2, which makes the inverse's linear part (-2, 1, 1.5, -0.5).
    back.invert();
    general.concat(back);
    EXPECT_NEAR(general.a, 1, kEps);
    EXPECT_NEAR(general.b, 0, kEps);
    EXPECT_NEAR(general.c, 0, kEps);
    EXPECT_NEAR(general.d, 1, kEps);
    EXPECT_NEAR(general.tx, 0, kEps);
    EXPECT_NEAR(general.ty, 0, kEps);

    QXMatrix2D singular(1, 2, 2, 4, 1, 1);
    // The determinant is 1*4 - 2*2 = 0, and the matrix keeps its values, unlike QXMatrix3D, whose
    // elements stop being finite.
    singular.invert();
    EXPECT_FLOAT_EQ(singular.a, 1);
    EXPECT_FLOAT_EQ(singular.b, 2);
    EXPECT_FLOAT_EQ(singular.tx, 1);

    QXMatrix2D t;
    t.setVal(2, 0, 0, 3, 10, 20);
    QXPoint p(1, 1);
    EXPECT_EQ(t.transformPoint(&p), &p);
    // Here scale and translation both apply, in place: 2*1 + 10 = 12 and 3*1 + 20 = 23.
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
}

TEST(Rectangle, IntersectionAndUnionNeverEmpty)
{
    QXRectangle a(0, 0, 10, 10), b(20, 20, 5, 5), out;
    a.intersection(b, out);
    EXPECT_FLOAT_EQ(out.x, 20);
    EXPECT_FLOAT_EQ(out.y, 20);
    // The overlap would run from 20 back to 10; the width stops at 0 rather than going to -10.
    EXPECT_FLOAT_EQ(out.width, 0);
    EXPECT_FLOAT_EQ(out.height, 0);
    // The flag is cleared even for a result without area, so width and height have to be tested to
    // find out whether two rectangles overlap.
    EXPECT_FALSE(out.empty);
    a.unionRect(b, out);
    EXPECT_FLOAT_EQ(out.x, 0);
    EXPECT_FLOAT_EQ(out.width, 25);
    EXPECT_FLOAT_EQ(out.height, 25);
    QXRectangle c = QXRectangle(5, -5, 10, 10).intersection(a);
    // The overlap spans x from 5 to 10 and y from 0 to 5.
    EXPECT_FLOAT_EQ(c.x, 5);
    EXPECT_FLOAT_EQ(c.y, 0);
    EXPECT_FLOAT_EQ(c.width, 5);
    EXPECT_FLOAT_EQ(c.height, 5);
    EXPECT_TRUE(QXRectangle().empty);
}

TEST(Color, PackingTable)
{
    // A channel is multiplied by 255 and truncated: 0.5 gives 127.5 and so 0x7F. toRGB leaves
    // alpha out, yet bits of an oversized or negative channel can still reach its top byte.
    struct Case {
        QXColor color;
        uint32_t argb;
        uint32_t rgb;
    } cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFF7F00u, 0xFF7F00u},
        {{0, 0, 0, 0}, 0x00000000u, 0x000000u},
        {{1, 1, 1, 1}, 0xFFFFFFFFu, 0xFFFFFFu},
        {{0.5f, 0.5f, 0.5f, 1}, 0xFF7F7F7Fu, 0x7F7F7Fu},
        // Out-of-range channels are neither clamped nor masked: red 2 is 510,
        // whose ninth bit lands in the alpha byte.
        {{2, 0, 0, 1}, 0xFFFE0000u, 0x1FE0000u},
        // Blue 1.5 is 382: its high bit lands in green.
        {{0, 0, 1.5f, 1}, 0xFF00017Eu, 0x00017Eu},
        // A negative channel sets every bit above its own byte.
        {{0, 0, -1, 1}, 0xFFFFFF01u, 0xFFFFFF01u},
        // NaN and channels beyond the integer range do not reach an undefined
        // conversion: NaN counts as 0, a huge channel saturates.
        {{NAN, 0, 0, 1}, 0xFF000000u, 0x000000u},
        {{0, 0, 1e30f, 1}, 0xFFFFFFFFu, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.toARGB(), c.argb) << std::hex << c.argb;
        EXPECT_EQ(c.color.toRGB(), c.rgb) << std::hex << c.rgb;
        EXPECT_EQ(QXColor::ARGB(c.color.r, c.color.g, c.color.b, c.color.a), c.argb);
    }
}

TEST(Color, SetARGBAndSetRGB)
{
    QXColor c;
    c.setARGB(0x80FF0000u);
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0);
    EXPECT_FLOAT_EQ(c.b, 0);
    EXPECT_FLOAT_EQ(c.a, static_cast<float>(128.0 / 255.0));
    c.setRGB(0x12345678u);
    // setRGB ignores the top byte 0x12 and keeps the alpha set before.
    EXPECT_FLOAT_EQ(c.a, static_cast<float>(128.0 / 255.0));
    EXPECT_FLOAT_EQ(c.r, static_cast<float>(0x34 / 255.0));
    EXPECT_FLOAT_EQ(c.b, static_cast<float>(0x78 / 255.0));
    // Round trip of every byte value.
    for (uint32_t v = 0; v < 256; ++v) {
        // Green runs against the other channels, so a swap with one of them shows. Since packing
        // truncates, v / 255 * 255 falling just below v would come back as v - 1.
        c.setARGB(v << 24 | v << 16 | (255 - v) << 8 | v);
        EXPECT_EQ(c.toARGB(), v << 24 | v << 16 | (255 - v) << 8 | v);
    }
}

TEST(Random, SequenceIsFixedBySeedAndInRange)
{
    QXRandom::seed(12345);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(QXRandom::next());
    QXRandom::seed(12345);
    bool varied = false;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(QXRandom::next(), first[static_cast<size_t>(i)]);
        EXPECT_GE(first[static_cast<size_t>(i)], 0);
        EXPECT_LE(first[static_cast<size_t>(i)], 32767);
        // A generator stuck on one value would pass the other checks in this loop.
        varied = varied || first[static_cast<size_t>(i)] != first[0];
    }
    EXPECT_TRUE(varied);
    // The portable generator's known start: seed 1 gives 16838 first.
    QXRandom::seed(1);
    EXPECT_EQ(QXRandom::next(), 16838);
    for (int i = 0; i < 1000; ++i) {
        const float f = QXRandom::randomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        // Multiplying by a power of two is exact in a float, so the draw must be a whole number of
        // 32768ths.
        EXPECT_EQ(f * 32768.0f, std::floor(f * 32768.0f));
    }
}

TEST(Math, SinglePrecisionResults)
{
    // The constants and results are floats, not the doubles of the C library.
    EXPECT_EQ(static_cast<double>(QXMath::PI), 3.1415927410125732);
    EXPECT_EQ(static_cast<double>(QXMath::E), 2.7182817459106445);
    EXPECT_EQ(static_cast<double>(QXMath::SQRT1_2), 0.7071067690849304);
    EXPECT_EQ(static_cast<double>(QXMath::LOG2E), 1.4426950216293335);
    EXPECT_EQ(static_cast<double>(QXMath::sqrt(2)), 1.4142135381698608);
    EXPECT_EQ(static_cast<double>(QXMath::atan2(1, 0)), 1.5707963705062866);
    EXPECT_EQ(QXMath::atan2(0, -1), QXMath::PI);
    // The float PI lies about 8.74e-8 above the true value, hence a small negative sine rather
    // than 0.
    EXPECT_NEAR(QXMath::sin(QXMath::PI), -8.742278e-8, 1e-12);
    EXPECT_EQ(QXMath::floor(-0.5f), -1);
    // The result is -0, which compares equal to 0; only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(QXMath::ceil(-0.5f)));
    EXPECT_TRUE(std::isnan(QXMath::acos(2)));
    EXPECT_EQ(QXMath::log(0), -INFINITY);
}

TEST(Math, RoundTruncatesNegativesAndRoundsPositiveHalvesUp)
{
    // -1.7 gives -1, not the nearest -2. 0.49999997 must give 0, although adding 0.5 in single
    // precision would round up to 1. 1e20 saturates at the top of the int range.
    const struct {
        float x;
        float rounded;
    } cases[] = {
        {2.5f, 3}, {-2.5f, -2}, {-1.7f, -1}, {0.49999997f, 0},       {1.5f, 2},
        {0, 0},    {-0.2f, 0},  {7.49f, 7},  {1e20f, 2147483647.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXMath::round(c.x), c.rounded) << c.x;
    EXPECT_EQ(QXMath::round(NAN), 0);
}

TEST(Math, MaxAndMinKeepTheFirstUnlessStrictlyBeaten)
{
    EXPECT_EQ(QXMath::max(2, 3), 3);
    EXPECT_EQ(QXMath::min(2, 3), 2);
    EXPECT_EQ(QXMath::max(1, 1), 1);
    EXPECT_TRUE(std::signbit(QXMath::max(-0.0f, 0.0f))) << "a tie keeps the first";
    EXPECT_TRUE(std::signbit(QXMath::min(-0.0f, 0.0f)));
    // A comparison with NaN is false, so the first argument stays: 5 here, NaN in the next line.
    // The order of the arguments matters.
    EXPECT_EQ(QXMath::max(5, NAN), 5);
    EXPECT_TRUE(std::isnan(QXMath::min(NAN, 5)));
}

TEST(Math, RandomDrawsFromTheEnginesSequence)
{
    QXRandom::seed(77);
    float first[50];
    for (float& v : first) {
        v = QXMath::random();
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1);
        EXPECT_EQ(v * 32768, std::floor(v * 32768)) << "a multiple of 1/32768";
    }
    QXRandom::seed(77);
    for (float v : first)
        EXPECT_EQ(QXMath::random(), v);
    QXRandom::seed(77);
    // Takes the first number of the sequence directly, so the next random() yields the second.
    // Both draw on the same state, and an extra draw anywhere shifts the values after it.
    const int r = QXRandom::next();
    EXPECT_EQ(QXMath::random(), first[1]) << "one draw of the sequence moves it on";
    EXPECT_EQ(first[0], static_cast<float>(r) / 32768);
}
