// The editor's message layer on arbitrary bytes: every input gets a reply that
// echoes its token and carries an error text no longer than the limit; the
// actions receive only what the message named.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/protocol.h"

namespace {

class CheckingActions : public RemoteActions {
public:
    static void check_ids(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            if (id.empty() || id.find(',') != std::string::npos || id.find(':') != std::string::npos) abort();
        }
    }
    static void check_field(const std::string& field) {
        if (field.find(':') != std::string::npos) abort();
    }
    void pause() override {}
    void play() override {}
    void restart() override {}
    void set_start(float) override {}
    void set_time(float) override {}
    void set_end(float) override {}
    void section_new(const std::string& text) override { check_field(text); }
    void section_toggle(const std::vector<std::string>& ids) override { check_ids(ids); }
    void section_delete(const std::string& id) override { check_field(id); }
    void section_update(const std::string& id, const std::string& text) override {
        check_field(id);
        check_field(text);
    }
    void section_set_start(float, const std::vector<std::string>& ids) override { check_ids(ids); }
    void section_set_end(float, const std::vector<std::string>& ids) override { check_ids(ids); }
    void section_set_layer(int, const std::string& id) override { check_field(id); }
    // A place read from a message reads back the same once written again.
    bool section_set(const SectionPlace& place, const SectionChanges&) override {
        SectionPlace again;
        if (place.line < 1 || !remote_place_parse(remote_place_text(place), again) || again.file != place.file ||
            again.line != place.line)
            abort();
        return true;
    }
    RemoteStatus status() override { return RemoteStatus{60.0f, 2, 1.5f}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    CheckingActions actions;
    const std::string text = message.substr(0, message.find('\0'));
    const std::string token = message_field(text, 1);
    for (const std::string& reply : {remote_command(message, actions), remote_too_long_reply(message, actions.status())}) {
        if (reply.compare(0, token.size() + 2, token + "::") != 0) abort();
        // The error text follows the fifth separator after the token.
        size_t pos = token.size() + 2;
        for (int i = 0; i < 4; i++) {
            pos = reply.find("::", pos);
            if (pos == std::string::npos) abort();
            pos += 2;
        }
        if (reply.size() - pos > REMOTE_ERROR_MAX) abort();
    }
    remote_message_changes_engine(message);
    return 0;
}
