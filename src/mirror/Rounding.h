// Integer rounding shared by the layers that scale ECU values: the nearest
// integer to a quotient, halves to even, worked in integers so an exact half
// is never missed by a floating-point bit.
#pragma once

// num / den rounded to the nearest integer, halves to even; den > 0, num of
// either sign.
constexpr long long RoundHalfEven(long long num, long long den)
{
    long long q = num / den;
    long long r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return q;
}

static_assert(RoundHalfEven(5, 2) == 2 && RoundHalfEven(7, 2) == 4 && RoundHalfEven(-7, 2) == -4
              && RoundHalfEven(-5, 2) == -2 && RoundHalfEven(10, 3) == 3);
