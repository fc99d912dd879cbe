/*
 * Turns screenshot step text into page scripts. Each nonblank line is split on whitespace, its
 * name checked by PlainName, and a click or fill step built with every user text quoted by
 * Literal; the first bad line ends parsing with no steps at all. ClickStep and ShownScript build
 * scripts for one element id the same way.
 */
#include "platform/html/screenshot_steps.h"

#include <cstdio>
#include <sstream>

namespace platform {
namespace {

// The text as a script's string literal.
std::string Literal(const std::string& text) {
    std::string literal = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

// The script returns 'missing' when the selector finds no element.
std::string ClickScript(const std::string& selector) {
    return "const e = document.querySelector(" + Literal(selector) +
           "); if (!e) return 'missing'; e.click(); return 'done';";
}

}  // namespace

bool PlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Only ASCII letters, digits, '-' and '_' pass, so a name can hold no dot, slash or quote.
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
    }
    return true;
}

// The id gets "#" to become a CSS id selector, and the empty until makes the step wait for the
// dialog to handle the click.
ScreenshotStep ClickStep(const std::string& id) { return {id, ClickScript("#" + id), "", true}; }

std::string ShownScript(const std::string& id) {
    return "const e = document.getElementById(" + Literal(id) +
           "); return e && e.getClientRects().length > 0 ? 'shown' : 'hidden';";
}

std::vector<ScreenshotStep> ParseScreenshotSteps(const std::string& text, std::string& error) {
    std::vector<ScreenshotStep> steps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) word.push_back(w);
        if (word.empty()) continue;
        ScreenshotStep step;
        step.name = word[0];
        // Every step needs a name, a kind and at least one more word, so "save click" alone is an
        // error.
        bool good = PlainName(step.name) && word.size() >= 3;
        if (good && word[1] == "click") {
            step.click = true;
            step.script = ClickScript(word[2]);
            // Either exactly five words with "until" and a plain id, or exactly three; "a click #b
            // until" fails.
            if (word.size() == 5 && word[3] == "until" && PlainName(word[4])) {
                step.until = word[4];
            } else {
                good = word.size() == 3;
            }
        } else if (good && word[1] == "fill") {
            step.script = "const fields = [";
            // Each word needs an '=' after a plain id; the text may be empty or hold '=' itself,
            // so "user=a=b" puts "a=b" into "user". The loop stops at the first bad word.
            for (std::size_t i = 2; good && i < word.size(); ++i) {
                const std::size_t equals = word[i].find('=');
                good = equals != std::string::npos && PlainName(word[i].substr(0, equals));
                if (good) {
                    step.script += "[" + Literal(word[i].substr(0, equals)) + ", " +
                                   Literal(word[i].substr(equals + 1)) + "], ";
                }
            }
            // Fields are set in order, so a missing one returns 'missing' after the earlier ones
            // were filled; the bubbling input and change events reach page listeners as typing
            // would.
            step.script +=
                "];\n"
                "for (const [id, text] of fields) {\n"
                "    const e = document.getElementById(id);\n"
                "    if (!e) return 'missing';\n"
                "    e.value = text;\n"
                "    e.dispatchEvent(new Event('input', {bubbles: true}));\n"
                "    e.dispatchEvent(new Event('change', {bubbles: true}));\n"
                "}\n"
                "return 'done';";
        } else {
            good = false;
        }
        if (!good) {
            // The whole line is reported as it was read.
            error = line;
            return {};
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace platform
