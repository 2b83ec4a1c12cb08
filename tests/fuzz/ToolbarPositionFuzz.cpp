// toolbarp.dat: any bytes give a finite position, the file's first four
// bytes as a little-endian float when those are finite (missing bytes
// read as zero), else 0.
#include "app/Globals.h"
#include "tests/fuzz/FuzzSupport.h"
#include "toolbar/frmToolbar.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

using kvfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    folder.write(QStringLiteral("toolbarp.dat"), kvfuzz::bytes(data, size));
    const float position = frmToolbar::ReadToolbarPosition(kv::G().AppDir);
    if (qint64(size) > frmToolbar::PositionFileLimit) {
        check(position == 0.0f, "a file larger than the limit is left unread: 0");
        return 0;
    }
    check(std::isfinite(position), "the position is finite");
    uchar raw[4] = {0, 0, 0, 0};
    if (size > 0) // an empty input may come as a null pointer
        std::memcpy(raw, data, std::min<size_t>(4, size));
    const float stored = qFromLittleEndian<float>(raw);
    const float expected = std::isfinite(stored) ? stored : 0.0f;
    check(std::memcmp(&position, &expected, sizeof position) == 0, "the position is the stored float, or 0");
    return 0;
}
