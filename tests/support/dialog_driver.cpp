#include "tests/support/dialog_driver.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace testing_support {

bool Click(platform::HtmlDialog& dialog, const std::string& id, int index) {
    const std::string body =
        "const all = Array.from(document.querySelectorAll('[id]'))"
        ".filter(e => e.id === " +
        std::string("'") + id + "'); const e = all[" + std::to_string(index) +
        "]; if (!e) return 'missing'; e.click(); return 'clicked';";
    const std::optional<std::string> result = dialog.RunScript(body.c_str());
    if (result == "clicked") return true;
    ADD_FAILURE() << "no element #" << index << " with the id " << id << " to click ("
                  << result.value_or("script failed") << ")";
    return false;
}

MessageBoxRecorder::MessageBoxRecorder() {
    platform::SetMessageBoxAutomation(
        [this](const platform::MessageBoxInfo& info) -> std::optional<int> {
            shown_.push_back(info);
            if (answers_.empty()) return platform::IDOK;
            int answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxAutomation(nullptr); }

void DocumentSteps::Start() {
    if (started_) return;
    started_ = true;
    g_idle_add(reinterpret_cast<GSourceFunc>(Run), this);
}

int DocumentSteps::Run(void* self) {
    auto* steps = static_cast<DocumentSteps*>(self);
    steps->steps_();
    steps->ran_ = true;
    return G_SOURCE_REMOVE;
}

}  // namespace testing_support
