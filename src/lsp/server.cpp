// The language server: one thread reads and answers what needs no build, one worker runs the builds.
// The core keeps one song at a time in globals, so every build runs on the worker. A change replaces
// the text waiting to be built and stops a build of the text it replaces: such a build is not
// published, and the versions in between are never built.
#include "lsp/server.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "lsp/song_analysis.h"

// Two threads meet in Shared. The loop in serveLanguage parses each message, answers lifecycle
// messages itself, and records text changes and queued requests under the lock. Worker::run takes
// one job at a time, copies what it needs, lets the lock go and only then builds, so typing is
// accepted during a build. Replies and diagnostics from both threads go out through send, which
// has a lock of its own. Requests other than initialize get an error until initialize has come.
extern char** environ;

namespace {

using json = nlohmann::json;

constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr const char* PLAY_COMMAND = "scorix.playFromHere";
// Symbol kinds as the Language Server Protocol numbers them: parts go out as namespaces, measures
// as events.
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_EVENT = 24;

struct Document {
  std::string text;
  std::string name;  // the file name a build gives the song
  std::string folder;  // the file's folder, where its .ROL and the bank it is played with stand
  long version = 0;
  // Set by didOpen and didChange. The worker clears it before it builds, not after, so a change
  // made during the build sets it again and is not lost.
  bool dirty = false;                 // changed since its last build began
  std::optional<SongReport> report;   // of reportVersion
  // A change leaves the old report in place; comparing this with version keeps that report from
  // answering for newer text.
  long reportVersion = -1;
};

// Everything the two threads share, under one lock.
struct Shared {
  std::mutex lock;
  std::condition_variable work;
  std::map<std::string, Document> documents;
  std::deque<json> requests;  // requests that need a build, in order of arrival
  bool stopping = false;
  // Empty while no such build runs. Builds made to answer a request do not set it, so a change
  // never stops them.
  std::string building;               // the document whose diagnostics are being built
  // Atomic because the build reads it without holding the lock.
  std::atomic<bool> superseded{false};  // its text has changed since: the build stops
};

struct Options {
  std::string player = "scorix-play";
  std::string rolDir;
};

FILE* out = nullptr;
std::mutex outLock;

void send(const json& message) {
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // Held over header and body, so that messages of the two threads cannot mix in the stream.
  std::lock_guard<std::mutex> guard(outLock);
  std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), out);
  std::fflush(out);
}

void respond(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

void respondError(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

json placeJson(TextPlace p) { return {{"line", p.line}, {"character", p.column}}; }
json rangeJson(const TextRange& r) { return {{"start", placeJson(r.start)}, {"end", placeJson(r.end)}}; }
// A missing or mistyped field throws json::exception, which the callers' handlers turn into
// INVALID_PARAMS.
TextPlace placeFrom(const json& p) { return TextPlace{p.at("line").get<uint32_t>(), p.at("character").get<uint32_t>()}; }

bool contains(const TextRange& r, TextPlace p) {
  auto before = [](TextPlace a, TextPlace b) { return a.line < b.line || (a.line == b.line && a.column < b.column); };
  // The end is not part of the range: columns 4 to 6 of a line hold 4 and 5, not 6.
  return !before(p, r.start) && before(p, r.end);
}

std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%20" becomes a space; a % with fewer than two characters after it is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The last component of a file URI, as scorix-build would name the song (its .ROL is named after it).
std::string fileNameOf(const std::string& uri) {
  size_t slash = uri.rfind('/');
  std::string decoded = percentDecoded(slash == std::string::npos ? uri : uri.substr(slash + 1));
  return decoded.empty() ? "song" : decoded;
}

// The folder of a file: URI as a host path; the current folder for a document that is no file.
std::string folderOf(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return ".";
  size_t path = uri.find('/', scheme.size());  // after the host, empty or "localhost"
  size_t slash = uri.rfind('/');
  if (path == std::string::npos) return ".";
  return slash == path ? "/" : percentDecoded(uri.substr(path, slash - path));
}

void publish(const std::string& uri, long version, const SongReport& report) {
  // Made an array at once, so that a song without findings sends [] and not null; the empty list
  // clears what the editor showed before.
  json diagnostics = json::array();
  for (const Finding& f : report.findings)
    diagnostics.push_back({{"range", rangeJson(f.range)}, {"severity", f.warning ? 2 : 1},
                           {"source", "scorix"}, {"message", f.message}});
  send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"version", version}, {"diagnostics", diagnostics}}}});
}

json symbolsJson(const SongReport& report) {
  json symbols = json::array();
  for (const SongSymbol& s : report.symbols)
    symbols.push_back({{"name", s.name}, {"kind", s.part ? SYMBOL_NAMESPACE : SYMBOL_EVENT},
                       {"range", rangeJson(s.range)}, {"selectionRange", rangeJson(s.nameRange)}});
  return symbols;
}

// Starts the player on its own, not waited for: the editor goes on while the song plays.
bool startPlayer(const std::string& player, uint32_t bar, const std::string& rol) {
  std::string from = std::to_string(bar);
  const char* argv[] = {player.c_str(), "--from", from.c_str(), rol.c_str(), nullptr};
  pid_t pid;
  // A player named without a slash is looked up in PATH. No shell is involved, so a path with
  // spaces stays one argument. True means only that the process was started.
  return posix_spawnp(&pid, player.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
}

class Worker {
 public:
  Worker(Shared& shared, const Options& options) : shared_(shared), options_(options) {}

  void run() {
    for (;;) {
      std::unique_lock<std::mutex> guard(shared_.lock);
      // The condition is tested with the lock held, as dirtyDocument requires, and is tested again
      // after every wake-up.
      shared_.work.wait(guard, [&] { return shared_.stopping || !shared_.requests.empty() || dirtyDocument() != nullptr; });
      // Requests go before diagnostics: a changed document waits until the queue is empty, and
      // reportOf builds its text itself if a request needs it sooner.
      if (!shared_.requests.empty()) {
        json request = std::move(shared_.requests.front());
        shared_.requests.pop_front();
        // This stands outside the try below, so it relies on serveLanguage having checked
        // textDocument.uri before queueing. A command carries its URI as first argument instead.
        std::string uri = request["method"] == "workspace/executeCommand"
                              ? commandUri(request)
                              : request["params"]["textDocument"]["uri"].get<std::string>();
        auto it = shared_.documents.find(uri);
        // The document may have been closed while the request waited; a command without a usable
        // URI ends here too.
        if (it == shared_.documents.end()) {
          guard.unlock();
          respondError(request["id"], INVALID_PARAMS, "No open document " + uri);
          continue;
        }
        // A whole copy, so that the answer can build without the lock while the original is
        // changed or closed.
        Document document = it->second;
        guard.unlock();
        try {
          answer(request, uri, document);
        } catch (const json::exception& e) {
          respondError(request["id"], INVALID_PARAMS, std::string("Invalid parameters: ") + e.what());
        }
        continue;
      }
      if (shared_.stopping) return;
      // Not null here: the wait ended with no request and no stop, and the lock has been held
      // since. The URI is copied because closing the document frees the map's key.
      std::string uri = *dirtyDocument();
      Document& document = shared_.documents[uri];
      document.dirty = false;
      // The reference above must not be used once the lock is released, since didClose may erase
      // the document; the build works on these copies.
      std::string text = document.text, name = document.name, folder = document.folder;
      long version = document.version;
      shared_.building = uri;
      // Reset under the same lock as building is set, so a change that comes later and raises the
      // flag is meant for this build.
      shared_.superseded = false;
      guard.unlock();

      SongReport report = analyseSong(text, name, &shared_.superseded, folder);

      guard.lock();
      shared_.building.clear();
      auto it = shared_.documents.find(uri);
      // Looked up again because the map may have changed. The result is dropped if the document
      // was closed or changed; a changed one is still dirty and is built on a later turn.
      if (it == shared_.documents.end() || it->second.dirty || it->second.version != version) continue;
      it->second.report = report;
      it->second.reportVersion = version;
      guard.unlock();
      publish(uri, version, report);
    }
  }

 private:
  Shared& shared_;
  const Options& options_;

  // The URI of a document changed since its last build began, or null.
  const std::string* dirtyDocument() {
    // Goes by the order of the URIs, not of the changes. The caller must hold the lock for as long
    // as it uses the pointer.
    for (auto& [uri, document] : shared_.documents)
      if (document.dirty) return &uri;
    return nullptr;
  }

  static std::string commandUri(const json& request) {
    // Indexing a const object needs the key to exist; serveLanguage puts in an empty params object
    // where a message has none.
    const json& params = request["params"];
    if (!params.contains("arguments")) return "";
    const json& arguments = params["arguments"];
    return arguments.is_array() && !arguments.empty() && arguments[0].is_string() ? arguments[0].get<std::string>() : "";
  }

  // The report of the document's text: the one published when it is of this version.
  SongReport reportOf(const Document& d) {
    if (d.report && d.reportVersion == d.version) return *d.report;
    // Built without a cancel flag, so it runs to its end even if the text changes meanwhile. The
    // result is not kept, as d is a copy.
    return analyseSong(d.text, d.name, nullptr, d.folder);
  }

  // Runs without the shared lock and sends one response on each path; a json::exception leaves
  // that response to run.
  void answer(const json& request, const std::string& uri, const Document& d) {
    const json& id = request["id"];
    const std::string method = request["method"];
    const json& params = request["params"];
    if (method == "textDocument/hover") {
      std::optional<NoteReport> note = noteAt(d.text, d.name, placeFrom(params.at("position")));
      if (!note) return respond(id, nullptr);
      return respond(id, {{"contents", {{"kind", "markdown"}, {"value", describeNote(*note)}}},
                          {"range", rangeJson(note->range)}});
    }
    if (method == "textDocument/definition") {
      TextPlace place = placeFrom(params.at("position"));
      // The loop binds to a member of the returned report, which keeps the whole temporary alive
      // until the loop ends.
      for (const RepeatTarget& r : reportOf(d).repeats)
        if (contains(r.repeat, place)) return respond(id, {{"uri", uri}, {"range", rangeJson(r.part)}});
      return respond(id, nullptr);
    }
    if (method == "textDocument/documentSymbol") return respond(id, symbolsJson(reportOf(d)));
    // workspace/executeCommand: play from the bar under the cursor
    const json& arguments = params.at("arguments");
    if (params.value("command", "") != PLAY_COMMAND || arguments.size() < 2 || !arguments[1].is_object())
      return respondError(id, INVALID_PARAMS, "Expected the command scorix.playFromHere with a URI and a position");
    std::string rol;
    // barAt returns a bar even for a song that fails to build; only the empty rol tells that there
    // is nothing to play.
    uint32_t bar = barAt(d.text, d.name, placeFrom(arguments[1]), &rol);
    if (rol.empty()) return respondError(id, INVALID_PARAMS, "The song has errors: no .ROL file to play");
    // Named after the song, "tune.txt" giving "tune.ROL", so playing the same song again
    // overwrites its file.
    std::filesystem::path path = std::filesystem::path(options_.rolDir) / (std::filesystem::path(d.name).stem().string() + ".ROL");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // player starts.
    std::ofstream(path, std::ios::binary).write(rol.data(), std::streamsize(rol.size()));
    if (!startPlayer(options_.player, bar, path.string()))
      return respondError(id, INVALID_PARAMS, "Cannot start " + options_.player);
    respond(id, {{"bar", bar}, {"rol", path.string()}, {"player", options_.player}});
  }
};

// Reads one message: headers up to an empty line, then Content-Length bytes. False at the end of
// input; a message whose headers are broken comes back as an empty body.
bool readMessage(FILE* in, std::string& body) {
  // Stays -1 when no Content-Length header comes, which the check after the loop treats as broken
  // headers.
  long length = -1;
  char line[1024];
  bool any = false;
  for (;;) {
    if (!std::fgets(line, sizeof line, in)) return false;
    any = true;
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (n == 0) break;
    // Header names are compared without regard to case, and other headers are skipped. 15 is the
    // length of "Content-Length:"; strtol passes over the space after it.
    if (strncasecmp(line, "Content-Length:", 15) == 0) length = std::strtol(line + 15, nullptr, 10);
  }
  if (!any) return false;
  // The upper bound, 1 GiB, keeps a wrong header from asking for a huge buffer. The empty body
  // then fails to parse and is answered with PARSE_ERROR.
  if (length < 0 || length > (1L << 30)) {
    body.clear();
    return true;
  }
  body.resize(size_t(length));
  // Input that ends inside the body counts as the end of input, so a partial message is never
  // parsed.
  return std::fread(body.data(), 1, body.size(), in) == body.size();
}

// Change mode 1 asks for the full text with each change; didChange depends on it, as it takes the
// text of the last change alone.
json initializeResult() {
  return {{"capabilities",
           {{"positionEncoding", "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"documentSymbolProvider", true},
            {"executeCommandProvider", {{"commands", {PLAY_COMMAND}}}}}},
          {"serverInfo", {{"name", "scorix-lsp"}}}};
}

}  // namespace

int serveLanguage(FILE* input, FILE* output) {
  // Must be set before the worker starts, because both threads write through it.
  out = output;
  Shared shared;
  Options options;
  char tmpl[] = "/tmp/scorix-lsp-XXXXXX";
  // mkdtemp writes the name it chose into tmpl, which therefore has to be a writable array.
  options.rolDir = mkdtemp(tmpl) ? tmpl : "/tmp";
  Worker worker(shared, options);
  std::thread thread(&Worker::run, &worker);
  bool initialized = false, shutDown = false;
  std::string body;
  int status = 1;

  while (readMessage(input, body)) {
    json message;
    try {
      message = json::parse(body);
    } catch (const json::exception&) {
      respondError(nullptr, PARSE_ERROR, "Not a JSON message");
      continue;
    }
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
      if (!message.is_object() || !message.contains("result"))  // responses to us are none of our business
        respondError(message.is_object() && message.contains("id") ? message["id"] : json(nullptr), INVALID_REQUEST,
                     "Not a request");
      continue;
    }
    const std::string method = message["method"];
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json(nullptr);
    // From here on params is an object, which the handlers and the worker's const indexing rely
    // on.
    if (!message.contains("params") || !message["params"].is_object()) message["params"] = json::object();
    const json& params = message["params"];
    try {
      // Tested before the initialize and shutdown checks, so that exit works in every state.
      if (method == "exit") {
        status = shutDown ? 0 : 1;
        break;
      }
      if (method == "initialize") {
        const json& init = params.contains("initializationOptions") ? params["initializationOptions"] : json();
        if (init.is_object() && init.contains("player") && init["player"].is_string()) options.player = init["player"];
        initialized = true;
        respond(id, initializeResult());
        continue;
      }
      if (!initialized) {
        // Notifications are dropped without a word, as JSON-RPC allows no response to them; the
        // same holds for the checks below.
        if (request) respondError(id, SERVER_NOT_INITIALIZED, "Not initialized");
        continue;
      }
      if (shutDown) {
        if (request) respondError(id, INVALID_REQUEST, "Shut down");
        continue;
      }
      if (method == "shutdown") {
        shutDown = true;
        respond(id, nullptr);
        continue;
      }
      if (method == "textDocument/didOpen" || method == "textDocument/didChange" ||
          method == "textDocument/didClose") {
        const json& document = params.at("textDocument");
        std::string uri = document.at("uri");
        std::lock_guard<std::mutex> guard(shared.lock);
        if (method == "textDocument/didClose") {
          shared.documents.erase(uri);
          // Stops a build whose result would only be dropped, its document being gone.
          if (shared.building == uri) shared.superseded = true;
          send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
          continue;
        }
        Document& d = shared.documents[uri];
        if (method == "textDocument/didOpen") {
          d.text = document.at("text");
          d.name = fileNameOf(uri);
          d.folder = folderOf(uri);
        } else {
          const json& changes = params.at("contentChanges");
          // Without changes the text, the version and the dirty flag stay as they are, and no
          // build is started.
          if (changes.empty()) continue;
          d.text = changes.back().at("text");  // full text: the sync this server asks for
        }
        // Without a version from the client the number goes up by one, 4 to 5, so that the report
        // stored for 4 no longer matches.
        d.version = document.value("version", d.version + 1);
        d.dirty = true;
        // Only a build of this same document is stopped; one of another document goes on.
        if (shared.building == uri) shared.superseded = true;
        shared.work.notify_one();
        continue;
      }
      if (method == "textDocument/hover" || method == "textDocument/definition" ||
          method == "textDocument/documentSymbol" || method == "workspace/executeCommand") {
        if (!request) continue;
        // The value is not used: the call throws on a missing or mistyped URI, so that the error
        // is answered here and the worker can read the field unchecked.
        if (method != "workspace/executeCommand") params.at("textDocument").at("uri").get<std::string>();
        if (method == "textDocument/hover" || method == "textDocument/definition") placeFrom(params.at("position"));
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.requests.push_back(message);
        shared.work.notify_one();
        continue;
      }
      if (request) respondError(id, METHOD_NOT_FOUND, "Unknown method " + method);
    } catch (const json::exception& e) {
      if (request) respondError(id, INVALID_PARAMS, std::string("Invalid parameters: ") + e.what());
    }
  }
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.stopping = true;
    // The worker serves waiting requests before it looks at stopping, so they are dropped,
    // unanswered, to let it return.
    shared.requests.clear();
    shared.work.notify_one();
  }
  // The worker looks at stopping only between jobs, so a running build ends first. It uses shared
  // and options by reference, so it must be done before they go out of scope.
  thread.join();
  std::filesystem::remove_all(options.rolDir);
  return status;
}
