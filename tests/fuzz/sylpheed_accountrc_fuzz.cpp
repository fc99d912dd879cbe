// Reads bytes as Sylpheed's or Claws Mail's accountrc, lists its accounts in both programs'
// terms, and writes an account into it: the sections not written keep their bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stores/sylpheed/sylpheed_account_section.h"
#include "stores/sylpheed/sylpheed_rc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stores::sylpheed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SylpheedRcFile file = SylpheedRcFile::Parse(text);
    if (file.Text() != text) std::abort();
    std::vector<std::string> broken;
    for (const auto& account : ListSylpheedAccounts(file, broken)) file.Values(account.key);
    stores::LinuxAccountValues values;
    values.name = values.address = "taro@tk.kelnet.test";
    values.host = "pop.tk.kelnet.test";
    const std::string section = AccountSection(NextAccountId(file));
    WriteSylpheedAccount(file, section, values, kSylpheed, "pw");
    MakeSylpheedDefault(file, section);
    // What was written reads back.
    const SylpheedRcFile again = SylpheedRcFile::Parse(file.Text());
    const auto written = again.Values(section);
    if (!written || written->at("receive_server") != values.host) std::abort();
    return 0;
}
