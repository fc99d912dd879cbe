#pragma once

// Readies the default Windows environment on its first use, so that the wizard has mail
// programs to configure and accounts to list: the stand-in mail programs in Program Files,
// and a few sample accounts in the mail program's store. An environment chosen with
// KELMORA_WINDOWS_ENV is left as its chooser made it.
void PrepareDefaultEnvironment();
