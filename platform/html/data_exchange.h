#pragma once
// Data exchange between a dialog's members and the values of its page's elements. A
// dialog lists its members in DoDataExchange, one call per member; the same list reads the
// page into the members (saveAndValidate) or writes the members into the page. A member
// that cannot be read stops the exchange: the calls after it do nothing.

#include <string>

namespace platform {

class SyncScriptRunner;

class DataExchange {
  public:
    DataExchange(SyncScriptRunner& runner, bool saveAndValidate)
        : runner_(runner), saveAndValidate_(saveAndValidate) {}

    bool SaveAndValidate() const { return saveAndValidate_; }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    SyncScriptRunner& Runner() { return runner_; }

  private:
    SyncScriptRunner& runner_;
    bool saveAndValidate_;
    bool failed_ = false;
};

// The element's value as text.
void ExchangeElementValue(DataExchange& dx, const char* id, std::u16string& value);
// The element's value as a decimal integer. Text that is not one shows "Please enter an
// integer." and stops the exchange.
void ExchangeElementValue(DataExchange& dx, const char* id, int& value);
// A checkbox: 1 when ticked, else 0.
void ExchangeCheckBox(DataExchange& dx, const char* id, int& value);
// A radio group, all elements that share the id, in document order: the index of the
// chosen one, -1 when none.
void ExchangeRadio(DataExchange& dx, const char* id, int& value);

// Parses a decimal integer with optional sign and surrounding blanks; false for anything
// else, including values out of range.
bool ParseDecimalInteger(const std::u16string& text, int* value);

}  // namespace platform
