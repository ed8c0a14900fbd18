#pragma once

// Whether a number the code read or worked out is the one a test expects:
// both missing (NaN), or equal but for rounding. A value worked out in a few
// steps, as a percentage from two prices, may come out a few units in the
// last place away from the one the test writes down, depending on the order
// of the steps and on the compiler contracting them. Up to 1e-12 of the larger
// magnitude allows for that many times over, while a wrong result, off in any
// digit a grid shows of the prices, changes and volumes the tests use, is off
// by far more. Relative, not absolute, so that it holds alike for a volume of
// billions and a price near zero.
bool SameNumber(double a, double b);
