// Prints the TextMate scopes of the grammar at places of songs, as vscode-textmate tokenizes them.
// Input on stdin, JSON: {"grammar": PATH, "songs": [{"path": PATH, "places": [[LINE, COLUMN], ...]}]}
// (from 1); output, JSON: for every song, for every place, the scopes of the token that covers it.
const fs = require("fs");
const textmate = require("vscode-textmate");
const oniguruma = require("vscode-oniguruma");

async function main() {
  const request = JSON.parse(fs.readFileSync(0, "utf8"));
  const wasm = fs.readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm")).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(request.grammar, "utf8"), request.grammar),
  });
  const grammar = await registry.loadGrammar("source.scorix");
  const result = request.songs.map((song) => {
    const lines = fs.readFileSync(song.path, "utf8").split("\n");
    const tokens = [];
    let state = textmate.INITIAL;
    for (const line of lines) {
      const tokenized = grammar.tokenizeLine(line, state);
      tokens.push(tokenized.tokens);
      state = tokenized.ruleStack;
    }
    return song.places.map(([line, column]) => {
      const token = tokens[line - 1].find((t) => t.startIndex <= column - 1 && column - 1 < t.endIndex);
      return token ? token.scopes : [];
    });
  });
  process.stdout.write(JSON.stringify(result));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
