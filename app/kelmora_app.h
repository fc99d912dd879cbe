#pragma once
// The program's entry point: prepares the process, makes sure only one wizard runs in the
// user's session, and runs the wizard dialog.

class CKelmoraApp {
  public:
    // The command line as the program received it (after the toolkit took its own options).
    CKelmoraApp(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Always false: the program ends when the wizard dialog has closed.
    bool InitInstance();

    // The process's exit status: 0 once the wizard has run (however it ended) or when
    // another one runs in this session; 1 when it could not start (an unknown
    // --mail-program, no supported mail program installed, an unsafe Windows environment).
    int ExitStatus() const { return exitStatus_; }

  private:
    // Whether this process holds the single-instance lock; it keeps it until it ends.
    bool holdsInstanceLock = false;
    int exitStatus_ = 0;
    int argc_;
    char** argv_;
};
