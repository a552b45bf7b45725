#pragma once

// A stand-in receiver for measuring the wrapper shape itself: the generated
// wrappers of its methods do exactly what every engine wrapper does (argument
// tests, conversions, self check, call, push), around trivial bodies.
class BenchTarget {
public:
    void setValues(float a, float b, float c) { mSum = a + b + c; }
    float getValue() const { return mSum; }

private:
    float mSum = 0.0f;
};

// Two levels under the receiver, as an image is under the display object
// whose methods it is mostly called with: a member is found three class
// tables up.
class BenchMiddle : public BenchTarget {};
class BenchLeaf : public BenchMiddle {};
