// The editor's text protocol, apart from sockets and from the engine: field
// splitting, number and id-list reading, the dispatch of one message to the
// actions it names, and the reply line.
//
// A message is text split into fields at every run of ':' characters; empty
// pieces do not count. Field 1 is an echo token, field 2 the kind ("command" or
// "section"), field 3 the verb, fields 4 and 5 the arguments. The reply is
// "%s::%s::%f::%i::%f::%s": the token, "OK" or "NOK", the frame rate, the play
// state, the demo time and the error text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest error text a reply carries; longer ones are cut.
constexpr size_t REMOTE_ERROR_MAX = 999;

// Field n (from 1) of a message, or empty text when there is none.
std::string message_field(const std::string& message, int n);

// Seconds as decimal text: the longest prefix (after blanks) that reads as
// [sign] digits [. digits] [exponent]. Text that is not such a number, and a
// number a float cannot hold, reads as 0.
float remote_number(const std::string& text);
// An integer prefix (after blanks): [sign] digits, clamped to the int range;
// 0 when the text does not start with one ("3.9" reads as 3).
int remote_integer(const std::string& text);
// Section ids separated by ','. Empty pieces name no section and are dropped.
std::vector<std::string> remote_id_list(const std::string& text);

// A section named by where its script declares it, for sections without an
// id (or sharing one): the script's path as the engine read it
// ("./scripts/intro.dsq") and the header's line. As text, "FILE#LINE", with
// any byte of FILE written "%XX" (hexadecimal) when it could not travel
// otherwise (':', ',', '%', '#', blanks and control characters).
struct SectionPlace {
    std::string file;
    int line = 0;
};
std::string remote_place_text(const SectionPlace& place);
// False for text that is not FILE#LINE with a line above 0.
bool remote_place_parse(const std::string& text, SectionPlace& out);

// What `section::set` changes: "start S", "end S", "layer N", "enabled N"
// pieces separated by ',' or line feeds; unknown keys are ignored.
struct SectionChanges {
    bool has_start = false, has_end = false, has_layer = false, has_enabled = false;
    float start = 0, end = 0;  // seconds
    int layer = 0, enabled = 1;
};
SectionChanges remote_changes_parse(const std::string& text);

// What every reply reports, read after the action.
struct RemoteStatus {
    float fps = 0;
    int play_state = 0;
    float demo_time = 0;
};

// The reply line. `error` is cut at REMOTE_ERROR_MAX characters.
std::string remote_reply(const std::string& token, bool ok, const RemoteStatus& status,
                         const std::string& error);

// The reply to a message longer than the listener takes: "NOK" with
// "Message too long", echoing the token of the part that arrived.
std::string remote_too_long_reply(const std::string& start, const RemoteStatus& status);

// The actions a message can ask for; the engine provides them, tests record them.
class RemoteActions {
public:
    virtual ~RemoteActions() = default;
    virtual void pause() = 0;
    virtual void play() = 0;
    virtual void restart() = 0;
    virtual void set_start(float seconds) = 0;
    virtual void set_time(float seconds) = 0;
    virtual void set_end(float seconds) = 0;
    virtual void section_new(const std::string& text) = 0;
    virtual void section_toggle(const std::vector<std::string>& ids) = 0;
    virtual void section_delete(const std::string& id) = 0;
    virtual void section_update(const std::string& id, const std::string& text) = 0;
    virtual void section_set_start(float seconds, const std::vector<std::string>& ids) = 0;
    virtual void section_set_end(float seconds, const std::vector<std::string>& ids) = 0;
    virtual void section_set_layer(int layer, const std::string& id) = 0;
    // `section::set`: changes the section declared at `place`, all at once;
    // false when no section is declared there. Engines without it answer
    // the message "NOK" as an unknown one.
    virtual bool section_set(const SectionPlace& place, const SectionChanges& changes) {
        (void)place;
        (void)changes;
        return false;
    }
    virtual RemoteStatus status() = 0;
};

// Runs one message and returns its reply. The message is text: it ends at its
// first NUL byte.
std::string remote_command(const std::string& message, RemoteActions& actions);

// True for the messages that change the play state, the timeline or the
// sections (everything but `ping` and the messages answered "NOK"). While the
// engine is loading, those wait until the loader is done.
bool remote_message_changes_engine(const std::string& message);
