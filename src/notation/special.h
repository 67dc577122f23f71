// Special functions: (I...), (V...), (P...) and (M=...) statements.
#pragma once

constexpr int ARGUMENT_BYTES = 31;  // 30 characters and a NUL

extern bool selectedVoices[11];
extern char specialOperator;
extern char voiceListText[ARGUMENT_BYTES];
extern char valueText[ARGUMENT_BYTES];

/// Reads the voice list, operator and value of an I, V or P statement (CmdResult).
int readSpecialArguments();
/// The ( handler of the interpreter loop (CmdResult).
int cmdSpecial();
