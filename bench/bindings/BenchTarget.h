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
