#pragma once
// Evolution's saved passwords: items in the Secret Service (libsecret) under the schema and
// attributes that evolution-data-server looks a source's password up by, so that Evolution
// finds the password of an account source without asking.

#include <optional>
#include <string>
#include <vector>

enum class SecretSaveResult {
    Saved,
    // No Secret Service answers on the session bus (no bus, no keyring daemon).
    NoService,
    // The keyring is locked and would have to ask the customer first; nothing was saved.
    Locked,
    // The service refused or failed otherwise; nothing was saved.
    Failed,
};

struct SecretSaveOutcome {
    SecretSaveResult result = SecretSaveResult::Failed;
    std::string error;  // says why; empty when saved
};

// Saves `password` for the source of that UID (replacing the one saved before), labelled
// `label` as the keyring shows it. Only for a source whose file exists: the data server
// removes passwords of sources it does not know. Never asks the customer anything: a locked
// keyring, or none made yet, is Locked; no answer from the session bus within a few seconds
// is NoService. Other items of the same source are removed, since the data server looks a
// password up by the source's UID alone.
SecretSaveOutcome SaveEvolutionPassword(const std::string& sourceUid, const std::string& label,
                                        const std::string& password);

// Removes every saved password of the sources of those UIDs, never asking anything; what
// cannot be reached within a few seconds stays.
void RemoveEvolutionPasswords(const std::vector<std::string>& sourceUids);

// The password saved for the source of that UID; nothing when there is none or the keyring
// cannot be read without asking.
std::optional<std::string> LookUpEvolutionPassword(const std::string& sourceUid);

// The label the data server itself gives the item of a source (its secret monitor relabels
// items whose label differs): `kind` is "Mail Account" or "Mail Transport", `backendName`
// the source's BackendName ("pop", "smtp"), `parentUid` the account's UID for an identity or
// transport and empty for the account itself.
std::string EvolutionSecretLabel(const std::string& displayName, const std::string& kind,
                                 const std::string& backendName, const std::string& parentUid);
