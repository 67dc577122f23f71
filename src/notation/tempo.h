// Beat, basic tempo and tempo changes: N, =, and the decimal number reader they share.
#pragma once

#include "notation/special.h"

extern char numberText[ARGUMENT_BYTES];

/// Decimal text to a 32-bit float as the DOS library read it: leading blanks, optional sign, digits,
/// one point, optional exponent; the longest such prefix counts; anything else (INF, NAN, hex) gives 0.
/// A value beyond the float range gives the largest float of its sign: never an infinity or a NaN.
float decimalToFloat(const char* text);
/// Collects digits and full stops from scanPos, consumes the character that ends them, converts.
/// Sets *tooLong when more than 30 characters came (the caller reports it).
float readNumber(bool* tooLong);

// Handlers of the interpreter loop (CmdResult).
int cmdBeat();   // N
int cmdTempo();  // =
