// scorix-lsp: the language server over JSON-RPC with Content-Length framing.
#pragma once

#include <cstdio>

/// Serves requests read from input and writes responses and notifications to output until the client
/// sends exit or input ends. Returns the process's exit status: 0 after shutdown and exit, else 1.
int serveLanguage(FILE* input, FILE* output);
