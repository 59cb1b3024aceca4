// vantor-remote: sends one message to an engine running in slave mode and
// prints its reply, for people at a shell and for editing scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client.h"
#include "remote/protocol.h"
#include "vantor_version.h"

namespace {

const char* const USAGE =
    "usage: vantor-remote [-a ADDRESS] [-p PORT] [-t TOKEN] [-f FILE] KIND VERB [ARG [ARG]]\n"
    "       vantor-remote [-a ADDRESS] [-p PORT] --raw TEXT\n"
    "       vantor-remote --help | --version\n"
    "\n"
    "Sends one message to an engine in slave mode (default 127.0.0.1, port 28000)\n"
    "and prints the reply, one line each:\n"
    "  status OK|NOK   fps N   state N   time SECONDS   error [TEXT]\n"
    "KIND is 'command' (pause, play, restart, startTime S, currentTime S,\n"
    "endTime S, ping) or 'section' (new TEXT, toggle IDS, delete ID,\n"
    "update ID TEXT, setStartTime S IDS, setEndTime S IDS, setLayer N ID).\n"
    "-f FILE adds the file's script text as the last argument (for new and\n"
    "update); script text cannot hold ':'. --raw sends TEXT exactly as given.\n"
    "TOKEN (default 1) is echoed by the engine.\n"
    "Exit status: 0 OK, 1 NOK, 2 no engine to talk to (cannot connect, no reply),\n"
    "3 wrong command line.\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "example: vantor-remote -f intro.dsq section update intro\n";

// A command-line mistake: one line, and where to read more.
int usage_error(const std::string& message) {
    // Exit status 3 is the wrong-command-line status given in USAGE; every caller returns it
    // straight from main.
    fprintf(stderr, "vantor-remote: %s; see vantor-remote --help\n", message.c_str());
    return 3;
}

// The whole file is read in binary mode, so its bytes reach the message unchanged. It returns
// false when the file cannot be opened.
bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Only base-10 text that is digits up to its end and lies within 1 to 65535 is accepted. "",
// "8080x", "0" and "65536" all give -1, which main treats as an error.
int port_number(const char* text) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 65535) return -1;
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1", token = "1", file, raw;
    int port = 28000;
    bool have_raw = false, have_file = false;
    std::vector<std::string> words;
    // Options may come anywhere. An argument starting with '-' counts as an unknown option only
    // while no word has been seen, so in "section setLayer -1 intro" the "-1" becomes an argument.
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        // This is checked before the branches below, so each argv[++i] stays inside argv.
        if ((a == "-a" || a == "-p" || a == "-t" || a == "-f" || a == "--raw") && !has_value)
            return usage_error("option " + a + " needs a value");
        if (a == "-a") {
            address = argv[++i];
        } else if (a == "-p") {
            port = port_number(argv[++i]);
            if (port < 0) return usage_error(std::string("not a port: '") + argv[i] + "'");
        } else if (a == "-t") {
            token = argv[++i];
        } else if (a == "-f") {
            file = argv[++i];
            have_file = true;
        } else if (a == "--raw") {
            raw = argv[++i];
            have_raw = true;
        } else if (a == "-h" || a == "--help") {
            fputs(USAGE, stdout);
            return 0;
        } else if (a == "--version") {
            vantor_version_print("vantor-remote");
            return 0;
        } else if (a == "--") {
            // Everything after "--" is a word, even text that starts with '-'.
            for (i++; i < argc; i++) words.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-' && words.empty()) {
            return usage_error("unknown option " + a);
        } else {
            words.push_back(a);
        }
    }

    std::string message;
    if (have_raw) {
        if (!words.empty() || have_file) return usage_error("--raw takes no other message parts");
        message = raw;
        // The token used to match the reply is read back out of the raw text with message_field,
        // not taken from -t.
        token = message_field(raw, 1);
    } else {
        if (have_file) {
            std::string text;
            if (!read_file(file.c_str(), text)) return usage_error("cannot read '" + file + "'");
            const std::string problem = remote_field_problem(text);
            // An empty file is not an error here. It adds no argument, and the word count below
            // decides.
            if (!problem.empty() && !text.empty()) {
                fprintf(stderr, "vantor-remote: %s: the script text %s\n", file.c_str(), problem.c_str());
                return 3;
            }
            if (!text.empty()) words.push_back(text);
        }
        // Two to four words are needed: KIND, VERB and up to two arguments. With -f the file text
        // counts as one, so "-f intro.dsq section update intro" makes four.
        if (words.size() < 2 || words.size() > 4) return usage_error("give KIND, VERB and at most two arguments");
        // The token and every word are checked before joining, because an empty field or a ':'
        // would shift the fields the engine reads.
        const std::string problem = remote_field_problem(token);
        if (!problem.empty()) return usage_error("the token " + problem);
        for (size_t i = 0; i < words.size(); i++) {
            const std::string p = remote_field_problem(words[i]);
            if (!p.empty()) return usage_error("argument " + std::to_string(i + 1) + " " + p);
        }
        message = remote_message(token, words[0], words[1], std::vector<std::string>(words.begin() + 2, words.end()));
    }

    std::string reply, error;
    const ExchangeResult r = remote_exchange(address, port, message, reply, error);
    // CannotConnect and NoReply both exit 2. An Ok exchange can still carry a partial reply that
    // fails the parse below.
    if (r != ExchangeResult::Ok) {
        fprintf(stderr, "vantor-remote: %s\n", error.c_str());
        return 2;
    }
    RemoteReply parts;
    if (!remote_reply_parse(token, reply, parts)) {
        // %.200s caps the echoed reply at 200 bytes.
        fprintf(stderr, "vantor-remote: not a reply: '%.200s'\n", reply.c_str());
        return 2;
    }
    // The error line gets a space only when there is text, so an empty error prints just "error".
    printf("status %s\nfps %s\nstate %s\ntime %s\nerror%s%s\n", parts.status.c_str(), parts.fps.c_str(),
           parts.state.c_str(), parts.time.c_str(), parts.error.empty() ? "" : " ", parts.error.c_str());
    // The parse accepts only OK and NOK, so any status other than OK here is NOK and exits 1.
    return parts.status == "OK" ? 0 : 1;
}
