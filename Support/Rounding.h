// The one rounding rule of the program: amounts, prices, quantities and the report's figures all
// go through RoundToDecimals, so that two parts of the program never disagree on a cent.
#pragma once

// Rounds to `decimals` places, halves away from zero (the sign is put back on the rounded
// absolute value). The value is scaled in extended precision so that intermediate products
// reach the rule unrounded; the result is the stored 64-bit value.
//
// Binary representation error must never decide a half. Where one unit in the last place of
// the value, scaled, stays within half a billionth, the scaled value's fraction is snapped to
// 9 decimals (the nearest billionth, ties to even) and rounds up from 0.5: 2.675 gives 2.68,
// 1.0049999999996 gives 1.01. Above that size (about 32,768 at 2 decimals) the 9 decimals
// cannot absorb even one unit, so the fraction rounds up when it lies within four units in the
// last place of 0.5 or above: 36,730.345 computed as a sum of amounts gives 36,730.35 at every
// size up to 10^11 and beyond.
double RoundToDecimals(long double value, int decimals);
