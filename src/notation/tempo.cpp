// Beat, basic tempo and tempo changes: N, =, and the decimal reader shared with the special functions.
#include "notation/tempo.h"

#include <cfloat>
#include <charconv>
#include <system_error>

#include "pipeline/diagnostics.h"
#include "pipeline/duration_scale.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"

char numberText[ARGUMENT_BYTES];

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The DOS library's white space: blank, tab, line feed, vertical tab, form feed, carriage return.
bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The power of ten of the first significant digit of a decimal mantissa (1 for 5, 0 for .5, -1 for
// .05), plus the exponent; only called for a value that overflowed or underflowed a double, whose
// mantissa therefore holds a digit other than 0. Positive means too large.
long orderOfMagnitude(const char* mantissa, const char* mantissaEnd, long exponent) {
  long order = 0;
  bool inFraction = false;
  bool significant = false;
  for (const char* p = mantissa; p < mantissaEnd; ++p) {
    if (*p == '.') {
      inFraction = true;
      continue;
    }
    significant = significant || *p != '0';
    if (!inFraction && significant) ++order;
    if (inFraction && !significant) --order;
  }
  return order + exponent;
}

// The value of an exponent's digits with their sign, held within a range no double reaches.
long exponentValue(const char* digits, const char* end) {
  bool negative = *digits == '-';
  if (*digits == '+' || *digits == '-') ++digits;
  long value = 0;
  for (; digits < end; ++digits)
    if (value < 100000) value = value * 10 + (*digits - '0');
  return negative ? -value : value;
}

}  // namespace

float decimalToFloat(const char* text) {
  const char* p = text;
  while (isBlank(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  int digits = 0;
  for (; isDigit(*p); ++p) ++digits;
  if (*p == '.')
    for (++p; isDigit(*p); ++p) ++digits;
  if (digits == 0) return 0.0f;  // also INF, NAN and 0X..., whose letters are no digits
  const char* mantissaEnd = p;
  long exponent = 0;
  if (*p == 'E' || *p == 'e') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (isDigit(*q)) {
      while (isDigit(*q)) ++q;
      exponent = exponentValue(p + 1, q);
      p = q;
    }
  }

  // The prefix is plain decimal by now, so the conversion cannot meet a form we do not accept.
  double value = 0.0;
  std::from_chars_result result = std::from_chars(mantissa, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = orderOfMagnitude(mantissa, mantissaEnd, exponent) > 0 ? DBL_MAX : 0.0;
  // Beyond the float range the value saturates rather than becoming an infinity.
  float single = value > double(FLT_MAX) ? FLT_MAX : float(value);
  return negative ? -single : single;
}

float readNumber(bool* tooLong) {
  *tooLong = false;
  int length = 0;
  for (;;) {
    char c = char(takeChar());
    if (!isDigit(c) && c != '.') break;
    if (length == ARGUMENT_BYTES - 1) {
      *tooLong = true;  // the 31st character, taken, so the marker stands under it
      numberText[length] = 0;
      return 0.0f;
    }
    numberText[length++] = c;
  }
  numberText[length] = 0;
  if (length == 0 || (length == 1 && numberText[0] == '.')) warnHere(WARN_NOT_A_NUMBER, "");
  return decimalToFloat(numberText);
}

int cmdBeat() {
  if (rolHeader.ticksPerBeat != 0) return reportError("Ticks per beat already assigned");
  int row = durationRow(takeChar());
  if (row != ROW_H && row != ROW_Q && row != ROW_I && row != ROW_S)
    return reportError("Invalid note specified");
  rolHeader.ticksPerBeat = durationScale[row].ticks;
  if (takeChar() != '=') {
    giveBack();
    return CMD_OK;
  }
  bool tooLong = false;
  float tempo = readNumber(&tooLong);
  if (tooLong) return reportError("Argument too long");
  rolHeader.basicTempo = tempo;
  return CMD_OK;
}

int cmdTempo() {
  char first = char(peekChar());
  bool tooLong = false;
  if (isDigit(first) || first == '.') {
    int16_t time = voiceTime(currentVoice);
    float multiplier = readNumber(&tooLong);
    if (tooLong) return reportError("Argument too long");
    if (!setTempoAt(multiplier, time)) return CMD_FAILED;
    if (lastTempo() != multiplier) warnClamped(multiplier, lastTempo());
    return CMD_OK;
  }
  if (first != '+' && first != '-') return reportError("Requires '+', '-' and/or floating point value");

  takeChar();
  // A relative change lands one tick before an absolute one at the same point; at the very start
  // there is no earlier tick, so it stays at 0.
  int16_t now = voiceTime(currentVoice);
  int16_t time = now == 0 ? int16_t(0) : wrap16(now - 1);
  float last = lastTempo();
  float amount = readNumber(&tooLong);
  if (tooLong) return reportError("Argument too long");
  float multiplier = first == '+' ? last + amount : last - amount;
  return setTempoAt(multiplier, time) ? CMD_OK : CMD_FAILED;
}
