// The options file: any bytes, of any length, read as exactly 32 options
// of "0" or "1", the n-th on exactly when the file's n-th byte is "1";
// saved and read again, they are the same.
#include "app/Globals.h"
#include "app/Options.h"
#include "platform/FileSeam.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray input = kvfuzz::bytes(data, size);
    folder.write(Korvane2::SettingsFileName, input);

    Korvane2::ReadOptions();
    const QString read = kv::G().OptionString;
    check(read.size() == 32, "32 options");
    for (int i = 0; i < 32; ++i) {
        check(read[i] == u'0' || read[i] == u'1', "each option is 0 or 1");
        check((read[i] == u'1') == (i < input.size() && input[i] == '1'), "an option is on for a \"1\" byte");
        check(Korvane2::OptionOn(i + 1) == (read[i] == u'1'), "OptionOn agrees with the string");
    }

    Korvane2::SaveOptions();
    check(folder.read(Korvane2::SettingsFileName) == read.toLatin1(), "the saved file is the 32 options");
    kv::G().OptionString.clear();
    Korvane2::ReadOptions();
    check(kv::G().OptionString == read, "saved options read back the same");
    return 0;
}
