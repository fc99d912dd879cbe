#pragma once

// Which mail program the wizard configures.
enum MailerKind : int {
    MAILER_OUTLOOK_EXPRESS = 1,
    MAILER_WINDOWS_MAIL = 2,
    MAILER_OUTLOOK = 3,
    // A Linux mail program (linux_mailer.h), the one chosen at start.
    MAILER_LINUX = 4,
};
