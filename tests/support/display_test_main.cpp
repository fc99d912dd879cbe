/*
 * Test entry point for the display tests. It gives each run a fresh temporary folder as its
 * Windows environment and requires an X display. It sets the application name and marks this
 * thread as the user interface thread, runs every test, then removes the folder.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/windows/application.h"
#include "platform/windows/window_messages.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing tests needs neither a display nor a temporary folder, so it returns before making
    // either.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The tests' own Windows environment, never the user's.
    char root[] = "/tmp/kelmora-dialog-tests-XXXXXX";
    if (!mkdtemp(root)) return 1;
    setenv("KELMORA_WINDOWS_ENV", root, 1);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "These tests need an X display; run them under xvfb-run.\n");
        return 1;
    }
    platform::SetApplicationName(u"ケルモラ");
    platform::MarkUserInterfaceThread();
    int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(root);
    return result;
}
