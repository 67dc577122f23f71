// The Scorix extension: starts scorix-lsp for songs and offers "Play from here" at the cursor.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const path = vscode.workspace.getConfiguration("scorix").get("server.path");
  if (!path) return;
  client = new LanguageClient("scorix", "Scorix", { command: path, args: [] },
                              { documentSelector: [{ language: "scorix" }] });
  context.subscriptions.push(vscode.commands.registerCommand("scorix.playFromHere", () => {
    const editor = vscode.window.activeTextEditor;
    if (!editor || !client) return;
    const position = client.code2ProtocolConverter.asPosition(editor.selection.active);
    return client.sendRequest("workspace/executeCommand", {
      command: "scorix.playFromHere",
      arguments: [editor.document.uri.toString(), position],
    });
  }));
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
