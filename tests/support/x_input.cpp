#include "tests/support/x_input.h"

#include <glib.h>

#include "tests/support/dialog_driver.h"

namespace testing_support {

bool XdoTool(std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    bool ended = false;
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr)) {
        return false;
    }
    g_child_watch_add(
        pid,
        [](GPid child, int, gpointer done) {
            *static_cast<bool*>(done) = true;
            g_spawn_close_pid(child);
        },
        &ended);
    return PumpUntil([&] { return ended; });
}

bool MouseClick(platform::HtmlDialog& dialog, const std::string& selector, int clicks) {
    const std::string where = dialog
                                  .RunScript(("const r = document.querySelector('" + selector +
                                              "').getBoundingClientRect();"
                                              "return Math.round(r.left + r.width / 2) + ' ' +"
                                              " Math.round(r.top + r.height / 2);")
                                                 .c_str())
                                  .value_or("");
    const std::size_t space = where.find(' ');
    if (space == std::string::npos) return false;
    return XdoTool({"mousemove", where.substr(0, space), where.substr(space + 1), "click",
                    "--repeat", std::to_string(clicks), "--delay", "80", "1"});
}

bool TypeInto(platform::HtmlDialog& dialog, const std::string& selector, const std::string& text) {
    const std::string read = "return document.querySelector('" + selector + "').value;";
    // xdotool types a character that no key has by giving it a spare key for a moment; on a
    // busy machine such a character can get lost on its way, so a text that did not arrive
    // whole is typed again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!MouseClick(dialog, selector) || !XdoTool({"key", "ctrl+a", "BackSpace"}) ||
            !XdoTool({"type", "--delay", "15", text})) {
            return false;
        }
        // The last keys may still be on their way to the page when xdotool ends.
        if (PumpUntil([&] { return dialog.RunScript(read.c_str()) == text; },
                      std::chrono::seconds(5))) {
            return true;
        }
    }
    return false;
}

bool TypeAccountInput(platform::HtmlDialog& dialog, const std::string& address,
                      const std::string& password, const std::string& name) {
    const std::string passwordField =
        dialog.RunScript("return document.getElementById('spw_show').style.display;") == "none"
            ? "#pw_hide"
            : "#pw_show";
    return TypeInto(dialog, "#email", address) && TypeInto(dialog, passwordField, password) &&
           TypeInto(dialog, "#displayname", name);
}

}  // namespace testing_support
